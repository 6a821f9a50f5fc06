// Running the installer script and watching it from a second thread.
#pragma once
#include <windows.h>

#include <string>

#include "../common/handle.h"

// Posted to the dialog every interval while the script runs; lParam carries the run's number.
const UINT WM_SCRIPT_TICK = WM_APP + 44;
// Posted once when the script has ended; wParam carries its exit code, lParam the run's number.
const UINT WM_SCRIPT_DONE = WM_APP + 45;
// The exit code reported when the watcher could not wait on the script.
const DWORD kWatchFailed = 0xFFFFFFFF;

// What the watcher thread needs; written before the thread runs, only read by it.
struct ScriptWatch {
    HANDLE process = nullptr;  // borrowed: its owner outlives the watcher
    HWND window = nullptr;
    DWORD interval = 200;
    unsigned run = 0;
};

// The command line that has the command interpreter run a batch file: /d
// keeps the AutoRun commands of the registry out, /e:on gives the command
// extensions whatever the registry says, and /c strips the outer pair of
// quotes, leaving the script's path quoted.
std::string ScriptCommandLine(const std::string& script, const std::string& arguments);

// The environment block the script runs with: only what it and the commands
// it runs need, from the system's own folders, so that nothing the user set
// (PATH, PATHEXT, a variable named like one of the script's) changes what
// it does. "NAME=value" strings, each ended by a NUL, sorted by name, and a
// NUL after the last.
std::string ScriptEnvironment(const std::string& windowsFolder, const std::string& systemFolder,
                              const std::string& tempFolder);

// Starts the script with its arguments hidden in a new console, through the
// command interpreter of the system folder (named, never searched for),
// working in the script's folder, with the script's environment. 0 and the process handle, or the
// platform's error code.
DWORD RunScript(HANDLE& process, const std::string& script, const std::string& arguments);

// The watcher thread: a tick each interval while the script runs, then one
// WM_SCRIPT_DONE with its exit code. A block without a process reports nothing.
unsigned __stdcall WatchScript(void* watch);

// Creates the watcher thread held, so that the script is only started once
// its watcher exists. Null when the thread cannot be created.
using WatcherStarter = HANDLE (*)(ScriptWatch* watch);
HANDLE StartWatcherHeld(ScriptWatch* watch);

// Starts the script under a watcher: creates the held watcher, then the
// script, then lets the watcher run. 0 with the process and the watcher, or
// an error code; on error nothing runs and nothing is left open.
DWORD StartWatchedScript(const std::string& script, const std::string& arguments, ScriptWatch& watch,
                         KernelHandle& process, KernelHandle& watcher, WatcherStarter startWatcher = StartWatcherHeld);
