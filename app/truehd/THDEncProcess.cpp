/*
 * Builds and prepares the TrueHD encode page's job on the GUI thread and hands the run to the
 * shared encode runner. The page must call prepare first. It stores the page, counts the files as
 * main channels plus LFE, reads the core check box, opens the inputs and then the output, and
 * creates the encoders. Any false return stops the Start. The destructor closes both six-slot
 * input arrays and destroys any progress bar.
 */
#include "app/truehd/THDEncProcess.h"

#include "app/encode/EncodeJobRun.h"
#include "app/encode/EncodeJobFiles.h"
#include "resources/truehd_page_ids.h"
#include "app/truehd/TrueHDDlg.h"

THDEncProcess* currentTrueHDJob = nullptr;

THDEncProcess::~THDEncProcess() {
    closeStreams(coreInputs, 6);
    closeStreams(thdInputs, 6);
    // A job that never ran: its output, written or not, goes with outputFile.
    if (progressBar) progressBar->destroy();
}

bool THDEncProcess::openInputs() {
    std::vector<std::string> shown;
    // The core streams are opened from the same row paths as a second set, so each row file is
    // read twice when the core is on.
    if (!collectRowPaths(*page, paths, shown) || !openRowStreams(*page, paths, fileCount, thdInputs)) return false;
    if (withCore && !openRowStreams(*page, paths, fileCount, coreInputs)) return false;
    // The session gets no core inputs without the core check. When it refuses the inputs, its
    // refusal reason is shown before returning false.
    if (session.openInputs(fileCount, thdInputs, withCore ? coreInputs : nullptr, namesOf(shown).data())) return true;
    inputsRefusedBox(*page, session.inputRefusal());
    return false;
}

bool THDEncProcess::prepare(TrueHDDlg* thdPage) {
    page = thdPage;
    fileCount = page->mainChannels + page->lfe;
    withCore = IsDlgButtonChecked(page->pageWindow, IDC_THD_CORE) == BST_CHECKED;
    if (!openInputs()) return false;
    FILE* output = openOutputFile(*page, page->outputEdit, paths, &outputFile);
    if (!output) return false;
    if (!session.createEncoders()) return false;
    session.setOutput(output);
    return true;
}

int THDEncProcess::run() { return runEncodeJob(*this); }

void THDEncProcess::onTimer(void* job) { showEncodeProgress<THDEncProcess>(job); }
