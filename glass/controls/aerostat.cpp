#include "aerostat.h"

#include <gdiplus.h>

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// --- what one paint holds -----------------------------------------------------------

class PaintScope {
public:
    explicit PaintScope(HWND window) : m_window(window) { m_dc = BeginPaint(window, &m_ps); }
    ~PaintScope() { EndPaint(m_window, &m_ps); }  // validates, with or without a context
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return m_dc; }
    RECT Update() const { return m_ps.rcPaint; }

private:
    HWND m_window;
    PAINTSTRUCT m_ps = {};
    HDC m_dc = nullptr;
};

class ThemeData {
public:
    ThemeData(AeroGlassApi* api, HWND window, LPCWSTR classList) : m_api(api)
    {
        m_theme = api ? api->OpenThemeData(window, classList) : nullptr;
    }
    ~ThemeData()
    {
        if (m_theme)
            m_api->CloseThemeData(m_theme);
    }
    ThemeData(const ThemeData&) = delete;
    ThemeData& operator=(const ThemeData&) = delete;
    HTHEME Get() const { return m_theme; }

private:
    AeroGlassApi* m_api;
    HTHEME m_theme;
};

class PaintBuffer {
public:
    PaintBuffer(AeroGlassApi* api, HDC target, const RECT& area) : m_api(api)
    {
        m_paint = api->BeginBufferedPaint(target, &area, BPBF_TOPDOWNDIB, nullptr, &m_dc);
    }
    ~PaintBuffer()
    {
        if (m_paint)
            m_api->EndBufferedPaint(m_paint, m_dc != nullptr);
    }
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;
    HDC Dc() const { return m_dc; }
    HPAINTBUFFER Get() const { return m_paint; }

private:
    AeroGlassApi* m_api;
    HPAINTBUFFER m_paint = nullptr;
    HDC m_dc = nullptr;
};

class ControlFont {
public:
    ControlFont(HWND window, HDC dc) : m_dc(dc)
    {
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
        if (font)
            m_old = SelectObject(dc, font);
    }
    ~ControlFont()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
    }
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old = nullptr;
};

// The window text in wide characters, zero-filled with room to spare: an
// ellipsis flag writes the shortened text back into it.
class Caption {
public:
    explicit Caption(HWND window)
    {
        int size = GetWindowTextLengthA(window) + 5;
        m_text = static_cast<WCHAR*>(LocalAlloc(LPTR, size * sizeof(WCHAR)));
        if (m_text && GetWindowTextW(window, m_text, size) <= 0)
            m_text[0] = L'\0';
    }
    ~Caption()
    {
        if (m_text)
            LocalFree(m_text);
    }
    Caption(const Caption&) = delete;
    Caption& operator=(const Caption&) = delete;
    bool Empty() const { return !m_text || !m_text[0]; }
    WCHAR* Text() const { return m_text; }

private:
    WCHAR* m_text = nullptr;
};

DTTOPTS GlassTextOptions(AeroGlassApi* theme)
{
    int glow = 12;
    theme->GetTextGlowSize(&glow, nullptr);
    DTTOPTS options = {};
    options.dwSize = sizeof options;
    options.dwFlags = DTT_COMPOSITED | DTT_GLOWSIZE;
    options.iGlowSize = glow;
    return options;
}

// --- GDI+ objects of one image --------------------------------------------------------

class GdipImage {
public:
    GdipImage(HANDLE image, AeroStaticKind kind)
    {
        GpStatus status = kind == ASK_ICON
                              ? GdipCreateBitmapFromHICON(static_cast<HICON>(image), &m_bitmap)
                              : GdipCreateBitmapFromHBITMAP(static_cast<HBITMAP>(image), nullptr, &m_bitmap);
        if (status != Ok)
            m_bitmap = nullptr;
    }
    ~GdipImage()
    {
        if (m_bitmap)
            GdipDisposeImage(m_bitmap);
    }
    GdipImage(const GdipImage&) = delete;
    GdipImage& operator=(const GdipImage&) = delete;
    GpBitmap* Get() const { return m_bitmap; }

private:
    GpBitmap* m_bitmap = nullptr;
};

class GdipContext {
public:
    explicit GdipContext(HDC dc)
    {
        if (GdipCreateFromHDC(dc, &m_graphics) != Ok)
            m_graphics = nullptr;
    }
    ~GdipContext()
    {
        if (m_graphics)
            GdipDeleteGraphics(m_graphics);
    }
    GdipContext(const GdipContext&) = delete;
    GdipContext& operator=(const GdipContext&) = delete;
    GpGraphics* Get() const { return m_graphics; }

private:
    GpGraphics* m_graphics = nullptr;
};

class GdipCached {
public:
    GdipCached(GpBitmap* bitmap, GpGraphics* graphics)
    {
        if (GdipCreateCachedBitmap(bitmap, graphics, &m_cached) != Ok)
            m_cached = nullptr;
    }
    ~GdipCached()
    {
        if (m_cached)
            GdipDeleteCachedBitmap(m_cached);
    }
    GdipCached(const GdipCached&) = delete;
    GdipCached& operator=(const GdipCached&) = delete;
    GpCachedBitmap* Get() const { return m_cached; }

private:
    GpCachedBitmap* m_cached = nullptr;
};

// --- the kinds ----------------------------------------------------------------------------

// The control's image at its own size from the top-left corner.
void DrawImage(HWND window, HDC dc, AeroStaticKind kind)
{
    HANDLE image = reinterpret_cast<HANDLE>(
        SendMessageA(window, STM_GETIMAGE, kind == ASK_ICON ? IMAGE_ICON : IMAGE_BITMAP, 0));
    if (!image)
        return;
    GdipImage bitmap(image, kind);
    if (!bitmap.Get())
        return;
    GdipContext graphics(dc);
    if (!graphics.Get())
        return;
    GdipCached cached(bitmap.Get(), graphics.Get());
    if (cached.Get())
        GdipDrawCachedBitmap(graphics.Get(), cached.Get(), 0, 0);
}

