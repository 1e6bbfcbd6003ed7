/*
 * Tests full decode runs started from the page's Start button, from a finished transcode to
 * cancelled, refused and failed runs. Each test opens an input through DecJob::openTone or a drop,
 * sets the page's controls, clicks Start and then checks the boxes the catcher collected, in
 * order. The catcher's box list only grows within a test, so every wait asks for the running total
 * of boxes. After each run, expectIdle and zeroSettings check that the page's controls are
 * restored and that every field of currentSettings is zero again.
 */
#include "win32/WinTest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "app/shell/ThreadObject.h"
#include "app/shell/ProgressBar.h"
#include "win32/support/DecPageKit.h"
#include "win32/support/MessageSpy.h"

using namespace decpage;

namespace {

// Has the thread-start hook's signature but never creates a thread: it returns a null handle, so
// the page sees a failed start.
HANDLE noThread(LPTHREAD_START_ROUTINE, void*, DWORD*) { return nullptr; }

// rfind with position 0 only matches at index 0, so this is a prefix test that never scans the
// rest of the text.
bool startsWith(const std::u16string& text, const std::u16string& prefix) { return text.rfind(prefix, 0) == 0; }

// True only when every listed field of currentSettings is zero; the tests use it to check that a
// run, or a refused start, left the shared settings empty.
bool zeroSettings() {
    const TranscodeSettings& s = currentSettings;
    return s.channels == 0 && s.bitRate == 0 && s.sampleRate == 0 && s.channelLayout == 0 && s.bitsPerSample == 0 &&
           s.volumeDb == 0 && s.stretchFactor == 0 && s.outputType == 0 && s.streamNumber == 0 && s.delayMs == 0 &&
           s.streamSlot == 0 && s.sampleFormat == 0;
}

// Fixture adding the Start/wait/idle checks that every job test repeats on top of DecPageTest.
class DecJob : public DecPageTest {
protected:
    // A stereo 48 kHz 16-bit WAV of the given length, opened on the page.
    std::string openTone(const std::string& name, int seconds) {
        const std::string path = dir.file(name);
        // The two sine inputs are merged into two channels, so the left channel carries 440 Hz and
        // the right 1000 Hz, which the AC-3 check later looks for.
        EXPECT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                               "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=" + std::to_string(seconds),
                               "-filter_complex", "[0][1]amerge=inputs=2", "-c:a", "pcm_s16le", path}));
        drop({path});
        EXPECT_EQ(rows(), 1);
        return path;
    }
    // Reads the output path from the page's edit box and converts it to the form dir.file returns,
    // so the two can be compared directly.
    std::string outputPath() const { return outputOf(text(IDC_DEC_OUTPUT)); }
    static std::string outputOf(const std::u16string& windows) {
        // Drops the first two characters and flips backslashes, so a text like Z:\d\x.wav becomes
        // /d/x.wav.
        std::string out = utf16ToUtf8(windows.substr(2));
        for (char& c : out)
            if (c == '\\') c = '/';
        return out;
    }

    // Presses Start and waits until n boxes were shown in all and the page is idle.
    void startAndWait(size_t boxes) {
        click(IDC_DEC_START);
        // Waits up to 60 s for the running total of boxes; the end box can appear while the page
        // is still clearing its job.
        EXPECT_TRUE(catcher.waitFor(boxes, 60000));
        // Polls for up to 500 × 10 ms = 5 s for the job pointer to clear before checking that the
        // page is idle.
        for (int i = 0; i < 500 && decPage->job; ++i) Sleep(10);
        expectIdle();
        EXPECT_TRUE(zeroSettings());  // cleared by the run, whichever way it ended
    }
    void expectIdle() {
        EXPECT_EQ(decPage->job, nullptr);
        EXPECT_EQ(progressBarWindow(), nullptr);
        EXPECT_TRUE(enabled(IDC_DEC_START));
        EXPECT_TRUE(enabled(IDC_DEC_BROWSE));
        EXPECT_TRUE(enabled(IDC_DEC_CHOOSE_OUTPUT));
        EXPECT_FALSE(enabled(IDC_DEC_CANCEL));
    }
    // Returns an empty box when none were caught, so checks on a missing box fail as a mismatch
    // rather than by indexing an empty list.
    CaughtBox last() const { return catcher.boxes().empty() ? CaughtBox{} : catcher.boxes().back(); }
    // Scans every box caught so far for the success caption; the failure test uses it to prove
    // that no run there succeeded.
    bool anySuccess() const {
        for (const CaughtBox& b : catcher.boxes())
            if (b.caption == u"成功！") return true;
        return false;
    }
};

