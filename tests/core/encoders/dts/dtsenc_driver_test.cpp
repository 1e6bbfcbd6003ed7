/*
 * Runs the built driver's dtsenc command as a separate process and checks its exit code, error
 * text and output file. Its arguments are a bit rate, the output path, then either one
 * multichannel WAV or one mono WAV per channel. A successful run is decoded back and each channel,
 * found by name, is compared with the 16-bit samples that were written. A failing run must leave
 * no output file of its own making, and must leave an existing file or a device link as it found
 * them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/DtsTestKit.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

namespace {

// Each channel carries its own tone so that the decoded channel names can be checked.
Planar tones(const std::vector<std::string>& names, int length) {
    // Frequencies are taken by channel position; the LFE channel gets 60 Hz in place of its
    // position's frequency.
    const double frequencies[] = {1000, 2300, 3700, 5100, 6900, 8300};
    Planar p;
    for (size_t ch = 0; ch < names.size(); ++ch)
        p.push_back(toneSignal(1, length, names[ch] == "LFE" ? 60 : frequencies[ch], 48000, 0.4)[0]);
    return p;
}

TEST(DtsencDriver, EncodesEveryLayoutFromOneOrSeveralWavs) {
    struct Case {
        std::vector<std::string> names;  // WAV channel order
        bool monoFiles;
        int frameBytes;
    } cases[] = {
        {{"FC"}, false, 2048},
        {{"FL", "FR"}, false, 2048},
        {{"FL", "FR", "LFE"}, false, 2048},
        {{"FL", "FR", "SL", "SR"}, false, 2048},
        {{"FL", "FR", "FC", "SL", "SR"}, false, 2048},
        {{"FL", "FR", "FC", "LFE", "SL", "SR"}, false, 2048},
        {{"FL", "FR", "FC", "SL", "SR"}, true, 2048},
        {{"FL", "FR", "FC", "LFE", "SL", "SR"}, true, 2048},
    };
    // 12345 samples make (12345 + 511) / 512 = 25 blocks, so 26 frames of 2048 bytes.
    const int length = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.names.size() << " channels" << (c.monoFiles ? " in mono files" : ""));
        TempDir dir;
        const Planar signal = tones(c.names, length);
        std::vector<std::string> argv = {driverPath(), "dtsenc", "1536000", dir.file("out.dts")};
        if (c.monoFiles) {
            // In mono mode each channel goes to its own file, ch0.wav onward, in the order of
            // names.
            for (size_t ch = 0; ch < c.names.size(); ++ch) {
                argv.push_back(dir.file("ch" + std::to_string(ch) + ".wav"));
                writeWav16(argv.back(), Planar{signal[ch]}, 48000);
            }
        } else {
            argv.push_back(dir.file("in.wav"));
            writeWav16(argv.back(), signal, 48000);
        }
        const CommandResult r = runCommand(argv);
        // The driver's error text is shown when the exit code is not 0.
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        const std::vector<uint8_t> stream = readFile(dir.file("out.dts"));
        ASSERT_EQ(stream.size(), size_t((length + 511) / 512 + 1) * c.frameBytes);
        const DecodedAudio d = decodeDca(stream, c.frameBytes);
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(d.samples.size(), c.names.size());
        for (size_t ch = 0; ch < c.names.size(); ++ch) {
            int found = -1;
            for (size_t k = 0; k < d.channelNames.size(); ++k)
                if (d.channelNames[k] == c.names[ch]) found = int(k);
            ASSERT_GE(found, 0) << c.names[ch];
            // The WAV keeps 16 bits, so compare against what was written.
            std::vector<int32_t> written(signal[ch]);
            // Shifting through uint32_t keeps only the top 16 bits of negative values too, e.g.
            // 0x12345678 becomes 0x12340000.
            for (int32_t& v : written) v = int32_t(uint32_t(v) >> 16 << 16);
            const Comparison back = compareChannel(written, d.samples[found], 512);
            // LFE is only checked for keeping most of its level, the other channels for an SNR of
            // at least 60 dB.
            if (c.names[ch] == "LFE")
                EXPECT_GT(back.gain, 0.6);
            else
                EXPECT_GE(back.snrDb, 60.0) << c.names[ch];
        }
    }
}

TEST(DtsencDriver, RefusesBadParametersAndLeavesNoOutput) {
    TempDir dir;
    const std::string stereo = dir.file("stereo.wav"), seven = dir.file("seven.wav"), fast = dir.file("fast.wav");
    writeWav16(stereo, toneSignal(2, 2000, 1000, 48000, 0.3), 48000);
    writeWav16(seven, toneSignal(7, 2000, 1000, 48000, 0.3), 48000);
    writeWav16(fast, toneSignal(2, 2000, 1000, 96000, 0.3), 96000);
    const std::string mono = dir.file("mono.wav"), mono44 = dir.file("mono44.wav");
    writeWav16(mono, toneSignal(1, 2000, 1000, 48000, 0.3), 48000);
    writeWav16(mono44, toneSignal(1, 2000, 1000, 44100, 0.3), 44100);
    writeFile(dir.file("text.wav"), std::vector<uint8_t>(100, 'x'));
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0644), 0);  // must not wait for a writer
    struct Case {
        std::vector<std::string> args;
        std::string says = "dtsenc:";
    };
    // Cases cover bit rates that are refused or not a number, seven channels, a 96 kHz rate, a
    // file that is not a WAV, a missing file, a FIFO, an endless device, two stereo files and mono
    // files of mixed rates.
    const std::vector<Case> cases = {
        {{"20000", stereo}},
        {{"6144001", stereo}},
        {{"12ab", stereo}},
        {{"1536000", seven}},
        {{"1536000", fast}},
        {{"1536000", dir.file("text.wav")}},
        {{"1536000", dir.file("missing.wav")}},
        {{"1536000", dir.file("pipe.wav")}},
        {{"1536000", "/dev/zero"}},
        {{"1536000", stereo, stereo}},
        {{"1536000", mono, mono, mono44, mono, mono}, "Sample rate of " + mono44 + " (44100 Hz) differs from " + mono},
    };
    for (const Case& c : cases) {
        const auto& args = c.args;
        // The first argument is the bit rate; the output path goes after it and the remaining
        // inputs follow.
        std::vector<std::string> argv = {driverPath(), "dtsenc", args[0], dir.file("out.dts")};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        const CommandResult r = runCommand(argv);
        EXPECT_NE(r.exitCode, 0) << args[0] << " " << args[1];
        // Every case must at least print text containing its says string, by default the command's
        // prefix.
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        // A refused run must not leave out.dts behind, and each case reuses that path.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.dts"))) << args[0] << " " << args[1];
    }
}

// A failed run deletes the file it made, and nothing else: not a device,
// not a file that was there, which keeps every byte.
TEST(DtsencDriver, AFailedRunRemovesOnlyTheFileItMade) {
    TempDir dir;
    const std::string stereo = dir.file("stereo.wav");
    writeWav16(stereo, toneSignal(2, 48000, 1000, 48000, 0.3), 48000);
    // device.dts is a link to a device, so the driver writes through it and must not delete it.
    ASSERT_EQ(symlink("/dev/full", dir.file("device.dts").c_str()), 0);
    writeFile(dir.file("old.dts"), {1});
    struct Case {
        const char* out;
        bool existsAfter;
    } cases[] = {{"device.dts", true}, {"new.dts", false}, {"old.dts", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        CommandResult r;
        {
            // The limit lasts only for this block, so it covers the driver run and not the checks
            // after it; a second of stereo needs far more than 4096 bytes of output.
            FileSizeLimit full(4096);
            r = runCommand({driverPath(), "dtsenc", "1536000", dir.file(c.out), stereo});
        }
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(pathExists(dir.file(c.out)), c.existsAfter);
    }
    // The file that was there keeps its single byte.
    EXPECT_EQ(readFile(dir.file("old.dts")), std::vector<uint8_t>{1});
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("device.dts")));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
