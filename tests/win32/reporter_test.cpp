/*
 * Tests three pieces. BoxReporter, installed with setReporter, must show a failure raised on a
 * worker thread as an unowned ERROR box with a hand icon and "!" added. MessageBoxCatcher must
 * answer boxes from its script and record caption, text and icon. unixPath and windowsPathOf must
 * map between Z: paths and Unix paths, letter case included.
 */
#include "win32/WinTest.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/Reporter.h"
#include "platform/Utf.h"
#include "platform/win32/BoxReporter.h"
#include "platform/win32/Thread.h"
#include "platform/win32/UnixPath.h"
#include "win32/support/MessageBoxCatcher.h"

namespace {

DWORD WINAPI raiseFailure(void*) {
    // Passed without the final "!", which the box text is expected to gain.
    reportFailure("Could not open output codec");
    return 0;
}

}  // namespace

TEST(BoxReporter, ShowsAFailureFromAWorkerThreadWithoutOwner) {
    BoxReporter boxes;
    setReporter(&boxes);
    MessageBoxCatcher catcher;
    DWORD id;
    HANDLE thread = startThread(raiseFailure, nullptr, &id);
    ASSERT_NE(thread, nullptr);
    // The box is awaited before the thread is joined, since the thread returns only after its box
    // is answered.
    ASSERT_TRUE(catcher.waitFor(1));
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    // The reporter is removed before the checks, so a failed assertion leaves none installed.
    setReporter(nullptr);
    auto caught = catcher.boxes();
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].owner, nullptr);
    EXPECT_EQ(caught[0].caption, u"ERROR");
    EXPECT_EQ(caught[0].text, u"Could not open output codec!");
    EXPECT_EQ(caught[0].icon, static_cast<UINT>(MB_ICONHAND));
}

TEST(MessageBoxCatcher, AnswersFromItsScript) {
    MessageBoxCatcher catcher;
    catcher.script({IDNO, IDYES});
    EXPECT_EQ(MessageBoxW(nullptr, L"覆盖？", L"提示", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"覆盖？", L"提示", MB_YESNO | MB_ICONQUESTION), IDYES);
    // The script holds only two answers; this third, unscripted box is expected to return IDOK.
    EXPECT_EQ(MessageBoxW(nullptr, L"完成", L"提示", MB_OK | MB_ICONASTERISK), IDOK);
    auto caught = catcher.boxes();
    ASSERT_EQ(caught.size(), 3u);
    EXPECT_EQ(caught[0].text, u"覆盖？");
    EXPECT_EQ(caught[0].icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(caught[2].icon, static_cast<UINT>(MB_ICONASTERISK));
}

TEST(UnixPath, ResolvesDriveAndCaseLikeWindows) {
    char dir[] = "/tmp/pathtestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/Clip 00001.M2TS";
    std::ofstream(file) << "x";

    // Z: maps the Unix root; the case of the name differs from the file's.
    std::string windows = std::string("Z:") + dir + "/clip 00001.m2ts";
    for (char& c : windows)
        if (c == '/') c = '\\';
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, windows.c_str(), -1, wide, MAX_PATH);
    EXPECT_EQ(unixPath(wide), file);
    // An empty path maps to an empty string.
    EXPECT_EQ(unixPath(L""), "");
    // Back as the pages show it, the file's own case kept.
    std::string shown = std::string("Z:") + file;
    for (char& c : shown)
        if (c == '/') c = '\\';
    // The result keeps the file's own case, not the case asked for above.
    EXPECT_EQ(windowsPathOf(file), utf8ToUtf16(shown));

    std::remove(file.c_str());
    rmdir(dir);
}