TEST_F(DecJob, TranscodesThroughThePageAndReportsSuccess) {
    const std::string in = openTone("tone.wav", 2);
    choose(IDC_DEC_TYPE, 3);  // WAV(RF64), stereo, 16 bit, 48000
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), u"stereo - FL, FR");
    const std::string out = outputPath();
    EXPECT_EQ(out, dir.file("tone_out.wav"));
    startAndWait(1);
    // Exactly one box: the output did not exist yet, so no overwrite question came before the
    // result.
    ASSERT_EQ(catcher.boxes().size(), 1u);
    const CaughtBox done = last();
    EXPECT_EQ(done.caption, u"成功！");
    EXPECT_TRUE(startsWith(done.text, u"任务完成，共用时:00:00:0")) << utf16ToUtf8(done.text);
    EXPECT_EQ(done.icon, static_cast<UINT>(MB_ICONASTERISK));
    // The box's owner is the dialog's top-level window, not the child page that raised it.
    EXPECT_EQ(done.owner, dialog.window);  // a child page owns through its top-level window
    EXPECT_TRUE(startsWith(status(0), u"用时:00:00:0"));
    const std::vector<unsigned char> source = samplesOf(in), written = samplesOf(out);
    // 2 s × 96000 samples (48000 frames × 2 channels) × 4 bytes per sample = 768000 bytes.
    EXPECT_EQ(written.size(), 2u * 96000 * 4);
    // A WAV-to-WAV run at the same rate, layout and depth must leave every sample unchanged.
    EXPECT_TRUE(written == source);

    // Again at once, to AC-3 with the fitted choices: the list and options stay.
    ASSERT_EQ(rows(), 1);
    choose(IDC_DEC_TYPE, 1);
    // The total is 2 because the first run's box is still in the list; tone_out.ac3 is new, so no
    // overwrite question is asked.
    startAndWait(2);
    EXPECT_EQ(last().caption, u"成功！");
    const DecodedFile ac3 = decodeWithFfmpeg(dir.file("tone_out.ac3"));
    EXPECT_EQ(ac3.codec, "ac3");
    EXPECT_EQ(ac3.channels, 2);
    EXPECT_EQ(ac3.sampleRate, 48000);
    ASSERT_EQ(ac3.tones.size(), 2u);
    // Tones are compared with a tolerance, since AC-3 is lossy; the wider margin is for the 1000
    // Hz channel.
    EXPECT_NEAR(ac3.tones[0], 440, 5);
    EXPECT_NEAR(ac3.tones[1], 1000, 10);

    // Cancel pressed after the last round, before the page took the end: the
    // output is whole, yet the user asked to cancel and is told so.
    {
        // Clicks Cancel from inside the WM_JOBDONE message, so the cancel lands after the last
        // round but before the page handles the job's end; the braces limit the spy to this one
        // run.
        MessageSpy cancelAtTheEnd(decPage->pageWindow, [](UINT message, WPARAM, LPARAM) {
            if (message == WM_JOBDONE) SendMessageW(item(IDC_DEC_CANCEL), BM_CLICK, 0, 0);
        });
        catcher.script({IDYES});  // to overwrite the AC-3 file
        // Boxes 3 and 4: the overwrite question answered yes, then the cancel result.
        startAndWait(4);
    }
    EXPECT_EQ(last().caption, u"取消！");
    EXPECT_TRUE(startsWith(last().text, u"任务取消，已用时:00:00:0")) << utf16ToUtf8(last().text);
    // The file written before the cancel still decodes with two channels, so the late cancel did
    // not cut it off.
    EXPECT_EQ(decodeWithFfmpeg(dir.file("tone_out.ac3")).channels, 2);
}

