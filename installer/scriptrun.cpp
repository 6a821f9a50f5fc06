#include "scriptrun.h"

#include <process.h>

#include <utility>
#include <vector>

std::string ScriptCommandLine(const std::string& script, const std::string& arguments)
{
    return "cmd.exe /c \"\"" + script + "\" " + arguments + "\"";
}

DWORD RunScript(HANDLE& process, const std::string& script, const std::string& arguments)
{
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW;
    std::string interpreter = std::string(system, length) + "\\cmd.exe";

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;

    std::string commandLine = ScriptCommandLine(script, arguments);
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    std::string folder = script.substr(0, script.rfind('\\') + 1);

    PROCESS_INFORMATION started{};
    if (!CreateProcessA(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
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
    LPARAM run = static_cast<LPARAM>(watch.run);
    while ((waited = WaitForSingleObject(watch.process, watch.interval)) == WAIT_TIMEOUT)
        PostMessageA(watch.window, WM_SCRIPT_TICK, 0, run);
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0)
        code = kWatchFailed;  // an invalid handle: end the watch instead of ticking without waiting
    else if (!GetExitCodeProcess(watch.process, &code))
        code = 0;
    PostMessageA(watch.window, WM_SCRIPT_DONE, code, run);
    return 0;
}

HANDLE StartWatcherHeld(ScriptWatch* watch)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WatchScript, watch, CREATE_SUSPENDED, nullptr));
}

DWORD StartWatchedScript(const std::string& script, const std::string& arguments, ScriptWatch& watch,
                         KernelHandle& process, KernelHandle& watcher, WatcherStarter startWatcher)
{
    watch.process = nullptr;
    KernelHandle thread(startWatcher(&watch));
    if (!thread)
        return ERROR_NOT_ENOUGH_MEMORY;
    HANDLE started = INVALID_HANDLE_VALUE;
    DWORD error = RunScript(started, script, arguments);
    if (error != 0) {
        // The held watcher finds no process and ends without a word.
        ResumeThread(thread.Get());
        WaitForSingleObject(thread.Get(), INFINITE);
        return error;
    }
    process.Reset(started);
    watch.process = process.Get();
    ResumeThread(thread.Get());
    watcher = std::move(thread);
    return 0;
}
