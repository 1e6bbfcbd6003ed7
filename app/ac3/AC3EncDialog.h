#pragma once
#include "app/shell/IDialog.h"

#include <commdlg.h>
#include <shellapi.h>

#include "encoders/ac3/Ac3Layouts.h"

// The AC-3 encode page: a layout, one WAV file per channel slot, bit rate,
// threads, instruction sets and the output file; Start runs an EncAC3Process.
class AC3EncDialog : public IDialog {
public:
    static constexpr int kSlots = 7;
    static constexpr int kPathChars = 260;

    int outputNameSet = 0;  // 1 once an accepted file named the output; cleared by a layout change
    WCHAR inputPaths[kSlots][kPathChars] = {};
    int bitrateKbps = 0;    // 0: automatic
    int mainChannels = 0;
    int lfe = 0;
    int simdFlags[4] = {};  // MMX, SSE, SSE2, SSE3
    int threads = 0;
    HWND outputEdit = nullptr;
    HWND layoutCombo = nullptr;
    HWND statusBar = nullptr;
    HWND startButton = nullptr;
    HWND cancelButton = nullptr;
    int expectedInputs = 0;
    int filledRows = 0;     // slot and row the next dropped file fills
    HWND channelList = nullptr;
    HWND channelButtons[Ac3ChannelCount] = {};  // in slot order L R C LFE S SL SR
    HWND lfeBox = nullptr;
    HWND threadsCombo = nullptr;
    HWND simdBoxes[4] = {};

    int create(HWND mainDialog, HINSTANCE instance) override;
    bool jobRunning() const override;
    void cancelJob() override;

    // The "打开文件" dialog for a channel's file, path (kPathChars) its initial name and result.
    bool chooseWavFile(WCHAR* path);
    bool addInput(const WCHAR* path, int row);
    void makeOutputName(const WCHAR* path);
    void updateOutputName();
    void onBitrateChanged();
    void onDropFiles(HDROP drop);
    void onJobDone();

protected:
    int initControls() override;
    INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void onCommand(int id, int code);
    void start();
    void chooseChannelFile(Ac3Channel channel);
    void chooseOutput();
    // Empties the list, puts in the rows of the layout and resets filledRows.
    void rebuildRows();
    int layout() const;
    bool lfeBoxOn() const;
    void enableChannelButtons();
};

// EDX and ECX of CPUID leaf 1.
void readCpuidFeatures(unsigned* edx, unsigned* ecx);
