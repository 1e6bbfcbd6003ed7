#pragma once
// Input files are opened without blocking, so that a FIFO under a media name
// cannot hang the caller, and taken only when they are regular files.
#include <cstdint>
#include <cstdio>
#include <string>

// A read-only descriptor of the regular file at path, with its size; -1 for
// anything else (missing, a folder, a FIFO, a device).
int openRegularFile(const std::string& path, uint64_t* size);

// The same as a stream for reading ("rb", blocking reads); null for anything
// but a regular file.
std::FILE* openRegularStream(const std::string& path);
