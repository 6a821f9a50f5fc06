#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "installer/efiloader.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, size_t at, uint16_t v)
{
    for (int i = 0; i < 2; ++i)
        b[at + i] = static_cast<unsigned char>(v >> 8 * i);
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> 8 * i);
}

void Put64(Bytes& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<unsigned char>(v >> 8 * i);
}

uint32_t Get32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

uint64_t Get64(const Bytes& b, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void Append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
void Pad(Bytes& b, size_t alignment) { b.resize((b.size() + alignment - 1) / alignment * alignment); }

// A GRUB module as grub-mkimage embeds it: an ELF64 object whose .modname
// section holds its name. Sections: none, the name table, .modname.
Bytes ElfModule(const std::string& name)
{
    const std::string names("\0.shstrtab\0.modname\0", 20);
    Bytes elf(64);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(ident, ident + sizeof ident, elf.begin());
    Put16(elf, 16, 1);     // relocatable
    Put16(elf, 18, 0x3e);  // x86-64
    Put32(elf, 20, 1);
    Put16(elf, 0x34, 64);
    Append(elf, names);
    const size_t nameAt = elf.size();
    Append(elf, name + '\0');
    Pad(elf, 8);
    Put64(elf, 0x28, elf.size());
    Put16(elf, 0x3a, 64);
    Put16(elf, 0x3c, 3);
    Put16(elf, 0x3e, 1);
    const struct {
        uint32_t name, type;
        uint64_t offset, size;
    } sections[] = {{0, 0, 0, 0}, {1, 3, 64, names.size()}, {11, 1, nameAt, name.size() + 1}};
    for (const auto& s : sections) {
        Bytes header(64);
        Put32(header, 0, s.name);
        Put32(header, 4, s.type);
        Put64(header, 24, s.offset);
        Put64(header, 32, s.size);
        Append(elf, header);
    }
    return elf;
}

const uint32_t kElf = 0, kConfig = 2, kPrefix = 3;

// One object of GRUB's module area: its header {type, size with the
// header}, the body, padding to 8 bytes.
Bytes ModuleObject(uint32_t type, const Bytes& body)
{
    Bytes object(8);
    Put32(object, 0, type);
    Put32(object, 4, static_cast<uint32_t>(8 + body.size()));
    Append(object, body);
    Pad(object, 8);
    return object;
}

// The bytes of a literal, without the NUL the compiler adds.
template <size_t N>
Bytes Text(const char (&text)[N])
{
    return Bytes(text, text + N - 1);
}

// GRUB's module area ("mimg", padding, offset and size from its start),
// holding the named ELF modules and then the other objects.
Bytes ModuleArea(const std::vector<std::string>& modules, const std::vector<Bytes>& others = {})
{
    Bytes objects;
    for (const std::string& module : modules)
        Append(objects, ModuleObject(kElf, ElfModule(module)));
    for (const Bytes& other : others)
        Append(objects, other);
    Bytes area(24);
    Put32(area, 0, 0x676d696d);
    Put64(area, 8, 24);
    Put64(area, 16, 24 + objects.size());
    Append(area, objects);
    return area;
}

struct PeSection {
    std::string name;
    Bytes data;
};

struct PeShape {
    uint16_t magic = 0x20b;  // PE32+; 0x10b is PE32
    uint16_t machine = 0x8664;
    std::vector<PeSection> sections;
    Bytes certificate;  // the signature's bytes; none when empty
};

// Where the fixture puts its headers: the PE header at 0x40, the PE32+
// optional header after it, the section table, the first section's bytes
// at 0x200, each section's bytes padded to 0x200.
const size_t kCoff = 0x44, kOptional = 0x58, kSectionTable = kOptional + 240, kFirstData = 0x200;

// A minimal EFI program file of those sections, with the signature as a
// PKCS #7 certificate table at its end.
Bytes Pe(const PeShape& shape)
{
    const bool plus = shape.magic == 0x20b;
    const size_t optionalSize = plus ? 240 : 224;
    const size_t directories = kOptional + (plus ? 112 : 96);
    Bytes file(kOptional + optionalSize + 40 * shape.sections.size());
    Pad(file, 0x200);
    file[0] = 'M', file[1] = 'Z';
    Put32(file, 0x3c, 0x40);
    file[0x40] = 'P', file[0x41] = 'E';
    Put16(file, kCoff, shape.machine);
    Put16(file, kCoff + 2, static_cast<uint16_t>(shape.sections.size()));
    Put16(file, kCoff + 16, static_cast<uint16_t>(optionalSize));
    Put16(file, kCoff + 18, 0x22);
    Put16(file, kOptional, shape.magic);
    Put32(file, kOptional + 60, static_cast<uint32_t>(file.size()));
    Put32(file, directories - 4, 16);
    for (size_t i = 0; i < shape.sections.size(); ++i) {
        const PeSection& section = shape.sections[i];
        const size_t header = kOptional + optionalSize + 40 * i;
        std::copy(section.name.begin(), section.name.end(), file.begin() + header);
        Put32(file, header + 8, static_cast<uint32_t>(section.data.size()));
        Put32(file, header + 12, static_cast<uint32_t>(0x1000 * (i + 1)));
        Put32(file, header + 16, static_cast<uint32_t>(section.data.size()));
        Put32(file, header + 20, static_cast<uint32_t>(file.size()));
        Append(file, section.data);
        Pad(file, 0x200);
    }
    if (!shape.certificate.empty()) {
        Bytes table(8);
        Put32(table, 0, static_cast<uint32_t>(8 + shape.certificate.size()));
        Put16(table, 4, 0x0200);
        Put16(table, 6, 0x0002);
        Append(table, shape.certificate);
        Pad(table, 8);
        Put32(file, directories + 4 * 8, static_cast<uint32_t>(file.size()));
        Put32(file, directories + 4 * 8 + 4, static_cast<uint32_t>(table.size()));
        Append(file, table);
    }
    return file;
}

const Bytes kSignature(96, 0x30);
const Bytes kCode(0x180, 0xc3);

PeShape Program(std::vector<PeSection> sections, Bytes certificate = {})
{
    PeShape shape;
    shape.sections = std::move(sections);
    shape.certificate = std::move(certificate);
    return shape;
}

// GRUB with its mods section first: the section table entry of mods at
// kSectionTable, its module area at kFirstData, the first module's object
// (after its header) at kFirstElf.
Bytes Grub(const Bytes& area, Bytes certificate = {})
{
    return Pe(Program({{"mods", area}, {".text", kCode}}, std::move(certificate)));
}
const size_t kFirstElf = kFirstData + 24 + 8;

// A program whose file ends where its mods section, the last, ends.
Bytes EndingWith(const Bytes& area)
{
    Bytes file = Pe(Program({{".text", kCode}, {"mods", area}}));
    file.resize(Get32(file, kSectionTable + 40 + 20) + area.size());
    return file;
}

void ExpectRefused(const EfiLoaderFacts& facts, const std::string& what)
{
    EXPECT_FALSE(facts.valid) << what;
    EXPECT_FALSE(facts.x64) << what;
    EXPECT_FALSE(facts.hasSignature) << what;
    EXPECT_FALSE(facts.grub) << what;
    EXPECT_TRUE(facts.modules.empty()) << what;
}

}  // namespace

