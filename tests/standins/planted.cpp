// A program planted where the installer script must never look for its
// commands: when run, it leaves its command line in planted-ran.txt beside
// itself, so a test can tell that it ran.
#include <windows.h>

#include <cstdio>
#include <string>

#include "standin.h"

int wmain()
{
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"planted-ran.txt";
    if (FILE* f = _wfopen(path.c_str(), L"ab")) {
        std::string line = standin::Utf8(GetCommandLineW()) + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    return 0;
}
