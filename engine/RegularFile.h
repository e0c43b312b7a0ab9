#pragma once
// Opening a file to read it, refusing anything that is not a regular file
// without waiting: opening a named pipe would block until something writes
// to it, and a folder or a device holds no file to read. Every reader of
// the engine and of the scene files opens through this.
#include <cstdint>

// A descriptor for reading (close-on-exec), or -1: with *notRegular set
// when the path names something other than a regular file, else with errno
// telling why the open failed. *size (if given) is the file's size.
int OpenRegularFile(const char* path, std::uint64_t* size = nullptr, bool* notRegular = nullptr);
