// Stand-ins for the platform's composition, for test programs only. Linking
// standins.cpp makes it the process's loader (AeroProcessLoader): it serves a
// "dwmapi.dll" whose composition answer the test sets and which records every
// frame extension, and a "uxtheme.dll" whose buffered paint uses real 32-bit
// bitmaps that keep their alpha (Wine's BufferedPaintSetAlpha is not
// implemented), so a test can read what a paint left for the compositor:
// alpha 0 shows glass, 255 is opaque. Other theme functions are Wine's own.
#pragma once
#include <windows.h>
#include <uxtheme.h>

#include <set>
#include <string>
#include <vector>

namespace standin {

struct FrameExtension {
    HWND window;
    MARGINS margins;
};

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
    int glowSize = 0;

    std::vector<FrameExtension> extensions;
    std::vector<FinishedBuffer> finished;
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

// Switches composition on or off.
inline void SetComposition(bool on) { Current().compositionFlag = on ? TRUE : FALSE; }

// Every reference the stand-in loader handed out has been released.
inline bool NothingLoaded() { return Current().dwmapiReferences == 0 && Current().uxthemeReferences == 0; }

// The last frame extension of a window, or null.
const FrameExtension* LastExtension(HWND window);

// The last finished buffer that covers (x, y) of a window's client area, or null.
const FinishedBuffer* LastBufferAt(HWND window, int x, int y);

}  // namespace standin
