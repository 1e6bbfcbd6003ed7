/*
 * Tests the decode page's controls without running a job: the starting state, how the type,
 * layout, rate and bit-depth lists change with the type and with the checked stream row, the rule
 * of one checked row, opening dropped or browsed inputs and refusing bad ones, the paired stretch
 * check boxes and the open and save dialogs. Each test drives the page through DecPageTest's
 * helpers and reads back combo entries, list-view cells, images and control states. Failures are
 * checked through the boxes the catcher collects.
 */
#include "win32/WinTest.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "win32/support/DecPageKit.h"
#include "win32/support/FileDialogCatcher.h"

using namespace decpage;

namespace {

// The entry the page preselects for the layout list before an input is opened and again after
// several type changes.
const std::u16string k51Side = u"5.1(side) - FL, FR, FC, LFE, SL, SR";

class DecPage : public DecPageTest {
protected:
    std::vector<std::u16string> layoutNames() {
        std::vector<std::u16string> names;
        // Keeps the text before " - ", e.g. "stereo - FL, FR" gives "stereo"; an entry without " -
        // " is kept whole, since find then returns npos.
        for (const std::u16string& row : comboEntries(IDC_DEC_LAYOUT)) names.push_back(row.substr(0, row.find(u" - ")));
        return names;
    }
};

TEST_F(DecPage, StartsWithTheWavsChoicesAndNoInput) {
    EXPECT_EQ(comboEntries(IDC_DEC_TYPE), (std::vector<std::u16string>{u"WAVS", u"AC3", u"DTS", u"WAV(RF64)", u"FLAC",
                                                                       u"Demux", u"AAC", u"DCA core from DTS-HD"}));
    EXPECT_EQ(comboSelected(IDC_DEC_TYPE), u"WAVS");
    EXPECT_EQ(comboEntries(IDC_DEC_BITS), (std::vector<std::u16string>{u"16", u"24", u"32"}));
    EXPECT_EQ(comboSelected(IDC_DEC_BITS), u"16");
    EXPECT_EQ(comboEntries(IDC_DEC_RATE).size(), 8u);
    EXPECT_EQ(comboSelected(IDC_DEC_RATE), u"48000");
    // 27 layouts are offered for WAVS with no input; index 24 is checked to pin down the list's
    // order.
    EXPECT_EQ(comboEntries(IDC_DEC_LAYOUT).size(), 27u);
    EXPECT_EQ(comboEntries(IDC_DEC_LAYOUT)[24], u"7.1(wide-side) - FL, FR, FC, LFE, FLC, FRC, SL, SR");
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), k51Side);
    EXPECT_EQ(SendMessageW(item(IDC_DEC_BITRATE), CB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(enabled(IDC_DEC_BITRATE));
    EXPECT_EQ(text(IDC_DEC_VOLUME), u"0");
    EXPECT_EQ(text(IDC_DEC_DELAY), u"0");
    EXPECT_EQ(text(IDC_DEC_RATIO), u"24000/23976");
    EXPECT_FALSE(enabled(IDC_DEC_RATIO));
    EXPECT_FALSE(enabled(IDC_DEC_CHOOSE_OUTPUT));
    EXPECT_FALSE(enabled(IDC_DEC_CANCEL));
    EXPECT_TRUE(enabled(IDC_DEC_START));
    EXPECT_EQ(text(IDC_DEC_INPUT), u"");

    // Reads the header through LVM_GETHEADER to count the columns, then each column's title into a
    // 32-character buffer read as UTF-16.
    HWND header = reinterpret_cast<HWND>(SendMessageW(item(IDC_DEC_STREAMS), LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 11);
    const char16_t* headers[] = {u"##", u"编码", u"布局", u"格式", u"时长", u"码率", u"语言", u"其它", u"流号", u"声道", u"索引"};
    for (int c = 0; c < 11; ++c) {
        WCHAR buffer[32] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = buffer;
        column.cchTextMax = 32;
        SendMessageW(item(IDC_DEC_STREAMS), LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), headers[c]);
    }
    // Check boxes carry the checked-row state that the other tests read through image().
    EXPECT_EQ(SendMessageW(item(IDC_DEC_STREAMS), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);

    // Start without an input does nothing.
    click(IDC_DEC_START);
    EXPECT_EQ(decPage->job, nullptr);
    EXPECT_EQ(progressBarWindow(), nullptr);
    EXPECT_TRUE(catcher.boxes().empty());
}

// Without an input the first four types each reset the lists to their own choices.
TEST_F(DecPage, TypeChangesWithoutInputResetTheListsOfTheFirstFourTypes) {
    choose(IDC_DEC_TYPE, 1);  // AC3
    EXPECT_EQ(comboEntries(IDC_DEC_LAYOUT).size(), 11u);
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), k51Side);
    EXPECT_EQ(comboEntries(IDC_DEC_BITS), std::vector<std::u16string>{u"16"});
    EXPECT_EQ(comboEntries(IDC_DEC_RATE), (std::vector<std::u16string>{u"32000", u"44100", u"48000"}));
    EXPECT_EQ(comboSelected(IDC_DEC_RATE), u"48000");
    choose(IDC_DEC_TYPE, 2);  // DTS
    EXPECT_EQ(layoutNames(), (std::vector<std::u16string>{u"mono", u"stereo", u"2.1", u"quad(side)", u"5.0(side)",
                                                          u"5.1(side)"}));
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), k51Side);
    // FLAC, Demux, AAC, DCA core: nothing but the type changes.
    for (int type : {4, 5, 6, 7}) {
        choose(IDC_DEC_TYPE, type);
        EXPECT_EQ(comboEntries(IDC_DEC_LAYOUT).size(), 6u) << type;
        EXPECT_EQ(comboEntries(IDC_DEC_RATE).size(), 2u) << type;
        EXPECT_FALSE(enabled(IDC_DEC_BITRATE));
    }
    choose(IDC_DEC_TYPE, 3);  // WAV(RF64)
    EXPECT_EQ(comboEntries(IDC_DEC_LAYOUT).size(), 27u);
    EXPECT_EQ(comboEntries(IDC_DEC_BITS).size(), 3u);
    EXPECT_EQ(comboEntries(IDC_DEC_RATE).size(), 8u);
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(DecPage, OpensADroppedFileAndFitsTheChoicesToTheCheckedRow) {
    const std::string film = dir.file("电影 film.mkv");
    // Three streams: stereo AC-3, 5.1(side) FLAC tagged Japanese, and quad FLAC, all from the same
    // sine.
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=3:sample_rate=48000", "-filter_complex",
                           "[0]asplit=3[a][b][c];[b]pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[b6];"
                           "[c]pan=quad|c0=c0|c1=c0|c2=c0|c3=c0[c4]",
                           "-map", "[a]", "-map", "[b6]", "-map", "[c4]", "-c:a:0", "ac3", "-ac:0", "2", "-c:a:1",
                           "flac", "-c:a:2", "flac", "-metadata:s:a:1", "language=jpn", film}));
    const std::string other = dir.file("other.wav");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1", other}));
    // Three paths are dropped, but only the first is opened: every row shows the film's path.
    drop({film, other, other});  // only the first is opened

    ASSERT_EQ(rows(), 3);
    const std::u16string path = windowsPath(film);
    EXPECT_EQ(text(IDC_DEC_INPUT), path);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, 0), path);
        // Columns 8 and 10 hold the stream number and index, which equal the row number here.
        EXPECT_EQ(cell(r, 8), std::u16string(1, char16_t(u'0' + r)));
        EXPECT_EQ(cell(r, 10), std::u16string(1, char16_t(u'0' + r)));
    }
    EXPECT_EQ(cell(0, 1), u"ac3");
    EXPECT_EQ(cell(0, 2), u"stereo");
    EXPECT_EQ(cell(1, 2), u"5.1(side)");
    EXPECT_EQ(cell(1, 9), u"6");
    EXPECT_EQ(cell(2, 2), u"quad");
    EXPECT_EQ(cell(1, 6).substr(0, 3), u"jpn");
    // Row 0 is checked on opening (image 2) and the others are unchecked (image 1).
    EXPECT_EQ(image(0), 2);
    EXPECT_EQ(image(1), 1);
    EXPECT_EQ(image(2), 1);
    EXPECT_TRUE(enabled(IDC_DEC_CHOOSE_OUTPUT));
    // Drops the four-character ".mkv" so each output name can be built from the stem.
    const std::u16string stem = path.substr(0, path.size() - 4);
    EXPECT_EQ(text(IDC_DEC_OUTPUT), stem + u"_out.wavs");
    EXPECT_EQ(text(IDC_DEC_CURRENT_DURATION), cell(0, 4));
    EXPECT_EQ(cell(0, 4).substr(0, 8), u"00:00:03");
    // A stereo row only offers layouts of at most two channels.
    EXPECT_EQ(layoutNames(), (std::vector<std::u16string>{u"mono", u"stereo"}));
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), u"stereo - FL, FR");
    // Columns 1 to 10 are autosized, column 0 keeps its width.
    EXPECT_EQ(SendMessageW(item(IDC_DEC_STREAMS), LVM_GETCOLUMNWIDTH, 0, 0), 150);

    // Selecting row 1 checks it and unchecks row 0.
    selectRow(1);
    EXPECT_EQ(image(0), 1);
    EXPECT_EQ(image(1), 2);
    EXPECT_EQ(decPage->checkedRow, 1);
    // The 5.1(side) row offers the layouts up to and including its own, which is entry 13, so 14
    // names.
    EXPECT_EQ(layoutNames().size(), 14u);  // up to its own layout, row 13
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), k51Side);

    // The output type follows the checked row.
    struct TypeCase {
        int type;
        std::vector<std::u16string> layouts;
        const char16_t* bitRate;
        const char16_t* name;
    };
    // A null bitRate means the bit-rate list must be disabled; an empty layouts list skips the
    // layout check.
    const TypeCase types[] = {
        {1, {u"mono", u"stereo", u"2.1", u"3.0", u"4.0", u"quad(side)", u"3.1", u"5.0(side)", u"4.1", u"5.1", u"5.1(side)"},
         u"192000", u"_out.ac3"},
        {2, {u"mono", u"stereo", u"2.1", u"quad(side)", u"5.0(side)", u"5.1(side)"}, u"768000", u"_out.dts"},
        {6, {u"mono", u"stereo", u"3.0", u"4.0", u"5.0(side)", u"5.1(side)"}, u"0", u"_out.aac"},
        {4, {}, nullptr, u"_out.flac"},
    };
    for (const TypeCase& t : types) {
        choose(IDC_DEC_TYPE, t.type);
        if (!t.layouts.empty()) EXPECT_EQ(layoutNames(), t.layouts) << t.type;
        EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), k51Side) << t.type;
        EXPECT_EQ(comboSelected(IDC_DEC_RATE), u"48000");
        EXPECT_EQ(comboSelected(IDC_DEC_BITS), u"16");
        EXPECT_EQ(enabled(IDC_DEC_BITRATE), t.bitRate != nullptr) << t.type;
        if (t.bitRate) EXPECT_EQ(comboSelected(IDC_DEC_BITRATE), t.bitRate) << t.type;
        EXPECT_EQ(text(IDC_DEC_OUTPUT), stem + t.name);
    }

    // A quad stream with AC3: rows with at most four channels, ending at 3.1.
    choose(IDC_DEC_TYPE, 1);
    // quad is not in the AC3 list, so the page picks 3.1, the last entry with at most four
    // channels.
    selectRow(2);
    EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), u"3.1 - FL, FR, FC, LFE");
    EXPECT_EQ(layoutNames().size(), 7u);

    // Demux: by codec, lists and effects disabled, current duration emptied.
    selectRow(0);
    choose(IDC_DEC_TYPE, 5);
    // Demux keeps the stream's own codec, so the name ends in .ac3 for row 0.
    EXPECT_EQ(text(IDC_DEC_OUTPUT), stem + u"_out.ac3");
    for (int id : {IDC_DEC_LAYOUT, IDC_DEC_RATE, IDC_DEC_BITS, IDC_DEC_BITRATE, IDC_DEC_VOLUME, IDC_DEC_DELAY,
                   IDC_DEC_RATIO_CHECK, IDC_DEC_DURATION_CHECK})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_EQ(text(IDC_DEC_CURRENT_DURATION), u"");
    EXPECT_TRUE(catcher.boxes().empty());

    // DCA core of an AC-3 stream: refused, back to WAVS.
    choose(IDC_DEC_TYPE, 7);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes()[0].text, u"不是DTS-HD文件无法提取DCA内核！");
    EXPECT_EQ(catcher.boxes()[0].caption, u"错误");
    EXPECT_EQ(catcher.boxes()[0].icon, static_cast<UINT>(MB_ICONHAND));
    EXPECT_EQ(comboSelected(IDC_DEC_TYPE), u"WAVS");
    EXPECT_EQ(text(IDC_DEC_OUTPUT), stem + u"_out.wavs");
    for (int id : {IDC_DEC_LAYOUT, IDC_DEC_RATE, IDC_DEC_BITS, IDC_DEC_VOLUME, IDC_DEC_DELAY, IDC_DEC_RATIO_CHECK})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_EQ(text(IDC_DEC_CURRENT_DURATION), cell(0, 4));
}

