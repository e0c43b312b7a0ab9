#pragma once
// Messages of the engine's X-file reader and writer. Every load or save sets
// them on the calling thread: the message of its failure ("line 12: ..." for
// text, "offset 4096: ..." for binary data), empty after a success, and the
// warnings of the last load (data objects it skipped, textures it could not
// load).
#include <string>
#include <vector>

const std::string& LastXofError();
const std::vector<std::string>& LastXofWarnings();
