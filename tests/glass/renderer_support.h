// Shared pieces of the control renderers' tests: a host window handed to the
// framework with the product's table of classes, reading what a paint left in
// its buffer, and what these tests add to the stand-ins.
//
// Wine lacks three things the renderers meet on the platform, so this
// program's loader serves the framework's stand-ins with additions:
// - DrawThemeTextEx with DTT_COMPOSITED draws as Windows 7 does on a 32-bit
//   buffer (Wine ignores the flag and leaves the text at alpha 0): opaque
//   glyphs in the theme's text colour for the part and state (the DC's text
//   colour where the theme has none), a translucent white glow reaching
//   iGlowSize pixels around them with DTT_GLOWSIZE, and E_INVALIDARG with
//   nothing drawn when dwSize is not the size of DTTOPTS; without
//   DTT_COMPOSITED it is Wine's GDI text, which leaves alpha 0;
// - OpenThemeData for "ControlPanelStyle", a class Wine's theme lacks, opens
//   the "Button" class instead;
// - GetThemeBitmap, which Wine's uxtheme does not export, answers the test's
//   glyph bitmap or E_NOTIMPL.
// It also records the parameters of every buffered paint.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "glass_test.h"

namespace renderer {

struct PaintRequest {
    HWND window;      // the target DC's window
    DWORD flags;      // BP_PAINTPARAMS dwFlags; 0 without parameters
    bool excludes;    // an exclusion rectangle was given
    RECT exclude;
};

// One DrawThemeTextEx call with a text.
struct TextCall {
    std::wstring text;
    DWORD optionFlags;  // DTTOPTS dwFlags; 0 without options
    int glowSize;       // iGlowSize
    HRESULT result;
};

struct Extras {
    HBITMAP glyphBitmap = nullptr;      // what GetThemeBitmap answers; none: E_NOTIMPL
    std::vector<PaintRequest> requests; // every BeginBufferedPaint
    std::vector<TextCall> texts;        // every text drawn
};

Extras& Extra();

// A top-level window for controls, at a fixed place on the screen.
class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND Get() const { return m_window; }
    // A child control in the default GUI font.
    HWND Add(const char* className, const char* text, DWORD style, int x, int y, int width, int height,
             DWORD exStyle = 0);
    // The product's hand-over with every class.
    BOOL HandOver() { return AeroAutoSubclass(m_window, AAS_ALLCONTROLS, 0); }

private:
    HWND m_window;
};

// Paints a window now, with the stand-in's list of finished buffers emptied first.
void PaintNow(HWND window);

// The buffer the window's last paint finished, or null.
const standin::FinishedBuffer* LastBuffer(HWND window);

// Dispatches what is queued; false when the queue does not run dry.
bool Pump();

// Whether a redraw request for the window is queued (left in the queue).
bool RedrawQueued(HWND window);

// The client pixels as the window shows them, 0x00RRGGBB, row by row.
std::vector<DWORD> ShownPixels(HWND window);

// A rectangle for failure messages: {left, top, right, bottom}.
std::string Show(const RECT& r);

// Glyphs drawn by the composited-text stand-in, and its glow around them.
inline bool IsGlyph(DWORD argb) { return (argb >> 24) == 255; }
inline bool IsGlow(DWORD argb) { return (argb >> 24) != 0 && (argb >> 24) != 255; }

// A pixel's alpha.
inline int Alpha(DWORD argb) { return static_cast<int>(argb >> 24); }

// The bounding box of the buffer's pixels that pass a test; empty when none does.
template <class Test>
RECT BoundsOf(const standin::FinishedBuffer& buffer, Test test)
{
    RECT box = {};
    bool any = false;
    for (int y = buffer.rect.top; y < buffer.rect.bottom; ++y) {
        for (int x = buffer.rect.left; x < buffer.rect.right; ++x) {
            if (!test(buffer.At(x, y)))
                continue;
            if (!any) {
                box = {x, y, x + 1, y + 1};
                any = true;
            }
            box.left = x < box.left ? x : box.left;
            box.top = y < box.top ? y : box.top;
            box.right = x + 1 > box.right ? x + 1 : box.right;
            box.bottom = y + 1 > box.bottom ? y + 1 : box.bottom;
        }
    }
    return box;
}

// The extent of a text in the control's font, DT_CALCRECT with the flags from `bounds`.
RECT MeasureText(HWND control, const wchar_t* text, UINT flags, RECT bounds);

// Every test starts from fresh stand-ins, the cursor away from every control.
class RendererTest : public GlassTest {
protected:
    void SetUp() override;
};

}  // namespace renderer
