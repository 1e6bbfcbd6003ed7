// Windows headers must not define min and max over the standard library.
#define NOMINMAX
#include "app/transcode/OutputOptions.h"

#include <shlwapi.h>

#include <vector>

#include "engine/common/OutputType.h"
#include "engine/transcode/TranscodeOptionLists.h"
#include "platform/win32/WideText.h"
#include "resources/dec_page_ids.h"
#include "app/shell/ControlText.h"
#include "app/transcode/StreamList.h"

namespace {

// Clears the combo and then adds the entries in order, so entry i becomes combo index i. A
// negative selected leaves nothing selected after the reset.
void fillCombo(HWND page, int id, const std::vector<std::u16string>& entries, int selected) {
    HWND combo = GetDlgItem(page, id);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::u16string& entry : entries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(entry)));
    if (selected >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

std::vector<std::u16string> texts(const std::vector<const char*>& list) {
    std::vector<std::u16string> out;
    for (const char* entry : list) out.push_back(toUtf16(entry));
    return out;
}

// Each row is an index into TranscodeLayouts, so every value must be in range.
std::vector<std::u16string> layoutTexts(const std::vector<int>& rows) {
    std::vector<std::u16string> out;
    for (int row : rows) out.push_back(toUtf16(layoutRowText(TranscodeLayouts[row])));
    return out;
}

void enable(HWND page, std::initializer_list<int> ids, bool on) {
    for (int id : ids) EnableWindow(GetDlgItem(page, id), on);
}

// The buffer holds the path plus its terminator, so the copy is never cut short. The extension is
// removed in place, so "C:\a\movie.mkv" gives "C:\a\movie".
std::u16string stemOf(const std::u16string& path) {
    std::vector<WCHAR> buffer(path.size() + 1);
    lstrcpynW(buffer.data(), wide(path), static_cast<int>(buffer.size()));
    PathRemoveExtensionW(buffer.data());
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

// The default name is built in UTF-8 and returned in UTF-16. The non-copy types pass an empty
// codec.
std::u16string outputName(int type, const std::u16string& stem, const std::u16string& codec) {
    return toUtf16(defaultOutputName(type, utf16ToUtf8(stem), utf16ToUtf8(codec)));
}

}  // namespace

void OutputOptions::fillDefaults() {
    std::vector<std::u16string> types;
    for (int type = 0; type < outputTypeCount; ++type) types.push_back(toUtf16(outputTypeText(type)));
    fillCombo(page_, IDC_DEC_TYPE, types, WAVS);
    const TranscodeTypeOptions* wavs = transcodeTypeOptions(WAVS);
    fillCombo(page_, IDC_DEC_BITS, texts(wavs->bitDepths), 0);
    fillCombo(page_, IDC_DEC_RATE, texts(wavs->sampleRates), defaultRatePosition(wavs->sampleRates));
    fillCombo(page_, IDC_DEC_LAYOUT, layoutTexts(wavs->layoutRows), defaultLayoutPosition(WAVS));
    setItemText(page_, IDC_DEC_VOLUME, u"0");
    setItemText(page_, IDC_DEC_DELAY, u"0");
    setItemText(page_, IDC_DEC_RATIO, u"24000/23976");
}

// Only these four types refill the lists. Any other type returns and leaves the layout, depth and
// rate lists as they were, and no control's enabled state changes here.
void OutputOptions::setType(int type) {
    if (type != WAVS && type != AC3 && type != DTS && type != WAV_RF64) return;
    const TranscodeTypeOptions* options = transcodeTypeOptions(type);
    fillCombo(page_, IDC_DEC_LAYOUT, layoutTexts(options->layoutRows), defaultLayoutPosition(type));
    fillCombo(page_, IDC_DEC_BITS, texts(options->bitDepths), 0);
    fillCombo(page_, IDC_DEC_RATE, texts(options->sampleRates), defaultRatePosition(options->sampleRates));
}

std::u16string OutputOptions::checkedStem(int* row) {
    HWND list = GetDlgItem(page_, IDC_DEC_STREAMS);
    *row = firstCheckedRow(list);
    return *row < 0 ? std::u16string() : stemOf(listCellText(list, *row, kColumnPath));
}

// These four controls are re-enabled before anything else because fitCopy disables them. An
// out-of-range type returns with them enabled and the lists unchanged.
void OutputOptions::fitToStream(int type, const std::u16string& layoutText, int channels) {
    enable(page_, {IDC_DEC_VOLUME, IDC_DEC_DELAY, IDC_DEC_RATIO_CHECK, IDC_DEC_DURATION_CHECK}, true);
    if (type < 0 || type >= outputTypeCount) return;
    if (type == DEMUX || type == DCA_CORE) {
        fitCopy(type, layoutText, channels);
        return;
    }
    const TranscodeTypeOptions* options = transcodeTypeOptions(type);
    // The fitted rows come first. A non-empty ownRow is added as the last entry, and
    // fitted.selected indexes the combined list.
    const FittedLayouts fitted = fitLayouts(type, utf16ToUtf8(layoutText), channels);
    std::vector<std::u16string> layouts = layoutTexts(fitted.rows);
    if (!fitted.ownRow.empty()) layouts.push_back(toUtf16(fitted.ownRow));
    fillCombo(page_, IDC_DEC_LAYOUT, layouts, fitted.selected);
    fillCombo(page_, IDC_DEC_BITS, texts(options->bitDepths), 0);
    fillCombo(page_, IDC_DEC_RATE, texts(options->sampleRates), defaultRatePosition(options->sampleRates));
    // Without bitrates the combo is only disabled, so it keeps whatever entries it last held.
    const bool bitRates = !options->bitRates.empty();
    EnableWindow(GetDlgItem(page_, IDC_DEC_BITRATE), bitRates);
    if (bitRates) fillCombo(page_, IDC_DEC_BITRATE, texts(options->bitRates), 0);

    // With no checked row, the duration field keeps its old text and the output name is built from
    // an empty stem.
    int row = -1;
    const std::u16string stem = checkedStem(&row);
    if (row >= 0)
        setItemText(page_, IDC_DEC_CURRENT_DURATION,
                    listCellText(GetDlgItem(page_, IDC_DEC_STREAMS), row, kColumnDuration));
    setItemText(page_, IDC_DEC_OUTPUT, outputName(type, stem, u""));
    // Rate and depth are re-enabled here because fitCopy disables them.
    enable(page_, {IDC_DEC_RATE, IDC_DEC_BITS}, true);
    // Nothing to choose where the type cannot write the stream's channels.
    EnableWindow(GetDlgItem(page_, IDC_DEC_LAYOUT), !layouts.empty());
}

// Disables every conversion control and clears the duration. DEMUX always gets its name, with the
// checked row's codec passed along.
void OutputOptions::fitCopy(int type, const std::u16string& layoutText, int channels) {
    enable(page_,
           {IDC_DEC_LAYOUT, IDC_DEC_RATE, IDC_DEC_BITS, IDC_DEC_BITRATE, IDC_DEC_VOLUME, IDC_DEC_DELAY,
            IDC_DEC_RATIO_CHECK, IDC_DEC_DURATION_CHECK},
           false);
    int row = -1;
    const std::u16string stem = checkedStem(&row);
    const std::u16string codec =
        row < 0 ? std::u16string() : listCellText(GetDlgItem(page_, IDC_DEC_STREAMS), row, kColumnCodec);
    setItemText(page_, IDC_DEC_CURRENT_DURATION, u"");
    // The codec check runs on the checked row's codec text, or on empty text when no row is
    // checked.
    if (type == DEMUX || hasDcaCore(utf16ToUtf8(codec))) {
        setItemText(page_, IDC_DEC_OUTPUT, outputName(type, stem, codec));
        return;
    }
    // When the check fails, an error box is shown and the page falls back to WAVS.
    MessageBeep(MB_ICONHAND);
    MessageBoxW(page_, L"不是DTS-HD文件无法提取DCA内核！", L"错误", MB_ICONHAND);
    // CB_SETCURSEL sends no selection-change notification, so the page would not refit by itself.
    // The explicit WAVS refit below restores the lists and re-enables the controls, and it cannot
    // come back here because WAVS is not a copy type.
    SendMessageW(GetDlgItem(page_, IDC_DEC_TYPE), CB_SETCURSEL, WAVS, 0);
    fitToStream(WAVS, layoutText, channels);
}
