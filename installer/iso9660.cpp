#include "iso9660.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "resources.h"

namespace {

const uint64_t kSector = 2048;
const unsigned kFirstDescriptor = 16;
const unsigned kMaxDescriptors = 64;         // a real set has three or four
const unsigned kMaxContinuations = 8;        // Rock Ridge CE hops of one record
const uint32_t kMaxContinuationSize = 65536;  // one CE area
const size_t kMaxDepth = 64;                 // path components of one lookup
const size_t kMaxListed = 65536;             // entries one List may collect
const size_t kMaxNameLength = 1024;          // Linux names end at 255 bytes
const size_t kMaxDirectoryExtents = 16;      // a real directory has one
const size_t kMaxFileExtents = 4096;         // 16 TiB in extents of 4 GiB
// Folders and continuation areas one image object may read: a thousand
// times what choosing and copying need on a real image.
const uint64_t kMaxMetadata = 32 << 20;
const size_t kCopyPiece = 1 << 20;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Whether [offset, offset + size) lies inside the image, without overflow.
bool Inside(uint64_t offset, uint64_t size, uint64_t imageSize)
{
    return offset <= imageSize && size <= imageSize - offset;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && !(x < 128 && y < 128 && std::tolower(x) == std::tolower(y)))
            return false;
    }
    return true;
}