// Channels that are only numbered mix to no speaker layout: the layout list
// offers the count where the type can write it (the WAV types), else nothing.
TEST_F(DecPage, ACountWithNoSpeakerLayoutIsOfferedOnlyByTheWavTypes) {
    const std::string wav = dir.file("eleven.wav");
    std::string pan = "pan=11 channels";
    for (int c = 0; c < 11; ++c) pan += "|c" + std::to_string(c) + "=c0";
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000", "-af", pan, wav}));
    drop({wav});
    ASSERT_EQ(rows(), 1);
    ASSERT_EQ(cell(0, 2), u"11 channels");
    const struct {
        int type;
        std::vector<std::u16string> layouts;
    } cases[] = {{0, {u"11 channels"}}, {1, {}}, {2, {}}, {4, {}}, {6, {}}, {3, {u"11 channels"}}};
    for (const auto& c : cases) {
        choose(IDC_DEC_TYPE, c.type);
        EXPECT_EQ(comboEntries(IDC_DEC_LAYOUT), c.layouts) << c.type;
        EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), c.layouts.empty() ? u"<none>" : c.layouts[0]) << c.type;
        EXPECT_EQ(enabled(IDC_DEC_LAYOUT), !c.layouts.empty()) << c.type;
    }
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(DecPage, ACheckBoxClickedMakesItsRowTheCheckedAndSelectedOne) {
    const std::string film = dir.file("three.mkv");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000", "-filter_complex",
                           "[0]asplit=3[a][b][c];[b]pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[b6];"
                           "[c]pan=quad|c0=c0|c1=c0|c2=c0|c3=c0[c4]",
                           "-map", "[a]", "-map", "[b6]", "-map", "[c4]", "-c:a", "flac", "-ac:0", "2", film}));
    drop({film});
    ASSERT_EQ(rows(), 3);
    // The checked row is also the selected one when the boxes are clicked.
    selectRow(0);
    // Reads the selected state of a row straight from the list view.
    const auto selected = [](int row) {
        return (SendMessageW(item(IDC_DEC_STREAMS), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                LVIS_SELECTED) != 0;
    };
    struct Click {
        int row;       // whose box is clicked
        int image;     // the image the click gives it
        int checked;   // the one checked row after it, -1 for none
        const char16_t* layout;
    } clicks[] = {
        {1, 2, 1, u"5.1(side) - FL, FR, FC, LFE, SL, SR"},
        {2, 2, 2, u"quad - FL, FR, BL, BR"},
        {0, 2, 0, u"stereo - FL, FR"},
        {0, 1, -1, u"stereo - FL, FR"},  // unchecking the checked row leaves none checked
        {2, 2, 2, u"quad - FL, FR, BL, BR"},
    };
    for (const Click& c : clicks) {
        // Setting a row's image stands for clicking its box; the loop then checks that exactly one
        // row, or none, has image 2.
        setImage(c.row, c.image);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(image(r), r == c.checked ? 2 : 1) << "row " << r << " after " << c.row;
        if (c.checked >= 0) {
            EXPECT_EQ(decPage->checkedRow, c.checked);
            EXPECT_TRUE(selected(c.checked)) << c.row;
        }
        EXPECT_EQ(comboSelected(IDC_DEC_LAYOUT), c.layout) << c.row;
    }
}

