/*
 * Prepares and runs a DTS encode job. prepare reads the page, opens the row files and the encoder
 * from the layout and bit-rate selections, then opens the output last. run and the progress timer
 * are handled by shared encode-job templates.
 */
#include "app/dts/DTSEncProcess.h"

#include "app/encode/EncodeJobRun.h"
#include "app/encode/EncodeJobFiles.h"
#include "resources/dts_page_ids.h"
#include "app/dts/DTSDlg.h"

DTSEncProcess* currentDtsJob = nullptr;

DTSEncProcess::~DTSEncProcess() {
    // All six input slots are closed, whether or not the job got as far as running.
    closeStreams(inputs, 6);
    // A job that never ran: its output, written or not, goes with outputFile.
    if (progressBar) progressBar->destroy();
}

bool DTSEncProcess::openInputs() {
    std::vector<std::string> shown;
    if (!collectRowPaths(*page, paths, shown) || !openRowStreams(*page, paths, fileCount, inputs)) return false;
    // On a refusal the session's reason is shown in a box before returning false.
    if (session.openInputs(fileCount, inputs, namesOf(shown).data())) return true;
    inputsRefusedBox(*page, session.inputRefusal());
    return false;
}

bool DTSEncProcess::prepare(DTSDlg* dtsPage) {
    page = dtsPage;
    fileCount = page->mainChannels + page->lfe;
    if (!openInputs()) return false;
    const int layoutRow = static_cast<int>(SendDlgItemMessageW(page->pageWindow, IDC_DTS_LAYOUT, CB_GETCURSEL, 0, 0));
    const int rateRow = static_cast<int>(SendDlgItemMessageW(page->pageWindow, IDC_DTS_BITRATE, CB_GETCURSEL, 0, 0));
    if (!session.createEncoder(layoutRow, rateRow)) return false;
    // The row paths go along so the output can be checked against the inputs before it is opened.
    FILE* output = openOutputFile(*page, GetDlgItem(page->pageWindow, IDC_DTS_OUTPUT), paths, &outputFile);
    if (!output) return false;
    session.setOutput(output);
    return true;
}

int DTSEncProcess::run() { return runEncodeJob(*this); }

void DTSEncProcess::onTimer(void* job) { showEncodeProgress<DTSEncProcess>(job); }
