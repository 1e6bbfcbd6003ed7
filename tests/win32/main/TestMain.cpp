/*
 * Runs every registered Google Test, with stdout unbuffered and the common controls initialised
 * before any test creates a window.
 */
#include "win32/WinTest.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    InitCommonControls();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    return result;
}
