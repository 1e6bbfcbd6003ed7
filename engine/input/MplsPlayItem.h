#pragma once
// One PlayItem of a Blu-ray playlist as the reader walks it.
#include <string>

struct MplsPlayItem {
    std::string clipName;  // five digits, a dot, the codec id: "00001.M2TS"
    double inSeconds = 0;
    double outSeconds = 0;
    double durationSeconds = 0;  // out - in
    double startSeconds = 0;     // sum of the durations before this item
    double endSeconds = 0;       // start + duration
    int streamEntryCount = 0;    // every count below but the PiP one
    int primaryVideoCount = 0;
    int primaryAudioCount = 0;
    int pgCount = 0;
    int igCount = 0;
    int secondaryVideoCount = 0;
    int secondaryAudioCount = 0;
    int pipPgCount = 0;
    int itemIndex = 0;
};
