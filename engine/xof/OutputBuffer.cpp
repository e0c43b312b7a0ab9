/*
 * Flush passes the used bytes to the string, the sink (a refused write fails with
 * D3DRMERR_BADFILE) or the file, whichever the constructor set, then empties the buffer.
 */
#include "engine/xof/OutputBuffer.h"

#include "engine/xof/ReplacingFile.h"
#include "engine/xof/XofCommon.h"

namespace xof {

void OutputBuffer::Flush() {
    if (text_) text_->append(buffer_.data(), used_);
    else if (sink_) {
        if (used_ > 0 && !sink_->Write(buffer_.data(), used_)) Fail(D3DRMERR_BADFILE, "the text could not be written");
    } else file_->Write(buffer_.data(), used_);
    used_ = 0;
}

}  // namespace xof
