#pragma once
// DTS-HD-shaped streams for tests and benchmarks: core frames, each followed
// by an extension substream.
#include <cstddef>
#include <cstdint>
#include <vector>

// An extension substream of `total` bytes (at least 24): a header (no
// static fields, one asset carrying a lossless extension) and filler that
// holds no sync word.
std::vector<uint8_t> extensionSubstream(size_t total, uint32_t seed);

// Each core frame of `core` followed by a substream of `substreamBytes`;
// empty when `core` is not a sequence of whole core frames.
std::vector<uint8_t> withExtensionSubstreams(const std::vector<uint8_t>& core, size_t substreamBytes);
