// Stand-in for cmd.exe, in front of Wine's interpreter (kept beside it as
// winecmd.exe), which ignores two registry settings that Windows' honours:
// - Unless /d is given, the AutoRun command of HKLM and then of HKCU
//   "Software\Microsoft\Command Processor" runs first, in the same
//   interpreter, before the /c command: a "cd \" there moves the command's
//   current folder. Interpreters that cmd starts itself for for /f inherit it.
// - /e:on or /e:off, else EnableExtensions there (the user's over the
//   machine's), decide the command extensions. Wine's interpreter always has
//   them; asked to run a batch file without, this stand-in refuses (exit
//   status 255), as a script that needs them would not run right on Windows
//   either. A plain command (for /f runs "ver" so) goes on.
// Each call's command line is logged in cmd.log beside the stand-ins' state.
#include <windows.h>

#include <cstdio>
#include <string>

#include "standin.h"

namespace {

const wchar_t kKey[] = L"Software\\Microsoft\\Command Processor";

bool ReadString(HKEY root, const wchar_t* name, std::wstring& out)
{
    HKEY key;
    if (RegOpenKeyExW(root, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t value[2048];
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    LONG done = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (done != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value[size / sizeof(wchar_t)] = L'\0';
    out = value;
    return !out.empty();
}

// -1 when the value is not set.
int ReadFlag(HKEY root, const wchar_t* name)
{
    HKEY key;
    if (RegOpenKeyExW(root, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG done = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return done == ERROR_SUCCESS && type == REG_DWORD ? (value != 0) : -1;
}

void Log(const std::wstring& line) { standin::AppendLine(L"cmd.log", standin::Utf8(line)); }

bool IsSwitch(const std::wstring& token, const wchar_t* name) { return standin::SameText(token, name); }

// The /c command as Windows runs it: a command that starts with a quote
// loses that quote and the last one, unless it holds just two.
std::wstring Unquoted(const std::wstring& command)
{
    size_t quotes = 0;
    for (wchar_t c : command)
        quotes += c == L'"';
    if (command.empty() || command[0] != L'"' || quotes <= 2)
        return command;
    size_t last = command.rfind(L'"');
    return command.substr(1, last - 1) + command.substr(last + 1);
}

}  // namespace

int wmain()
{
    std::wstring line = GetCommandLineW();
    Log(line);
    // Past the program's own name, quoted or not.
    size_t at = 0;
    if (!line.empty() && line[0] == L'"')
        at = line.find(L'"', 1) == std::wstring::npos ? line.size() : line.find(L'"', 1) + 1;
    else
        at = line.find_first_of(L" \t") == std::wstring::npos ? line.size() : line.find_first_of(L" \t");

    std::wstring switches, command;
    bool noAutoRun = false, hasCommand = false;
    int extensions = -1;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == L' ' || line[at] == L'\t'))
            ++at;
        if (at >= line.size() || line[at] != L'/')
            break;
        size_t end = line.find_first_of(L" \t", at);
        std::wstring token = line.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        at = end == std::wstring::npos ? line.size() : end + 1;
        if (IsSwitch(token, L"/c") || IsSwitch(token, L"/k")) {
            command = line.substr(at);
            hasCommand = true;
            switches += L" " + token;
            break;
        }
        if (IsSwitch(token, L"/d"))
            noAutoRun = true;
        else if (IsSwitch(token, L"/e:on") || IsSwitch(token, L"/x"))
            extensions = 1;
        else if (IsSwitch(token, L"/e:off") || IsSwitch(token, L"/y"))
            extensions = 0;
        switches += L" " + token;
    }
    if (extensions < 0) {
        int user = ReadFlag(HKEY_CURRENT_USER, L"EnableExtensions");
        int machine = ReadFlag(HKEY_LOCAL_MACHINE, L"EnableExtensions");
        extensions = user >= 0 ? user : (machine >= 0 ? machine : 1);
    }
    std::wstring lower = command;
    CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
    bool batch = lower.find(L".bat") != std::wstring::npos || lower.find(L".cmd") != std::wstring::npos;
    if (!extensions && batch) {
        std::printf("cmd stand-in: command extensions are off; Wine's interpreter cannot run a batch file without them\n");
        return 255;
    }

    std::wstring autoRun, part;
    if (!noAutoRun) {
        if (ReadString(HKEY_LOCAL_MACHINE, L"AutoRun", part))
            autoRun = part;
        if (ReadString(HKEY_CURRENT_USER, L"AutoRun", part))
            autoRun += (autoRun.empty() ? L"" : L" & ") + part;
    }

    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring wine = L"\"" + std::wstring(system) + L"\\winecmd.exe\"";
    std::wstring run;
    if (autoRun.empty() || !hasCommand)
        run = wine + switches + (hasCommand ? L" " + command : L"");
    else
        run = wine + L" /s" + switches + L" \"" + autoRun + L" & " + Unquoted(command) + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, &run[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        DWORD error = GetLastError();
        Log(L"could not start: error " + std::to_wstring(error));
        std::printf("cmd stand-in: %ls could not be started (%lu)\n", run.c_str(), error);
        return 255;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    return static_cast<int>(code);
}
