/*
 * Sets up the TrueHD encode page as a channel-rows page that a single table describes. Start,
 * Cancel and the job-done message go through the shared encode-job helpers, with currentTrueHDJob
 * as the page's one running job.
 */
#include "app/truehd/TrueHDDlg.h"

#include "app/truehd/THDEncProcess.h"
#include "resources/resource.h"
#include "resources/truehd_page_ids.h"
#include "app/encode/EncodeJobControl.h"

namespace {

const LayoutEntry TrueHDLayoutTable[] = {
    {L"5.1", 6, {L"FL", L"FR", L"FC", L"LFE", L"SL", L"SR"}},
};

#define THD_ROW(n) \
    { IDC_THD_##n##_PATH, IDC_THD_##n##_CHANNELS, IDC_THD_##n##_BITS, IDC_THD_##n##_RATE, IDC_THD_##n##_DURATION, \
      IDC_THD_##n##_BROWSE }

// The order of the fields follows ChannelRowsPage. The six rows appear in the same FL, FR, FC,
// LFE, SL, SR order as the layout entry's channel names, so row n serves the layout's channel n.
const PageLayout kTrueHDPage = {
    TrueHDLayoutTable,
    1,
    0,
    {THD_ROW(FL), THD_ROW(FR), THD_ROW(FC), THD_ROW(LFE), THD_ROW(SL), THD_ROW(SR)},
    IDC_THD_LAYOUT,
    IDC_THD_OUTPUT,
    IDC_THD_OUTPUT_CHOOSE,
    IDC_THD_START,
    IDC_THD_CANCEL,
    IDC_THD_CLEAR,
    IDC_THD_FL_PATH,
    IDC_THD_SR_CHANNELS,
    L"%s%sdemo-%dch-truehd.ac3",
    L"Audio Files (.AC3)\0*.AC3\0\0",
};

}  // namespace

TrueHDDlg::TrueHDDlg() : ChannelRowsPage(kTrueHDPage) {}

int TrueHDDlg::create(HWND main, HINSTANCE inst) { return createPage(main, inst, IDD_TRUEHD_PAGE, false); }

int TrueHDDlg::initControls() {
    initRowControls();
    return 1;
}

void TrueHDDlg::clearRows() { emptyRows(); }

// The helper creates the job and keeps it in currentTrueHDJob, which cancelJob and finishJob read
// later.
bool TrueHDDlg::startJob() { return startEncodeJob(this, currentTrueHDJob); }

void TrueHDDlg::cancelJob() { cancelEncodeJob(currentTrueHDJob); }

bool TrueHDDlg::finishJob(LPARAM job, JobEnd& end) {
    return finishEncodeJob(currentTrueHDJob, job, end);
}