void DrawLabel(AeroGlassApi* theme, HTHEME data, HDC dc, HWND window, const RECT& client, DWORD style,
               DWORD exStyle)
{
    DTTOPTS options = GlassTextOptions(theme);
    ControlFont font(window, dc);
    Caption caption(window);
    if (caption.Empty())
        return;
    RECT rect = client;
    theme->DrawThemeTextEx(data, dc, 0, 0, caption.Text(), -1, AeroStaticTextFlags(style, exStyle), &rect,
                           &options);
    if (AeroStaticOutlined(style))
        AeroDrawRect(&client, dc, AERO_DASH_SOLID, 0xFF000000, 1.0f);
}

void PaintStatic(HWND window, AeroSubclassRecord* record)
{
    PaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT client;
    GetClientRect(window, &client);
    RECT update = paint.Update();
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));

    AeroGlassApi* theme = record->themeApi;  // none once the dialog has released it
    ThemeData data(theme, nullptr, L"ControlPanelStyle");
    if (!data.Get())
        return;
    PaintBuffer buffer(theme, paint.Dc(), client);
    HDC dc = buffer.Dc();
    if (!dc)
        return;
    // Every pixel that nothing draws stays transparent and shows the glass.
    PatBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, BLACKNESS);
    theme->BufferedPaintSetAlpha(buffer.Get(), &update, 0);

    AeroStaticKind kind = AeroStaticKindOf(style);
    switch (kind) {
    case ASK_ICON:
    case ASK_BITMAP:
        DrawImage(window, dc, kind);
        break;
    case ASK_FILL:
        AeroFillRect(&client, dc, AeroStaticColorOf(style));
        break;
    case ASK_FRAME:
        AeroDrawRect(&client, dc, AERO_DASH_SOLID, AeroStaticColorOf(style), 1.0f);
        break;
    case ASK_TEXT:
        DrawLabel(theme, data.Get(), dc, window, client, style, exStyle);
        break;
    }
}

// Detaches at the end of the window and passes the message on. Under another
// procedure the record cannot be detached; at WM_NCDESTROY it is freed all
// the same, as nothing reaches it after that message.
LRESULT Detach(HWND window, UINT message, WPARAM wParam, LPARAM lParam, AeroSubclassRecord* record)
{
    WNDPROC previous = record->prevWndProc;
    BOOL detached = AeroUnsubclassWindow(window, AeroStaticProc, record);
    LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
    if (!detached && message == WM_NCDESTROY) {
        RemovePropA(window, AERO_RECORD_PROPERTY);
        LocalFree(record);
    }
    return result;
}

}  // namespace

// --- decisions ----------------------------------------------------------------------------

AeroStaticKind AeroStaticKindOf(DWORD style)
{
    switch (style & SS_TYPEMASK) {
    case SS_ICON:
        return ASK_ICON;
    case SS_BITMAP:
        return ASK_BITMAP;
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
        return ASK_FILL;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
        return ASK_FRAME;
    default:
        return ASK_TEXT;
    }
}

DWORD AeroStaticColorOf(DWORD style)
{
    switch (style & SS_TYPEMASK) {
    case SS_BLACKRECT:
    case SS_BLACKFRAME:
        return 0xFF000000;
    case SS_GRAYRECT:
    case SS_GRAYFRAME:
        return 0xFF808080;
    case SS_WHITERECT:
    case SS_WHITEFRAME:
        return 0xFFFFFFFF;
    default:
        return 0;
    }
}

UINT AeroStaticTextFlags(DWORD style, DWORD exStyle)
{
    UINT flags;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        flags = DT_WORDBREAK | DT_CENTER;
        break;
    case SS_RIGHT:
        flags = DT_WORDBREAK | DT_RIGHT;
        break;
    case SS_LEFTNOWORDWRAP:
        flags = 0;
        break;
    default:
        flags = DT_WORDBREAK;
        break;
    }
    if (style & SS_CENTERIMAGE)
        flags = (flags & ~DT_WORDBREAK) | DT_VCENTER;
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
        flags |= DT_END_ELLIPSIS | DT_MODIFYSTRING;
        break;
    case SS_PATHELLIPSIS:
        flags |= DT_PATH_ELLIPSIS | DT_MODIFYSTRING;
        break;
    case SS_WORDELLIPSIS:
        flags |= DT_WORD_ELLIPSIS | DT_MODIFYSTRING;
        break;
    }
    if (exStyle & WS_EX_RIGHT)
        flags |= DT_RIGHT;
    if (style & SS_NOPREFIX)
        flags |= DT_NOPREFIX;
    return flags;
}

BOOL AeroStaticOutlined(DWORD style) { return (style & (WS_BORDER | SS_SUNKEN)) != 0; }

// --- entry and window procedure ---------------------------------------------------------

BOOL AeroSubclassStatic(HWND control) { return AeroSubclassWindow(control, AeroStaticProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroStaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    if (!record)  // freed at WM_NCDESTROY under another procedure: nothing follows
        return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = record->prevWndProc;
    BOOL parentHasRecord = AeroGetRecord(GetParent(window)) != nullptr;
    if (!AeroRendererActs(message, parentHasRecord, AeroIsComposed(record)))
        return CallWindowProcA(previous, window, message, wParam, lParam);

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return Detach(window, message, wParam, lParam, record);

    case WM_PAINT:
        PaintStatic(window, record);
        return 1;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