// Every audio packet of a file as ffprobe reads it.
struct ProbedPacket {
    size_t pos = 0, size = 0;
    double seconds = 0;
};
// Runs ffprobe in compact form without section names and parses each line, e.g.
// pts_time=0.9|pos=8234|size=4500 gives seconds 0.9, pos 8234, size 4500. A failed run returns an
// empty list. Each field is matched by its prefix, so the order of fields does not matter. A final
// line with no newline is not read.
std::vector<ProbedPacket> probePackets(const std::string& path) {
    std::string out;
    std::vector<ProbedPacket> packets;
    if (runUnix({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts_time,pos,size", "-of",
                 "compact=p=0", path},
                &out) != 0)
        return packets;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        ProbedPacket p;
        const std::string line = out.substr(at, end - at);
        // The loop ends once f passes the line's length: the last field has no trailing bar, so
        // bar is set to the line's size and f becomes size + 1.
        for (size_t f = 0, bar; f <= line.size(); f = bar + 1) {
            bar = line.find('|', f);
            if (bar == std::string::npos) bar = line.size();
            const std::string field = line.substr(f, bar - f);
            // A field without '=' gives npos + 1 = 0 and so the whole field; it then matches no
            // prefix and is ignored.
            const std::string value = field.substr(field.find('=') + 1);
            if (field.rfind("pts_time=", 0) == 0) p.seconds = std::stod(value);
            if (field.rfind("pos=", 0) == 0) p.pos = std::stoul(value);
            if (field.rfind("size=", 0) == 0) p.size = std::stoul(value);
        }
        packets.push_back(p);
    }
    return packets;
}

TEST_F(DecJob, WhatARunPassedOverIsShownUnderItsResult) {
    const std::string clean = dir.file("clean.flac"), damaged = dir.file("damaged.flac");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=5", "-ac", "2", "-c:a",
                           "flac", clean}));
    // Three frames whose bodies fail their check; their headers still lead the demuxer to them.
    const std::vector<ProbedPacket> packets = probePackets(clean);
    ASSERT_GT(packets.size(), 40u);
    std::vector<unsigned char> bytes = readUnixFile(clean);
    // Each byte from pos + 16 up to the frame's last two bytes is XORed with a nonzero constant,
    // so the frame's start and end stay as written and only the body is changed.
    for (size_t k : {10, 20, 30})
        for (size_t i = packets[k].pos + 16; i + 2 < packets[k].pos + packets[k].size; ++i) bytes[i] ^= 0x5A;
    ASSERT_TRUE(writeUnixFile(damaged, bytes));
    // Named as the page shows the file, not by its Unix path.
    const std::string skipped = "Skipped 3 damaged packets the decoder refused in " + utf16ToUtf8(windowsPath(damaged)) +
                                ", the first at " +
                                timeTextOf(std::llround(packets[10].seconds * 1e6));

    struct Case {
        std::string input;
        std::u16string notes;  // under the result text
    } cases[] = {{clean, u""}, {damaged, u"\n" + utf8ToUtf16(skipped)}};
    size_t seen = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.input);
        drop({k.input});
        ASSERT_EQ(rows(), 1);
        choose(IDC_DEC_TYPE, 3);
        // seen counts the boxes across both cases, since the catcher keeps those from the earlier
        // run.
        startAndWait(++seen);
        EXPECT_EQ(last().caption, u"成功！");
        // The result text repeats the status bar's elapsed-time text, so the two are compared as
        // they stand rather than against a fixed time.
        EXPECT_EQ(last().text, u"任务完成，共" + status(0) + k.notes);
    }
}

