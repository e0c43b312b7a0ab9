#pragma once
// The grammar of X-file data objects over either tokenizer: templates are
// skipped, the standard data objects are read into an XofDocument, every
// other data object is skipped with a warning.
#include "engine/xof/XofDocument.h"

namespace xof {

class TextTokenizer;
class BinaryTokenizer;

template <class Tokenizer>
void ParseDataObjects(Tokenizer& tokens, XofDocument& doc);

// The header and whatever encoding follows it.
void ParseStream(class Cursor& raw, XofDocument& doc);

}  // namespace xof
