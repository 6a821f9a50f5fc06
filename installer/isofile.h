// ISO 9660 images read from files, and files copied out of them to disk.
#pragma once
#include <windows.h>

#include <string>

#include "../common/handle.h"
#include "iso9660.h"

// An image file opened for reading; counts the bytes it delivered.
class FileImageReader : public ImageReader {
public:
    // false when the file cannot be opened or its size read.
    bool Open(const std::string& path);
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, void* buffer, size_t size) override;
    uint64_t BytesRead() const { return m_read; }

private:
    FileHandle m_file;
    uint64_t m_size = 0;
    uint64_t m_read = 0;
};

// Writes the file's extents to a new file at the target path and checks the
// size written. On any failure or cancel the target is deleted again.
IsoError ExtractIsoFile(ImageReader& reader, const IsoEntry& file, const std::string& target,
                        const CopyProgress& progress, const std::atomic<bool>* cancel);
