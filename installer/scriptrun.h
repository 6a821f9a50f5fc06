// Running the installer script and watching it from a second thread.
#pragma once
#include <windows.h>

// Posted to the dialog every interval while the script runs.
const UINT WM_SCRIPT_TICK = WM_APP + 44;
// Posted once when the script has ended; wParam carries its exit code.
const UINT WM_SCRIPT_DONE = WM_APP + 45;

// What the watcher thread needs; written before the thread starts, only read by it.
struct ScriptWatch {
    HANDLE process = nullptr;
    HWND window = nullptr;
    DWORD interval = 200;
};
