// The application: the single-instance guard and the modal run of the main dialog.
#pragma once
#include "../common/handle.h"
#include "winapp.h"

// The main dialog's caption, by which a second copy finds the first.
extern const char kMainWindowTitle[];

// Whether texts in the Chinese resources can be shown through the narrow
// functions in this ANSI code page: only in GBK.
bool CanShowChinese(UINT ansiCodePage);

// Makes the platform pick the English resources for this thread.
void PreferEnglishResources();

class BootwickApp : public WinApp {
public:
    BOOL InitInstance() override;

private:
    // Kept open until the process ends: its name marks a running copy.
    KernelHandle m_instanceEvent;
};
