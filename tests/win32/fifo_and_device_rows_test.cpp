// The encode pages check a dropped file on the GUI thread: a FIFO (no
// writer) or a link to a device under a media name is refused at once with
// the page's box, and the window goes on answering. A refused file takes no
// row: the files dropped after it land where they would have without it.
#include "win32/WinTest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ac3/AC3EncDialog.h"
#include "app/dts/DTSDlg.h"
#include "app/shell/MainDialog.h"
#include "app/truehd/TrueHDDlg.h"
#include "platform/win32/BoxReporter.h"
#include "resources/ac3_page_ids.h"
#include "resources/dts_page_ids.h"
#include "resources/resource.h"
#include "resources/truehd_page_ids.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/MessageBoxCatcher.h"
#include "win32/support/RowsPage.h"

namespace {

std::u16string ac3Row(int row) {
    WCHAR buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = 1;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendDlgItemMessageW(ac3Page->pageWindow, IDC_AC3_LIST, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&item));
    return reinterpret_cast<const char16_t*>(buffer);
}

struct PageCase {
    const char* name;
    int tab;
    IDialog* (*page)();
    POINT (*dropPoint)(int row);     // where a file for the row is dropped
    std::u16string (*rowText)(int);  // the path the row shows
    int clear;                       // empties the rows (the AC-3 page's slots fill in turn)
};

const PageCase kPages[] = {
    {"DTS", IDC_TAB_DTS, [] { return static_cast<IDialog*>(dtsPage); },
     [](int row) { return centreOf(dtsPage->rows[row].dropRect); },
     [](int row) { return windowText(dtsPage->rows[row].pathEdit); }, IDC_DTS_CLEAR},
    {"TrueHD", IDC_TAB_TRUEHD, [] { return static_cast<IDialog*>(trueHDPage); },
     [](int row) { return centreOf(trueHDPage->rows[row].dropRect); },
     [](int row) { return windowText(trueHDPage->rows[row].pathEdit); }, IDC_THD_CLEAR},
    {"AC-3", IDC_TAB_AC3, [] { return static_cast<IDialog*>(ac3Page); }, [](int) { return POINT{}; }, ac3Row,
     IDC_AC3_CLEAR},
};

// The page's answer to a dropped file; false when it never came (its check
// waits on the file). A guard against a hang, not a measure.
bool dropAnswered(HWND page, const std::string& path, POINT at) {
    DWORD_PTR result = 0;
    HDROP drop = makeDropAt(w(windowsPath(path)), at);
    return SendMessageTimeoutW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0, SMTO_NORMAL, 30000, &result) != 0;
}

// A check stuck in opening a FIFO goes on once a writer comes and goes.
void releaseFifo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// The main dialog, its boxes caught, for drops on the encode pages.
class SpecialFileRows : public ::testing::Test {
protected:
    void SetUp() override {
        setReporter(&reporter);
        catcher = std::make_unique<MessageBoxCatcher>();
        dialog = std::make_unique<RunningDialog>();
        ASSERT_NE(dialog->window, nullptr);
    }
    void TearDown() override {
        if (dialog->window) EXPECT_EQ(dialog->close(), 0);
        dialog.reset();
        catcher.reset();
        setReporter(nullptr);
    }

    // Empties the page's rows and drops file where its first row takes one;
    // false when the page never answered.
    bool clearAndDrop(const PageCase& p, const std::string& file) {
        HWND page = p.page()->pageWindow;
        SendDlgItemMessageW(page, p.clear, BM_CLICK, 0, 0);
        const bool answered = dropAnswered(page, file, p.dropPoint(0));
        if (!answered) releaseFifo(file);
        return answered;
    }

    BoxReporter reporter;
    std::unique_ptr<MessageBoxCatcher> catcher;
    std::unique_ptr<RunningDialog> dialog;
};

TEST_F(SpecialFileRows, AFifoOrADeviceIsRefusedWithoutWaiting) {
    UnixDir dir;
    std::vector<std::string> files;
    for (const char* ext : {".wav", ".ac3", ".thd", ".flac"}) {
        files.push_back(dir.file(std::string("pipe") + ext));
        ASSERT_EQ(mkfifo(files.back().c_str(), 0644), 0);
        files.push_back(dir.file(std::string("zero") + ext));
        ASSERT_EQ(symlink("/dev/zero", files.back().c_str()), 0);
    }
    for (const PageCase& p : kPages) {
        showTab(dialog->window, p.tab);
        for (const std::string& file : files) {
            SCOPED_TRACE(std::string(p.name) + " " + file);
            const size_t before = catcher->boxes().size();
            EXPECT_TRUE(clearAndDrop(p, file));
            ASSERT_TRUE(catcher->waitFor(before + 1));
            const CaughtBox box = catcher->boxes().back();
            EXPECT_EQ(box.text, u"Cannot open input file!");
            EXPECT_EQ(box.caption, u"ERROR");
            EXPECT_EQ(p.rowText(0), u"");
        }
    }
}

TEST_F(SpecialFileRows, ARefusedDropTakesNoRow) {
    UnixDir dir;
    const std::string fifo = dir.file("pipe.wav"), text = dir.file("notes.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(writeUnixFile(text, std::vector<unsigned char>(4096, 'x')));
    const char* channels[kChannelRows] = {"FL", "FR", "FC", "LFE", "SL", "SR"};
    std::vector<std::string> rowFiles;
    for (int r = 0; r < kChannelRows; ++r) {
        rowFiles.push_back(dir.file(std::string(channels[r]) + ".wav"));
        ASSERT_TRUE(makeToneWav(rowFiles.back(), kRowToneHz[r], 0.2));
    }
    for (const PageCase& p : kPages) {
        showTab(dialog->window, p.tab);
        HWND page = p.page()->pageWindow;
        for (const std::string& refused : {fifo, text}) {
            SCOPED_TRACE(std::string(p.name) + " " + refused);
            const size_t before = catcher->boxes().size();
            ASSERT_TRUE(clearAndDrop(p, refused));
            ASSERT_TRUE(catcher->waitFor(before + 1));
            EXPECT_EQ(catcher->boxes().back().text, u"Cannot open input file!");
            for (int r = 0; r < kChannelRows; ++r) ASSERT_TRUE(dropAnswered(page, rowFiles[r], p.dropPoint(r)));
            EXPECT_EQ(catcher->boxes().size(), before + 1);  // each later file is taken without a word
            for (int r = 0; r < kChannelRows; ++r) EXPECT_EQ(p.rowText(r), windowsPath(rowFiles[r])) << r;
            // What Start reads on the AC-3 page: its slots in row order.
            if (p.page() == ac3Page)
                for (int r = 0; r < kChannelRows; ++r)
                    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ac3Page->inputPaths[r])),
                              windowsPath(rowFiles[r]))
                        << r;
        }
    }
}

}  // namespace
