#pragma once
// How the core tells the user about a technical failure. The English line
// goes to FFmpeg's logger; the box is shown by whatever sink the program
// installed (a message box in the Win32 program, a recorder in tests,
// standard error in the driver).
#include <string>

class Reporter {
public:
    virtual ~Reporter() = default;
    // Box with caption "ERROR" and the stop icon, owned by the program's
    // window where it has one; beep first when asked.
    virtual void box(const std::string& text, bool beep) = 0;
};

// Installs the sink for boxes; null restores the default (standard error).
void setReporter(Reporter* reporter);
Reporter& reporter();

// English line through FFmpeg's logger at error level (printf-style).
void reportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A box only.
void reportBox(const std::string& text, bool beep = false);
// The usual pair: "Sentence\n" to the log, "Sentence!" in the box.
void reportFailure(const std::string& sentence, bool beep = false);
// Boxes raised by the calling thread so far: lets a caller tell whether a
// callee already reported its failure.
unsigned long boxesRaisedByThisThread();
