#pragma once
// Driving the transcode page the way a user does, from the test thread, and
// reading back what it shows.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "platform/win32/BoxReporter.h"
#include "resources/dec_page_ids.h"
#include "support/CoreSplit.h"
#include "app/transcode/DecDialog.h"
#include "app/transcode/StreamList.h"
#include "app/shell/MainDialog.h"
#include "win32/support/EncodePageKit.h"
#include "win32/support/MessageBoxCatcher.h"
#include "win32/support/RunningDialog.h"

namespace decpage {

inline HWND item(int id) { return GetDlgItem(decPage->pageWindow, id); }
inline void click(int id) { SendMessageW(item(id), BM_CLICK, 0, 0); }
inline bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }
inline std::u16string text(int id) { return windowText(item(id)); }
inline void setText(int id, const std::u16string& value) {
    SendMessageW(item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w(value)));
}

inline std::vector<std::u16string> comboEntries(int id) {
    std::vector<std::u16string> out;
    const int n = static_cast<int>(SendMessageW(item(id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WCHAR buffer[300] = {};
        SendMessageW(item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        out.push_back(reinterpret_cast<const char16_t*>(buffer));
    }
    return out;
}
inline std::u16string comboSelected(int id) {
    const int i = static_cast<int>(SendMessageW(item(id), CB_GETCURSEL, 0, 0));
    if (i < 0) return u"<none>";
    return comboEntries(id).at(static_cast<size_t>(i));
}
// What the user does to pick an entry: select it, then the notification.
inline void choose(int id, int index) {
    SendMessageW(item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(decPage->pageWindow, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(item(id)));
}
inline void choose(int id, const std::u16string& entry) {
    const std::vector<std::u16string> entries = comboEntries(id);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == entry) return choose(id, static_cast<int>(i));
    ADD_FAILURE() << "no such entry";
}

inline int rows() { return static_cast<int>(SendMessageW(item(IDC_DEC_STREAMS), LVM_GETITEMCOUNT, 0, 0)); }
inline std::u16string cell(int row, int column) {
    WCHAR buffer[1024] = {};
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = buffer;
    lv.cchTextMax = 1024;
    SendMessageW(item(IDC_DEC_STREAMS), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
    return reinterpret_cast<const char16_t*>(buffer);
}
inline int image(int row) { return rowImage(item(IDC_DEC_STREAMS), row); }
// Clicking a row's check box to the given image.
inline void setImage(int row, int image) { setRowImage(item(IDC_DEC_STREAMS), row, image); }
// Selecting a row with the mouse or the keyboard.
inline void selectRow(int row) { ::selectRow(item(IDC_DEC_STREAMS), row); }

// Files dropped from the shell; the page takes the first.
inline void drop(const std::vector<std::string>& unixPaths) {
    std::u16string list;
    for (const std::string& p : unixPaths) list += windowsPath(p) + u'\0';
    list += u'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(WCHAR));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(files + 1, list.data(), list.size() * sizeof(WCHAR));
    GlobalUnlock(memory);
    dropAsUser(decPage->pageWindow, static_cast<HDROP>(memory));
}

inline std::u16string status(int part) {
    WCHAR buffer[256] = {};
    SendMessageW(GetDlgItem(GetParent(decPage->pageWindow), 1026), SB_GETTEXTW, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(buffer));
    return reinterpret_cast<const char16_t*>(buffer);
}

// The progress bar the page makes at Start (a child of the main dialog); null when none.
inline HWND progressBarWindow() {
    return FindWindowExW(GetParent(decPage->pageWindow), nullptr, L"progressbardraw_class", nullptr);
}

// The main dialog with the transcode page, boxes caught, failures of the core
// shown as boxes.
class DecPageTest : public testing::Test {
protected:
    void SetUp() override {
        setReporter(&reporter);
        ASSERT_NE(dialog.window, nullptr);
        ASSERT_NE(decPage, nullptr);
    }
    void TearDown() override { setReporter(nullptr); }

    BoxReporter reporter;
    MessageBoxCatcher catcher;
    UnixDir dir;
    RunningDialog dialog;
};

inline bool makeMedia(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runUnix(argv) == 0;
}

// A film's TrueHD track with an AC-3 core (a stereo 440 Hz sine of the given
// length, made by ffmpeg in work), the whole written `repeats` times over to
// film. The path of the TrueHD units alone; empty when ffmpeg failed.
inline std::string makeCoreFilm(const UnixDir& work, const std::string& film, int seconds, int repeats = 1) {
    const std::string source = work.file("source.wav"), thd = work.file("core.thd"), ac3 = work.file("core.ac3");
    if (!makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                    "-ac", "2", "-c:a", "pcm_s16le", source}) ||
        !makeMedia({"-i", source, "-c:a", "truehd", "-strict", "-2", "-f", "truehd", thd}) ||
        !makeMedia({"-i", source, "-c:a", "ac3", "-b:a", "640k", "-f", "ac3", ac3}))
        return {};
    const std::vector<unsigned char> once = interleaveCore(readUnixFile(thd), readUnixFile(ac3));
    std::vector<unsigned char> all;
    all.reserve(once.size() * static_cast<size_t>(repeats));
    for (int i = 0; i < repeats; ++i) all.insert(all.end(), once.begin(), once.end());
    return writeUnixFile(film, all) ? thd : std::string();
}

// Every sample of the first audio stream as FFmpeg decodes it (32-bit).
inline std::vector<unsigned char> samplesOf(const std::string& path) {
    const std::string raw = path + ".s32";
    if (runUnix({"ffmpeg", "-y", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s32le", "-c:a", "pcm_s32le", raw}) != 0)
        return {};
    std::vector<unsigned char> bytes = readUnixFile(raw);
    std::remove(raw.c_str());
    return bytes;
}

}  // namespace decpage
