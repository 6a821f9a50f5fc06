#include <gtest/gtest.h>

#include "app/resource.h"
#include "app/winapp.h"
#include "installer/volumecheck.h"

namespace {

VolumeFacts Volume(const char* fileSystem, bool bitLocker = false, DWORD attributes = FILE_ATTRIBUTE_DIRECTORY)
{
    return VolumeFacts{"D:\\", fileSystem, bitLocker, attributes};
}

std::vector<BYTE> Sector(const char* start)
{
    std::vector<BYTE> sector(512);
    std::copy(start, start + strlen(start), sector.begin());
    return sector;
}

}  // namespace

TEST(VolumeCheck, OnlyWhatTheLoaderReads)
{
    const DWORD root = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct {
        VolumeFacts facts;
        VolumeRefusal refusal;
    } cases[] = {
        {Volume("NTFS", false, root), VolumeRefusal::None},
        {Volume("FAT32"), VolumeRefusal::None},
        {Volume("FAT"), VolumeRefusal::None},
        {Volume("ntfs"), VolumeRefusal::None},
        {Volume("exFAT"), VolumeRefusal::FileSystem},
        {Volume("ReFS"), VolumeRefusal::FileSystem},
        {Volume("UDF"), VolumeRefusal::FileSystem},
        {Volume("NTFS5"), VolumeRefusal::FileSystem},
        {Volume(""), VolumeRefusal::FileSystem},  // the platform did not answer
        {Volume("exFAT", true), VolumeRefusal::FileSystem},
        {Volume("NTFS", true), VolumeRefusal::BitLocker},
        {Volume("FAT32", true), VolumeRefusal::BitLocker},
        {Volume("NTFS", true, root | FILE_ATTRIBUTE_COMPRESSED), VolumeRefusal::BitLocker},
        {Volume("NTFS", false, root | FILE_ATTRIBUTE_COMPRESSED), VolumeRefusal::Compressed},
        {Volume("NTFS", false, root | FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED), VolumeRefusal::Compressed},
        {Volume("NTFS", false, root | FILE_ATTRIBUTE_ENCRYPTED), VolumeRefusal::Encrypted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.refusal, DecideVolume(c.facts))
            << "'" << c.facts.fileSystem << "' " << c.facts.bitLocker << " " << c.facts.rootAttributes;
}

TEST(VolumeCheck, TheRootsTheLoaderReadsFrom)
{
    using Roots = std::vector<std::string>;
    const struct {
        DWORD major;
        const char* partition;
        const char* image;
        const char* windows;
        Roots roots;
    } cases[] = {
        {6, "D:\\", "D:\\live.iso", "C:\\Windows", Roots{"D:\\"}},
        {10, "D:\\", "E:\\live.iso", "C:\\Windows", Roots{"D:\\", "E:\\"}},
        {6, "C:\\", "c:\\live.iso", "C:\\Windows", Roots{"C:\\"}},
        {5, "D:\\", "D:\\live.iso", "C:\\WINDOWS", Roots{"D:\\", "C:\\"}},
        {5, "D:\\", "E:\\live.iso", "F:\\WINNT", Roots{"D:\\", "E:\\", "F:\\"}},
        {5, "C:\\", "C:\\live.iso", "c:\\windows", Roots{"C:\\"}},
        {5, "D:\\", "", "C:\\WINDOWS", Roots{"D:\\", "C:\\"}},  // no image: kernel files missing later
        {6, "D:\\", "", "C:\\Windows", Roots{"D:\\"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.roots, InstallRoots(c.major, c.partition, c.image, c.windows))
            << c.major << " " << c.partition << " " << c.image << " " << c.windows;
}

TEST(VolumeCheck, BitLockerSignatureAtItsPlace)
{
    EXPECT_TRUE(HasBitLockerSignature(Sector("\xEB\x58\x90-FVE-FS-")));
    EXPECT_TRUE(HasBitLockerSignature(Sector("\xEB\x52\x90-FVE-FS-")));
    EXPECT_FALSE(HasBitLockerSignature(Sector("\xEB\x52\x90NTFS    ")));
    EXPECT_FALSE(HasBitLockerSignature(Sector("\xEB\x58\x90MSWIN4.1")));
    EXPECT_FALSE(HasBitLockerSignature(Sector("-FVE-FS-")));  // not at offset 3
    EXPECT_FALSE(HasBitLockerSignature(Sector("\xEB\x58\x90-FVE-FS")));
    EXPECT_FALSE(HasBitLockerSignature(std::vector<BYTE>{0xEB, 0x58, 0x90, '-', 'F', 'V', 'E', '-', 'F', 'S'}));
    EXPECT_FALSE(HasBitLockerSignature({}));  // the disk could not be read
}

TEST(VolumeCheck, RefusalTextsNameTheVolume)
{
    ASSERT_EQ(936u, GetACP());
    EXPECT_EQ(LoadText(IDS_VOLUME_FILE_SYSTEM) + "D:\\ (exFAT)",
              VolumeRefusalText(VolumeRefusal::FileSystem, Volume("exFAT")));
    EXPECT_EQ(LoadText(IDS_VOLUME_FILE_SYSTEM) + "D:\\", VolumeRefusalText(VolumeRefusal::FileSystem, Volume("")));
    EXPECT_EQ(LoadText(IDS_VOLUME_BITLOCKER) + "D:\\", VolumeRefusalText(VolumeRefusal::BitLocker, Volume("NTFS")));
    EXPECT_EQ(LoadText(IDS_VOLUME_COMPRESSED) + "D:\\", VolumeRefusalText(VolumeRefusal::Compressed, Volume("NTFS")));
    EXPECT_EQ(LoadText(IDS_VOLUME_ENCRYPTED) + "D:\\", VolumeRefusalText(VolumeRefusal::Encrypted, Volume("NTFS")));
    EXPECT_EQ("", VolumeRefusalText(VolumeRefusal::None, Volume("NTFS")));
    // 此分区已用BitLocker加密，...
    EXPECT_EQ(0u, LoadText(IDS_VOLUME_BITLOCKER).find("\xB4\xCB\xB7\xD6\xC7\xF8\xD2\xD1\xD3\xC3" "BitLocker"));
    for (UINT id : {IDS_VOLUME_FILE_SYSTEM, IDS_VOLUME_BITLOCKER, IDS_VOLUME_COMPRESSED, IDS_VOLUME_ENCRYPTED})
        EXPECT_NE(std::string::npos, LoadText(id).find("GRUB4DOS")) << id;
}

TEST(VolumeCheck, ReportedVolumeOnlyTakesAcceptanceAway)
{
    const struct {
        const char* reported;
        VolumeFacts before;
        VolumeRefusal after;
        const char* fileSystem;
    } cases[] = {
        {"D:\\=exFAT", Volume("NTFS"), VolumeRefusal::FileSystem, "exFAT"},
        {"d:\\=ReFS", Volume("FAT32"), VolumeRefusal::FileSystem, "ReFS"},
        {"D:\\=NTFS", Volume("exFAT"), VolumeRefusal::FileSystem, "exFAT"},  // never made readable
        {"D:\\=FAT32", Volume("NTFS"), VolumeRefusal::None, "FAT32"},
        {"C:\\=exFAT;E:\\=bitlocker", Volume("NTFS"), VolumeRefusal::None, "NTFS"},
        {"C:\\=exFAT;D:\\=bitlocker", Volume("NTFS"), VolumeRefusal::BitLocker, "NTFS"},
        {"D:\\=compressed", Volume("NTFS"), VolumeRefusal::Compressed, "NTFS"},
        {"D:\\=encrypted", Volume("NTFS"), VolumeRefusal::Encrypted, "NTFS"},
        {"D:\\=", Volume("NTFS"), VolumeRefusal::FileSystem, ""},
        {"", Volume("NTFS"), VolumeRefusal::None, "NTFS"},
    };
    for (const auto& c : cases) {
        VolumeFacts facts = c.before;
        AddReportedVolume(c.reported, facts);
        EXPECT_EQ(c.after, DecideVolume(facts)) << c.reported;
        EXPECT_EQ(c.fileSystem, facts.fileSystem) << c.reported;
    }
}

namespace {

// Has the test build report a volume's state for the length of a test.
class ReportedVolume {
public:
    explicit ReportedVolume(const char* reported) { SetEnvironmentVariableA("BOOTWICK_REPORTED_VOLUME", reported); }
    ~ReportedVolume() { SetEnvironmentVariableA("BOOTWICK_REPORTED_VOLUME", nullptr); }
};

}  // namespace

TEST(VolumeCheck, TheSystemDriveUnderTestIsReadableUntilReportedOtherwise)
{
    VolumeFacts facts = ReadVolumeFacts("C:\\");
    EXPECT_EQ("C:\\", facts.root);
    EXPECT_EQ(VolumeRefusal::None, DecideVolume(facts)) << facts.fileSystem;
    EXPECT_EQ("", CheckInstallVolumes("C:\\", "C:\\live.iso"));
    ReportedVolume seam("C:\\=bitlocker");
    EXPECT_EQ(VolumeRefusal::BitLocker, DecideVolume(ReadVolumeFacts("C:\\")));
    EXPECT_EQ(LoadText(IDS_VOLUME_BITLOCKER) + "C:\\", CheckInstallVolumes("C:\\", "C:\\live.iso"));
}