TEST_F(DecJob, AnExistingOutputIsOverwrittenOnlyAfterYes) {
    openTone("tone.wav", 1);
    choose(IDC_DEC_TYPE, 3);
    const std::string out = outputPath();
    // Puts three marker bytes where the output would go, so that a refused overwrite can be proven
    // by reading them back.
    ASSERT_TRUE(writeUnixFile(out, {1, 2, 3}));
    // Every row unchecked: the prepare step takes row 0 and checks it.
    setImage(0, 1);
    ASSERT_EQ(image(0), 1);
    catcher.script({IDNO});
    click(IDC_DEC_START);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(last().text, u"输出文件已存在，是否覆盖?");
    EXPECT_EQ(last().caption, u"警告！");
    EXPECT_EQ(last().icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    // Row 0 was checked by the prepare step even though the run then stopped at the overwrite
    // question.
    EXPECT_EQ(image(0), 2);
    expectIdle();
    EXPECT_EQ(readUnixFile(out), (std::vector<unsigned char>{1, 2, 3}));

    catcher.script({IDYES});
    // Three boxes in total: the first refused question, the question answered yes and the success.
    startAndWait(3);
    EXPECT_EQ(catcher.boxes()[1].caption, u"警告！");
    EXPECT_EQ(last().caption, u"成功！");
    // 48000 frames is the 1 s tone at 48 kHz.
    EXPECT_EQ(decodeWithFfmpeg(out).frames, 48000);

    // Per-channel WAV asks for the channel files it would write.
    choose(IDC_DEC_TYPE, 0);
    const std::string wavs = outputPath();
    EXPECT_EQ(wavs, dir.file("tone_out.wavs"));
    // Only the right channel's file exists; the question is still asked, so each channel file is
    // checked, not just the .wavs name.
    ASSERT_TRUE(writeUnixFile(dir.file("tone_out_FR.wav"), {9}));
    catcher.script({IDNO});
    click(IDC_DEC_START);
    ASSERT_EQ(catcher.boxes().size(), 4u);
    EXPECT_EQ(last().text, u"输出文件已存在，是否覆盖?");
    expectIdle();
    EXPECT_EQ(readUnixFile(dir.file("tone_out_FR.wav")), std::vector<unsigned char>{9});
}

TEST_F(DecJob, ProgressShowsAndCancelEndsTheRun) {
    // A 600 s input keeps the run busy long enough to see progress and to cancel it.
    const std::string in = openTone("long.wav", 600);
    choose(IDC_DEC_TYPE, 4);  // FLAC
    const std::string out = outputPath();
    click(IDC_DEC_RATIO_CHECK);  // stretched 24000/23976: the slow road
    click(IDC_DEC_START);
    ASSERT_NE(decPage->job, nullptr);
    EXPECT_FALSE(enabled(IDC_DEC_START));
    EXPECT_FALSE(enabled(IDC_DEC_BROWSE));
    EXPECT_FALSE(enabled(IDC_DEC_CHOOSE_OUTPUT));
    HWND window = progressBarWindow();
    ASSERT_NE(window, nullptr);
    // The progress window's user data holds its ProgressBar, whose total and position are read
    // directly.
    const auto* bar = reinterpret_cast<const ProgressBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    ASSERT_NE(bar, nullptr);
    struct stat st {};
    ASSERT_EQ(stat(in.c_str(), &st), 0);
    // The bar counts bytes of the input file, so its total is the file's size on disk.
    EXPECT_EQ(bar->total, static_cast<uint64_t>(st.st_size));
    bool progressed = false;
    // Polls for up to 10 s until Cancel is enabled, the status shows a nonzero time and the bar
    // has moved.
    for (int i = 0; i < 1000 && !progressed; ++i) {
        progressed = enabled(IDC_DEC_CANCEL) && startsWith(status(0), u"完成:00:") && status(0) != u"完成:00:00:00" &&
                     bar->position > 0;
        if (!progressed) Sleep(10);
    }
    EXPECT_TRUE(progressed) << utf16ToUtf8(status(0));
    RECT area{};
    GetWindowRect(window, &area);
    EXPECT_EQ(area.bottom - area.top, 15);
    EXPECT_TRUE(catcher.boxes().empty());
    click(IDC_DEC_CANCEL);
    // Cancel gives exactly one box, the cancel result, and may take up to 30 s to arrive.
    ASSERT_TRUE(catcher.waitFor(1, 30000));
    for (int i = 0; i < 500 && decPage->job; ++i) Sleep(10);
    expectIdle();
    EXPECT_TRUE(zeroSettings());
    EXPECT_EQ(last().caption, u"取消！");
    EXPECT_TRUE(startsWith(last().text, u"任务取消，已用时:00:00:")) << utf16ToUtf8(last().text);
    // What was written so far is a finished file.
    const DecodedFile partial = decodeWithFfmpeg(out);
    EXPECT_EQ(partial.codec, "flac");
    // Fewer frames than the full 600 s × 48000 = 28,800,000 shows the run stopped early.
    EXPECT_LT(partial.frames, 600LL * 48000);
}

TEST_F(DecJob, TrueHdWithAnAc3CoreIsSplitFirst) {
    const std::string film = dir.file("film.thd+ac3");
    // makeCoreFilm writes the combined film and returns the TrueHD part's path, which an empty
    // result marks as failed.
    const std::string thd = makeCoreFilm(dir, film, 2);
    ASSERT_FALSE(thd.empty());
    drop({film});
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 1), u"truehd core");
    choose(IDC_DEC_TYPE, 3);
    const std::string out = outputPath();
    EXPECT_EQ(out, dir.file("film_out.wav"));
    startAndWait(1);
    EXPECT_EQ(last().caption, u"成功！");
    // Nothing named beside the input: the folder holds the fixtures and the output alone.
    EXPECT_EQ(unixListing(dir.file("")), "core.ac3\ncore.thd\nfilm.thd+ac3\nfilm_out.wav\nsource.wav\n");
    const std::vector<unsigned char> direct = samplesOf(thd);
    ASSERT_FALSE(direct.empty());
    // The film's output must match decoding the TrueHD part directly, so the AC-3 core played no
    // part in it.
    EXPECT_TRUE(samplesOf(out) == direct);
}