TEST_F(DecPage, DtsInputOffersItsCoreAndNamesTheCopy) {
    const std::string dts = dir.file("track.dts");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000", "-ac", "2", "-c:a", "dca",
                           "-strict", "-2", dts}));
    // Opens through openInput rather than a drop, with the page's own window as the owner of any
    // box.
    ASSERT_TRUE(decPage->openInput(w(windowsPath(dts)), decPage->pageWindow));
    ASSERT_EQ(rows(), 1);
    choose(IDC_DEC_TYPE, 7);
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_EQ(comboSelected(IDC_DEC_TYPE), u"DCA core from DTS-HD");
    const std::u16string path = windowsPath(dts);
    // The core copy is named like the input, with _out.dts replacing ".dts".
    EXPECT_EQ(text(IDC_DEC_OUTPUT), path.substr(0, path.size() - 4) + u"_out.dts");
}

TEST_F(DecPage, InputsThatDoNotOpenOrHoldNoAudio) {
    const std::string video = dir.file("silent.mkv");
    // A video-only file opens but has no audio stream, so the page shows the no-audio box and
    // lists no rows.
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64", "-c:v", "ffv1", video}));
    drop({video});
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes()[0].text, u"没有找到有效音轨！");
    EXPECT_EQ(catcher.boxes()[0].caption, u"错误！");

    // A missing file fails earlier, with a box in the ERROR caption.
    drop({dir.file("missing.wav")});
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(catcher.boxes().size(), 2u);
    EXPECT_EQ(catcher.boxes()[1].caption, u"ERROR");
}

