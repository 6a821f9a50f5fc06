// Reads each crafted image as the program reads a picked image (listing,
// then choice) and prints its answer, the time it took and the process's
// peak memory so far; fails only when a crafted image is not refused.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "installer/livekernel.h"
#include "../unit/crafted_images.h"

static double PeakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakPagefileUsage) / (1 << 20);
}

int main()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int failures = 0;
    for (const auto& crafted : CraftedImages()) {
        std::vector<uint8_t> bytes = crafted.second();
        double before = PeakMegabytes();
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        MemoryImageReader reader(bytes.data(), bytes.size());
        IsoImage image(reader);
        ImageListing listing;
        IsoError error = image.Open();
        if (error == IsoError::None)
            error = ReadListing(image, listing);
        LiveVerdict verdict = error == IsoError::None ? ChooseLive(listing).verdict : LiveVerdict::NoLiveSystem;
        QueryPerformanceCounter(&t1);
        bool refused = error != IsoError::None || verdict != LiveVerdict::Live;
        failures += refused ? 0 : 1;
        std::printf("%-40s %-8s %8.1f ms  image %5.1f MB  peak %6.1f MB (before %5.1f MB)\n", crafted.first,
                    refused ? "refused" : "TAKEN",
                    1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart),
                    static_cast<double>(bytes.size()) / (1 << 20), PeakMegabytes(), before);
    }
    return failures;
}
