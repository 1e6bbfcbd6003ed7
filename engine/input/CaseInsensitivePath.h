#pragma once
// Disc file names are matched as Windows matches them: a playlist that says
// "00001" and "M2TS" plays 00001.m2ts.
#include <string>

// Full path of the entry of folder (which ends in '/') whose name equals
// name without regard to ASCII case, preferring the exact spelling; empty
// when there is none. With wantFolder only folders count.
std::string findIgnoringCase(const std::string& folder, const std::string& name, bool wantFolder);
