#include "renderer_support.h"

#include <commctrl.h>
#include <vssym32.h>

#include <cstring>

// The framework's stand-ins, built into this program under this name
// (tests/glass/CMakeLists.txt); the loader below serves them.
AeroLoader& StandinLoader();

namespace renderer {

namespace {

typedef HTHEME(WINAPI* OpenThemeFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* DrawTextExFn)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPRECT, const DTTOPTS*);
typedef HPAINTBUFFER(WINAPI* BeginPaintFn)(HDC, const RECT*, BP_BUFFERFORMAT, BP_PAINTPARAMS*, HDC*);

HRESULT DrawComposited(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags, LPRECT rect,
                       const DTTOPTS* options);

// The stand-ins' own functions, as their lookup last answered.
OpenThemeFn g_openTheme;
DrawTextExFn g_drawText;
BeginPaintFn g_beginPaint;

HTHEME WINAPI OpenThemeData(HWND window, LPCWSTR classList)
{
    if (classList && lstrcmpW(classList, L"ControlPanelStyle") == 0)
        classList = L"Button";
    return g_openTheme(window, classList);
}

// The theme's text colour for a part and state, as 0x00RRGGBB; the DC's text
// colour when the theme has none.
DWORD TextColour(HTHEME theme, HDC dc, int part, int state)
{
    typedef HRESULT(WINAPI * ColourFn)(HTHEME, int, int, int, COLORREF*);
    static ColourFn themeColour =
        reinterpret_cast<ColourFn>(reinterpret_cast<void (*)()>(GetProcAddress(LoadLibraryA("uxtheme.dll"), "GetThemeColor")));
    COLORREF color = GetTextColor(dc);
    if (themeColour && theme) {
        COLORREF fromTheme = 0;
        if (SUCCEEDED(themeColour(theme, part, state, TMT_TEXTCOLOR, &fromTheme)))
            color = fromTheme;
    }
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// The glyphs drawn white into a mask laid over the buffer; every glyph pixel
// of the buffer then gets the text colour, opaque, and with a glow every
// pixel up to the glow size away from a glyph (in either direction) white
// that fades with the distance, composed over what the buffer holds.
HRESULT WINAPI DrawThemeTextEx(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags,
                               LPRECT rect, const DTTOPTS* options)
{
    if (text && !(flags & DT_CALCRECT))
        Extra().texts.push_back({text, options ? options->dwFlags : 0, options ? options->iGlowSize : 0, S_OK});
    HRESULT result = E_INVALIDARG;
    if (options && options->dwSize != sizeof(DTTOPTS)) {
        // Windows 7 refuses options of another size and draws nothing.
    } else if (!options || !(options->dwFlags & DTT_COMPOSITED) || (flags & DT_CALCRECT) || !text || !rect) {
        result = g_drawText(theme, dc, part, state, text, length, flags, rect, options);
    } else {
        result = DrawComposited(theme, dc, part, state, text, length, flags, rect, options);
    }
    if (text && !(flags & DT_CALCRECT))
        Extra().texts.back().result = result;
    return result;
}

HRESULT DrawComposited(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags, LPRECT rect,
                       const DTTOPTS* options)
{
    DIBSECTION section = {};
    HGDIOBJ target = GetCurrentObject(dc, OBJ_BITMAP);
    if (GetObjectA(target, sizeof section, &section) != sizeof section || section.dsBm.bmBitsPixel != 32)
        return E_INVALIDARG;
    int width = section.dsBm.bmWidth;
    int height = section.dsBm.bmHeight;
    MemoryCanvas mask(width, height);
    POINT origin;
    GetWindowOrgEx(dc, &origin);
    SetWindowOrgEx(mask.Dc(), origin.x, origin.y, nullptr);
    GetViewportOrgEx(dc, &origin);
    SetViewportOrgEx(mask.Dc(), origin.x, origin.y, nullptr);
    SelectObject(mask.Dc(), GetCurrentObject(dc, OBJ_FONT));
    SetTextColor(mask.Dc(), RGB(255, 255, 255));
    SetBkMode(mask.Dc(), TRANSPARENT);
    RECT area = *rect;
    DrawTextW(mask.Dc(), const_cast<LPWSTR>(text), length, &area, flags);
    SelectObject(mask.Dc(), GetStockObject(SYSTEM_FONT));
    GdiFlush();
    std::vector<bool> glyphs(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            glyphs[y * width + x] = (mask.At(x, y) & 0x00FFFFFF) != 0;
    }

    // Distance to the nearest glyph, counted as the larger of the two
    // offsets: first along each row, then down each column.
    int glow = (options->dwFlags & DTT_GLOWSIZE) ? options->iGlowSize : 0;
    const int beyond = glow + 1;
    std::vector<int> across(glyphs.size(), beyond);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int d = 0; d <= glow && across[y * width + x] == beyond; ++d) {
                if ((x - d >= 0 && glyphs[y * width + x - d]) || (x + d < width && glyphs[y * width + x + d]))
                    across[y * width + x] = d;
            }
        }
    }
    // The buffer's clip: nothing is drawn where the DC cannot draw.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    standin::RegionRects clip(GetClipRgn(dc, region) == 1 ? region : nullptr);
    DeleteObject(region);
    DWORD color = 0xFF000000 | TextColour(theme, dc, part, state);
    DWORD* bits = static_cast<DWORD*>(section.dsBm.bmBits);  // the stand-in's buffers are top-down
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int distance = beyond;
            for (int dy = -glow; dy <= glow; ++dy) {
                int row = y + dy;
                if (row < 0 || row >= height)
                    continue;
                int d = across[row * width + x];
                int both = d > (dy < 0 ? -dy : dy) ? d : (dy < 0 ? -dy : dy);
                distance = both < distance ? both : distance;
            }
            if (distance == beyond || !clip.Contains(x, y))
                continue;
            DWORD& pixel = bits[y * width + x];
            if (distance == 0) {
                pixel = color;
                continue;
            }
            // Premultiplied white, fading outwards, over what lies below.
            DWORD a = 0xC0 * static_cast<DWORD>(beyond - distance) / beyond;
            DWORD keep = 255 - a;
            DWORD out = (a + ((pixel >> 24) * keep) / 255) << 24;
            for (int shift = 0; shift < 24; shift += 8)
                out |= (a + (((pixel >> shift) & 0xFF) * keep) / 255) << shift;
            pixel = out;
        }
    }
    return S_OK;
}

