#include "volumecheck.h"

#include <winioctl.h>

#include <algorithm>

#include "../common/handle.h"
#include "../common/loadtext.h"
#include "resources.h"
#include "testreport.h"

VolumeRefusal DecideVolume(const VolumeFacts& facts)
{
    const char* const readable[] = {"NTFS", "FAT", "FAT32"};
    bool known = false;
    for (const char* name : readable)
        known = known || lstrcmpiA(facts.fileSystem.c_str(), name) == 0;
    if (!known)
        return VolumeRefusal::FileSystem;
    // The loader reads the sectors on the disk, not what the filter driver
    // shows Windows.
    if (facts.bitLocker)
        return VolumeRefusal::BitLocker;
    if (facts.rootAttributes & FILE_ATTRIBUTE_COMPRESSED)
        return VolumeRefusal::Compressed;
    if (facts.rootAttributes & FILE_ATTRIBUTE_ENCRYPTED)
        return VolumeRefusal::Encrypted;
    return VolumeRefusal::None;
}

std::vector<std::string> InstallRoots(DWORD majorVersion, const std::string& partitionRoot,
                                      const std::string& imagePath, const std::string& windowsFolder)
{
    std::vector<std::string> candidates{partitionRoot, imagePath.substr(0, 3)};
    if (majorVersion < 6)
        candidates.push_back(windowsFolder.substr(0, 3));
    std::vector<std::string> roots;
    for (const std::string& root : candidates) {
        bool seen = root.empty();
        for (const std::string& kept : roots)
            seen = seen || lstrcmpiA(kept.c_str(), root.c_str()) == 0;
        if (!seen)
            roots.push_back(root);
    }
    return roots;
}

bool HasBitLockerSignature(const std::vector<BYTE>& sector)
{
    static const char signature[] = "-FVE-FS-";
    const size_t offset = 3;
    return sector.size() >= offset + 8 && std::equal(signature, signature + 8, sector.begin() + offset);
}

std::string VolumeRefusalText(VolumeRefusal refusal, const VolumeFacts& facts)
{
    switch (refusal) {
    case VolumeRefusal::None:
        break;
    case VolumeRefusal::FileSystem:
        return LoadText(IDS_VOLUME_FILE_SYSTEM) + facts.root +
               (facts.fileSystem.empty() ? std::string() : " (" + facts.fileSystem + ")");
    case VolumeRefusal::BitLocker:
        return LoadText(IDS_VOLUME_BITLOCKER) + facts.root;
    case VolumeRefusal::Compressed:
        return LoadText(IDS_VOLUME_COMPRESSED) + facts.root;
    case VolumeRefusal::Encrypted:
        return LoadText(IDS_VOLUME_ENCRYPTED) + facts.root;
    }
    return std::string();
}

namespace {

// The first sector of the partition under a volume, read from the disk as
// the loader reads it: through the volume, BitLocker's filter driver would
// show the unlocked file system instead. Empty when it cannot be read (a
// volume on no disk, a volume manager that gives no extents).
std::vector<BYTE> ReadPartitionStart(const std::string& root)
{
    std::string volumePath = "\\\\.\\" + root.substr(0, 2);
    FileHandle volume(CreateFileA(volumePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr));
    if (!volume)
        return {};
    // Room for a few extents: the first one starts with the boot sector.
    union {
        VOLUME_DISK_EXTENTS extents;
        BYTE room[sizeof(VOLUME_DISK_EXTENTS) + 7 * sizeof(DISK_EXTENT)];
    } answer;
    DWORD returned = 0;
    if (!DeviceIoControl(volume.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &answer, sizeof answer,
                         &returned, nullptr) ||
        answer.extents.NumberOfDiskExtents == 0)
        return {};
    const DISK_EXTENT& first = answer.extents.Extents[0];
    std::string diskPath = "\\\\.\\PhysicalDrive" + std::to_string(first.DiskNumber);
    FileHandle disk(CreateFileA(diskPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!disk)
        return {};
    // A disk is read in whole sectors into a buffer aligned for the device:
    // 4096 bytes are whole sectors of 512- and 4096-byte disks, and a
    // partition starts on a sector.
    const DWORD size = 4096;
    std::vector<BYTE> buffer(2 * size);
    BYTE* aligned = buffer.data() + (size - reinterpret_cast<UINT_PTR>(buffer.data()) % size) % size;
    LONG high = static_cast<LONG>(first.StartingOffset.HighPart);
    DWORD read = 0;
    if (SetFilePointer(disk.Get(), static_cast<LONG>(first.StartingOffset.LowPart), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return {};
    if (!ReadFile(disk.Get(), aligned, size, &read, nullptr))
        return {};
    return std::vector<BYTE>(aligned, aligned + read);
}

}  // namespace

VolumeFacts ReadVolumeFacts(const std::string& root)
{
    VolumeFacts facts;
    facts.root = root;
    char name[MAX_PATH + 1] = {};
    if (GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name))
        facts.fileSystem = name;
    facts.bitLocker = HasBitLockerSignature(ReadPartitionStart(root));
    DWORD attributes = GetFileAttributesA(root.c_str());
    facts.rootAttributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
#ifdef BOOTWICK_SECURITY_SEAM
    std::string reported;
    if (TestReport("BOOTWICK_REPORTED_VOLUME", reported))
        AddReportedVolume(reported, facts);
#endif
    return facts;
}

std::string CheckInstallVolumes(const std::string& partitionRoot, const std::string& imagePath)
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    char windows[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    if (!GetVersionExA(&version) || length == 0 || length >= MAX_PATH)
        return LoadText(IDS_START_FAILED);
    return CheckVolumes(InstallRoots(version.dwMajorVersion, partitionRoot, imagePath, windows));
}

std::string CheckVolumes(const std::vector<std::string>& roots)
{
    for (const std::string& root : roots) {
        VolumeFacts facts = ReadVolumeFacts(root);
        VolumeRefusal refusal = DecideVolume(facts);
        if (refusal != VolumeRefusal::None)
            return VolumeRefusalText(refusal, facts);
    }
    return std::string();
}

#ifdef BOOTWICK_SECURITY_SEAM
void AddReportedVolume(const std::string& reported, VolumeFacts& facts)
{
    size_t start = 0;
    while (start <= reported.size()) {
        size_t end = reported.find(';', start);
        std::string item = reported.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = item.rfind('=');
        if (equals != std::string::npos && lstrcmpiA(item.substr(0, equals).c_str(), facts.root.c_str()) == 0) {
            std::string what = item.substr(equals + 1);
            if (what == "bitlocker")
                facts.bitLocker = true;
            else if (what == "compressed")
                facts.rootAttributes |= FILE_ATTRIBUTE_COMPRESSED;
            else if (what == "encrypted")
                facts.rootAttributes |= FILE_ATTRIBUTE_ENCRYPTED;
            else if (DecideVolume(VolumeFacts{facts.root, facts.fileSystem, false, 0}) == VolumeRefusal::None)
                facts.fileSystem = what;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}
#endif
