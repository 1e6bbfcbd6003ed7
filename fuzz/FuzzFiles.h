#pragma once
// The parsers under test read files by path: each fuzzing process writes its
// inputs into a folder of its own.
#include <cstddef>
#include <cstdint>
#include <string>

// A fresh folder for this process, made once.
const std::string& fuzzFolder();
// Writes the bytes to path (replacing it); false when it could not.
bool writeBytes(const std::string& path, const uint8_t* data, size_t size);
// Core messages would flood the output: boxes and log lines are dropped.
void quietCore();
