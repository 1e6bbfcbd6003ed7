#pragma once
// Every Win32 test includes this first: <windows.h>, then GoogleTest with the
// Windows macros hidden (GoogleTest takes _WIN32 for MSVC).
#include <windows.h>
#include <commctrl.h>
#undef _WIN32
#undef WIN32
#undef _WIN64
#undef WIN64
#include <gtest/gtest.h>
