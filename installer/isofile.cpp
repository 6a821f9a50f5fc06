#include "isofile.h"

bool FileImageReader::Open(const std::string& path)
{
    m_file.Reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size;
    if (!m_file || !GetFileSizeEx(m_file.Get(), &size))
        return false;
    m_size = static_cast<uint64_t>(size.QuadPart);
    m_read = 0;
    return true;
}

bool FileImageReader::Read(uint64_t offset, void* buffer, size_t size)
{
    char* to = static_cast<char*>(buffer);
    while (size > 0) {
        // The offset travels in the OVERLAPPED block: no separate seek.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(m_file.Get(), to, chunk, &got, &at) || got == 0)
            return false;
        m_read += got;
        to += got;
        offset += got;
        size -= got;
    }
    return true;
}

IsoError ExtractIsoFile(ImageReader& reader, const IsoEntry& file, const std::string& target,
                        const CopyProgress& progress, const std::atomic<bool>* cancel)
{
    if (file.directory)
        return IsoError::NotFound;
    DeleteFileA(target.c_str());
    IsoError result;
    {
        FileHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out)
            return IsoError::WriteFailed;
        result = CopyExtents(
            reader, file,
            [&](const void* data, size_t size) {
                DWORD written = 0;
                return WriteFile(out.Get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
            },
            progress, cancel);
        LARGE_INTEGER size;
        if (result == IsoError::None &&
            (!GetFileSizeEx(out.Get(), &size) || static_cast<uint64_t>(size.QuadPart) != file.size))
            result = IsoError::WriteFailed;
    }
    if (result != IsoError::None)
        DeleteFileA(target.c_str());
    return result;
}
