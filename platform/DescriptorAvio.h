#pragma once
// FFmpeg's muxers writing through a descriptor the program opened itself
// (FFmpeg has no protocol for one): the file is never opened again by name.
struct AVIOContext;

// A writing AVIOContext over fd, seekable where fd is; null when out of memory.
// The descriptor stays the caller's.
AVIOContext* openDescriptorAvio(int fd);
// Flushes and frees *io (null after); 0, or the AVERROR of a write that failed.
int closeDescriptorAvio(AVIOContext** io);
