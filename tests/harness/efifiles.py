"""EFI program files of a live image, built in memory: a shim and GRUBs with
the modules a test names, signed or not, so that the end-to-end tests need
no real shim or GRUB binaries. They carry just what installer/efiloader.cpp
reads: PE32+ headers, an Authenticode certificate table and GRUB's module area.
"""
import struct

FILE_ALIGNMENT = 0x200
SECTION_ALIGNMENT = 0x1000
DIRECTORIES = 16
CERTIFICATE_DIRECTORY = 4
OPTIONAL_HEADER_SIZE = 112 + 8 * DIRECTORIES
PE_OFFSET = 0x40  # right after the DOS header, no DOS stub
EFI_APPLICATION = 10
GRUB_MODULES = ("fat", "iso9660", "loopback", "search", "part_gpt")


def align(value, to):
    return (value + to - 1) // to * to


def elf_module(name):
    """A 64-bit relocatable ELF object with sections null, .modname, .shstrtab:
    GRUB finds a module's name in its .modname section."""
    names = b"\0.modname\0.shstrtab\0"
    modname = name.encode() + b"\0"
    data_offset = 64
    names_offset = data_offset + len(modname)
    table = align(names_offset + len(names), 8)
    ident = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)  # 64-bit, little-endian
    # relocatable, x86-64; the section headers at `table`, 3 of 64 bytes, names in section 2
    header = ident + struct.pack("<HHIQQQIHHHHHH", 1, 62, 1, 0, 0, table, 0, 64, 0, 0, 64, 3, 2)

    def section(name_at, kind, offset, size):
        return struct.pack("<IIQQQQIIQQ", name_at, kind, 0, 0, offset, size, 0, 0, 1, 0)

    body = header + modname + names
    body += bytes(table - len(body))
    return body + bytes(64) + section(1, 1, data_offset, len(modname)) + section(10, 3, names_offset, len(names))


def module_area(mods):
    """GRUB's module area: grub_module_info64, then one ELF object per module
    in load order and the prefix object grub-mkimage always adds, here empty
    as openSUSE builds it (--prefix=): GRUB reads grub.cfg in its own folder."""
    objects = [(0, elf_module(name)) for name in mods] + [(3, b"\0")]
    body = b""
    for kind, payload in objects:
        body += struct.pack("<II", kind, 8 + len(payload)) + payload
        body += bytes(align(len(body), 8) - len(body))
    return struct.pack("<IIQQ", 0x676D696D, 0, 24, 24 + len(body)) + body


def pe(signed=False, mods=None, size=None):
    """A PE32+ x86-64 EFI application of about `size` bytes (4 KiB unless
    told) with a .text section of filler; `mods` (module names) adds a "mods"
    section holding GRUB's module area, `signed` a certificate table after
    all sections, where Authenticode puts it (outside every section)."""
    certificate = b""
    if signed:
        # WIN_CERTIFICATE {dwLength, wRevision 2.0, wCertificateType PKCS #7},
        # then filler standing in for the signature's DER bytes.
        signature = b"\x30\x82" + bytes(range(256)) * 4
        certificate = struct.pack("<IHH", 8 + len(signature), 0x0200, 2) + signature
        certificate += bytes(align(len(certificate), 8) - len(certificate))
    # (name, characteristics, bytes in the file, size in memory)
    sections = []
    if mods is not None:
        area = module_area(mods)
        raw = area + bytes(align(len(area), FILE_ALIGNMENT) - len(area))
        sections.append((b"mods", 0x40000040, raw, len(area)))  # initialised data, readable
    headers = align(PE_OFFSET + 24 + OPTIONAL_HEADER_SIZE + 40 * (len(sections) + 1), FILE_ALIGNMENT)
    wanted = 4096 if size is None else size
    text = align(max(wanted - headers - sum(len(s[2]) for s in sections) - len(certificate), 1), FILE_ALIGNMENT)
    # int3 filler: a stray jump into it traps; code, executable, readable
    sections.insert(0, (b".text", 0x60000020, b"\xcc" * text, text))

    table = b""
    offset, rva = headers, SECTION_ALIGNMENT
    for name, flags, data, memory_size in sections:
        table += struct.pack("<8sIIIIIIHHI", name, memory_size, rva, len(data), offset, 0, 0, 0, 0, flags)
        offset += len(data)
        rva += align(memory_size, SECTION_ALIGNMENT)

    directories = [(0, 0)] * DIRECTORIES
    if signed:
        directories[CERTIFICATE_DIRECTORY] = (offset, len(certificate))  # a file offset, not an address
    data_size = sum(len(s[2]) for s in sections[1:])
    optional = struct.pack("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", 0x20B, 2, 40, text, data_size, 0,
                           SECTION_ALIGNMENT, SECTION_ALIGNMENT, 0, SECTION_ALIGNMENT, FILE_ALIGNMENT,
                           0, 0, 0, 0, 0, 0, 0, rva, headers, 0, EFI_APPLICATION, 0,
                           0x10000, 0x10000, 0x10000, 0x10000, 0, DIRECTORIES)
    optional += b"".join(struct.pack("<II", *entry) for entry in directories)
    # executable image, large address aware, debug information stripped
    coff = struct.pack("<HHIIIHH", 0x8664, len(sections), 0, 0, 0, len(optional), 0x0222)
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", PE_OFFSET)
    head = dos + b"PE\0\0" + coff + optional + table
    return head + bytes(headers - len(head)) + b"".join(s[2] for s in sections) + certificate


def shim():
    """shimx64.efi: signed, no GRUB module area."""
    return pe(signed=True)


def grub(modules=GRUB_MODULES, signed=True):
    """grubx64.efi with those modules built in, signed like a distribution's."""
    return pe(signed=signed, mods=list(modules))


def unsigned_grub(modules):
    return grub(modules, signed=False)


def not_an_efi_program():
    """What a damaged or mislabelled image might hold under an EFI program's name."""
    return b"This is not an EFI program, only text under its name.\r\n" * 20