TEST(EfiLoader, FactsOfWellFormedFiles)
{
    PeShape pe32 = Program({{".text", kCode}});
    pe32.magic = 0x10b, pe32.machine = 0x14c;
    PeShape arm64 = Program({{".text", kCode}}, kSignature);
    arm64.machine = 0xaa64;
    Bytes dosProgram(0x80);
    dosProgram[0] = 'M', dosProgram[1] = 'Z';
    Put32(dosProgram, 0x3c, 0x40);

    const Bytes prefix = ModuleObject(kPrefix, Text("/EFI/debian\0"));
    const Bytes config = ModuleObject(kConfig, Text("configfile $cmdpath/grub.cfg\n"));
    const struct {
        const char* what;
        Bytes file;
        bool valid, x64, hasSignature, grub;
        std::vector<std::string> modules;
    } cases[] = {
        {"text", Text("#!/bin/sh\necho not a program\n"), false, false, false, false, {}},
        {"an MS-DOS program, no PE header", dosProgram, false, false, false, false, {}},
        {"PE32: a 32-bit EFI program", Pe(pe32), false, false, false, false, {}},
        {"x86-64, unsigned", Pe(Program({{".text", kCode}})), true, true, false, false, {}},
        {"x86-64, signed (shim)", Pe(Program({{".text", kCode}, {".vendor_cert", kCode}}, kSignature)), true, true,
         true, false, {}},
        {"ARM64, signed", Pe(arm64), true, false, true, false, {}},
        {"GRUB with ntfs, unsigned", Grub(ModuleArea({"fshelp", "fat", "ntfs", "part_gpt"}, {prefix})), true, true,
         false, true, {"fshelp", "fat", "ntfs", "part_gpt"}},
        {"GRUB without ntfs, signed, prefix and configuration among its modules",
         Grub(ModuleArea({"fat", "iso9660"}, {prefix, config, ModuleObject(kElf, ElfModule("loopback"))}), kSignature),
         true, true, true, true, {"fat", "iso9660", "loopback"}},
        {"GRUB without modules", Grub(ModuleArea({}, {prefix})), true, true, false, true, {}},
        {"a section named mods without GRUB's magic", Grub(Bytes(64, 0x6d)), true, true, false, false, {}},
        {"only the first section named mods counts",
         Pe(Program({{"mods", Bytes(64)}, {"mods", ModuleArea({"ntfs"})}})), true, true, false, false, {}},
        {"a section named modsx is not GRUB's", Pe(Program({{"modsx", ModuleArea({"ntfs"})}})), true, true, false,
         false, {}},
    };
    for (const auto& c : cases) {
        const EfiLoaderFacts facts = ReadEfiLoader(c.file);
        EXPECT_EQ(c.valid, facts.valid) << c.what;
        EXPECT_EQ(c.x64, facts.x64) << c.what;
        EXPECT_EQ(c.hasSignature, facts.hasSignature) << c.what;
        EXPECT_EQ(c.grub, facts.grub) << c.what;
        EXPECT_EQ(c.modules, facts.modules) << c.what;
    }
}

