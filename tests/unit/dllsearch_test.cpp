// Files beside the program that would take its libraries out of the system folder.
#include <gtest/gtest.h>

#include "common/dllsearch.h"

TEST(DllSearch, FilesBesideTheProgramThatRedirectItsLibraries)
{
    const struct {
        const char* system;
        DWORD major, minor;
        bool local, manifest, redirects;
    } cases[] = {
        {"Windows 2000, .local", 5, 0, true, false, true},
        {"XP ignores .local beside a program with a manifest", 5, 1, true, false, false},
        {"XP takes an external manifest first", 5, 1, false, true, true},
        {"Windows 10 where an administrator prefers external manifests", 10, 0, false, true, true},
        {"Windows 7, .local", 6, 1, true, false, false},
        {"nothing beside it", 5, 0, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.redirects, FolderRedirectsLoads(c.major, c.minor, c.local, c.manifest)) << c.system;
}
