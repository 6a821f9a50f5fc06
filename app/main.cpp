// Process entry: the one application object and the hand-over to it.
#include "../common/dllsearch.h"
#include "BootwickApp.h"

static BootwickApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before anything is loaded by name: the program runs elevated.
    RestrictDllSearch();
    // There is no message loop of the application's own: the main dialog's
    // modal loop is the only one, so the process ends when InitInstance returns.
    WinApp::Current()->InitInstance();
    return 0;
}
