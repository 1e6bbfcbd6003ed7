#pragma once
#include "app/encode/ChannelRowsPage.h"

// The TrueHD encode page: 5.1 rows, an optional AC-3 core, a raw TrueHD output.
class TrueHDDlg : public ChannelRowsPage {
public:
    TrueHDDlg();
    int create(HWND mainDialog, HINSTANCE instance) override;
    void cancelJob() override;
    void clearRows() override;

protected:
    int initControls() override;
    bool startJob() override;
    bool finishJob(LPARAM job, JobEnd& end) override;
    int channelCountForName() const override { return 6; }
};
