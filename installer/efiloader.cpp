#include "efiloader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

const uint16_t kPe32Plus = 0x20b;
const uint16_t kMachineX64 = 0x8664;
const uint64_t kSectionHeaderSize = 40;
const unsigned kCertificateDirectory = 4;
const uint16_t kCertificatePkcs7 = 0x0002;

// GRUB's module area: "mimg", padding, offset and size from its start, then
// module headers {type, size with the header}, each padded to 8 bytes.
const uint32_t kModuleMagic = 0x676d696d;
const uint64_t kModuleInfoSize = 24;
const uint64_t kModuleHeaderSize = 8;
const uint32_t kModuleElf = 0, kModuleMemdisk = 1, kModuleConfig = 2, kModulePrefix = 3;
const size_t kMaxModules = 1024;  // a full GRUB build has under 300

const unsigned kMaxCertificates = 16;  // shim carries two, one per Microsoft CA
const uint64_t kSymbolSize = 18;
const uint64_t kMaxLongName = 64;

const uint64_t kElfHeaderSize = 64;
const uint64_t kElfSectionHeaderSize = 64;

// A view of some bytes of the file, read only after a bounds check.
struct Span {
    const unsigned char* data;
    uint64_t size;

    // Whether [offset, offset + length) lies inside, without overflow.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }
    uint32_t U32(uint64_t at) const
    {
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    }
    uint64_t U64(uint64_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
    Span Sub(uint64_t offset, uint64_t length) const { return Span{data + offset, length}; }
};

// The name in the .modname section of a GRUB module (an ELF64 object),
// as GRUB's loader finds it; empty when the object is damaged or has none.
std::string ModuleName(const Span& elf)
{
    if (!elf.Has(0, kElfHeaderSize) || std::memcmp(elf.data, "\x7f" "ELF", 4) != 0 || elf.data[4] != 2 ||
        elf.data[5] != 1)
        return std::string();
    const uint64_t tableOffset = elf.U64(0x28);
    const uint64_t entrySize = elf.U16(0x3a);
    const uint64_t count = elf.U16(0x3c);
    const uint64_t namesIndex = elf.U16(0x3e);
    if (entrySize < kElfSectionHeaderSize || !elf.Has(tableOffset, count * entrySize) || namesIndex >= count)
        return std::string();
    const uint64_t namesHeader = tableOffset + namesIndex * entrySize;
    const uint64_t namesOffset = elf.U64(namesHeader + 24), namesSize = elf.U64(namesHeader + 32);
    if (!elf.Has(namesOffset, namesSize))
        return std::string();
    const Span names = elf.Sub(namesOffset, namesSize);
    static const char kModname[] = ".modname";  // compared with its terminating NUL
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t header = tableOffset + i * entrySize;
        const uint64_t name = elf.U32(header);
        if (!names.Has(name, sizeof kModname) || std::memcmp(names.data + name, kModname, sizeof kModname) != 0)
            continue;
        const uint64_t offset = elf.U64(header + 24), size = elf.U64(header + 32);
        if (!elf.Has(offset, size))
            return std::string();
        const char* text = reinterpret_cast<const char*>(elf.data + offset);
        return std::string(text, std::find(text, text + size, '\0'));
    }
    return std::string();
}

// The text of a prefix or configuration object up to its first NUL: false
// where it holds more than kMaxGrubText, or for a prefix where it has no NUL
// (GRUB reads the prefix as it lies, the configuration as a copy it ends).
bool EmbeddedText(const Span& body, bool ended, std::string& text)
{
    const char* start = reinterpret_cast<const char*>(body.data);
    const char* end = std::find(start, start + body.size, '\0');
    if ((ended && end == start + body.size) || static_cast<size_t>(end - start) > kMaxGrubText)
        return false;
    text.assign(start, end);
    return true;
}

