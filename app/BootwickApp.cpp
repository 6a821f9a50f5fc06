#include "BootwickApp.h"

#include <commctrl.h>

#include "../glass/aerogdip.h"
#include "../installer/names.h"
#include "MainDialog.h"

const char kMainWindowTitle[] = "Bootwick";

BOOL BootwickApp::InitInstance()
{
    m_instanceEvent.Reset(CreateEventA(nullptr, FALSE, FALSE, kProgramId));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND first = FindWindowA(nullptr, kMainWindowTitle);
        if (first) {
            FlashWindow(first, TRUE);
            return TRUE;
        }
    }

    // Loads the version 6 common controls that the manifest asks for.
    InitCommonControls();

    AeroGdiplusSession gdiplus;  // the glass draws with GDI+ from the first dialog to the last
    MainDialog dialog;
    SetMainWindow(&dialog);
    dialog.DoModal();
    SetMainWindow(nullptr);
    return FALSE;
}