TEST(EfiLoader, ModuleLookUpByExactName)
{
    const EfiLoaderFacts facts = ReadEfiLoader(Grub(ModuleArea({"fat", "ntfscomp", "iso9660"})));
    ASSERT_TRUE(facts.grub);
    EXPECT_TRUE(HasModule(facts, "fat"));
    EXPECT_TRUE(HasModule(facts, "iso9660"));
    EXPECT_FALSE(HasModule(facts, "ntfs"));
    EXPECT_FALSE(HasModule(facts, "FAT"));
    EXPECT_FALSE(HasModule(facts, ""));
}

TEST(EfiLoader, DamagedFilesRefused)
{
    const Bytes prefix = ModuleObject(kPrefix, Text("/EFI/x\0"));
    const Bytes area = ModuleArea({"fat", "ntfs"}, {prefix});
    const Bytes sound = Grub(area, kSignature), plain = Grub(area);
    ASSERT_TRUE(ReadEfiLoader(sound).hasSignature);
    ASSERT_TRUE(ReadEfiLoader(plain).grub);
    const size_t secondHeader = kSectionTable + 40;
    const size_t certificateEntry = kOptional + 112 + 4 * 8;
    // Files that end where their module area ends, in the last module's
    // section table: nothing past them can be read.
    const Bytes tailArea = ModuleArea({"fat", "ntfs"});
    const Bytes tail = EndingWith(tailArea);
    ASSERT_TRUE(ReadEfiLoader(tail).grub);
    const size_t lastElf = tail.size() - ModuleObject(kElf, ElfModule("ntfs")).size() + 8;
    const size_t modnameHeader = lastElf + Get64(tail, lastElf + 0x28) + 2 * 64;
    const char kModname[] = ".modname";
    Bytes strayBytes = tailArea;
    strayBytes.resize(tailArea.size() + 4);
    Put64(strayBytes, 16, strayBytes.size());
    const Bytes stray = EndingWith(strayBytes);
    const Bytes shortInfo = EndingWith(Text("mimg\0\0\0\0\x18\0\0\0"));
    const Bytes shortElf = EndingWith(ModuleArea({}, {ModuleObject(kElf, Text("\x7f" "ELF\2\1\1\0"))}));
    const size_t prefixObject = kFirstData + area.size() - prefix.size();
    const std::function<void(Bytes&)> nothing;
    const struct {
        const char* what;
        const Bytes& base;
        size_t cut;  // the file's bytes kept; all when 0
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"cut in the DOS header", sound, 0x30, nothing},
        {"cut in the section table", plain, kSectionTable + 20, nothing},
        {"cut in the mods section", sound, kFirstData + 0x100, nothing},
        {"cut in the certificate table", sound, sound.size() - 4, nothing},
        {"PE header past the end", sound, 0, [](Bytes& b) { Put32(b, 0x3c, 0xfffffff0); }},
        {"PE header signature", sound, 0, [](Bytes& b) { b[0x41] = 'X'; }},
        {"optional header past the end", sound, 0, [](Bytes& b) { Put16(b, kCoff + 16, 0xfff0); }},
        {"optional header too short for its directories", sound, 0, [](Bytes& b) { Put16(b, kCoff + 16, 100); }},
        {"more directories than the optional header holds", sound, 0,
         [](Bytes& b) { Put32(b, kOptional + 108, 17); }},
        {"section table past the end", sound, 0, [](Bytes& b) { Put16(b, kCoff + 2, 0xffff); }},
        {"last section's bytes past the end", plain, 0, [](Bytes& b) { Put32(b, secondHeader + 16, 0x7fffffff); }},
        {"section bytes in the headers", sound, 0, [](Bytes& b) { Put32(b, secondHeader + 20, 0x10); }},
        {"sections overlapping each other", sound, 0,
         [](Bytes& b) { Put32(b, secondHeader + 20, kFirstData + 0x40); }},
        {"certificate table in the headers", sound, 0,
         [](Bytes& b) {
             const uint32_t table = Get32(b, certificateEntry);
             std::copy(b.begin() + table, b.begin() + table + 8, b.begin() + kOptional + 64);
             Put32(b, kOptional + 64, 8);
             Put32(b, certificateEntry, kOptional + 64);
             Put32(b, certificateEntry + 4, 8);
         }},
        {"certificate table overlapping a section", sound, 0,
         [](Bytes& b) {
             const uint32_t table = Get32(b, certificateEntry), code = Get32(b, secondHeader + 20);
             std::copy(b.begin() + table, b.begin() + table + 8, b.begin() + code);
             Put32(b, certificateEntry, code);
         }},
        {"certificate table past the end", sound, 0, [](Bytes& b) { Put32(b, certificateEntry + 4, 0xfffffff0); }},
        {"certificate table shorter than a certificate's header", sound, sound.size() - kSignature.size() - 6,
         [](Bytes& b) { Put32(b, certificateEntry + 4, 2); }},
        {"certificate longer than its table", sound, 0,
         [](Bytes& b) { Put32(b, Get32(b, certificateEntry), 0x10000); }},
        {"certificate of another kind", sound, 0, [](Bytes& b) { Put16(b, Get32(b, certificateEntry) + 6, 1); }},
        {"module area larger than its section", sound, 0, [](Bytes& b) { Put64(b, kFirstData + 16, 0x100000); }},
        {"module area of no size for its info", sound, 0, [](Bytes& b) { Put64(b, kFirstData + 16, 8); }},
        {"modules starting inside the area's info", sound, 0,
         [](Bytes& b) {
             Put32(b, kFirstData + 4, 24);
             Put64(b, kFirstData + 8, 0);
         }},
        {"modules starting past the area's end", sound, 0,
         [](Bytes& b) { Put64(b, kFirstData + 8, 0x7fffffffffffffff); }},
        {"module of no size, which would be read forever", sound, 0, [](Bytes& b) { Put32(b, kFirstElf - 4, 0); }},
        {"module smaller than its header", sound, 0, [](Bytes& b) { Put32(b, kFirstElf - 4, 4); }},
        {"module longer than the area", sound, 0, [](Bytes& b) { Put32(b, kFirstElf - 4, 0xfffffff8); }},
        {"last object smaller than its header", sound, 0,
         [=](Bytes& b) {
             Put32(b, prefixObject + 4, 4);
             Put64(b, kFirstData + 16, prefixObject + 8 - kFirstData);
         }},
        {"last object reaching past its section", sound, 0,
         [=](Bytes& b) {
             Put32(b, prefixObject + 4, 0x10000);
             Put64(b, kFirstData + 16, prefixObject + 0x10000 - kFirstData);
         }},
        {"object cut short by the area's end", stray, 0, nothing},
        {"module area shorter than its info", shortInfo, 0, nothing},
        {"module shorter than an ELF header", shortElf, 0, nothing},
        {"module that is no ELF object", tail, 0, [=](Bytes& b) { b[lastElf + 1] = 'X'; }},
        {"32-bit ELF module", tail, 0, [=](Bytes& b) { b[lastElf + 4] = 1; }},
        {"module without .modname", tail, 0, [=](Bytes& b) { b[lastElf + 64 + 18] = 'X'; }},
        {"module's section table past its end", tail, 0, [=](Bytes& b) { Put64(b, lastElf + 0x28, 0x10000); }},
        {"module's name table index past its sections", tail, 0, [=](Bytes& b) { Put16(b, lastElf + 0x3e, 3); }},
        {"module's section entries shorter than a section header", tail, 0,
         [=](Bytes& b) {
             Put16(b, lastElf + 0x3a, 0);
             Put64(b, lastElf + 0x28, tail.size() - lastElf);
         }},
        {"module's name table past its end", tail, 0, [=](Bytes& b) { Put64(b, modnameHeader - 64 + 32, 0x10000); }},
        {"module's section name past its name table", tail, 0,
         [=](Bytes& b) {
             Put32(b, modnameHeader, 0);
             Put64(b, modnameHeader - 64 + 24, tail.size() - 8 - lastElf);
             Put64(b, modnameHeader - 64 + 32, 8);
             std::copy(kModname, kModname + 8, b.end() - 8);
         }},
        {"module's .modname past its end", tail, 0,
         [=](Bytes& b) { Put64(b, modnameHeader + 24, 0xffffffffffff0000); }},
        {"module's empty name", tail, 0, [=](Bytes& b) { Put64(b, modnameHeader + 32, 0); }},
    };
    for (const auto& c : cases) {
        // A cut file is a copy of just those bytes, so that nothing past them can be read.
        Bytes file(c.base.begin(), c.base.begin() + (c.cut ? c.cut : c.base.size()));
        if (c.damage)
            c.damage(file);
        ExpectRefused(ReadEfiLoader(file), c.what);
    }
}