TEST_F(DecPage, ARefusedDropLeavesThePageWithoutAnInput) {
    const std::string tone = dir.file("tone.wav");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=2", tone}));
    const std::string video = dir.file("silent.mkv");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64", "-c:v", "ffv1", video}));
    const std::string notes = dir.file("notes.wav");
    // 4096 text bytes with a .wav name, which no demuxer reads.
    ASSERT_TRUE(writeUnixFile(notes, std::vector<unsigned char>(4096, 'x')));
    const std::string fifo = dir.file("pipe.flac");
    // A FIFO with no writer, which also cannot be opened as an input.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string file;
        const char16_t* box;
    } cases[] = {
        {notes, u"Cannot open input file!"},
        {fifo, u"Cannot open input file!"},
        {dir.file("missing.flac"), u"Cannot open input file!"},
        {video, u"没有找到有效音轨！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        // The tone is opened first in each case, so a refused drop has an earlier file's rows,
        // output and duration to clear.
        drop({tone});
        ASSERT_EQ(rows(), 1);
        ASSERT_NE(text(IDC_DEC_OUTPUT), u"");
        ASSERT_NE(text(IDC_DEC_CURRENT_DURATION), u"");
        const size_t before = catcher.boxes().size();
        drop({k.file});
        ASSERT_EQ(catcher.boxes().size(), before + 1);
        EXPECT_EQ(catcher.boxes().back().text, k.box);
        // Nothing of the earlier file is left beside the empty list.
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(text(IDC_DEC_INPUT), u"");
        EXPECT_EQ(text(IDC_DEC_OUTPUT), u"");
        EXPECT_EQ(text(IDC_DEC_CURRENT_DURATION), u"");
        EXPECT_FALSE(enabled(IDC_DEC_CHOOSE_OUTPUT));
        // Start finds no input, as on a page that never had one.
        click(IDC_DEC_START);
        EXPECT_EQ(decPage->job, nullptr);
        // No new box: Start with no input does nothing silently.
        EXPECT_EQ(catcher.boxes().size(), before + 1);
    }
}

