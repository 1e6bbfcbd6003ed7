/*
 * Assembles Blu-ray playlist bytes in big-endian order: a fixed header, a PlayList section of
 * items from playItem, and a mark section with one mark, then fills in the header's section start
 * offsets. Each override field set to 0 or more replaces the computed count, length or offset, so
 * tests can write inconsistent files. makeDisc creates the folders a playlist refers to.
 */
#include "support/MplsBuilder.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "support/TestFiles.h"

namespace {

// Big-endian; only the low 16 bits of v are written.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}
void putText(std::vector<uint8_t>& b, size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) b[at + i] = uint8_t(text[i]);
}

std::vector<uint8_t> playItem(const MplsItem& item) {
    const bool multiAngle = !item.furtherAngles.empty() || item.angleCountOverride >= 0;
    std::vector<uint8_t> b(34, 0);
    // Name and codec are cut to 5 and 4 bytes; shorter text leaves zero bytes.
    putText(b, 2, item.name.substr(0, 5));
    putText(b, 7, item.codec.substr(0, 4));
    // The two flag values differ only in 0x10, set for multi-angle items.
    b[12] = multiAngle ? 0x11 : 0x01;
    put32(b, 14, item.inTicks);
    put32(b, 18, item.outTicks);
    if (multiAngle) {
        // The angle count includes the item itself, so two further angles give 3, then a zero byte
        // follows.
        b.push_back(uint8_t(item.angleCountOverride >= 0 ? item.angleCountOverride : int(item.furtherAngles.size()) + 1));
        b.push_back(0);
        for (const std::string& angle : item.furtherAngles) {
            // Each further angle is 10 bytes: its name and "M2TS", padded with zero bytes or cut
            // to fit.
            std::string entry = angle + "M2TS";
            entry.resize(10, '\0');
            b.insert(b.end(), entry.begin(), entry.end());
        }
    }
    const size_t stn = b.size();
    // A 16-byte stream table whose length field 14 counts the bytes after it; the seven counts
    // start at its fourth byte.
    b.resize(stn + 16, 0);
    put16(b, stn, 14);
    for (int k = 0; k < 7; ++k) b[stn + 4 + k] = item.counts[k];
    // The item length excludes its own 2-byte field: a plain item of 34 + 16 bytes stores 48.
    put16(b, 0, item.lengthOverride >= 0 ? uint32_t(item.lengthOverride) : uint32_t(b.size() - 2));
    return b;
}

}  // namespace

std::vector<uint8_t> buildMpls(const MplsLayout& layout) {
    // 58 header bytes: the type text at 0, section starts at 8 and 12, and AppInfoPlayList's
    // length at 40 covering the 14 bytes up to 58.
    std::vector<uint8_t> b(58, 0);
    putText(b, 0, layout.header.substr(0, 8));
    put32(b, 40, 14);  // AppInfoPlayList length
    const size_t playList = b.size();
    b.resize(playList + 10, 0);
    // The item count sits 6 bytes into the PlayList section, after its 4-byte length and 2 zero
    // bytes.
    put16(b, playList + 6, uint32_t(layout.itemCountOverride >= 0 ? layout.itemCountOverride : int(layout.items.size())));
    for (const MplsItem& item : layout.items) {
        std::vector<uint8_t> bytes = playItem(item);
        b.insert(b.end(), bytes.begin(), bytes.end());
    }
    // The section length excludes its own 4 bytes.
    put32(b, playList, uint32_t(b.size() - playList - 4));
    const size_t marks = b.size();
    // Mark section: a 4-byte length of 16, a 2-byte mark count of 1, and one 14-byte mark.
    b.resize(marks + 6 + 14, 0);
    put32(b, marks, 2 + 14);
    put16(b, marks + 4, 1);
    b[marks + 7] = 1;  // entry mark
    // Start offsets are written last, once both positions are known; either value is cut to 32
    // bits.
    put32(b, 8, uint32_t(layout.playListStartOverride >= 0 ? layout.playListStartOverride : int64_t(playList)));
    put32(b, 12, uint32_t(layout.markStartOverride >= 0 ? layout.markStartOverride : int64_t(marks)));
    return b;
}

MplsLayout numberedItems(int n) {
    MplsLayout layout;
    for (int i = 0; i < n; ++i) {
        MplsItem item;
        char name[16];
        std::snprintf(name, sizeof name, "%05d", i + 1);
        item.name = name;
        // 45000 ticks are one second at 45 kHz.
        item.inTicks = uint32_t(i) * 45000;
        item.outTicks = uint32_t(i + 1) * 45000;
        layout.items.push_back(item);
    }
    return layout;
}

std::string makeDisc(const std::string& root, const std::vector<std::string>& clipFiles,
                     const std::string& streamFolderName) {
    const std::string bdmv = root + "/Disc/BDMV/";
    // mkdir results are ignored, so folders that already exist do no harm.
    for (const std::string& d : {root, root + "/Disc", bdmv, bdmv + "PLAYLIST"}) mkdir(d.c_str(), 0755);
    if (!streamFolderName.empty()) {
        const std::string stream = bdmv + streamFolderName + "/";
        mkdir(stream.c_str(), 0755);
        // Each clip holds four bytes beginning with 0x47, the MPEG transport stream sync byte; an
        // empty folder name creates no stream folder and no clips.
        for (const std::string& clip : clipFiles) writeFile(stream + clip, {0x47, 0x40, 0x00, 0x10});
    }
    return bdmv + "PLAYLIST/";
}