// Bytes lost in the middle of a TrueHD+AC-3 film: the run succeeds, and
// the split pass's line of what it left out is under the result.
TEST_F(DecJob, DamageInsideATrueHdCoreFilmIsShownUnderItsResult) {
    const std::string film = dir.file("cut.thd+ac3");
    ASSERT_FALSE(makeCoreFilm(dir, film, 2).empty());
    std::vector<unsigned char> bytes = readUnixFile(film);
    // Removes 500 bytes from the middle, e.g. bytes 50000 to 50499 of a 100000-byte film.
    bytes.erase(bytes.begin() + long(bytes.size() / 2), bytes.begin() + long(bytes.size() / 2 + 500));
    ASSERT_TRUE(writeUnixFile(film, bytes));
    drop({film});
    ASSERT_EQ(rows(), 1);
    choose(IDC_DEC_TYPE, 3);
    startAndWait(1);
    EXPECT_EQ(last().caption, u"成功！");
    const std::u16string text = last().text;
    EXPECT_EQ(text.rfind(u"任务完成，共" + status(0) + u"\nDamaged bytes ", 0), 0u);
    EXPECT_NE(text.find(u" of the input: "), std::u16string::npos);
    // The note must not name the input through a /proc/self/fd path.
    EXPECT_EQ(text.find(u"/proc/self/fd"), std::u16string::npos);
}

TEST_F(DecJob, AWorkerThatCannotStartGivesThePageBack) {
    openTone("tone.wav", 1);
    auto saved = ThreadObject::threadStart;
    ThreadObject::threadStart = noThread;
    click(IDC_DEC_START);
    // The hook is restored before any assertion, so a failing check cannot leave it in place for
    // later tests.
    ThreadObject::threadStart = saved;
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(last().text, u"Could not start the worker thread!");
    expectIdle();
    EXPECT_TRUE(zeroSettings());
}

