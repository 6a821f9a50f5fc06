// The smallest dialog program the toolchain makes: the baseline of the
// start-up benchmark. One modal dialog from an in-memory template, no resources.
#include <windows.h>

#include "baseline.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    struct {
        DLGTEMPLATE head;
        WORD menu, windowClass;
        wchar_t title[11];
    } tmpl{};
    tmpl.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    tmpl.head.cx = 222;
    tmpl.head.cy = 73;
    lstrcpyW(tmpl.title, L"MinDialog");
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &tmpl.head, nullptr, BaselineProc, 0);
    return 0;
}
