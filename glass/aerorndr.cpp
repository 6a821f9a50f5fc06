#include "aerorndr.h"

AeroThemeData::AeroThemeData(AeroGlassApi* api, HWND window, LPCWSTR classList) : m_api(api)
{
    m_theme = api ? api->OpenThemeData(window, classList) : nullptr;
}

AeroThemeData::~AeroThemeData()
{
    if (m_theme)
        m_api->CloseThemeData(m_theme);
}

AeroPaintBuffer::AeroPaintBuffer(AeroGlassApi* api, HDC target, const RECT& area, BOOL withParams, DWORD paintFlags,
                                 const RECT* exclude)
    : m_api(api), m_area(area)
{
    if (!api || !target)
        return;
    BP_PAINTPARAMS params = {sizeof params, paintFlags, exclude, nullptr};
    m_paint = api->BeginBufferedPaint(target, &area, BPBF_TOPDOWNDIB, withParams ? &params : nullptr, &m_dc);
}

AeroPaintBuffer::~AeroPaintBuffer()
{
    if (m_paint)
        m_api->EndBufferedPaint(m_paint, m_dc != nullptr);
}

void AeroPaintBuffer::MakeOpaque() const
{
    if (m_paint)
        m_api->BufferedPaintMakeOpaque(m_paint, &m_area);
}

AeroControlFont::AeroControlFont(HWND window, HDC dc) : m_dc(dc)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    if (font)
        m_old = SelectObject(dc, font);
}

AeroControlFont::~AeroControlFont()
{
    if (m_old)
        SelectObject(m_dc, m_old);
}

AeroCaption::AeroCaption(HWND window)
{
    int size = GetWindowTextLengthA(window) + 5;
    m_text = static_cast<WCHAR*>(LocalAlloc(LPTR, size * sizeof(WCHAR)));
    if (m_text && GetWindowTextW(window, m_text, size) <= 0)
        m_text[0] = L'\0';
}

AeroCaption::~AeroCaption()
{
    if (m_text)
        LocalFree(m_text);
}

// --- the renderer's procedure ------------------------------------------------------

AeroSubclassRecord* AeroRendererTakes(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                                      BOOL always)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    if (!record) {
        *result = DefWindowProcA(window, message, wParam, lParam);
        return nullptr;
    }
    BOOL parentHasRecord = AeroGetRecord(GetParent(window)) != nullptr;
    if (!always && !AeroRendererActs(message, parentHasRecord, AeroIsComposed(record))) {
        *result = CallWindowProcA(record->prevWndProc, window, message, wParam, lParam);
        return nullptr;
    }
    return record;
}

LRESULT AeroEndRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                        AeroSubclassRecord* record)
{
    WNDPROC previous = record->prevWndProc;
    if (!AeroUnsubclassWindow(window, procedure, record) && message == WM_NCDESTROY &&
        AeroGetRecord(window) == record) {
        RemovePropA(window, AERO_RECORD_PROPERTY);
        LocalFree(record);
    }
    // A message the window sends itself from here on finds no record and
    // goes to the default procedure.
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT AeroPaintingRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                             void (*paint)(HWND, AeroSubclassRecord*), void (*after)(HWND, UINT))
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, procedure, message, wParam, lParam, record);

    case WM_PAINT:
        paint(window, record);
        return 1;
    }
    LRESULT result = CallWindowProcA(record->prevWndProc, window, message, wParam, lParam);
    if (after)
        after(window, message);
    return result;
}

BOOL AeroSubclassWithChildren(HWND control, WNDPROC procedure, DWORD flags, WNDENUMPROC children)
{
    BOOL result = AeroSubclassWindow(control, procedure, flags);
    if (result)
        EnumChildWindows(control, children, reinterpret_cast<LPARAM>(&result));
    return result;
}

// --- printing a control --------------------------------------------------------------

void AeroPrintControl(HWND control, const AeroPaintBuffer& buffer, HBRUSH background, UINT printFlags,
                      DWORD steps)
{
    HDC dc = buffer.Dc();
    if (!dc)
        return;
    RECT window;
    GetWindowRect(control, &window);
    RECT fill = {0, 0, window.right - window.left, window.bottom - window.top};
    FillRect(dc, &fill, background);
    if (steps & AERO_PRINT_ERASE)
        SendMessageA(control, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), printFlags);
    if (steps & AERO_PRINT_FRAMED)
        FrameRect(dc, &buffer.Area(), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (steps & AERO_PRINT_OPAQUE)
        buffer.MakeOpaque();
}

void AeroPaintUpdatePrinted(HWND window, BOOL framed)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT area = paint.Update();
    AeroPaintPrintClient(window, paint.Dc(), &area, framed);
}

// --- small steps ----------------------------------------------------------------------

DTTOPTS AeroGlassTextOptions(AeroGlassApi* theme)
{
    int glow = 12;
    theme->GetTextGlowSize(&glow, nullptr);
    DTTOPTS options = {};
    options.dwSize = sizeof options;
    options.dwFlags = DTT_COMPOSITED | DTT_GLOWSIZE;
    options.iGlowSize = glow;
    return options;
}

RECT AeroWindowRectInClient(HWND control)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, control, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void AeroRepaintNow(HWND window)
{
    InvalidateRgn(window, nullptr, TRUE);
    UpdateWindow(window);
}

void AeroRequestRedraw(HWND control, UINT redrawMessage)
{
    if (AeroSubclassRecord* record = AeroGetRecord(control))
        record->flags |= ASF_REDRAWPENDING;
    PostMessageA(control, redrawMessage, 0, 0);
}
