// Stand-in for attrib.exe: Wine's applies only the last of several switches.
// Applies every +r +h +s +a / -r -h -s -a given together to each file named
// (wildcards in the last path component allowed) and prints nothing; without
// switches it lists each file's attributes as Windows' attrib does.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin.h"

namespace {

DWORD Flag(wchar_t letter)
{
    switch (letter | 0x20) {
    case L'r': return FILE_ATTRIBUTE_READONLY;
    case L'h': return FILE_ATTRIBUTE_HIDDEN;
    case L's': return FILE_ATTRIBUTE_SYSTEM;
    case L'a': return FILE_ATTRIBUTE_ARCHIVE;
    }
    return 0;
}

std::vector<std::wstring> Matches(const std::wstring& pattern)
{
    std::vector<std::wstring> found;
    size_t slash = pattern.find_last_of(L"\\/:");
    std::wstring dir = slash == std::wstring::npos ? L"" : pattern.substr(0, slash + 1);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            found.push_back(dir + data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    standin::LogCall();
    DWORD set = 0, clear = 0;
    std::vector<std::wstring> paths;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg.size() == 2 && (arg[0] == L'+' || arg[0] == L'-') && Flag(arg[1]))
            (arg[0] == L'+' ? set : clear) |= Flag(arg[1]);
        else if (!arg.empty() && arg[0] == L'/')
            continue;  // /s and /d: this stand-in does not recurse
        else
            paths.push_back(arg);
    }
    int result = 0;
    for (const std::wstring& pattern : paths) {
        std::vector<std::wstring> files = Matches(pattern);
        if (files.empty()) {
            std::printf("File not found - %s\n", standin::Utf8(pattern).c_str());
            result = 1;
        }
        for (const std::wstring& file : files) {
            DWORD attributes = GetFileAttributesW(file.c_str());
            if (!set && !clear) {
                std::printf("%c    %c%c%c       %s\n", attributes & FILE_ATTRIBUTE_ARCHIVE ? 'A' : ' ',
                            attributes & FILE_ATTRIBUTE_SYSTEM ? 'S' : ' ', attributes & FILE_ATTRIBUTE_HIDDEN ? 'H' : ' ',
                            attributes & FILE_ATTRIBUTE_READONLY ? 'R' : ' ', standin::Utf8(file).c_str());
                continue;
            }
            attributes = (attributes & ~clear) | set;
            attributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
            if (!SetFileAttributesW(file.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
                result = 1;
        }
    }
    return result;
}
