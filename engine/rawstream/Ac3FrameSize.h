#pragma once

// Bytes in an AC-3 sync frame for fscod 0..2 and frmsizecod 0..37;
// 0 for anything outside the table.
int ac3FrameBytes(unsigned fscod, unsigned frmsizecod);
