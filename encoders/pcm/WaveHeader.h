#pragma once
// The RIFF/WAVE header walk: from the start of the file to the first sample byte.
struct PcmFile;

// Parses the header of file; writes one line to standard error and returns
// -1 when the file is refused, 0 when the stream stands at the sample data.
int waveInit(PcmFile* file);
