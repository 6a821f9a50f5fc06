#include "scriptrun.h"

#include <process.h>

#include <vector>

DWORD RunScript(HANDLE& process, const std::string& commandLine)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;

    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    std::string folder = commandLine.substr(0, commandLine.rfind('\\') + 1);

    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        folder.c_str(), &startup, &started))
        return GetLastError();
    CloseHandle(started.hThread);
    process = started.hProcess;
    return 0;
}

unsigned __stdcall WatchScript(void* argument)
{
    const ScriptWatch watch = *static_cast<ScriptWatch*>(argument);
    if (!watch.process)
        return 0;
    DWORD waited;
    while ((waited = WaitForSingleObject(watch.process, watch.interval)) == WAIT_TIMEOUT)
        PostMessageA(watch.window, WM_SCRIPT_TICK, 0, 0);
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0)
        code = kWatchFailed;  // an invalid handle: end the watch instead of ticking without waiting
    else if (!GetExitCodeProcess(watch.process, &code))
        code = 0;
    PostMessageA(watch.window, WM_SCRIPT_DONE, code, 0);
    return 0;
}

HANDLE StartWatcherHeld(ScriptWatch* watch)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WatchScript, watch, CREATE_SUSPENDED, nullptr));
}

DWORD StartWatchedScript(const std::string& commandLine, ScriptWatch& watch, HANDLE& watcher,
                         WatcherStarter startWatcher)
{
    watch.process = nullptr;
    HANDLE thread = startWatcher(&watch);
    if (!thread)
        return ERROR_NOT_ENOUGH_MEMORY;
    HANDLE process = INVALID_HANDLE_VALUE;
    DWORD error = RunScript(process, commandLine);
    if (error != 0) {
        // The held watcher finds no process and ends without a word.
        ResumeThread(thread);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return error;
    }
    watch.process = process;
    watcher = thread;
    ResumeThread(thread);
    return 0;
}
