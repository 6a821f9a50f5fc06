// The application: the single-instance guard and the modal run of the main dialog.
#pragma once
#include "handle.h"
#include "winapp.h"

// Names the single-instance event and suffixes every name the tool creates on disk.
extern const char kProgramId[];
// The main dialog's caption, by which a second copy finds the first.
extern const char kMainWindowTitle[];

class BootwickApp : public WinApp {
public:
    BOOL InitInstance() override;

private:
    // Kept open until the process ends: its name marks a running copy.
    KernelHandle m_instanceEvent;
};
