/*
 * Tests the tables and helpers that turn the transcode page's text choices into settings. The rows
 * of TranscodeLayouts are checked against FFmpeg's own layout names and channel names. fitLayouts
 * offers row indices per output type, plus a selected position within that list. applyChoices
 * turns row texts and numeric texts back into masks, counts, rates and sample formats. Further
 * tests cover default names and positions, volume and integer parsing, which existing files an
 * output would replace, and that the driver refuses a bad layout before it touches any file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "engine/common/OutputType.h"
#include "engine/transcode/TranscodeChoices.h"
#include "engine/transcode/TranscodeOptionLists.h"
#include "platform/SameFile.h"
#include "support/AudioCheck.h"
#include "support/TestFiles.h"

namespace {

// Maps row indices to row names so offered lists compare as plain strings.
std::vector<std::string> names(const std::vector<int>& rows) {
    std::vector<std::string> out;
    for (int row : rows) out.push_back(TranscodeLayouts[row].name);
    return out;
}

// Each row name must parse to a nonzero mask with the row's count, and FFmpeg's description of
// that mask must give the name back, so a row can never mean a layout other than FFmpeg's. The
// channel list is rebuilt from FFmpeg's channel names, joined by ", ".
TEST(TranscodeLayouts, EveryRowIsFfmpegsLayoutWithTheChannelsItNames) {
    for (const TranscodeLayoutRow& row : TranscodeLayouts) {
        SCOPED_TRACE(row.name);
        uint64_t mask = 0;
        int channels = 0;
        layoutOfName(row.name, &mask, &channels);
        ASSERT_NE(mask, 0u);
        EXPECT_EQ(channels, row.channelCount);
        AVChannelLayout layout = {};
        ASSERT_EQ(av_channel_layout_from_mask(&layout, mask), 0);
        char described[128];
        av_channel_layout_describe(&layout, described, sizeof described);
        EXPECT_EQ(std::string(described), row.name);
        std::string channelNames;
        for (int c = 0; c < layout.nb_channels; ++c) {
            char name[16];
            av_channel_name(name, sizeof name, av_channel_layout_channel_from_index(&layout, c));
            channelNames += (c ? ", " : "") + std::string(name);
        }
        EXPECT_EQ(channelNames, row.channels);
        // A row's text is its name, " - " and its channels, as the check below shows; reading the
        // name back from it must round-trip.
        EXPECT_EQ(layoutNameOfRowText(layoutRowText(row)), row.name);
    }
    EXPECT_EQ(layoutRowText(TranscodeLayouts[13]), "5.1(side) - FL, FR, FC, LFE, SL, SR");
}

// A stream's output type, layout name and channel count, with the row names expected and the name
// at the selected position, or nullptr when nothing is selected.
struct FitCase {
    int type;
    const char* layout;
    int channels;
    std::vector<std::string> rows;
    const char* selected;
};

// The WAV row names up to 5.1(side), in the order fitLayouts returns them.
const std::vector<std::string> kAllUpTo13 = {"mono", "stereo", "2.1", "3.0", "3.0(back)", "4.0", "quad",
                                             "quad(side)", "3.1", "5.0", "5.0(side)", "4.1", "5.1", "5.1(side)"};

// Offered rows run in table order through those the type takes. They end at the stream's own
// layout if it is among them, otherwise at the last row whose count fits, which is then selected.
// AC3 with quad (4 channels) stops at 3.1, since quad is no AC3 row. FLAC with a count of 0 gets
// nothing and -1.
TEST(FitLayouts, EndsAtTheStreamsLayoutOrTheLastRowThatFits) {
    std::vector<std::string> upTo18 = kAllUpTo13;
    for (const char* n : {"6.0", "6.0(front)", "hexagonal", "6.1", "6.1(back)"}) upTo18.push_back(n);
    const std::vector<std::string> ac3 = {"mono", "stereo", "2.1", "3.0", "4.0", "quad(side)",
                                          "3.1", "5.0(side)", "4.1", "5.1", "5.1(side)"};
    const std::vector<std::string> dts = {"mono", "stereo", "2.1", "quad(side)", "5.0(side)", "5.1(side)"};
    const FitCase cases[] = {
        {WAVS, "5.1(side)", 6, kAllUpTo13, "5.1(side)"},
        {WAV_RF64, "6.1(back)", 7, upTo18, "6.1(back)"},
        {AC3, "stereo", 2, {"mono", "stereo"}, "stereo"},
        {AC3, "7.1", 8, ac3, "5.1(side)"},
        {DTS, "7.1", 8, dts, "5.1(side)"},
        {AAC, "5.1", 6, {"mono", "stereo", "3.0", "4.0", "5.0(side)", "5.1(side)"}, "5.1(side)"},
        {AC3, "quad", 4, {"mono", "stereo", "2.1", "3.0", "4.0", "quad(side)", "3.1"}, "3.1"},
        {WAVS, "mono", 1, {"mono"}, "mono"},
        {FLAC, "5.1(side)", 0, {}, nullptr},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::string(outputTypeText(c.type)) + " " + c.layout);
        const FittedLayouts fitted = fitLayouts(c.type, c.layout, c.channels);
        EXPECT_EQ(names(fitted.rows), c.rows);
        // selected is a position within fitted.rows, not a table index, hence the double lookup.
        if (c.selected)
            EXPECT_EQ(TranscodeLayouts[fitted.rows.at(fitted.selected)].name, std::string(c.selected));
        else
            EXPECT_EQ(fitted.selected, -1);
    }
    // The name must match exactly: otherwise every row that fits, the last selected.
    const FittedLayouts loose = fitLayouts(WAVS, "5.1(SIDE)", 6);
    // "5.1(SIDE)" matches no row, so every WAVS row of at most 6 channels is offered: 14 up to
    // 5.1(side) plus 6.0, 6.0(front) and hexagonal. Position 16, the last, is selected.
    EXPECT_EQ(loose.rows.size(), 17u);
    EXPECT_EQ(loose.selected, 16);
    // The demux and DTS-core types offer no layout rows at all.
    EXPECT_TRUE(fitLayouts(DEMUX, "stereo", 2).rows.empty());
    EXPECT_TRUE(fitLayouts(DCA_CORE, "stereo", 2).rows.empty());
}

// A count with no speaker layout mixes to no row: the WAV types offer only
// the stream's count, and that choice becomes settings that keep every
// channel; the other types, which cannot write it, offer nothing.
TEST(FitLayouts, ACountWithNoSpeakerLayoutIsOfferedOnlyWhereItCanBeWritten) {
    for (const int type : {WAVS, WAV_RF64, FLAC, AC3, DTS, AAC}) {
        for (const int channels : {9, 11, 13}) {
            const std::string own = std::to_string(channels) + " channels";
            SCOPED_TRACE(std::string(outputTypeText(type)) + " " + own);
            const FittedLayouts fitted = fitLayouts(type, own, channels);
            EXPECT_TRUE(fitted.rows.empty());
            if (type != WAVS && type != WAV_RF64) {
                EXPECT_TRUE(fitted.ownRow.empty());
                EXPECT_EQ(fitted.selected, -1);
                continue;
            }
            EXPECT_EQ(fitted.ownRow, own);
            EXPECT_EQ(fitted.selected, 0);
            TranscodeChoices c;
            c.layoutRow = fitted.ownRow;
            c.outputType = type;
            TranscodeSettings s;
            applyChoices(c, &s);
            // Mask 0 with the stream's count keeps every channel, and unorderedChannelsRefusal
            // returns an empty text for these settings.
            EXPECT_EQ(s.channelLayout, 0u);
            EXPECT_EQ(s.channels, channels);
            EXPECT_EQ(unorderedChannelsRefusal(s, 0, channels), "");
        }
    }
    // Counts that have a layout, and the same counts with speakers, get the rows.
    EXPECT_TRUE(fitLayouts(WAV_RF64, "hexadecagonal", 16).ownRow.empty());
    const FittedLayouts speakers = fitLayouts(FLAC, "9 channels (FL+FR+FC+LFE+BL+BR+SL+SR+BC)", 9);
    EXPECT_TRUE(speakers.ownRow.empty());
    EXPECT_FALSE(speakers.rows.empty());
}

TEST(TypeOptions, ListsPerOutputType) {
    // Expected per type: the number of layout rows, the bit depths, the first sample rate and bit
    // rate, and how many bit rates there are.
    struct Row {
        int type;
        size_t layouts;
        std::vector<std::string> bits;
        std::string firstRate, firstBitRate;
        size_t bitRates;
    };
    const Row rows[] = {
        {WAVS, 27, {"16", "24", "32"}, "8000", "", 0},
        {AC3, 11, {"16"}, "32000", "192000", 9},
        {DTS, 6, {"16"}, "44100", "768000", 11},
        {WAV_RF64, 27, {"16", "24", "32"}, "8000", "", 0},
        {FLAC, 27, {"16"}, "44100", "", 0},
        {AAC, 7, {"16"}, "44100", "0", 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const TranscodeTypeOptions* o = transcodeTypeOptions(r.type);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->layoutRows.size(), r.layouts);
        EXPECT_EQ(std::vector<std::string>(o->bitDepths.begin(), o->bitDepths.end()), r.bits);
        EXPECT_EQ(o->sampleRates.front(), r.firstRate);
        // Each list's default positions must land on 48000 and on 5.1(side). The layout position
        // differs by type because each list holds other rows.
        EXPECT_STREQ(o->sampleRates.at(defaultRatePosition(o->sampleRates)), "48000");
        EXPECT_EQ(o->bitRates.size(), r.bitRates);
        if (r.bitRates) EXPECT_EQ(o->bitRates.front(), r.firstBitRate);
        EXPECT_STREQ(TranscodeLayouts[o->layoutRows.at(defaultLayoutPosition(r.type))].name, "5.1(side)");
    }
    EXPECT_EQ(defaultLayoutPosition(AC3), 10);
    EXPECT_EQ(defaultLayoutPosition(DTS), 5);
    EXPECT_EQ(defaultLayoutPosition(WAVS), 13);
    // Types with no options, and numbers outside the known types, get nullptr.
    EXPECT_EQ(transcodeTypeOptions(DEMUX), nullptr);
    EXPECT_EQ(transcodeTypeOptions(DCA_CORE), nullptr);
    EXPECT_EQ(transcodeTypeOptions(8), nullptr);
    EXPECT_EQ(transcodeTypeOptions(-1), nullptr);
}

// The output name is the input with "_out" and an extension chosen by type. For DEMUX and DCA_CORE
// the extension comes from the codec text: DTS-HD MA demuxes to .dtshd but its core to .dts.
// TrueHD variants give .thd, and a codec text it does not recognise, such as "aac LC", becomes the
// extension as it stands.
TEST(DefaultOutputName, ByTypeAndForCopiesByCodec) {
    struct Case {
        int type;
        const char* codec;
        const char* name;
    };
    const Case cases[] = {
        {WAVS, "", "D:\\a\\film_out.wavs"},
        {AC3, "", "D:\\a\\film_out.ac3"},
        {DTS, "", "D:\\a\\film_out.dts"},
        {WAV_RF64, "", "D:\\a\\film_out.wav"},
        {FLAC, "", "D:\\a\\film_out.flac"},
        {AAC, "", "D:\\a\\film_out.aac"},
        {DCA_CORE, "dts DTS-HD MA", "D:\\a\\film_out.dts"},
        {DEMUX, "truehd", "D:\\a\\film_out.thd"},
        {DEMUX, "truehd atoms core", "D:\\a\\film_out.thd"},
        {DEMUX, "TrueHD core", "D:\\a\\film_out.thd"},
        {DEMUX, "dts DTS-HD MA", "D:\\a\\film_out.dtshd"},
        {DEMUX, "dts DTS-HD HRA", "D:\\a\\film_out.dts"},
        {DEMUX, "dts DTS", "D:\\a\\film_out.dts"},
        {DEMUX, "ac3", "D:\\a\\film_out.ac3"},
        {DEMUX, "aac LC", "D:\\a\\film_out.aac LC"},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultOutputName(c.type, "D:\\a\\film", c.codec), c.name) << c.codec;
    // A bare "dts" does not count as having a core, while each longer DTS description here does.
    for (const char* yes : {"dts DTS-HD MA", "dts DTS-HD HRA", "dts DTS", "DTS dts express"}) EXPECT_TRUE(hasDcaCore(yes)) << yes;
    for (const char* no : {"ac3", "dts", "", "truehd"}) EXPECT_FALSE(hasDcaCore(no)) << no;
}

// Only what the page offers is taken: a row's name, or a count with no
// speaker layout up to the most a transcode converts. Anything else is
// refused at once, as FFmpeg would first build a layout of any size.
TEST(LayoutOfName, OnlyOfferedLayoutsAreTaken) {
    // A layout name with the mask, count and refusal text expected; an empty refusal means the
    // name is taken.
    struct Case {
        std::string name;
        uint64_t mask;
        int channels;
        std::string refusal;
    } cases[] = {
        {"5.1(side)", AV_CH_LAYOUT_5POINT1, 6, ""},
        {"downmix", AV_CH_LAYOUT_STEREO_DOWNMIX, 2, ""},
        {"9 channels", 0, 9, ""},
        {"64 channels", 0, 64, ""},
        {"65 channels", 0, 0, "Channel layout 65 channels has more channels than the 64 a transcode converts"},
        {"100000 channels", 0, 0, "Channel layout 100000 channels has more channels than the 64 a transcode converts"},
        {"16 channels", 0, 0, "Unknown channel layout 16 channels"},  // hexadecagonal has speakers
        {"09 channels", 0, 0, "Unknown channel layout 09 channels"},
        {"hexadecagonal", 0, 0, "Unknown channel layout hexadecagonal"},
        {"ambisonic 8000+3C", 0, 0, "Unknown channel layout ambisonic 8000+3C"},
        {"2000000000C", 0, 0, "Unknown channel layout 2000000000C"},
        {"FL+FR", 0, 0, "Unknown channel layout FL+FR"},
        {"", 0, 0, "Unknown channel layout "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mask and count start at nonzero values, so a refused name is seen to reset both to 0.
        uint64_t mask = 1;
        int channels = -1;
        layoutOfName(c.name, &mask, &channels);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(layoutRefusal(c.name), c.refusal);
    }
    // The driver refuses it before it opens the input or makes a file.
    TempDir dir;
    for (const char* layout : {"ambisonic 5000+3C", "100000 channels"}) {
        SCOPED_TRACE(layout);
        // The input does not exist, so an error that is only the layout refusal shows that the
        // layout is checked before the input is opened.
        const TranscodeRun run = transcode({"--type", "0", "--layout", layout}, dir.file("absent.wav"), dir.file("out.wavs"));
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.errors, layoutRefusal(layout) + "\n");
    }
    // Neither refusal left a file in the directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Each text is parsed into its field. "-500ms" gives -500 by its leading digits, an empty bit rate
// gives 0, and the row text gives the 7.1(wide-side) mask with 8 channels. 24 bits for WAV_RF64
// gives 32-bit samples.
TEST(ApplyChoices, TextsBecomeSettings) {
    TranscodeChoices c;
    c.streamNumber = "3";
    c.streamSlot = "1";
    c.bits = "24";
    c.bitRate = "";
    c.layoutRow = "7.1(wide-side) - FL, FR, FC, LFE, FLC, FRC, SL, SR";
    c.sampleRate = "44100";
    c.outputType = WAV_RF64;
    c.volume = "-3.5";
    c.delay = "-500ms";
    TranscodeSettings s;
    s.stretchFactor = 1.25;
    applyChoices(c, &s);
    EXPECT_EQ(s.streamNumber, 3);
    EXPECT_EQ(s.streamSlot, 1);
    EXPECT_EQ(s.bitsPerSample, 24);
    EXPECT_EQ(s.bitRate, 0);
    EXPECT_EQ(s.channelLayout, uint64_t(AV_CH_LAYOUT_7POINT1_WIDE));
    EXPECT_EQ(s.channels, 8);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.outputType, WAV_RF64);
    EXPECT_FLOAT_EQ(s.volumeDb, -3.5f);
    EXPECT_EQ(s.delayMs, -500);
    EXPECT_EQ(s.sampleFormat, AV_SAMPLE_FMT_S32);
    EXPECT_EQ(s.stretchFactor, 1.25);  // only a checked stretch mode writes it

    // A row text naming no known layout clears both mask and count.
    c.layoutRow = "nonsense - FL";
    applyChoices(c, &s);
    EXPECT_EQ(s.channelLayout, 0u);
    EXPECT_EQ(s.channels, 0);
}

TEST(ApplyChoices, AVolumeIsAPlainNumberOfDecibelsInRange) {
    // Plain decimals with an optional sign and surrounding spaces are taken within 60 dB either
    // way, and a blank text means 0. Hex, exponents, units, inner spaces, non-finite values and
    // numbers out of range are refused.
    struct Case {
        const char* text;
        bool taken;
        float db;
    } cases[] = {
        {"", true, 0},         {"  ", true, 0},       {"-6", true, -6},      {" +3.5 ", true, 3.5f},
        {"60", true, 60},      {"-60.0", true, -60},  {".5", true, 0.5f},    {"7.", true, 7},
        {"abc", false, 0},     {"1e9", false, 0},     {"-200", false, 0},    {"60.01", false, 0},
        {"0x10", false, 0},    {"3dB", false, 0},     {"1.2.3", false, 0},   {"-", false, 0},
        {".", false, 0},       {"nan", false, 0},     {"inf", false, 0},     {"- 3", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // Sentinel that shows a refused text leaves the output as it was.
        float db = 123;
        EXPECT_EQ(volumeFromText(c.text, &db), c.taken) << c.text;
        if (c.taken) EXPECT_FLOAT_EQ(db, c.db) << c.text;
        else EXPECT_EQ(db, 123) << c.text;  // left as it was
        // A refused text changes nothing of the sound.
        TranscodeChoices choices;
        choices.volume = c.text;
        TranscodeSettings s;
        applyChoices(choices, &s);
        // applyChoices falls back to 0 dB when the volume text is refused.
        EXPECT_FLOAT_EQ(s.volumeDb, c.taken ? c.db : 0) << c.text;
    }
}

// AC3 gets planar float, DTS and FLAC 32-bit integers, and the WAV types S16 at 16 bits and S32
// above. For DEMUX, AAC and DCA_CORE the sentinel 77 survives, so the format is left alone for
// those types.
TEST(ApplyChoices, EncoderSampleFormatByType) {
    struct Case {
        int type, bits, format;
    };
    const Case cases[] = {
        {AC3, 16, AV_SAMPLE_FMT_FLTP}, {DTS, 16, AV_SAMPLE_FMT_S32},     {FLAC, 16, AV_SAMPLE_FMT_S32},
        {WAVS, 16, AV_SAMPLE_FMT_S16}, {WAVS, 24, AV_SAMPLE_FMT_S32},    {WAV_RF64, 16, AV_SAMPLE_FMT_S16},
        {WAV_RF64, 32, AV_SAMPLE_FMT_S32}, {DEMUX, 16, 77}, {AAC, 16, 77}, {DCA_CORE, 16, 77},
    };
    for (const Case& c : cases) {
        TranscodeSettings s;
        s.sampleFormat = 77;
        s.outputType = c.type;
        s.bitsPerSample = c.bits;
        setEncoderSampleFormat(&s);
        EXPECT_EQ(s.sampleFormat, c.format) << c.type << " " << c.bits;
    }
}

// Leading spaces are skipped, an optional sign is read, and reading stops at the first non-digit.
// No digits gives 0, and a value too large is clamped to 2147483647.
TEST(LeadingInteger, ReadsTheLeadingDigits) {
    const std::pair<const char*, int> cases[] = {{"48000", 48000}, {"-500", -500}, {"+7", 7},   {" 12x", 12},
                                                 {"", 0},          {"abc", 0},     {"-", 0},    {"99999999999", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(leadingInteger(c.first), c.second) << c.first;
}

// Per-channel WAVS output asks for one file per channel, named with the channel's suffix, so
// film_out_FR.wav is reported and the named file is not. WAV_RF64 asks for the named file itself.
TEST(ExistingOutputFiles, PerChannelWavsAskForTheChannelFiles) {
    TempDir dir;
    TranscodeSettings s;
    s.outputType = WAVS;
    layoutOfName("stereo", &s.channelLayout, &s.channels);
    const std::string out = dir.file("film_out.wavs");
    EXPECT_TRUE(existingOutputFiles(s, out).empty());
    writeFile(dir.file("film_out_FR.wav"), {1});
    EXPECT_EQ(existingOutputFiles(s, out), std::vector<std::string>{dir.file("film_out_FR.wav")});
    s.outputType = WAV_RF64;
    EXPECT_TRUE(existingOutputFiles(s, out).empty());
    writeFile(out, {1});
    EXPECT_EQ(existingOutputFiles(s, out), std::vector<std::string>{out});

    // isSameFile sees through "." components and symbolic links, and is false for a missing path.
    EXPECT_TRUE(isSameFile(out, dir.path() + "/./film_out.wavs"));
    EXPECT_FALSE(isSameFile(out, dir.file("film_out_FR.wav")));
    EXPECT_FALSE(isSameFile(out, dir.file("missing")));
    ASSERT_EQ(symlink(out.c_str(), dir.file("link").c_str()), 0);
    EXPECT_TRUE(isSameFile(out, dir.file("link")));
}

}  // namespace