TEST(EfiLoader, AtMost1024ObjectsInTheModuleArea)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1023; ++i)
        names.push_back("m" + std::to_string(i));
    const Bytes prefix = ModuleObject(kPrefix, Text("/EFI/x\0"));
    const EfiLoaderFacts full = ReadEfiLoader(Grub(ModuleArea(names, {prefix})));
    EXPECT_TRUE(full.valid);
    EXPECT_EQ(names, full.modules);
    ExpectRefused(ReadEfiLoader(Grub(ModuleArea(names, {prefix, prefix}))), "1025 objects");
}

namespace {

// A FAT12 image as mkfs.fat makes Debian's memdisk: 512-byte sectors, one
// a cluster, one reserved, two FATs of one sector, 16 root entries (one
// sector), 64 sectors; each file in the root gets clusters from 2 on,
// chained one after the other.
const size_t kRootAt = 3 * 512, kDataAt = 4 * 512;

Bytes FatImage(const std::vector<std::pair<std::string, std::string>>& files)
{
    Bytes image(64 * 512);
    image[0] = 0xeb;
    Put16(image, 11, 512);
    image[13] = 1;
    Put16(image, 14, 1);
    image[16] = 2;
    Put16(image, 17, 16);
    Put16(image, 19, 64);
    image[21] = 0xf8;
    Put16(image, 22, 1);
    Put16(image, 510, 0xaa55);
    auto setFat = [&image](size_t cluster, uint16_t value) {
        for (size_t fat : {512u, 1024u}) {
            size_t at = fat + cluster + cluster / 2;
            uint16_t both = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
            both = cluster & 1 ? static_cast<uint16_t>((both & 0x000f) | value << 4)
                               : static_cast<uint16_t>((both & 0xf000) | value);
            Put16(image, at, both);
        }
    };
    size_t cluster = 2, entry = kRootAt;
    for (const auto& file : files) {
        std::copy(file.first.begin(), file.first.end(), image.begin() + entry);
        Put16(image, entry + 26, static_cast<uint16_t>(cluster));
        Put32(image, entry + 28, static_cast<uint32_t>(file.second.size()));
        for (size_t done = 0; done < file.second.size(); done += 512, ++cluster) {
            size_t take = std::min<size_t>(512, file.second.size() - done);
            std::copy(file.second.begin() + done, file.second.begin() + done + take,
                      image.begin() + kDataAt + (cluster - 2) * 512);
            setFat(cluster, done + 512 >= file.second.size() ? 0xfff : static_cast<uint16_t>(cluster + 1));
        }
        entry += 32;
    }
    return image;
}

// A text of that many letters and its NUL.
Bytes Ended(size_t letters)
{
    Bytes text(letters + 1, 'p');
    text.back() = 0;
    return text;
}

// Where the FAT entry of a cluster lies in the first FAT.
size_t FatEntry(size_t cluster) { return 512 + cluster + cluster / 2; }

}  // namespace

