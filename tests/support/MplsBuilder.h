#pragma once
// Writes Blu-ray playlist bytes and disc folders for the playlist tests.
#include <cstdint>
#include <string>
#include <vector>

struct MplsItem {
    std::string name = "00001";  // exactly the bytes written (5)
    std::string codec = "M2TS";  // (4)
    uint32_t inTicks = 0;        // 45 kHz
    uint32_t outTicks = 45000;
    std::vector<std::string> furtherAngles;  // makes the item multi-angle
    int angleCountOverride = -1;             // the angle count byte, when set
    uint8_t counts[7] = {1, 2, 1, 0, 0, 0, 0};
    int lengthOverride = -1;                 // the item length field, when set
};

struct MplsLayout {
    std::string header = "MPLS0200";
    std::vector<MplsItem> items;
    int itemCountOverride = -1;
    int64_t playListStartOverride = -1;
    int64_t markStartOverride = -1;
};

std::vector<uint8_t> buildMpls(const MplsLayout& layout);
// N items named 00001, 00002, ... with consecutive one-second times.
MplsLayout numberedItems(int n);

// root/Disc/BDMV/{PLAYLIST,STREAM} with the given files in STREAM; returns
// the PLAYLIST folder (with a trailing '/').
std::string makeDisc(const std::string& root, const std::vector<std::string>& clipFiles,
                     const std::string& streamFolderName = "STREAM");