TEST_F(DecJob, FailuresAreReportedAsFailures) {
    const std::string in = openTone("tone.wav", 1);
    const std::u16string stem = windowsPath(dir.file("tone"));

    // Refused before the run: the box of the prepare step, no job.
    struct Refusal {
        const char16_t* output;
        // A ratio of 1 means the stretch box must be checked and its text set before Start.
        int ratio;  // 1: ratio stretch checked with the text
        const char16_t* ratioText;
        const char16_t* text;
        const char16_t* caption;
        UINT icon;
    };
    const std::u16string same = windowsPath(in);
    const Refusal refusals[] = {
        {u"", 0, u"", u"输出文件路径有误！", u"错误", MB_ICONHAND},
        {same.c_str(), 0, u"", u"输入输出文件名相同！", u"错误", MB_ICONHAND},
        {u"Z:\\tmp\\x.wav", 1, u"1/3", u"拉伸系数计算有误，保持在[0.5,2.0]！", u"错误", MB_ICONASTERISK},
        {u"Z:\\tmp\\x.wav", 1, u"1001/1001x", u"拉伸系数有误，确保除数与被除数是小于9位的正整数！", u"错误", MB_ICONASTERISK},
    };
    size_t seen = 0;
    for (const Refusal& r : refusals) {
        setText(IDC_DEC_OUTPUT, r.output);
        if (r.ratio) {
            // Clicking toggles the box, so it is only clicked when it is not already checked.
            if (SendMessageW(item(IDC_DEC_RATIO_CHECK), BM_GETCHECK, 0, 0) != BST_CHECKED) click(IDC_DEC_RATIO_CHECK);
            setText(IDC_DEC_RATIO, r.ratioText);
        }
        click(IDC_DEC_START);
        ASSERT_EQ(catcher.boxes().size(), ++seen) << utf16ToUtf8(r.text);
        EXPECT_EQ(last().text, r.text);
        EXPECT_EQ(last().caption, r.caption);
        EXPECT_EQ(last().icon, r.icon);
        expectIdle();
    }
    // Unchecks the stretch box again, so the runs below are not stretched.
    click(IDC_DEC_RATIO_CHECK);
    // 1 s × 48000 × 2 channels × 4 bytes; the refusals never wrote to the input.
    EXPECT_EQ(samplesOf(in).size(), 48000u * 2 * 4);  // the input was never touched

    // Failing in the run: the output's or the input's own box, then the failure.
    setText(IDC_DEC_OUTPUT, stem + u"_out.xyz");
    choose(IDC_DEC_TYPE, 1);
    // The output is set again after choosing the type, because choosing a type rewrites the output
    // name.
    setText(IDC_DEC_OUTPUT, stem + u"_out.xyz");
    startAndWait(seen + 2);
    ASSERT_EQ(catcher.boxes().size(), seen + 2);
    EXPECT_EQ(catcher.boxes()[seen].text, u"Could not find output file format!");
    EXPECT_EQ(catcher.boxes()[seen].caption, u"ERROR");
    EXPECT_EQ(last().caption, u"失败！");
    EXPECT_TRUE(startsWith(last().text, u"任务失败，已用时:00:00:00。"));
    EXPECT_EQ(last().icon, static_cast<UINT>(MB_ICONHAND));
    EXPECT_TRUE(startsWith(status(0), u"用时:"));
    seen += 2;

    // An output FIFO that no program reads: the box says so, naming it as the page does.
    const std::string pipe = dir.file("pipe.wav");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    choose(IDC_DEC_TYPE, 3);
    setText(IDC_DEC_OUTPUT, windowsPath(pipe));
    // The FIFO already exists, so the overwrite question comes first; the create error is
    // therefore box seen + 1.
    startAndWait(seen + 3);  // "覆盖?" answered yes, the output's box, the failure
    ASSERT_EQ(catcher.boxes().size(), seen + 3);
    EXPECT_EQ(catcher.boxes()[seen + 1].text,
              u"Create audio file error: " + windowsPath(pipe) + u": no program reads this pipe!");
    EXPECT_EQ(last().caption, u"失败！");
    seen += 3;
    setText(IDC_DEC_OUTPUT, stem + u"_out.wav");

    // The input turned into something no demuxer reads after it was listed.
    choose(IDC_DEC_TYPE, 3);
    // Overwrites the input with 100000 identical bytes, which no demuxer recognises, while the
    // page still lists it.
    ASSERT_TRUE(writeUnixFile(in, std::vector<unsigned char>(100000, 0x55)));
    startAndWait(seen + 2);
    ASSERT_EQ(catcher.boxes().size(), seen + 2);
    EXPECT_EQ(catcher.boxes()[seen].caption, u"ERROR");
    EXPECT_EQ(last().caption, u"失败！");
    seen += 2;

    // The output folder vanished: refused or failed, never a success.
    setText(IDC_DEC_OUTPUT, windowsPath(dir.file("gone/x.wav")));
    click(IDC_DEC_START);
    // Either the prepare step refuses the path or the run fails, so only the first box is awaited,
    // for up to 20 s, and the count is then taken as it stands.
    EXPECT_TRUE(catcher.waitFor(seen + 1, 20000));
    for (int i = 0; i < 500 && decPage->job; ++i) Sleep(10);
    expectIdle();
    EXPECT_TRUE(last().caption == u"失败！" || last().text == u"输出文件路径有误！") << utf16ToUtf8(last().text);
    seen = catcher.boxes().size();

    // The input is gone: Start starts nothing and says why.
    std::remove(in.c_str());
    // The input was removed after it was listed, so the prepare step must notice its absence
    // rather than start a job.
    click(IDC_DEC_START);
    ASSERT_TRUE(catcher.waitFor(seen + 1, 20000));
    EXPECT_EQ(last().text, u"输入文件有误或不存在！");
    EXPECT_EQ(last().caption, u"错误！");
    EXPECT_EQ(last().icon, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(last().owner, dialog.window);  // a child's box belongs to its top-level window
    EXPECT_EQ(decPage->job, nullptr);
    EXPECT_EQ(progressBarWindow(), nullptr);
    expectIdle();
    EXPECT_FALSE(anySuccess());
}

TEST_F(DecJob, APerChannelFileThatIsTheInputAndAnEndlessDelayAreRefused) {
    // The input is named like a left-channel file, so a per-channel output named t.wav would write
    // over it.
    const std::string in = openTone("t_FL.wav", 1);
    const std::vector<unsigned char> before = samplesOf(in);
    struct Refusal {
        int type;
        const char* output;
        const char16_t* delay;
        const char16_t* text;
        UINT icon;
    } refusals[] = {
        {0, "t.wav", u"0", u"输入输出文件名相同！", MB_ICONHAND},
        {3, "out.wav", u"2147483647", u"延迟有误，请保持在-86400000~86400000毫秒（一天）内！", MB_ICONASTERISK},
        {3, "out.wav", u"-86400001", u"延迟有误，请保持在-86400000~86400000毫秒（一天）内！", MB_ICONASTERISK},
    };
    size_t seen = 0;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.output);
        choose(IDC_DEC_TYPE, r.type);
        setText(IDC_DEC_OUTPUT, windowsPath(dir.file(r.output)));
        setText(IDC_DEC_DELAY, r.delay);
        click(IDC_DEC_START);
        ASSERT_EQ(catcher.boxes().size(), ++seen);
        EXPECT_EQ(last().text, r.text);
        EXPECT_EQ(last().caption, u"错误");
        EXPECT_EQ(last().icon, r.icon);
        expectIdle();
    }
    // After the refusals the input is unchanged and neither another channel file nor out.wav
    // exists, so nothing was written.
    EXPECT_EQ(samplesOf(in), before);
    struct stat st;
    EXPECT_NE(stat(dir.file("t_FR.wav").c_str(), &st), 0);
    EXPECT_NE(stat(dir.file("out.wav").c_str(), &st), 0);
}

