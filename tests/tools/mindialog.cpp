// The smallest dialog program the toolchain makes: the baseline of the
// start-up benchmark. One modal dialog from an in-memory template, no resources.
#include <windows.h>

static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL)) {
        EndDialog(hwnd, 0);
        return TRUE;
    }
    return FALSE;
}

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
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &tmpl.head, nullptr, Proc, 0);
    return 0;
}
