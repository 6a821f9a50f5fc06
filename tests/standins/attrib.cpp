// Stand-in for attrib.exe: Wine's applies only the last of several switches.
// Applies every +r +h +s +a / -r -h -s -a given together to each file named
// (wildcards in the last path component allowed) and prints nothing; without
// switches it lists each file's attributes as Windows' attrib does. As
// Windows' does, it leaves a system or hidden file alone unless the switches
// name that attribute too ("Not resetting system file - X"). A file
// "attrib.fail" in the state folder makes the first call whose switches and
// path end with its text fail; that file is removed then.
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

// A switch for the attribute among the switches given.
bool Names(DWORD set, DWORD clear, DWORD attribute) { return ((set | clear) & attribute) != 0; }

// The test's one failure to come: true once, for the first call whose
// arguments, joined by blanks, end with the text of attrib.fail.
bool FailsThisOnce(int argc, wchar_t** argv)
{
    std::wstring path = standin::StateDir() + L"\\attrib.fail";
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return false;
    char text[512] = "";
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string wanted(text, n);
    while (!wanted.empty() && (wanted.back() == '\n' || wanted.back() == '\r'))
        wanted.pop_back();
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + standin::Utf8(argv[i]);
    if (wanted.empty() || line.size() < wanted.size() ||
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, line.c_str() + line.size() - wanted.size(),
                       static_cast<int>(wanted.size()), wanted.c_str(), static_cast<int>(wanted.size())) != CSTR_EQUAL)
        return false;
    DeleteFileW(path.c_str());
    return true;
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
    if ((set || clear) && FailsThisOnce(argc, argv)) {
        for (const std::wstring& pattern : paths)
            std::printf("Access denied - %s\n", standin::Utf8(pattern).c_str());
        return 1;
    }
    for (const std::wstring& pattern : paths) {
        std::vector<std::wstring> files = Matches(pattern);
        if (files.empty()) {
            DWORD error = GetLastError();
            standin::Trace("attrib " + standin::Utf8(pattern) + ": not found, error " + std::to_string(error));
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
            if ((attributes & FILE_ATTRIBUTE_SYSTEM) && !Names(set, clear, FILE_ATTRIBUTE_SYSTEM)) {
                std::printf("Not resetting system file - %s\n", standin::Utf8(file).c_str());
                continue;
            }
            if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !Names(set, clear, FILE_ATTRIBUTE_HIDDEN)) {
                std::printf("Not resetting hidden file - %s\n", standin::Utf8(file).c_str());
                continue;
            }
            attributes = (attributes & ~clear) | set;
            attributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
            BOOL done = SetFileAttributesW(file.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
            DWORD error = done ? 0 : GetLastError();
            char line[64];
            std::snprintf(line, sizeof line, " set %#lx: error %lu, now %#lx", attributes, error,
                          GetFileAttributesW(file.c_str()));
            standin::Trace("attrib " + standin::Utf8(file) + line);
            if (!done)
                result = 1;
        }
    }
    return result;
}
