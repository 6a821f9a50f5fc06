// Shared by the stand-ins for Windows commands that Wine lacks or runs
// differently: where their state lives inside the prefix, and the call log
// that lets a test see which program really ran and with which command line.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

namespace standin {

// %SystemRoot%\standins: beside the system folder, never inside a test's drives.
inline std::wstring StateDir()
{
    wchar_t windows[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring dir = std::wstring(windows) + L"\\standins";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

inline std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// One line per call, the command line exactly as the caller wrote it: its
// first word shows by which path the program was reached.
inline void LogCall()
{
    std::wstring path = StateDir() + L"\\calls.log";
    if (FILE* f = _wfopen(path.c_str(), L"ab")) {
        std::string line = Utf8(GetCommandLineW()) + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

inline bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace standin
