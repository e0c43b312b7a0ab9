#include "engine/xof/OutputBuffer.h"

#include "engine/xof/ReplacingFile.h"

namespace xof {

void OutputBuffer::Flush() {
    if (text_) text_->append(buffer_.data(), used_);
    else file_->Write(buffer_.data(), used_);
    used_ = 0;
}

}  // namespace xof