TEST_F(DecJob, AVolumeThatIsNoGainInRangeIsRefused) {
    const std::string in = openTone("tone.wav", 1);
    choose(IDC_DEC_TYPE, 3);
    setText(IDC_DEC_OUTPUT, windowsPath(dir.file("out.wav")));
    size_t seen = 0;
    // Cases: text that is not a number, an exponent far out of range, values below and just above
    // the ±60 dB bounds, and a number followed by a unit.
    for (const char16_t* volume : {u"abc", u"1e9", u"-200", u"61", u"3dB"}) {
        SCOPED_TRACE(utf16ToUtf8(volume));
        setText(IDC_DEC_VOLUME, volume);
        click(IDC_DEC_START);
        ASSERT_EQ(catcher.boxes().size(), ++seen);
        EXPECT_EQ(last().text, u"音量有误，请输入-60~60（dB）之间的数字！");
        EXPECT_EQ(last().caption, u"错误");
        EXPECT_EQ(last().icon, UINT(MB_ICONASTERISK));
        expectIdle();
    }
    struct stat st;
    EXPECT_NE(stat(dir.file("out.wav").c_str(), &st), 0);

    // A gain in range is taken: -6.02 dB halves the samples, as FFmpeg decodes them.
    setText(IDC_DEC_VOLUME, u"-6.02");
    startAndWait(seen + 1);
    EXPECT_EQ(last().caption, u"成功！");
    // The largest absolute value of the 4-byte samples; working in long long keeps llabs of
    // INT32_MIN from overflowing.
    auto peak = [](const std::vector<unsigned char>& bytes) {
        long long most = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            int32_t v;
            std::memcpy(&v, &bytes[i], 4);
            most = std::max(most, std::llabs(static_cast<long long>(v)));
        }
        return static_cast<double>(most);
    };
    const double before = peak(samplesOf(in)), after = peak(samplesOf(dir.file("out.wav")));
    ASSERT_GT(before, 0);
    // −6.02 dB is a gain of 10^(−6.02/20) ≈ 0.5, so the output peak should be half the input's.
    EXPECT_NEAR(after / before, 0.5, 0.01);
}

}  // namespace
