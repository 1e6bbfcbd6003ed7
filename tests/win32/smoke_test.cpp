/*
 * Checks that MessageBoxCatcher records a box shown by BoxReporter on a worker thread: no owner,
 * caption ERROR, the given text, and a hand icon.
 */
#include "win32/WinTest.h"

#include "platform/win32/BoxReporter.h"
#include "platform/win32/Thread.h"
#include "win32/support/MessageBoxCatcher.h"

static DWORD WINAPI raiseBox(void*) {
    BoxReporter().box("Could not open output codec!", true);
    return 0;
}

TEST(MessageBoxCatcher, CatchesABoxFromAWorkerThread) {
    MessageBoxCatcher catcher;
    DWORD id;
    HANDLE thread = startThread(raiseBox, nullptr, &id);
    ASSERT_NE(thread, nullptr);
    // The box is caught and answered before the thread is joined, so the join does not wait on an
    // open box.
    ASSERT_TRUE(catcher.waitFor(1));
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    auto boxes = catcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, u"ERROR");
    EXPECT_EQ(boxes[0].text, u"Could not open output codec!");
    EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONHAND));
}
