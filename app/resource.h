// Resource and control identifiers shared by the resource script and the code.
#pragma once

#include "../installer/resources.h"

#define IDD_ABOUT 100
#define IDD_MAIN 102
#define IDI_APP 128

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDC_PARTITION 1000
#define IDC_INSTALL 1002
#define IDC_PARTITION_LABEL 1003
#define IDC_STATE 1004
#define IDC_STATUS 1005
#define IDC_VERSION 1006
#define IDC_CREDIT 1007
#define IDC_GLASS_FRAME 1008
#define IDC_IMAGE 1009
#define IDC_REFRESH 1010

#define IDS_ABOUT_MENU 101
#define IDS_LABEL_INSTALL 102
#define IDS_LABEL_INSTALLED 103
#define IDS_INSTALL 104
#define IDS_UNINSTALL 105
#define IDS_READY 106
#define IDS_EXIT 107

// System-menu command of the About entry: a multiple of 16 below 0xF000.
#define IDM_ABOUT 0x0010
