// Stand-ins for the platform's composition, for test programs only. Linking
// standins.cpp makes it the process's loader (AeroProcessLoader): it serves a
// "dwmapi.dll" whose composition answer the test sets and which records every
// frame extension, and a "uxtheme.dll" whose buffered paint uses real 32-bit
// bitmaps that keep their alpha (Wine's BufferedPaintSetAlpha is not
// implemented), so a test can read what a paint left for the compositor:
// alpha 0 shows glass, 255 is opaque. Other theme functions are Wine's own.
//
// They are as strict as Windows 7 where a renderer could lean on kindness:
// - a paint buffer is reused, not cleared: it starts with a poison pattern
//   unless BPPF_ERASE is asked for;
// - the buffer is clipped as the target is (overlapping windows, the update
//   region, the target's clip) and the exclusion rectangle is left out, both
//   while drawing and when the buffer is copied to the target;
// - paint parameters of the wrong size give no buffer;
// - frame extension fails while composition is off.
#pragma once
#include <windows.h>
#include <uxtheme.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// One call of DwmExtendFrameIntoClientArea.
struct FrameExtension {
    HWND window;
    MARGINS margins;
    HRESULT result;
};

// What a buffer starts with unless it is erased.
inline DWORD Poison(int x, int y) { return ((x ^ y) & 1) ? 0xFF13579Bu : 0x7F24466Au; }
inline bool IsPoison(DWORD pixel) { return pixel == 0xFF13579Bu || pixel == 0x7F24466Au; }

// A paint buffer that ended with its target updated.
struct FinishedBuffer {
    HWND window;               // the target DC's window; null for a memory DC
    RECT rect;                 // in the target DC's logical coordinates
    POINT screen;              // where rect's top-left corner lies on the screen
    std::vector<DWORD> pixels; // top-down rows, 0xAARRGGBB

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
    bool Contains(int x, int y) const { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; }
    // The pixel at (x, y) in the target's coordinates.
    DWORD At(int x, int y) const { return pixels[(y - rect.top) * Width() + (x - rect.left)]; }
};

// What the stand-in platform answers, and what it saw.
struct Scene {
    bool hasDwmapi = true;
    bool hasUxtheme = true;
    std::set<std::string> missing;  // exports the libraries lack
    bool lookupSetsError = true;    // as the platform: ERROR_PROC_NOT_FOUND

    BOOL compositionFlag = TRUE;    // written by DwmIsCompositionEnabled
    HRESULT compositionResult = S_OK;
    HRESULT extendResult = S_OK;
    HRESULT paintInitResult = S_OK;
    bool buffersFail = false;       // BeginBufferedPaint gives no buffer

    bool themes = true;             // false: OpenThemeData gives no theme
    bool overrideColor = false;     // GetThemeColor answers borderColor
    COLORREF borderColor = 0;
    bool overrideGlow = false;      // GetThemeInt answers glowSize
    bool compositedWindowTheme = false;  // the theme has "CompositedWindow::Window" (Wine's has not)
    int glowSize = 0;

    std::vector<FrameExtension> extensions;  // every call, refused ones included
    std::vector<std::pair<HWND, std::wstring>> themeOpens;  // every OpenThemeData: window, class list
    std::vector<FinishedBuffer> finished;
    int refusedParams = 0;          // BeginBufferedPaint calls with a wrong cbSize
    // What finished buffers put on the screen, by screen pixel: 0 where none did.
    std::vector<DWORD> screen;
    std::vector<bool> screenWritten;
    int dwmapiReferences = 0;
    int uxthemeReferences = 0;
    int paintInits = 0;
    int paintUnInits = 0;
    int openBuffers = 0;
};

// The scene the stand-ins serve now.
Scene& Current();

// Starts a fresh scene: both libraries present, composition on.
void Reset();

// The header of a 32-bit top-down bitmap: rows from the top, pixels 0xAARRGGBB,
// as the stand-in paint buffers hold them.
inline BITMAPINFO TopDownArgb(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The rectangles of a region, to ask about many points without a call into
// GDI for each; with no region, every point is in it.
class RegionRects {
public:
    explicit RegionRects(HRGN region)
    {
        if (!region)
            return;
        m_limited = true;
        DWORD size = GetRegionData(region, 0, nullptr);
        std::vector<BYTE> data(size);
        RGNDATA* rgn = reinterpret_cast<RGNDATA*>(data.data());
        if (!size || !GetRegionData(region, size, rgn))
            return;
        const RECT* rects = reinterpret_cast<const RECT*>(rgn->Buffer);
        m_rects.assign(rects, rects + rgn->rdh.nCount);
    }
    bool Contains(int x, int y) const
    {
        if (!m_limited)
            return true;
        for (const RECT& r : m_rects) {
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        }
        return false;
    }

private:
    bool m_limited = false;
    std::vector<RECT> m_rects;
};

// A theme whose composited text glows this far.
inline void SetGlow(int size)
{
    Current().compositedWindowTheme = true;
    Current().overrideGlow = true;
    Current().glowSize = size;
}

// Switches composition on or off.
inline void SetComposition(bool on) { Current().compositionFlag = on ? TRUE : FALSE; }

// Every reference the stand-in loader handed out has been released.
inline bool NothingLoaded() { return Current().dwmapiReferences == 0 && Current().uxthemeReferences == 0; }

// The last frame extension call for a window, or null.
const FrameExtension* LastExtension(HWND window);

// Whether the window's frame is extended into its client area now: its last
// successful extension had a margin other than 0.
bool Extended(HWND window);

// What reached the window's client area, row by row, 0xAARRGGBB: the colours
// the window shows, with the alpha the compositor would see. A pixel that
// still holds the colour a paint buffer put there has that buffer's alpha;
// any other pixel was drawn by GDI, which leaves alpha 0: glass where the
// frame is extended over it, opaque (255) elsewhere.
std::vector<DWORD> Shown(HWND window);

// The last finished buffer that covers (x, y) of a window's client area, or null.
const FinishedBuffer* LastBufferAt(HWND window, int x, int y);

}  // namespace standin