// A plain name without its ";1" version and the dot of a name without extension.
std::string PlainName(const uint8_t* p, size_t size)
{
    std::string name(reinterpret_cast<const char*>(p), size);
    size_t version = name.find(';');
    if (version != std::string::npos)
        name.erase(version);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// UCS-2 big-endian to UTF-8, the version stripped as for plain names.
std::string JolietName(const uint8_t* p, size_t size)
{
    std::string name;
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned c = p[i] << 8 | p[i + 1];
        if (c == ';')
            break;
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else if (c < 0x800) {
            name += static_cast<char>(0xC0 | c >> 6);
            name += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            name += static_cast<char>(0xE0 | c >> 12);
            name += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

unsigned IsoErrorTextId(IsoError error)
{
    switch (error) {
    case IsoError::ReadFailed: return IDS_IMAGE_UNREADABLE;
    case IsoError::NotIso: return IDS_IMAGE_NOT_ISO;
    case IsoError::Damaged: return IDS_IMAGE_DAMAGED;
    case IsoError::OutsideImage: return IDS_IMAGE_TRUNCATED;
    case IsoError::Loop: return IDS_IMAGE_LOOP;
    case IsoError::NotFound: return IDS_IMAGE_FILE_MISSING;
    case IsoError::WriteFailed: return IDS_KERNEL_NOT_WRITTEN;
    case IsoError::TooLarge: return IDS_IMAGE_TOO_LARGE;
    case IsoError::None:
    case IsoError::Cancelled: break;
    }
    return 0;
}

bool MemoryImageReader::Read(uint64_t offset, void* buffer, size_t size)
{
    if (!Inside(offset, size, m_size))
        return false;
    std::memcpy(buffer, m_data + offset, size);
    return true;
}

IsoError IsoImage::Charge(uint64_t bytes)
{
    m_metadataRead += bytes;
    return m_metadataRead > kMaxMetadata ? IsoError::TooLarge : IsoError::None;
}

IsoError IsoImage::Open()
{
    uint8_t d[kSector];
    bool primary = false;
    IsoExtent jolietRoot;
    uint64_t block = 0;
    for (unsigned i = 0; i < kMaxDescriptors; ++i) {
        uint64_t at = (kFirstDescriptor + i) * kSector;
        if (!Inside(at, kSector, m_reader.Size()))
            break;
        if (!m_reader.Read(at, d, sizeof d))
            return IsoError::ReadFailed;
        if (std::memcmp(d + 1, "CD001", 5) != 0 || d[0] == 255)
            break;
        if (d[0] != 1 && d[0] != 2)
            continue;
        uint16_t size = Le16(d + 128);
        if (size != 512 && size != 1024 && size != 2048)
            continue;  // a descriptor no reader of this kind could have written
        const uint8_t* root = d + 156;
        IsoExtent extent{(static_cast<uint64_t>(Le32(root + 2)) + root[1]) * size, Le32(root + 10)};
        if (d[0] == 1 && !primary) {
            primary = true;
            block = size;
            m_root = extent;
            m_label.assign(reinterpret_cast<const char*>(d + 40), 32);
            m_label.erase(m_label.find_last_not_of(' ') + 1);
        } else if (d[0] == 2 && d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E')) {
            m_joliet = true;
            jolietRoot = extent;
        }
    }
    if (!primary)
        return IsoError::NotIso;
    if (m_root.size == 0)
        return IsoError::Damaged;
    if (!Inside(m_root.offset, kSector, m_reader.Size()))
        return IsoError::OutsideImage;
    // Rock Ridge announces itself in the root's "." record: SUSP's SP entry.
    if (!m_reader.Read(m_root.offset, d, sizeof d))
        return IsoError::ReadFailed;
    if (d[0] >= 34 + 7 && d[32] == 1 && d[34] == 'S' && d[35] == 'P' && d[38] == 0xBE && d[39] == 0xEF) {
        m_rockRidge = true;
        m_skip = d[40];
    }
    if (!m_rockRidge && m_joliet)
        m_root = jolietRoot;
    else
        m_joliet = false;
    m_block = block;
    return IsoError::None;
}

IsoError IsoImage::ReadSystemUse(const uint8_t* area, size_t size, std::string& name, bool& relocated, int hops)
{
    IsoExtent next;
    size_t p = 0;
    while (p + 4 <= size && area[p] != 0) {
        size_t length = area[p + 2];
        if (length < 4 || p + length > size)
            return IsoError::Damaged;
        const uint8_t* e = area + p;
        if (e[0] == 'N' && e[1] == 'M') {
            if (length < 5)
                return IsoError::Damaged;
            if ((e[4] & 6) == 0)  // not "." or ".."
                name.append(reinterpret_cast<const char*>(e + 5), length - 5);
            if (name.size() > kMaxNameLength)
                return IsoError::TooLarge;
        } else if (e[0] == 'R' && e[1] == 'E') {
            relocated = true;
        } else if (e[0] == 'C' && e[1] == 'E') {
            if (length < 28)
                return IsoError::Damaged;
            next.offset = static_cast<uint64_t>(Le32(e + 4)) * m_block + Le32(e + 12);
            next.size = Le32(e + 20);
        } else if (e[0] == 'S' && e[1] == 'T') {
            break;
        }
        p += length;
    }
    if (next.size == 0)
        return IsoError::None;
    if (hops >= static_cast<int>(kMaxContinuations))
        return IsoError::Loop;
    if (next.size > kMaxContinuationSize)
        return IsoError::Damaged;
    if (!Inside(next.offset, next.size, m_reader.Size()))
        return IsoError::OutsideImage;
    IsoError e = Charge(next.size);
    if (e != IsoError::None)
        return e;
    std::vector<uint8_t> more(next.size);
    if (!m_reader.Read(next.offset, more.data(), more.size()))
        return IsoError::ReadFailed;
    return ReadSystemUse(more.data(), more.size(), name, relocated, hops + 1);
}

IsoError IsoImage::ReadDirectory(const std::vector<IsoExtent>& extents, const EntryVisitor& visit)
{
    uint8_t s[kSector];
    IsoEntry pending;  // a file whose extents continue in the next record
    bool continues = false;
    if (extents.size() > kMaxDirectoryExtents)
        return IsoError::TooLarge;
    for (const IsoExtent& where : extents) {
        if (where.size == 0)
            return IsoError::Damaged;
        if (!Inside(where.offset, where.size, m_reader.Size()))
            return IsoError::OutsideImage;
        for (uint64_t at = 0; at < where.size; at += kSector) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(kSector, where.size - at));
            IsoError charged = Charge(n);
            if (charged != IsoError::None)
                return charged;
            if (!m_reader.Read(where.offset + at, s, n))
                return IsoError::ReadFailed;
            for (size_t p = 0; p < n && s[p] != 0;) {
                const uint8_t* r = s + p;
                size_t length = r[0];
                if (length < 34 || p + length > n || 33 + static_cast<size_t>(r[32]) > length)
                    return IsoError::Damaged;
                size_t nameLength = r[32];
                p += length;
                if (r[26] != 0 || r[27] != 0)
                    return IsoError::Damaged;  // interleaved files are not read
                bool self = nameLength == 1 && (r[33] == 0 || r[33] == 1);
                if (self)
                    continue;
                std::string name;
                bool relocated = false;
                if (m_rockRidge) {
                    size_t use = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0) + m_skip;
                    if (use < length) {
                        IsoError e = ReadSystemUse(r + use, length - use, name, relocated, 0);
                        if (e != IsoError::None)
                            return e;
                    }
                }
                if (relocated)
                    continue;
                if (name.empty())
                    name = m_joliet ? JolietName(r + 33, nameLength) : PlainName(r + 33, nameLength);
                IsoExtent extent{(static_cast<uint64_t>(Le32(r + 2)) + r[1]) * m_block, Le32(r + 10)};
                if (continues && !SameName(pending.name, name))
                    return IsoError::Damaged;
                if (!continues) {
                    pending = IsoEntry();
                    pending.name = name;
                    pending.directory = (r[25] & 2) != 0;
                }
                if (pending.extents.size() >= (pending.directory ? kMaxDirectoryExtents : kMaxFileExtents))
                    return IsoError::TooLarge;
                pending.extents.push_back(extent);
                pending.size += extent.size;
                continues = (r[25] & 0x80) != 0;
                if (!continues && !visit(pending))
                    return IsoError::None;
            }
        }
    }
    return continues ? IsoError::Damaged : IsoError::None;
}