TEST_F(DecPage, StretchCheckBoxesWorkAsAPair) {
    // The duration and ratio boxes exclude each other: checking one unchecks the other and
    // disables its fields.
    click(IDC_DEC_DURATION_CHECK);
    EXPECT_TRUE(enabled(IDC_DEC_CURRENT_DURATION));
    EXPECT_TRUE(enabled(IDC_DEC_TARGET_DURATION));
    click(IDC_DEC_RATIO_CHECK);
    EXPECT_EQ(SendMessageW(item(IDC_DEC_DURATION_CHECK), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(enabled(IDC_DEC_CURRENT_DURATION));
    EXPECT_FALSE(enabled(IDC_DEC_TARGET_DURATION));
    EXPECT_TRUE(enabled(IDC_DEC_RATIO));
    click(IDC_DEC_RATIO_CHECK);
    EXPECT_FALSE(enabled(IDC_DEC_RATIO));
    click(IDC_DEC_RATIO_CHECK);
    click(IDC_DEC_DURATION_CHECK);
    EXPECT_EQ(SendMessageW(item(IDC_DEC_RATIO_CHECK), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(enabled(IDC_DEC_RATIO));
    EXPECT_TRUE(enabled(IDC_DEC_TARGET_DURATION));
}

}  // namespace

namespace {

TEST_F(DecPage, BrowseOpensTheChosenFileAndTheSaveDialogSetsTheOutput) {
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=duration=1", wav}));
    // The catcher answers each open or save dialog with the path given to answer and records the
    // dialog's title and initial name.
    FileDialogCatcher files;
    files.answer(windowsPath(wav));
    click(IDC_DEC_BROWSE);
    ASSERT_EQ(files.dialogs().size(), 1u);
    EXPECT_EQ(files.dialogs()[0].title, u"打开文件");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(text(IDC_DEC_INPUT), windowsPath(wav));
    EXPECT_EQ(text(IDC_DEC_OUTPUT), windowsPath(dir.file("tone_out.wavs")));

    // The save dialog starts from the proposed name and writes the choice back.
    const std::u16string chosen = windowsPath(dir.file("chosen.wav"));
    files.answer(chosen);
    click(IDC_DEC_CHOOSE_OUTPUT);
    ASSERT_EQ(files.dialogs().size(), 2u);
    // The save dialog starts from the file name of the proposed output, without its folder.
    EXPECT_EQ(files.dialogs()[1].initialName, u"tone_out.wavs");
    EXPECT_EQ(text(IDC_DEC_OUTPUT), chosen);

    // Cancel changes nothing.
    files.answer(u"");
    click(IDC_DEC_CHOOSE_OUTPUT);
    EXPECT_EQ(text(IDC_DEC_OUTPUT), chosen);

    // The input itself is refused and the output kept.
    files.answer(windowsPath(wav));
    // Choosing the input itself as the output is refused with a box, and the earlier choice and
    // the list are kept.
    click(IDC_DEC_CHOOSE_OUTPUT);
    ASSERT_FALSE(catcher.boxes().empty());
    EXPECT_EQ(catcher.boxes().back().text, u"输入输出文件名相同！");
    EXPECT_EQ(catcher.boxes().back().caption, u"错误！");
    EXPECT_EQ(text(IDC_DEC_OUTPUT), chosen);
    EXPECT_EQ(rows(), 1);
}

}  // namespace
