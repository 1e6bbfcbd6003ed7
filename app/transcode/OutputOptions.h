#pragma once
// Fills and fits the transcode page's output choices (type, depth, rate,
// layout, bitrate) and the default output name. No state of its own: it
// works on the controls of the page window it is given.
#include <windows.h>

#include <string>

class OutputOptions {
public:
    explicit OutputOptions(HWND page) : page_(page) {}

    // Once, when the page fills its controls.
    void fillDefaults();
    // A new output type while the stream list is empty.
    void setType(int type);
    // After an input was opened, a row was checked or the type changed with
    // rows listed. Layout text and channel count are the checked row's.
    void fitToStream(int type, const std::u16string& layoutText, int channels);

private:
    void fillLayouts(int type, const std::u16string& layoutText, int channels);
    void fillTypeLists(int type, bool withBitRates);
    void fitCopy(int type, const std::u16string& layoutText, int channels);
    // The checked row's input path without its extension; empty with no row.
    std::u16string checkedStem(int* row);

    HWND page_;
};