// GRUB.CFG in the root folder of a FAT12 or FAT16 image (the memdisk
// grub-mkimage -m embeds, as Debian builds it): false where the image is no
// such FAT, has no such file, or its chain of clusters leaves the image or
// holds more than kMaxGrubText.
bool FatRootConfig(const Span& image, std::string& text)
{
    if (!image.Has(0, 512) || image.U16(510) != 0xaa55)
        return false;
    const uint64_t sectorBytes = image.U16(11), perCluster = image.data[13], reserved = image.U16(14);
    const uint64_t fats = image.data[16], rootEntries = image.U16(17), perFat = image.U16(22);
    const uint64_t sectors = image.U16(19) ? image.U16(19) : image.U32(32);
    if ((sectorBytes != 512 && sectorBytes != 1024 && sectorBytes != 2048 && sectorBytes != 4096) ||
        perCluster == 0 || (perCluster & (perCluster - 1)) != 0 || reserved == 0 || fats == 0 || perFat == 0)
        return false;
    const uint64_t fat = reserved * sectorBytes;
    const uint64_t root = (reserved + fats * perFat) * sectorBytes;
    const uint64_t rootSectors = (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
    const uint64_t data = root + rootSectors * sectorBytes;
    if (sectors * sectorBytes < data || !image.Has(0, sectors * sectorBytes) || !image.Has(fat, perFat * sectorBytes))
        return false;
    const uint64_t clusters = (sectors - data / sectorBytes) / perCluster;
    const bool fat12 = clusters < 4085;
    if (clusters >= 65525)
        return false;  // FAT32 has no fixed root folder
    const uint64_t clusterBytes = perCluster * sectorBytes;
    for (uint64_t entry = root; entry < root + rootEntries * 32; entry += 32) {
        const unsigned char* name = image.data + entry;
        if (name[0] == 0)
            break;
        if (name[0] == 0xe5 || (name[11] & 0x18) != 0 || std::memcmp(name, "GRUB    CFG", 11) != 0)
            continue;
        uint64_t cluster = image.U16(entry + 26), left = image.U32(entry + 28);
        if (left > kMaxGrubText)
            return false;
        text.clear();
        // Each cluster once at the most: a chain that loops ends here too.
        for (uint64_t steps = 0; left > 0; ++steps) {
            if (steps >= clusters || cluster < 2 || cluster >= clusters + 2)
                return false;
            const uint64_t take = std::min(left, clusterBytes);
            text.append(reinterpret_cast<const char*>(image.data + data + (cluster - 2) * clusterBytes), take);
            left -= take;
            const uint64_t at = fat + (fat12 ? cluster + cluster / 2 : cluster * 2);
            if (!image.Has(at, 2) || at + 2 > fat + perFat * sectorBytes)
                return false;
            const uint64_t next = image.U16(at);
            cluster = fat12 ? (cluster & 1 ? next >> 4 : next & 0xfff) : next;
        }
        return true;
    }
    return false;
}

// Reads GRUB's module area at the start of the "mods" section: false when it
// is damaged. An area without GRUB's magic is no GRUB's and leaves facts alone.
bool ReadModules(const Span& section, EfiLoaderFacts& facts)
{
    if (!section.Has(0, 4) || section.U32(0) != kModuleMagic)
        return true;
    if (!section.Has(0, kModuleInfoSize))
        return false;
    const uint64_t first = section.U64(8), end = section.U64(16);
    if (first < kModuleInfoSize || first > end || !section.Has(0, end))
        return false;
    facts.grub = true;
    size_t headers = 0;
    for (uint64_t at = first; at < end;) {
        if (++headers > kMaxModules || end - at < kModuleHeaderSize)
            return false;
        const uint32_t type = section.U32(at);
        const uint64_t size = section.U32(at + 4);
        if (size < kModuleHeaderSize || size > end - at)
            return false;
        const Span body = section.Sub(at + kModuleHeaderSize, size - kModuleHeaderSize);
        if (type == kModuleElf) {
            std::string name = ModuleName(body);
            if (name.empty())
                return false;
            facts.modules.push_back(std::move(name));
        } else if (type == kModulePrefix && !facts.hasPrefix) {  // GRUB takes the first of each
            if (!EmbeddedText(body, true, facts.prefix))
                return false;
            facts.hasPrefix = true;
        } else if (type == kModuleConfig && !facts.hasConfig) {
            if (!EmbeddedText(body, false, facts.config))
                return false;
            facts.hasConfig = true;
        } else if (type == kModuleMemdisk && !facts.hasMemdiskConfig) {
            facts.hasMemdiskConfig = FatRootConfig(body, facts.memdiskConfig);
        }
        at += (size + 7) / 8 * 8;
    }
    return true;
}

// Whether the non-empty certificate table lies inside the file after the
// headers and opens with a PKCS #7 (Authenticode) certificate that fits in it.
bool CertificateTableSound(const Span& file, uint64_t offset, uint64_t size, uint64_t headersEnd)
{
    if (offset < headersEnd || !file.Has(offset, size) || size < 8)
        return false;
    const uint64_t length = file.U32(offset);
    return length >= 8 && length <= size && file.U16(offset + 6) == kCertificatePkcs7;
}

// The PKCS #7 blobs of the certificate table's entries, each at an 8-byte
// boundary, as the firmware walks them; it stops at an entry that does not fit.
std::vector<std::string> Signatures(const Span& table)
{
    std::vector<std::string> found;
    uint64_t at = 0;
    for (unsigned n = 0; n < kMaxCertificates && table.Has(at, 8); ++n) {
        const uint64_t length = table.U32(at);
        if (length < 8 || !table.Has(at, length))
            break;
        if (table.U16(at + 6) == kCertificatePkcs7)
            found.emplace_back(reinterpret_cast<const char*>(table.data + at + 8), length - 8);
        at += (length + 7) / 8 * 8;
    }
    return found;
}

// A section's name; "/N" names the N-th byte of the COFF string table, where
// the linker puts names longer than eight characters (shim's .sbatlevel).
std::string SectionName(const Span& file, uint64_t header, uint64_t strings)
{
    const char* field = reinterpret_cast<const char*>(file.data + header);
    std::string name(field, std::find(field, field + 8, '\0'));
    if (name.size() < 2 || name[0] != '/' || strings == 0)
        return name;
    uint64_t offset = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return name;
        offset = offset * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    if (!file.Has(strings, offset))
        return name;
    const char* text = reinterpret_cast<const char*>(file.data + strings + offset);
    const uint64_t room = std::min(kMaxLongName, file.size - strings - offset);
    const char* end = std::find(text, text + room, '\0');
    return end == text + room ? name : std::string(text, end);
}

// Text up to its first NUL.
std::string Text(const Span& bytes)
{
    const char* text = reinterpret_cast<const char*>(bytes.data);
    return std::string(text, std::find(text, text + bytes.size, '\0'));
}

// The level shim applies by itself: .sbatlevel holds a format version (0),
// then the offsets, from the end of the version, of the automatic and the
// opt-in latest payloads, each NUL-terminated.
std::string AutomaticLevel(const Span& section)
{
    if (!section.Has(0, 12) || section.U32(0) != 0)
        return std::string();
    const uint64_t automatic = 4 + static_cast<uint64_t>(section.U32(4));
    if (!section.Has(automatic, 1))
        return std::string();
    return Text(section.Sub(automatic, section.size - automatic));
}

// The Authenticode digest as the firmware takes it: the headers without the
// checksum and the certificate directory entry, the sections in file order,
// then what lies past the bytes counted so far, but the certificate table
// that ends the file. False where the headers' size does not fit.
bool AuthenticodeDigest(const Span& file, uint64_t optional, bool certificateEntry, uint64_t certificateSize,
                        std::vector<std::pair<uint64_t, uint64_t>> sections, Sha256Digest& digest)
{
    const uint64_t checksum = optional + 64;
    const uint64_t entry = optional + 112 + kCertificateDirectory * 8;
    const uint64_t headers = file.U32(optional + 60);
    const uint64_t skipped = certificateEntry ? entry + 8 : checksum + 4;
    if (headers < skipped || !file.Has(0, headers))
        return false;
    Sha256 hash;
    hash.Update(file.data, checksum);
    if (certificateEntry) {
        hash.Update(file.data + checksum + 4, entry - checksum - 4);
        hash.Update(file.data + entry + 8, headers - entry - 8);
    } else {
        hash.Update(file.data + checksum + 4, headers - checksum - 4);
    }
    std::sort(sections.begin(), sections.end());
    uint64_t counted = headers;
    for (const auto& section : sections) {
        hash.Update(file.data + section.first, section.second);
        counted += section.second;
    }
    if (file.size > counted) {
        if (file.size - counted < certificateSize)
            return false;
        hash.Update(file.data + counted, file.size - counted - certificateSize);
    }
    digest = hash.Final();
    return true;
}

}  // namespace

