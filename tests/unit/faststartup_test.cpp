#include <gtest/gtest.h>

#include "installer/faststartup.h"

TEST(FastStartup, ShutdownSkipsTheMenuOnlyWithFastStartupFromWindows8)
{
    const struct {
        DWORD major, minor;
        bool hiberboot, hibernation;
        bool skips;
    } cases[] = {
        {6, 2, true, true, true},     // Windows 8, and 8.1 or 10 without a manifest naming them
        {6, 3, true, true, true},
        {10, 0, true, true, true},
        {10, 0, false, true, false},  // Fast Startup off
        {10, 0, true, false, false},  // hibernation off turns it off with it
        {10, 0, false, false, false},
        {6, 1, true, true, false},    // Windows 7 has no Fast Startup
        {6, 0, true, true, false},
        {5, 1, true, true, false},
        {0, 0, true, true, false},    // the version could not be read
    };
    for (const auto& c : cases) {
        FastStartupFacts facts;
        facts.major = c.major, facts.minor = c.minor, facts.hiberboot = c.hiberboot, facts.hibernation = c.hibernation;
        EXPECT_EQ(c.skips, ShutdownSkipsBootMenu(facts))
            << c.major << "." << c.minor << " " << c.hiberboot << " " << c.hibernation;
    }
}
