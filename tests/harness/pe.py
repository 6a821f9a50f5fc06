"""What a Windows executable says about itself: its machine and the DLLs it
imports at load time, read from its PE headers."""
import struct

I386 = 0x14C
AMD64 = 0x8664


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError("%s is no Windows executable" % path)
        self.pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError("%s has no PE header" % path)
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, self.pe + 4)
        self.optional = self.pe + 24
        magic = struct.unpack_from("<H", self.data, self.optional)[0]
        self.directories = self.optional + (96 if magic == 0x10B else 112)
        symbols, symbol_count = struct.unpack_from("<II", self.data, self.pe + 12)
        self.strings = symbols + 18 * symbol_count  # long section names ("/4") point into it
        table = self.optional + optional_size
        self.sections = []
        for i in range(sections):
            name, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", self.data, table + 40 * i)
            self.sections.append((self.section_name(name), rva, max(vsize, raw_size), raw, raw_size))

    def section_name(self, field):
        name = field.rstrip(b"\0").decode()
        if name.startswith("/") and self.strings:
            at = self.strings + int(name[1:])
            name = self.data[at:self.data.index(b"\0", at)].decode()
        return name

    def offset(self, rva):
        for _, start, size, raw, _ in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address 0x%x lies in no section" % rva)

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        """{DLL name as written there: [function names, or ordinals as #N]}."""
        rva, size = struct.unpack_from("<II", self.data, self.directories + 8)
        table = {}
        if not size:
            return table
        wide = self.machine == AMD64
        entry, by_ordinal = (8, 1 << 63) if wide else (4, 1 << 31)
        at = self.offset(rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not (lookup or name or thunks):
                return table
            functions = table.setdefault(self.string(name), [])
            slot = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<Q" if wide else "<I", self.data, slot)[0]
                if not value:
                    break
                functions.append("#%d" % (value & 0xFFFF) if value & by_ordinal else self.string((value & 0x7FFFFFFF) + 2))
                slot += entry
            at += 20
