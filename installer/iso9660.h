// Reading files out of an ISO 9660 image: volume descriptors, Joliet and
// Rock Ridge names, directories of any size, files in several extents.
// Read-only, and it never reads outside the image or its own buffers: a
// damaged image answers with an error, never a crash or a hang, and what it
// reads of folders and names is bounded, so a crafted one answers quickly.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The bytes of an image: a file for the program, a buffer for the tests.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    virtual uint64_t Size() const = 0;
    // true when all size bytes at the offset were read.
    virtual bool Read(uint64_t offset, void* buffer, size_t size) = 0;
};

// An image held in memory (not owned).
class MemoryImageReader : public ImageReader {
public:
    MemoryImageReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, void* buffer, size_t size) override;

private:
    const uint8_t* m_data;
    size_t m_size;
};

enum class IsoError {
    None,
    ReadFailed,    // the reader could not deliver bytes inside the image
    NotIso,        // no valid primary volume descriptor
    Damaged,       // a directory record or system use entry is malformed
    OutsideImage,  // an extent lies past the image's end
    Loop,          // a directory leads back to one above it, or too deep
    NotFound,      // no file of that path
    WriteFailed,   // the destination did not take the bytes
    TooLarge,      // more folders, names or configuration than any real image holds
    Cancelled,
};

// The string id of an error's text (none for None and Cancelled).
unsigned IsoErrorTextId(IsoError error);

struct IsoExtent {
    uint64_t offset = 0;  // byte offset in the image
    uint64_t size = 0;
};

struct IsoEntry {
    std::string name;  // Rock Ridge, else Joliet (UTF-8), else plain without ";1"
    bool directory = false;
    uint64_t size = 0;  // all extents together
    std::vector<IsoExtent> extents;
};

class IsoImage {
public:
    explicit IsoImage(ImageReader& reader) : m_reader(reader) {}

    // Reads the volume descriptors and chooses the names: Rock Ridge on the
    // primary tree, else the Joliet tree, else plain names.
    IsoError Open();

    // The volume label of the primary descriptor, trailing blanks removed.
    const std::string& Label() const { return m_label; }

    // The entries of a directory ("" is the root), "." and ".." left out.
    IsoError List(const std::string& path, std::vector<IsoEntry>& entries);

    // The root directory's entry, and the entries of a directory entry.
    IsoEntry Root() const;
    IsoError List(const IsoEntry& directory, std::vector<IsoEntry>& entries);

    // The entry of a '/'-separated path; names compare without letter case.
    IsoError Find(const std::string& path, IsoEntry& entry);

    // A small file's whole content; Damaged when it is larger than the limit.
    IsoError ReadText(const IsoEntry& file, size_t limit, std::string& text);

private:
    // Calls the visitor for each entry in order until it answers false.
    using EntryVisitor = std::function<bool(IsoEntry& entry)>;
    IsoError ReadDirectory(const std::vector<IsoExtent>& extents, const EntryVisitor& visit);
    IsoError ReadSystemUse(const uint8_t* area, size_t size, std::string& name, bool& relocated, int hops);
    // Charges bytes of folders and continuation areas read: TooLarge once
    // more than any real image needs were read by this image object.
    IsoError Charge(uint64_t bytes);

    ImageReader& m_reader;
    std::string m_label;
    IsoExtent m_root;
    uint64_t m_block = 2048;  // logical block size
    bool m_joliet = false;
    bool m_rockRidge = false;
    unsigned m_skip = 0;  // bytes before the system use entries of each record
    uint64_t m_metadataRead = 0;
};

// Copies the file's extents, and only them, to the sink in large pieces:
// progress(copied, total) after each piece; the cancel flag is read before
// each. The sink answers false when it did not take the bytes.
using ByteSink = std::function<bool(const void* data, size_t size)>;
using CopyProgress = std::function<void(uint64_t copied, uint64_t total)>;
IsoError CopyExtents(ImageReader& reader, const IsoEntry& file, const ByteSink& sink, const CopyProgress& progress,
                     const std::atomic<bool>* cancel);
