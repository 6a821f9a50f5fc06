// Runs a modal dialog in this process and calls a check on its window from
// inside the modal loop, once the dialog is up; then closes it.
#pragma once
#include <windows.h>

#include <functional>

#include "app/winapp.h"

inline std::function<void(HWND)>& PendingCheck()
{
    static std::function<void(HWND)> check;
    return check;
}

inline void CALLBACK RunPendingCheck(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND dialog = GetActiveWindow();
    PendingCheck()(dialog);
    PendingCheck() = nullptr;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

inline INT_PTR RunModalWith(Dialog& dialog, std::function<void(HWND)> check)
{
    PendingCheck() = std::move(check);
    SetTimer(nullptr, 0, 10, RunPendingCheck);
    return dialog.DoModal();
}
