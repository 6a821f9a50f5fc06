#include "BootwickApp.h"

#include "../installer/names.h"
#include "MainDialog.h"
#include "../common/procaddr.h"

const char kMainWindowTitle[] = "Bootwick";

bool CanShowChinese(UINT ansiCodePage) { return ansiCodePage == 936; }

void PreferEnglishResources()
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    // Vista and later pick resources by the thread's UI language, older
    // systems by the thread locale.
    using SetUiLanguage = LANGID(WINAPI*)(LANGID);
    if (auto setUiLanguage = LookupFunction<SetUiLanguage>("kernel32.dll", "SetThreadUILanguage"))
        setUiLanguage(english);
    SetThreadLocale(MAKELCID(english, SORT_DEFAULT));
}

BOOL BootwickApp::InitInstance()
{
    // Drive probes of empty floppy and card-reader drives fail quietly
    // instead of showing the system's "No disk" box.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    m_instanceEvent.Reset(CreateEventA(nullptr, FALSE, FALSE, kProgramId));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND first = FindWindowA(nullptr, kMainWindowTitle);
        if (first) {
            FlashWindow(first, TRUE);
            return TRUE;
        }
    }

    if (!CanShowChinese(GetACP()))
        PreferEnglishResources();

    MainDialog dialog;
    SetMainWindow(&dialog);
    dialog.DoModal();
    SetMainWindow(nullptr);
    return FALSE;
}
