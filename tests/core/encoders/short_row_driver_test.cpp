// A row file that ends before the length its header states: the encode
// commands carry its channel on as silence while the other rows go on, as the
// pages do, and say where it ended, once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/CoreSplit.h"
#include "support/EncodeJobFixtures.h"
#include "support/TestFiles.h"

namespace {

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<double> slice(const std::vector<double>& x, double from, double to) {
    return std::vector<double>(x.begin() + long(from * 48000), x.begin() + long(to * 48000));
}

TEST(EncodeCommands, ARowShorterThanItsHeaderIsSilenceFromItsEndAndSaid) {
    TempDir dir;
    const int length = 48000;
    const std::vector<std::string> rows = writeRowWavs(dir.path(), {0, 1, 2, 3, 4, 5}, length);
    // FC loses the second half of its samples; its header still states one second.
    const std::string cut = rows[2];
    ASSERT_EQ(truncate(cut.c_str(), off_t(readFile(cut).size()) - length), 0);
    const std::string said = cut + " ends at 00:00:00.500, before the 00:00:01.000 its header states";

    const std::string driver = driverPath();
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string out;
        bool core;  // the output interleaves TrueHD and AC-3
    } cases[] = {
        {"dtsenc", {driver, "dtsenc", "1509000", dir.file("o.dts")}, dir.file("o.dts"), false},
        {"ac3enc", {driver, "ac3enc", "448", "7", "1", dir.file("o.ac3")}, dir.file("o.ac3"), false},
        {"thdenc", {driver, "thdenc", "--core", dir.file("o.thd")}, dir.file("o.thd"), true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.argv.insert(c.argv.end(), rows.begin(), rows.end());
        const CommandResult r = runCommand(c.argv);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(occurrences(r.errors, said + "\n"), 1u) << r.errors;

        std::string decodable = c.out;
        if (c.core) {
            const SplitStream split = splitTrueHdWithCore(readFile(c.out));
            ASSERT_TRUE(split.ok);
            decodable = dir.file("only.thd");
            writeFile(decodable, split.thd);
        }
        const Decoded d = decodeAudio(decodable);
        ASSERT_EQ(d.channels, 6);
        ASSERT_GE(d.frames(), length);
        // FFmpeg's channel 2 is FC: the tone, then silence; FL goes on.
        const std::vector<double> fc = d.channel(2), fl = d.channel(0);
        EXPECT_NEAR(toneFrequency(slice(fc, 0.1, 0.4), 48000), kRowToneHz[2], kRowToneHz[2] * 0.01);
        EXPECT_LT(rms(slice(fc, 0.6, 0.9)), 0.001);
        EXPECT_GT(rms(slice(fl, 0.6, 0.9)), 0.1);
    }

    // Whole files say nothing.
    ASSERT_EQ(truncate(cut.c_str(), 0), 0);
    writeRowWavs(dir.path(), {2}, length);
    const CommandResult whole = runCommand({driver, "dtsenc", "1509000", dir.file("w.dts"), rows[0], rows[1],
                                            rows[2], rows[3], rows[4], rows[5]});
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;
    EXPECT_EQ(whole.errors.find("its header states"), std::string::npos) << whole.errors;
}

}  // namespace