IsoError IsoImage::List(const std::string& path, std::vector<IsoEntry>& entries)
{
    IsoEntry dir;
    IsoError e = Find(path, dir);
    return e == IsoError::None ? List(dir, entries) : e;
}

IsoEntry IsoImage::Root() const
{
    IsoEntry root;
    root.directory = true;
    root.extents.push_back(m_root);
    root.size = m_root.size;
    return root;
}

IsoError IsoImage::List(const IsoEntry& dir, std::vector<IsoEntry>& entries)
{
    if (!dir.directory)
        return IsoError::NotFound;
    entries.clear();
    bool tooMany = false;
    IsoError e = ReadDirectory(dir.extents, [&](IsoEntry& entry) {
        if (entries.size() >= kMaxListed) {
            tooMany = true;
            return false;
        }
        entries.push_back(std::move(entry));
        return true;
    });
    return e == IsoError::None && tooMany ? IsoError::TooLarge : e;
}

IsoError IsoImage::Find(const std::string& path, IsoEntry& entry)
{
    std::vector<std::string> parts = SplitPath(path);
    if (parts.size() > kMaxDepth)
        return IsoError::Loop;
    IsoEntry current = Root();
    std::vector<uint64_t> visited{m_root.offset};
    for (const std::string& part : parts) {
        if (!current.directory)
            return IsoError::NotFound;
        bool found = false;
        IsoEntry next;
        IsoError e = ReadDirectory(current.extents, [&](IsoEntry& candidate) {
            if (!SameName(candidate.name, part))
                return true;
            next = std::move(candidate);
            found = true;
            return false;
        });
        if (e != IsoError::None)
            return e;
        if (!found)
            return IsoError::NotFound;
        if (next.directory) {
            if (next.extents.empty() ||
                std::find(visited.begin(), visited.end(), next.extents[0].offset) != visited.end())
                return IsoError::Loop;
            visited.push_back(next.extents[0].offset);
        }
        current = std::move(next);
    }
    for (const IsoExtent& extent : current.extents)
        if (!Inside(extent.offset, extent.size, m_reader.Size()))
            return IsoError::OutsideImage;
    entry = std::move(current);
    return IsoError::None;
}

IsoError IsoImage::ReadText(const IsoEntry& file, size_t limit, std::string& text)
{
    if (file.directory)
        return IsoError::NotFound;
    if (file.size > limit)
        return IsoError::Damaged;
    text.clear();
    return CopyExtents(
        m_reader, file,
        [&](const void* data, size_t size) {
            text.append(static_cast<const char*>(data), size);
            return true;
        },
        nullptr, nullptr);
}

IsoError CopyExtents(ImageReader& reader, const IsoEntry& file, const ByteSink& sink, const CopyProgress& progress,
                     const std::atomic<bool>* cancel)
{
    uint64_t total = 0;
    for (const IsoExtent& extent : file.extents) {
        if (!Inside(extent.offset, extent.size, reader.Size()))
            return IsoError::OutsideImage;
        total += extent.size;
    }
    if (total != file.size)
        return IsoError::Damaged;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, std::max<uint64_t>(total, 1))));
    uint64_t copied = 0;
    for (const IsoExtent& extent : file.extents) {
        for (uint64_t at = 0; at < extent.size;) {
            if (cancel && cancel->load())
                return IsoError::Cancelled;
            size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), extent.size - at));
            if (!reader.Read(extent.offset + at, piece.data(), n))
                return IsoError::ReadFailed;
            if (!sink(piece.data(), n))
                return IsoError::WriteFailed;
            at += n;
            copied += n;
            if (progress)
                progress(copied, total);
        }
    }
    return IsoError::None;
}