HRESULT WINAPI GetThemeBitmap(HTHEME, int, int, int, ULONG, HBITMAP* bitmap)
{

    *bitmap = Extra().glyphBitmap;
    return *bitmap ? S_OK : E_NOTIMPL;
}

HPAINTBUFFER WINAPI BeginBufferedPaint(HDC target, const RECT* rect, BP_BUFFERFORMAT format, BP_PAINTPARAMS* params,
                                       HDC* out)
{
    PaintRequest request = {WindowFromDC(target), params ? params->dwFlags : 0, params && params->prcExclude, {}};
    if (request.excludes)
        request.exclude = *params->prcExclude;
    Extra().requests.push_back(request);
    return g_beginPaint(target, rect, format, params, out);
}

template <class Fn>
FARPROC Proc(Fn fn)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

template <class Fn>
void Keep(Fn* slot, FARPROC proc)
{
    *slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

class Loader final : public AeroLoader {
public:
    HMODULE Load(LPCWSTR fileName) override { return StandinLoader().Load(fileName); }

    // What the stand-ins lack stays lacking, except the glyph bitmaps of their
    // theme library; what they have may be served here.
    FARPROC Lookup(HMODULE module, LPCSTR name) override
    {
        if (std::strcmp(name, "GetThemeBitmap") == 0 && !standin::Current().missing.count(name) &&
            StandinLoader().Lookup(module, "OpenThemeData"))
            return Proc(GetThemeBitmap);
        FARPROC proc = StandinLoader().Lookup(module, name);
        if (!proc)
            return nullptr;
        if (std::strcmp(name, "OpenThemeData") == 0) {
            Keep(&g_openTheme, proc);
            return Proc(OpenThemeData);
        }
        if (std::strcmp(name, "DrawThemeTextEx") == 0) {
            Keep(&g_drawText, proc);
            return Proc(DrawThemeTextEx);
        }
        if (std::strcmp(name, "BeginBufferedPaint") == 0) {
            Keep(&g_beginPaint, proc);
            return Proc(BeginBufferedPaint);
        }
        return proc;
    }

    void Release(HMODULE module) override { StandinLoader().Release(module); }
    DWORD GetError() override { return StandinLoader().GetError(); }
    void SetError(DWORD error) override { StandinLoader().SetError(error); }
};

const char kHostClass[] = "GlassRendererHost";

void RegisterHost()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kHostClass;
    RegisterClassA(&wc);  // fails harmlessly when registered already
}

}  // namespace

Extras& Extra()
{
    static Extras extras;
    return extras;
}

Host::Host()
{
    RegisterHost();
    m_window = CreateWindowExA(0, kHostClass, "Renderers", WS_POPUP | WS_VISIBLE, 200, 150, 480, 360, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    UpdateWindow(m_window);
}

Host::~Host()
{
    if (IsWindow(m_window))
        DestroyWindow(m_window);
    Pump();
}

HWND Host::Add(const char* className, const char* text, DWORD style, int x, int y, int width, int height,
               DWORD exStyle)
{
    HWND control = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                   m_window, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return control;
}

void PaintNow(HWND window)
{
    standin::Current().finished.clear();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}

const standin::FinishedBuffer* LastBuffer(HWND window)
{
    const std::vector<standin::FinishedBuffer>& all = standin::Current().finished;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->window == window)
            return &*it;
    }
    return nullptr;
}

bool Pump()
{
    MSG msg;
    for (int i = 0; i < 1000; ++i) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            return true;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return false;
}

bool RedrawQueued(HWND window)
{
    UINT redraw = RegisterWindowMessageA(AERO_REDRAW_MESSAGE);
    MSG msg;
    return PeekMessageA(&msg, window, redraw, redraw, PM_NOREMOVE) != FALSE;
}

std::vector<DWORD> ShownPixels(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    MemoryCanvas canvas(client.right, client.bottom);
    HDC dc = GetDC(window);
    BitBlt(canvas.Dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    std::vector<DWORD> pixels;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x)
            pixels.push_back(canvas.At(x, y) & 0x00FFFFFF);
    }
    return pixels;
}

std::string Show(const RECT& r)
{
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

RECT MeasureText(HWND control, const wchar_t* text, UINT flags, RECT bounds)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text, -1, &bounds, flags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return bounds;
}

void RendererTest::SetUp()
{
    GlassTest::SetUp();
    Extra() = Extras();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);
    SetCursorPos(0, 0);
    Pump();
}

}  // namespace renderer

// This program's loader: the stand-ins with the additions above.
AeroLoader& AeroProcessLoader()
{
    static renderer::Loader loader;
    return loader;
}