TEST(EfiLoader, WhatDecidesWhereGrubReadsItsConfiguration)
{
    const std::string bootstrap(700, 'b');  // over a cluster: a chain of two
    const Bytes memdisk = FatImage({{"FONTS      ", ""}, {"GRUB    CFG", bootstrap}});
    const Bytes mods = ModuleArea({"fat"}, {ModuleObject(1, memdisk),
                                            ModuleObject(kConfig, Text("normal (memdisk)/grub.cfg\n\0")),
                                            ModuleObject(kPrefix, Text("/EFI/debian\0\0\0"))});
    const EfiLoaderFacts debian = ReadEfiLoader(Grub(mods, kSignature));
    ASSERT_TRUE(debian.valid);
    EXPECT_TRUE(debian.hasPrefix);
    EXPECT_EQ("/EFI/debian", debian.prefix);
    EXPECT_TRUE(debian.hasConfig);
    EXPECT_EQ("normal (memdisk)/grub.cfg\n", debian.config);
    EXPECT_TRUE(debian.hasMemdiskConfig);
    EXPECT_EQ(bootstrap, debian.memdiskConfig);
    EXPECT_FALSE(debian.ownFolderFirst);
    EXPECT_FALSE(debian.systemdBoot);

    // grub-mkimage --prefix= (openSUSE): a prefix, and it is empty.
    const EfiLoaderFacts suse = ReadEfiLoader(Grub(ModuleArea({"fat"}, {ModuleObject(kPrefix, Text("\0"))})));
    EXPECT_TRUE(suse.hasPrefix);
    EXPECT_EQ("", suse.prefix);
    EXPECT_FALSE(suse.hasConfig);
    const EfiLoaderFacts none = ReadEfiLoader(Grub(ModuleArea({"fat"})));
    EXPECT_FALSE(none.hasPrefix);
    EXPECT_FALSE(none.hasMemdiskConfig);

    // GRUB takes the first of each; Red Hat's kernel names fw_path.
    Bytes redHat = Grub(ModuleArea({}, {ModuleObject(kPrefix, Text("/EFI/BOOT\0")),
                                        ModuleObject(kPrefix, Text("/EFI/other\0"))}));
    Append(redHat, std::string("fw_path\0", 8));
    const EfiLoaderFacts fedora = ReadEfiLoader(redHat);
    EXPECT_EQ("/EFI/BOOT", fedora.prefix);
    EXPECT_TRUE(fedora.ownFolderFirst);
    Bytes word = Grub(ModuleArea({}));
    Append(word, std::string("fw_paths\0", 9));
    EXPECT_FALSE(ReadEfiLoader(word).ownFolderFirst) << "another word that starts the same";

    const EfiLoaderFacts sdBoot = ReadEfiLoader(
        Pe(Program({{".text", kCode}, {".sdmagic", Text("#### LoaderInfo: systemd-boot 252 ####\0")}})));
    EXPECT_TRUE(sdBoot.valid);
    EXPECT_TRUE(sdBoot.systemdBoot);
    EXPECT_FALSE(sdBoot.grub);
}

