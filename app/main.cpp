// Process entry: the one application object and the hand-over to it.
#include "../common/dllsearch.h"
#include "../common/loadtext.h"
#include "../glass/aeroglss.h"
#include "../installer/foldersecurity.h"
#include "../installer/resources.h"
#include "BootwickApp.h"

static BootwickApp theApp;

// Says why the program does not start; its exit code.
static int RefuseToStart(UINT text)
{
    MessageBoxA(nullptr, LoadText(text).c_str(), "Bootwick", MB_OK | MB_ICONERROR);
    return 1;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The program runs elevated: before anything is loaded by name, no
    // library may come from its folder.
    bool restricted = RestrictDllSearch();
    // System libraries load these by bare name, some of them past the
    // restriction (Wine's delayed imports) or where there is none (before
    // Windows 7): loaded from the system folder first, every later load by
    // name finds them loaded. Kept for the process's life.
    AeroLoadSystemLibrary(L"uxtheme.dll");
    AeroLoadSystemLibrary(L"dwmapi.dll");
    // Before any library that such files could redirect is loaded.
    if (ProgramFolderRedirectsLoads())
        return RefuseToStart(IDS_FOLDER_REDIRECTS);
    // Where the folder stays in the search, only administrators may be able
    // to put a library there: held so for the process's life. Its security
    // is read without loading any library.
    std::vector<FileHandle> programFolder;
    if (!restricted && !HoldProtectedFolder(ProgramFolder(), programFolder))
        return RefuseToStart(IDS_FOLDER_UNPROTECTED);
    LoadCommonControls();
    // There is no message loop of the application's own: the main dialog's
    // modal loop is the only one, so the process ends when InitInstance returns.
    WinApp::Current()->InitInstance();
    return 0;
}
