#pragma once
// Failures whose log line ends in a full stop: "Sentence.\n" to the log,
// "Sentence!" in the box.
#include <string>

void reportDotted(const std::string& sentence);
// An encoder frame that could not be allocated: its log line is followed by
// an empty one.
void reportInputFrameFailure();