TEST(EfiLoader, DamagedEmbeddedTextsAndMemdisks)
{
    const struct {
        const char* what;
        Bytes object;
        bool valid;
    } texts[] = {
        {"a prefix without its NUL", ModuleObject(kPrefix, Text("/EFI/debian")), false},
        {"a configuration without its NUL: GRUB ends its copy", ModuleObject(kConfig, Text("normal\n")), true},
        {"a prefix of 64 KiB and one", ModuleObject(kPrefix, Ended(kMaxGrubText + 1)), false},
        {"a prefix of 64 KiB", ModuleObject(kPrefix, Ended(kMaxGrubText)), true},
        {"a configuration of 64 KiB and one", ModuleObject(kConfig, Bytes(kMaxGrubText + 1, 'c')), false},
        {"a configuration of 64 KiB", ModuleObject(kConfig, Bytes(kMaxGrubText, 'c')), true},
    };
    for (const auto& c : texts) {
        const EfiLoaderFacts facts = ReadEfiLoader(Grub(ModuleArea({"fat"}, {c.object})));
        EXPECT_EQ(c.valid, facts.valid) << c.what;
    }

    // A memdisk that cannot be read leaves GRUB valid, without a configuration from it.
    const Bytes sound = FatImage({{"GRUB    CFG", std::string(1100, 'x')}});
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool hasMemdiskConfig;
    } memdisks[] = {
        {"sound", nullptr, true},
        {"no boot signature", [](Bytes& m) { Put16(m, 510, 0); }, false},
        {"a sector size of 100", [](Bytes& m) { Put16(m, 11, 100); }, false},
        {"three sectors a cluster", [](Bytes& m) { m[13] = 3; }, false},
        {"no FAT", [](Bytes& m) { m[16] = 0; }, false},
        {"more sectors than the image has", [](Bytes& m) { Put16(m, 19, 65); }, false},
        {"the file's first cluster past the last", [](Bytes& m) { Put16(m, kRootAt + 26, 200); }, false},
        {"the file's first cluster 0", [](Bytes& m) { Put16(m, kRootAt + 26, 0); }, false},
        {"a chain that ends before the file does",
         [](Bytes& m) { Put16(m, FatEntry(2), static_cast<uint16_t>((Get32(m, FatEntry(2)) & 0xf000) | 0xfff)); },
         false},
        {"a file larger than 64 KiB", [](Bytes& m) { Put32(m, kRootAt + 28, kMaxGrubText + 1); }, false},
        {"the file deleted", [](Bytes& m) { m[kRootAt] = 0xe5; }, false},
        {"a folder of that name", [](Bytes& m) { m[kRootAt + 11] = 0x10; }, false},
        {"another name", [](Bytes& m) { m[kRootAt] = 'X'; }, false},
    };
    for (const auto& c : memdisks) {
        Bytes memdisk = sound;
        if (c.damage)
            c.damage(memdisk);
        const EfiLoaderFacts facts = ReadEfiLoader(Grub(ModuleArea({}, {ModuleObject(1, memdisk)})));
        EXPECT_TRUE(facts.valid) << c.what;
        EXPECT_EQ(c.hasMemdiskConfig, facts.hasMemdiskConfig) << c.what;
        if (c.hasMemdiskConfig) {
            EXPECT_EQ(std::string(1100, 'x'), facts.memdiskConfig) << c.what;
        }
    }
    // Cut short where the file's last cluster would lie.
    Bytes cut = sound;
    cut.resize(kDataAt + 2 * 512);
    EXPECT_FALSE(ReadEfiLoader(Grub(ModuleArea({}, {ModuleObject(1, cut)}))).hasMemdiskConfig) << "cut short";
}


