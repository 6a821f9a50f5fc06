// The start-up benchmark's baselines: a dialog procedure that does nothing
// but close.
#pragma once
#include <windows.h>

static INT_PTR CALLBACK BaselineProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL)) {
        EndDialog(hwnd, 0);
        return TRUE;
    }
    return FALSE;
}
