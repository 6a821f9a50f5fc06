// Keeps files open as another program would, so that a test can make the
// installer script's copy, move, del or redirection fail for real: every file
// named is opened with the sharing given ("none": no other opener may read,
// write or delete it; "read": others may read it only). Prints "held" once all
// are open (or "failed PATH"), then waits for a line or the end of its input.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3 || (std::wcscmp(argv[1], L"none") != 0 && std::wcscmp(argv[1], L"read") != 0)) {
        std::fprintf(stderr, "usage: hold none|read FILE...\n");
        return 2;
    }
    DWORD share = std::wcscmp(argv[1], L"read") == 0 ? FILE_SHARE_READ : 0;
    std::vector<HANDLE> held;
    for (int i = 2; i < argc; ++i) {
        HANDLE file = CreateFileW(argv[i], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("failed %ls\n", argv[i]);
            std::fflush(stdout);
            return 1;
        }
        held.push_back(file);
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    for (HANDLE file : held)
        CloseHandle(file);
    return 0;
}
