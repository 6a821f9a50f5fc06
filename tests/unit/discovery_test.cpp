#include <gtest/gtest.h>

#include "installer/discovery.h"

TEST(Discovery, OnlyFixedDrivesArePartitions)
{
    const struct {
        UINT type;
        bool partition;
    } cases[] = {
        {DRIVE_FIXED, true},      {DRIVE_REMOVABLE, false}, {DRIVE_CDROM, false}, {DRIVE_REMOTE, false},
        {DRIVE_RAMDISK, false},   {DRIVE_UNKNOWN, false},   {DRIVE_NO_ROOT_DIR, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.partition, IsPartitionDriveType(c.type)) << "drive type " << c.type;
}

TEST(Discovery, DroppedWidthFitsTheWidestEntryPlusOneCharacter)
{
    EXPECT_EQ(0, DroppedWidthFor({}, 7));
    EXPECT_EQ(107, DroppedWidthFor({40, 100, 60}, 7));
}

TEST(Discovery, DriveRootsAreThreeCharacterRoots)
{
    std::vector<std::string> roots{"kept"};
    ASSERT_EQ(0u, GetDriveRoots(roots));
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ("kept", roots.front());  // appended, never cleared
    for (size_t i = 1; i < roots.size(); ++i) {
        EXPECT_EQ(3u, roots[i].size());
        EXPECT_EQ(":\\", roots[i].substr(1));
        if (i > 1) {
            EXPECT_LT(roots[i - 1], roots[i]);
        }
    }
}
