// Times copying a file out of an image beside a plain copy of the same
// bytes: isobench IMAGE PATH-IN-IMAGE PLAIN-FILE OUT-FOLDER [rounds].
// Prints both throughputs and the bytes read from the image.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/isofile.h"

static double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: isobench IMAGE PATH PLAIN-FILE OUT-FOLDER [rounds]\n");
        return 2;
    }
    int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
    std::string extracted = std::string(argv[4]) + "\\extracted", copied = std::string(argv[4]) + "\\copied";
    std::vector<double> extracting, copying;
    uint64_t size = 0, read = 0;
    for (int round = 0; round < rounds; ++round) {
        FileImageReader reader;
        IsoImage image(reader);
        IsoEntry file;
        if (!reader.Open(argv[1]) || image.Open() != IsoError::None || image.Find(argv[2], file) != IsoError::None) {
            std::fprintf(stderr, "isobench: cannot find %s in %s\n", argv[2], argv[1]);
            return 1;
        }
        uint64_t before = reader.BytesRead();
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        if (ExtractIsoFile(reader, file, extracted, nullptr, nullptr) != IsoError::None)
            return 1;
        QueryPerformanceCounter(&t1);
        DeleteFileA(copied.c_str());
        if (!CopyFileA(argv[3], copied.c_str(), FALSE))
            return 1;
        QueryPerformanceCounter(&t2);
        extracting.push_back(Seconds(t0, t1));
        copying.push_back(Seconds(t1, t2));
        size = file.size;
        read = reader.BytesRead() - before;
    }
    std::sort(extracting.begin(), extracting.end());
    std::sort(copying.begin(), copying.end());
    double mib = static_cast<double>(size) / (1 << 20);
    double extract = mib / extracting[extracting.size() / 2], copy = mib / copying[copying.size() / 2];
    std::printf("file            %.1f MiB, median of %d rounds\n", mib, rounds);
    std::printf("extraction      %8.1f MiB/s\n", extract);
    std::printf("plain copy      %8.1f MiB/s\n", copy);
    std::printf("ratio           %8.2f  (goal: at least 0.9)\n", extract / copy);
    std::printf("bytes read      %llu for %llu extracted: %.3f times  (goal: at most 1.05)\n",
                static_cast<unsigned long long>(read), static_cast<unsigned long long>(size),
                static_cast<double>(read) / static_cast<double>(size));
    DeleteFileA(extracted.c_str());
    DeleteFileA(copied.c_str());
    return 0;
}
