#pragma once
// Time texts of the encode pages' status bar and result boxes.
#include <cstdint>
#include <string>

// "完成:hh:mm:ss" of the audio encoded so far (whole seconds, rounded down).
std::u16string progressTimeText(uint64_t samplesDone, int32_t sampleRate);
// "用时:hh:mm:ss。" of a run's whole seconds.
std::u16string elapsedTimeText(int32_t seconds);
