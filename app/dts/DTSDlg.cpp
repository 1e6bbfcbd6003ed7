/*
 * Configures the shared channel-row page for DTS: a 5.0 or 5.1 layout table, six rows of file
 * controls, a three-entry bit-rate combo and an output named after the channel count. Start,
 * Cancel and job completion go to the shared encode-job helpers working on currentDtsJob.
 */
#include "app/dts/DTSDlg.h"

#include <initializer_list>

#include "app/dts/DTSEncProcess.h"
#include "resources/dts_page_ids.h"
#include "resources/resource.h"
#include "app/encode/EncodeJobControl.h"

namespace {

const LayoutEntry DtsLayoutTable[] = {
    {L"5.0", 5, {L"FL", L"FR", L"FC", L"SL", L"SR"}},
    {L"5.1", 6, {L"FL", L"FR", L"FC", L"LFE", L"SL", L"SR"}},
};

const WCHAR* const DtsBitrateTexts[] = {L"768000", L"1509000", L"1536000"};

// Six control ids per row, in the order path, channels, bits, rate, duration, browse that
// initRowControls reads them.
#define DTS_ROW(n) \
    { IDC_DTS_##n##_PATH, IDC_DTS_##n##_CHANNELS, IDC_DTS_##n##_BITS, IDC_DTS_##n##_RATE, IDC_DTS_##n##_DURATION, \
      IDC_DTS_##n##_BROWSE }

// Layout entry 1, 5.1, is selected at first. Ids from the FL path to the SR duration are painted
// white. The output format takes drive, folder and channel count, so "C:", "\music\" and 6 give
// C:\music\demo-6ch.dts.
const PageLayout kDtsPage = {
    DtsLayoutTable,
    2,
    1,
    {DTS_ROW(FL), DTS_ROW(FR), DTS_ROW(FC), DTS_ROW(LFE), DTS_ROW(SL), DTS_ROW(SR)},
    IDC_DTS_LAYOUT,
    IDC_DTS_OUTPUT,
    IDC_DTS_OUTPUT_CHOOSE,
    IDC_DTS_START,
    IDC_DTS_CANCEL,
    IDC_DTS_CLEAR,
    IDC_DTS_FL_PATH,
    IDC_DTS_SR_DURATION,
    L"%s%sdemo-%dch.dts",
    L"Audio Files (.DTS)\0*.DTS\0\0",
};

}  // namespace

DTSDlg::DTSDlg() : ChannelRowsPage(kDtsPage) {}

int DTSDlg::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_DTS_PAGE, false); }

int DTSDlg::initControls() {
    initRowControls();
    HWND rates = GetDlgItem(pageWindow, IDC_DTS_BITRATE);
    // Refilled from scratch, so the combo holds exactly these three rates with the first selected.
    EnableWindow(rates, TRUE);
    SendMessageW(rates, CB_RESETCONTENT, 0, 0);
    for (const WCHAR* text : DtsBitrateTexts) SendMessageW(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(rates, CB_SETCURSEL, 0, 0);
    return 1;
}

void DTSDlg::clearRows() { emptyRows(); }

void DTSDlg::onCommand(int id, int code) {
    if (id == IDC_DTS_LAYOUT) {
        if (code == CBN_SELENDOK) onLayoutChange();
        return;
    }
    ChannelRowsPage::onCommand(id, code);
}

void DTSDlg::onLayoutChange() {
    // Layout row 1 is 5.1. Any other row disables the LFE row and empties its fields, so no
    // earlier LFE file stays shown.
    const bool withLfe = SendDlgItemMessageW(pageWindow, IDC_DTS_LAYOUT, CB_GETCURSEL, 0, 0) == 1;
    ChannelRow& row = rows[kLfeRow];
    for (HWND edit : {row.pathEdit, row.channelsEdit, row.bitsEdit, row.rateEdit, row.durationEdit}) {
        EnableWindow(edit, withLfe);
        if (!withLfe) SetWindowTextW(edit, L"");
    }
    EnableWindow(row.browseButton, withLfe);
    EnableWindow(GetDlgItem(pageWindow, IDC_DTS_LFE_LABEL), withLfe);
    // lfe also decides through rowTakesDrops whether the LFE row accepts drops.
    lfe = withLfe ? 1 : 0;
}

bool DTSDlg::startJob() { return startEncodeJob(this, currentDtsJob); }

void DTSDlg::cancelJob() { cancelEncodeJob(currentDtsJob); }

bool DTSDlg::finishJob(LPARAM job, JobEnd& end) {
    return finishEncodeJob(currentDtsJob, job, end);
}
