// The application: the single-instance guard and the modal run of the main dialog.
#pragma once
#include "handle.h"
#include "winapp.h"

// The main dialog's caption, by which a second copy finds the first.
extern const char kMainWindowTitle[];

class BootwickApp : public WinApp {
public:
    BOOL InitInstance() override;

private:
    // Kept open until the process ends: its name marks a running copy.
    KernelHandle m_instanceEvent;
};
