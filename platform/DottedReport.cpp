/*
 * Each failure writes its sentence to the log and the same sentence, ending in "!", to a box.
 */
#include "platform/DottedReport.h"

#include "platform/Reporter.h"

void reportDotted(const std::string& sentence) {
    reportLine("%s.\n", sentence.c_str());
    reportBox(sentence + "!");
}

void reportInputFrameFailure() {
    reportLine("Could not allocate input frame\n\n");
    reportBox("Could not allocate input frame!");
}
