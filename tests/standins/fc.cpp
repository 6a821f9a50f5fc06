// Stand-in for fc.exe: Wine's compares nothing and answers 0. Only the binary
// comparison (/b) of two files, as Windows' fc does it: exit status 0 when
// the files are the same bytes, 1 when they differ, 2 when one cannot be
// opened or the command line is wrong, with Windows' wordings for the
// comparison and for a file that cannot be opened.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin.h"

namespace {

bool ReadAll(const std::wstring& path, std::string& out)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        out.append(buffer, got);
    CloseHandle(file);
    return ok;
}

std::string Upper(const std::wstring& text)
{
    std::wstring upper = text;
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    return standin::Utf8(upper);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    standin::LogCall();
    std::vector<std::wstring> files;
    bool binary = false;
    for (int i = 1; i < argc; ++i) {
        if (standin::SameText(argv[i], L"/b"))
            binary = true;
        else if (argv[i][0] == L'/')
            return std::printf("FC: Invalid Switch\n"), 2;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2 || !binary)
        return std::printf("FC: Wrong number of files: two are compared\n"), 2;
    std::string a, b;
    for (int i = 0; i < 2; ++i)
        if (!ReadAll(files[i], i == 0 ? a : b))
            return std::printf("FC: cannot open %s - No such file or folder\n", Upper(files[i]).c_str()), 2;
    std::printf("Comparing files %s and %s\n", standin::Utf8(files[0]).c_str(), Upper(files[1]).c_str());
    size_t common = a.size() < b.size() ? a.size() : b.size();
    bool differ = a.size() != b.size();
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) {
            std::printf("%08X: %02X %02X\n", static_cast<unsigned>(i), static_cast<unsigned char>(a[i]),
                        static_cast<unsigned char>(b[i]));
            differ = true;
        }
    if (a.size() > b.size())
        std::printf("FC: %s longer than %s\n\n", standin::Utf8(files[0]).c_str(), Upper(files[1]).c_str());
    else if (b.size() > a.size())
        std::printf("FC: %s longer than %s\n\n", Upper(files[1]).c_str(), standin::Utf8(files[0]).c_str());
    if (!differ)
        std::printf("FC: no differences encountered\n\n");
    return differ ? 1 : 0;
}
