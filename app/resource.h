// Resource and control identifiers shared by the resource script and the code.
#pragma once

#define IDD_ABOUT 100
#define IDD_MAIN 102
#define IDI_APP 128

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDR_EXEC_BAT 136
#define IDR_GRLDR 137
#define IDR_GRLDR_MBR 138
#define IDR_MENU_LST 139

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
#define IDS_SUCCEEDED 108
#define IDS_FAILED 109
#define IDS_FILES_MISSING 110
#define IDS_START_FAILED 111
#define IDS_UNSUPPORTED_OS 112
#define IDS_BAD_ARGUMENTS 113
#define IDS_COPY_KERNEL 114
#define IDS_UEFI_REFUSED 115
#define IDS_UEFI_BOOT 116
#define IDS_ALREADY_INSTALLED 120
#define IDS_NOT_SAVED 121
#define IDS_NOT_CHANGED 122
#define IDS_NOT_UNDONE 123

// System-menu command of the About entry: a multiple of 16 below 0xF000.
#define IDM_ABOUT 0x0010
