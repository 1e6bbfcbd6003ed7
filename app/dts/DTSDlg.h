#pragma once
#include "app/encode/ChannelRowsPage.h"

// The DTS encode page: 5.0 or 5.1 rows, a bit rate, a raw DTS core output.
class DTSDlg : public ChannelRowsPage {
public:
    DTSDlg();
    int create(HWND mainDialog, HINSTANCE instance) override;
    void cancelJob() override;
    void clearRows() override;

protected:
    int initControls() override;
    void onCommand(int id, int code) override;
    bool startJob() override;
    bool finishJob(LPARAM job, JobEnd& end) override;
    bool rowTakesDrops(int row) const override { return row != kLfeRow || lfe; }

private:
    void onLayoutChange();
};
