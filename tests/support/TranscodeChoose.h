#pragma once
// The transcode page's choices for a session run in the test: 16-bit,
// 48000 Hz, the first stream.

// Sets currentSettings afresh as the page would for these choices.
void chooseTranscode(int type, const char* layoutRow, const char* bitRate = "0", int slot = 0);
