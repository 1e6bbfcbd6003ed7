#pragma once
// Resource and control ids shared by the .rc files and the Win32 code.

#define IDD_MAIN 101
#define IDD_DEC_PAGE 102
#define IDD_AC3_PAGE 103
#define IDD_ABOUT_PAGE 104
#define IDD_TRUEHD_PAGE 142
#define IDD_DTS_PAGE 144

#define IDI_APP 139

#define IDS_PRODUCT 103
#define IDS_PRODUCT_SHORT 109

#define IDC_STATUS_BAR 1026
#define IDC_TAB_DEC 1037
#define IDC_TAB_AC3 1039
#define IDC_TAB_ABOUT 1040
#define IDC_TAB_DTS 1041
#define IDC_TAB_TRUEHD 1042