// Table: the .sbat text shim takes (up to its NUL), and none where shim
// would find none or refuse the program: two such sections, fewer bytes on
// disk than in memory, another name.
TEST(EfiLoader, SbatSectionAsShimTakesIt)
{
    const Bytes sbat = Text("sbat,1,SBAT Version,sbat,1,https://example.org/\n\0\0\0");
    const Bytes other = Text("grub,9,x,y,z,https://example.org/\n");
    const size_t secondHeader = kSectionTable + 40;
    const struct {
        const char* name;
        PeShape shape;
        size_t virtualSizeAt;  // a header whose size in memory is made larger than on disk; 0 for none
        std::string text;
    } cases[] = {
        {"one section", Program({{".text", kCode}, {".sbat", sbat}}), 0,
         "sbat,1,SBAT Version,sbat,1,https://example.org/\n"},
        {"two sections", Program({{".text", kCode}, {".sbat", sbat}, {".sbat", other}}), 0, ""},
        {"more in memory than on disk", Program({{".text", kCode}, {".sbat", sbat}}), secondHeader, ""},
        {"another name", Program({{".text", kCode}, {".sbatx", sbat}}), 0, ""},
    };
    for (const auto& c : cases) {
        Bytes file = Pe(c.shape);
        if (c.virtualSizeAt != 0)
            Put32(file, c.virtualSizeAt + 8, Get32(file, c.virtualSizeAt + 16) + 1);
        const EfiLoaderFacts facts = ReadEfiLoader(file);
        ASSERT_TRUE(facts.valid) << c.name;
        EXPECT_EQ(c.text, facts.sbat) << c.name;
    }
}

