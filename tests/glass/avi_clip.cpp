#include "avi_clip.h"

#include <cstring>

namespace {

const RGBQUAD kKey = {255, 0, 255, 0};       // magenta, blue first
const RGBQUAD kNearKey = {255, 0, 254, 0};   // (254, 0, 255)
const RGBQUAD kGreen = {0, 128, 0, 0};

class Bytes {
public:
    void U16(WORD v) { Raw(&v, 2); }
    void U32(DWORD v) { Raw(&v, 4); }
    void Tag(const char* t) { Raw(t, 4); }
    void Raw(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_data.insert(m_data.end(), b, b + n);
    }
    // A chunk or list: its header now, its size once it is complete.
    size_t Begin(const char* tag, const char* type = nullptr)
    {
        Tag(tag);
        size_t at = m_data.size();
        U32(0);
        if (type)
            Tag(type);
        return at;
    }
    void End(size_t at)
    {
        DWORD size = static_cast<DWORD>(m_data.size() - at - 4);
        std::memcpy(&m_data[at], &size, 4);
        if (size & 1)
            m_data.push_back(0);
    }
    size_t Size() const { return m_data.size(); }
    const std::vector<BYTE>& Data() const { return m_data; }

private:
    std::vector<BYTE> m_data;
};

}  // namespace

COLORREF ClipMarkerColor(int frame) { return RGB(5 + 10 * frame, 0, 200); }

// The key colour everywhere puts it at the first stored pixel (bottom left);
// palette entries 3.. are the markers that tell the frames apart.
std::vector<BYTE> Clip(int frames, int framesPerSecond)
{
    const int colors = 3 + kClipMarkers;
    Bytes b;
    size_t riff = b.Begin("RIFF", "AVI ");
    size_t hdrl = b.Begin("LIST", "hdrl");
    size_t avih = b.Begin("avih");
    DWORD main[14] = {1000000u / framesPerSecond, 0, 0, 0x10 /* AVIF_HASINDEX */, static_cast<DWORD>(frames), 0, 1,
                      kClipWidth * kClipHeight, kClipWidth, kClipHeight, 0, 0, 0, 0};
    b.Raw(main, sizeof main);
    b.End(avih);
    size_t strl = b.Begin("LIST", "strl");
    size_t strh = b.Begin("strh");
    b.Tag("vids");
    b.U32(0);  // no handler: uncompressed
    b.U32(0);
    b.U16(0);
    b.U16(0);
    b.U32(0);
    b.U32(1);  // scale
    b.U32(framesPerSecond);
    b.U32(0);  // start
    b.U32(frames);
    b.U32(kClipWidth * kClipHeight);
    b.U32(0xFFFFFFFF);
    b.U32(0);
    b.U16(0);
    b.U16(0);
    b.U16(kClipWidth);
    b.U16(kClipHeight);
    b.End(strh);
    size_t strf = b.Begin("strf");
    BITMAPINFOHEADER header = {sizeof header, kClipWidth, kClipHeight, 1, 8, BI_RGB, kClipWidth * kClipHeight, 0, 0, colors, 0};
    b.Raw(&header, sizeof header);
    b.Raw(&kKey, 4);
    b.Raw(&kNearKey, 4);
    b.Raw(&kGreen, 4);
    for (int i = 0; i < kClipMarkers; ++i) {
        COLORREF c = ClipMarkerColor(i);
        RGBQUAD q = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
        b.Raw(&q, 4);
    }
    b.End(strf);
    b.End(strl);
    b.End(hdrl);
    size_t movi = b.Begin("LIST", "movi");
    size_t moviData = movi + 4;
    std::vector<DWORD> offsets;
    for (int f = 0; f < frames; ++f) {
        offsets.push_back(static_cast<DWORD>(b.Size() - moviData));
        size_t chunk = b.Begin("00db");
        std::vector<BYTE> bits(kClipWidth * kClipHeight, 0);
        bits[0 * kClipWidth + 1] = 1;                            // stored row 0: the bottom row
        bits[1 * kClipWidth + 2] = 2;
        bits[(kClipHeight - 1) * kClipWidth + 0] = static_cast<BYTE>(3 + f % kClipMarkers);  // top left
        b.Raw(bits.data(), bits.size());
        b.End(chunk);
    }
    b.End(movi);
    size_t idx1 = b.Begin("idx1");
    for (DWORD offset : offsets) {
        b.Tag("00db");
        b.U32(0x10);  // key frame
        b.U32(offset);
        b.U32(kClipWidth * kClipHeight);
    }
    b.End(idx1);
    b.End(riff);
    return b.Data();
}

std::string TempFolder()
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return folder;
}

std::string WriteClip(const char* name, const std::vector<BYTE>& clip)
{
    std::string path = TempFolder() + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, clip.data(), static_cast<DWORD>(clip.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

