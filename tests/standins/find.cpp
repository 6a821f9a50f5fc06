// Stand-in for find.exe: Wine's has no /i. Filters the lines of standard
// input (or of the files named) by a plain substring, /i ignoring letter
// case, /v keeping the lines without it, /c printing only the count, /n
// putting each kept line's number in brackets before it ("[3]text"). Exit
// status 0 when a line matched, 1 when none did, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin.h"

namespace {

std::wstring Decode(const std::string& bytes)
{
    int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

// As in Windows' find, no line contains the empty text: find /v "" keeps every line.
bool Contains(const std::wstring& line, const std::wstring& text, bool ignoreCase)
{
    if (text.empty() || text.size() > line.size())
        return false;
    for (size_t i = 0; i + text.size() <= line.size(); ++i)
        if (CompareStringOrdinal(line.c_str() + i, static_cast<int>(text.size()), text.c_str(),
                                 static_cast<int>(text.size()), ignoreCase) == CSTR_EQUAL)
            return true;
    return false;
}

struct Options {
    bool ignoreCase = false, invert = false, count = false, number = false;
    std::wstring text;
};

// Returns the number of lines kept; prints them unless only counting.
long Filter(FILE* in, const Options& options)
{
    long kept = 0, read = 0;
    std::string line;
    int c;
    bool more = true;
    while (more) {
        c = std::fgetc(in);
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        more = c != EOF;
        if (!more && line.empty())
            break;
        std::string bare = line;
        if (!bare.empty() && bare.back() == '\r')
            bare.pop_back();
        ++read;
        if (Contains(Decode(bare), options.text, options.ignoreCase) != options.invert) {
            ++kept;
            if (options.number && !options.count)
                std::printf("[%ld]%s\n", read, bare.c_str());
            else if (!options.count)
                std::printf("%s\n", bare.c_str());
        }
        line.clear();
    }
    return kept;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    standin::LogCall();
    Options options;
    bool haveText = false;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (standin::SameText(arg, L"/i"))
            options.ignoreCase = true;
        else if (standin::SameText(arg, L"/v"))
            options.invert = true;
        else if (standin::SameText(arg, L"/c"))
            options.count = true;
        else if (standin::SameText(arg, L"/n"))
            options.number = true;
        else if (!arg.empty() && arg[0] == L'/') {
            std::fprintf(stderr, "FIND: Invalid switch\n");
            return 2;
        } else if (!haveText) {
            options.text = arg;
            haveText = true;
        } else
            files.push_back(arg);
    }
    if (!haveText) {
        std::fprintf(stderr, "FIND: Parameter format not correct\n");
        return 2;
    }
    long kept = 0;
    if (files.empty()) {
        kept = Filter(stdin, options);
        if (options.count)
            std::printf("%ld\n", kept);
    }
    for (const std::wstring& name : files) {
        FILE* in = _wfopen(name.c_str(), L"rb");
        if (!in) {
            std::fprintf(stderr, "File not found - %s\n", standin::Utf8(name).c_str());
            return 2;
        }
        std::printf("\n---------- %s%s", standin::Utf8(name).c_str(), options.count ? ": " : "\n");
        long here = Filter(in, options);
        std::fclose(in);
        if (options.count)
            std::printf("%ld\n", here);
        kept += here;
    }
    return kept > 0 ? 0 : 1;
}
