#include "aerostat.h"

#include "glass/aerorndr.h"
#include "glass/aerogdip.h"

namespace {

using namespace Gdiplus;
using namespace AeroGdip;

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
    AeroGdipGraphics graphics(dc);
    if (!graphics.Get())
        return;
    GdipCached cached(bitmap.Get(), graphics.Get());
    if (cached.Get())
        GdipDrawCachedBitmap(graphics.Get(), cached.Get(), 0, 0);
}

void DrawLabel(AeroGlassApi* theme, HTHEME data, HDC dc, HWND window, const RECT& client, DWORD style,
               DWORD exStyle)
{
    DTTOPTS options = AeroGlassTextOptions(theme);
    AeroControlFont font(window, dc);
    AeroCaption caption(window);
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
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT client;
    GetClientRect(window, &client);
    RECT update = paint.Update();
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));

    AeroGlassApi* theme = record->themeApi;  // none once the dialog has released it
    AeroThemeData data(theme, nullptr, L"ControlPanelStyle");
    if (!data.Get())
        return;
    AeroPaintBuffer buffer(theme, paint.Dc(), client, FALSE, 0);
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
    return AeroPaintingRenderer(window, AeroStaticProc, message, wParam, lParam, PaintStatic);
}