// The Authenticode digest leaves out the checksum and the certificate
// table, and takes every section's bytes.
TEST(EfiLoader, DigestLeavesOutTheChecksumAndTheSignature)
{
    const Bytes file = Pe(Program({{".text", kCode}}, kSignature));
    const EfiLoaderFacts facts = ReadEfiLoader(file);
    ASSERT_TRUE(facts.valid && facts.digestKnown);
    Bytes checksum = file, signature = file, code = file;
    Put32(checksum, kOptional + 64, 0x12345678);
    signature[signature.size() - 9] ^= 1;  // inside the signature's bytes
    code[kFirstData + 1] ^= 1;
    EXPECT_TRUE(ReadEfiLoader(checksum).digest == facts.digest);
    EXPECT_TRUE(ReadEfiLoader(signature).digest == facts.digest);
    EXPECT_FALSE(ReadEfiLoader(code).digest == facts.digest);
    ASSERT_EQ(1u, facts.signatures.size());
    EXPECT_EQ(std::string(kSignature.begin(), kSignature.end()), facts.signatures[0]);
}

// shim's own level, in a section whose long name the COFF string table
// holds: read where the name, the format and the offsets hold, else none.
TEST(EfiLoader, LevelOfALongNamedSection)
{
    const std::string level = "sbat,1,2099010100\nshim,9\n";
    auto levelSection = [&](uint32_t version, uint32_t automatic) {
        Bytes section(12);
        Put32(section, 0, version);
        Put32(section, 4, automatic);
        Put32(section, 8, static_cast<uint32_t>(8 + level.size() + 1));
        Append(section, level + '\0');
        Append(section, level + '\0');
        return section;
    };
    // The string table after the file's last bytes: its size, then the names.
    auto withNames = [](Bytes file, const std::string& names) {
        Put32(file, kCoff + 8, static_cast<uint32_t>(file.size()));  // the symbol table, of no symbols
        Bytes table(4);
        Put32(table, 0, static_cast<uint32_t>(4 + names.size()));
        Append(file, table);
        Append(file, names);
        return file;
    };
    const std::string names(".sbatlevel\0", 11);
    const struct {
        const char* name;
        Bytes file;
        std::string level;
    } cases[] = {
        {"as shim 16.1 has it", withNames(Pe(Program({{".text", kCode}, {"/4", levelSection(0, 8)}})), names), level},
        {"another format", withNames(Pe(Program({{".text", kCode}, {"/4", levelSection(1, 8)}})), names), ""},
        {"an offset past the section", withNames(Pe(Program({{".text", kCode}, {"/4", levelSection(0, 4096)}})), names),
         ""},
        {"a name past the table", withNames(Pe(Program({{".text", kCode}, {"/99", levelSection(0, 8)}})), names), ""},
        {"a name without its end", withNames(Pe(Program({{".text", kCode}, {"/4", levelSection(0, 8)}})), ".sbatlevel"),
         ""},
        {"no string table", Pe(Program({{".text", kCode}, {"/4", levelSection(0, 8)}})), ""},
    };
    for (const auto& c : cases) {
        const EfiLoaderFacts facts = ReadEfiLoader(c.file);
        ASSERT_TRUE(facts.valid) << c.name;
        EXPECT_EQ(c.level, facts.sbatLevel) << c.name;
    }
}
