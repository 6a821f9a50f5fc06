// The second baseline of the start-up benchmark: the main dialog's template
// with the program's resources and manifest (common controls 6), shown by a
// procedure that does nothing else. What Windows itself needs for this dialog.
#include <windows.h>

#include "../../app/resource.h"
#include "baseline.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The face the program shows: English where the code page cannot show Chinese.
    if (GetACP() != 936) {
        SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
    }
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, BaselineProc, 0);
    return 0;
}