EfiLoaderFacts ReadEfiLoader(const std::vector<unsigned char>& bytes)
{
    const Span file{bytes.data(), bytes.size()};
    const EfiLoaderFacts refused;
    if (!file.Has(0, 0x40) || bytes[0] != 'M' || bytes[1] != 'Z')
        return refused;
    const uint64_t pe = file.U32(0x3c);
    if (!file.Has(pe, 24) || std::memcmp(file.data + pe, "PE\0\0", 4) != 0)
        return refused;
    const uint16_t machine = file.U16(pe + 4);
    const uint64_t sectionCount = file.U16(pe + 6);
    const uint64_t optionalSize = file.U16(pe + 20);
    const uint64_t optional = pe + 24;
    const uint64_t table = optional + optionalSize;
    // The optional header and the section table that follows it lie inside the file.
    if (!file.Has(table, sectionCount * kSectionHeaderSize))
        return refused;
    const uint64_t headersEnd = table + sectionCount * kSectionHeaderSize;
    // PE32+: the data directories' count at 108, the directories from 112.
    if (optionalSize < 112 || file.U16(optional) != kPe32Plus)
        return refused;
    const uint64_t directories = file.U32(optional + 108);
    if (directories > (optionalSize - 112) / 8)
        return refused;

    EfiLoaderFacts facts;
    facts.valid = true;
    facts.x64 = machine == kMachineX64;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // offset, size of each piece after the headers
    uint64_t certificateSize = 0;
    if (directories > kCertificateDirectory) {
        const uint64_t entry = optional + 112 + kCertificateDirectory * 8;
        const uint64_t offset = file.U32(entry), size = file.U32(entry + 4);
        if (size != 0) {
            if (!CertificateTableSound(file, offset, size, headersEnd))
                return refused;
            facts.hasSignature = true;
            facts.signatures = Signatures(file.Sub(offset, size));
            certificateSize = size;
            extents.emplace_back(offset, size);
        }
    }
    // The COFF string table follows the symbol table, if the file has one.
    const uint64_t symbols = file.U32(pe + 12), symbolCount = file.U32(pe + 16);
    const uint64_t strings =
        symbols != 0 && file.Has(symbols, symbolCount * kSymbolSize) ? symbols + symbolCount * kSymbolSize : 0;
    std::vector<std::pair<uint64_t, uint64_t>> sections;
    unsigned sbatSections = 0;

    // Every section's bytes lie inside the file after the headers. GRUB
    // takes the first section named "mods" as its module area; one without
    // bytes in the file is loaded as zeros, without the magic.
    bool modsSeen = false;
    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint64_t header = table + i * kSectionHeaderSize;
        const uint64_t size = file.U32(header + 16), offset = file.U32(header + 20);
        const bool mods = !modsSeen && std::memcmp(file.data + header, "mods", 5) == 0;
        modsSeen = modsSeen || mods;
        facts.systemdBoot = facts.systemdBoot || std::memcmp(file.data + header, ".sdmagic", 8) == 0;
        if (size == 0)
            continue;
        if (offset < headersEnd || !file.Has(offset, size))
            return refused;
        extents.emplace_back(offset, size);
        sections.emplace_back(offset, size);
        if (mods && !ReadModules(file.Sub(offset, size), facts))
            return refused;
        // shim finds GRUB's generations by the short name, in the bytes on
        // disk where they hold the size in memory; it refuses a program with
        // two such sections. Its own level has a long name.
        if (std::memcmp(file.data + header, ".sbat\0\0\0", 8) == 0) {
            facts.sbat = ++sbatSections == 1 && size >= file.U32(header + 8) ? Text(file.Sub(offset, size)) : "";
        } else if (facts.sbatLevel.empty() && SectionName(file, header, strings) == ".sbatlevel") {
            facts.sbatLevel = AutomaticLevel(file.Sub(offset, size));
        }
    }
    // Sections and the certificate table lie apart from each other.
    std::sort(extents.begin(), extents.end());
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i].first - extents[i - 1].first < extents[i - 1].second)
            return refused;
    // Red Hat's GRUB names the folder it was started from fw_path and reads
    // grub.cfg there before $prefix; GRUB's own has no such variable.
    static const char kFwPath[] = "fw_path";  // with its NUL, as the kernel's string ends
    facts.ownFolderFirst = facts.grub && std::search(bytes.begin(), bytes.end(), kFwPath,
                                                     kFwPath + sizeof kFwPath) != bytes.end();
    facts.digestKnown = AuthenticodeDigest(file, optional, directories > kCertificateDirectory, certificateSize,
                                           sections, facts.digest);
    return facts;
}

bool HasModule(const EfiLoaderFacts& facts, const std::string& name)
{
    return std::find(facts.modules.begin(), facts.modules.end(), name) != facts.modules.end();
}
