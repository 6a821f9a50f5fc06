#include "scriptrun.h"

#include <process.h>

#include <utility>
#include <vector>

std::string ScriptCommandLine(const std::string& script, const std::string& arguments)
{
    return "cmd.exe /d /e:on /c \"\"" + script + "\" " + arguments + "\"";
}

std::string ScriptEnvironment(const std::string& windowsFolder, const std::string& systemFolder,
                              const std::string& tempFolder)
{
    const std::string variables[] = {
        "ComSpec=" + systemFolder + "\\cmd.exe",
        "PATH=" + systemFolder + ";" + windowsFolder,
        "SystemDrive=" + windowsFolder.substr(0, 2),
        "SystemRoot=" + windowsFolder,
        "TEMP=" + tempFolder,
        "TMP=" + tempFolder,
        "windir=" + windowsFolder,
    };
    std::string block;
    for (const std::string& variable : variables)
        block += variable + '\0';
    return block + '\0';
}

// A folder the platform names, without a trailing backslash; empty on failure.
static std::string PlatformFolder(UINT (WINAPI* query)(LPSTR, UINT))
{
    char folder[MAX_PATH];
    UINT length = query(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string path(folder, length);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

static UINT WINAPI TempFolder(LPSTR buffer, UINT size) { return GetTempPathA(size, buffer); }

DWORD RunScript(HANDLE& process, const std::string& script, const std::string& arguments)
{
    std::string system = PlatformFolder(GetSystemDirectoryA);
    std::string windows = PlatformFolder(GetSystemWindowsDirectoryA);
    std::string temp = PlatformFolder(TempFolder);
    if (system.empty() || windows.empty() || temp.empty())
        return ERROR_BAD_ENVIRONMENT;
    std::string interpreter = system + "\\cmd.exe";
    std::string environment = ScriptEnvironment(windows, system, temp);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;

    std::string commandLine = ScriptCommandLine(script, arguments);
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    std::string folder = script.substr(0, script.rfind('\\') + 1);

    PROCESS_INFORMATION started{};
    if (!CreateProcessA(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        &environment[0], folder.c_str(), &startup, &started))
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
