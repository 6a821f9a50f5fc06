#include "aeroprnt.h"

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

void AeroPaintUpdatePrinted(HWND window, BOOL framed)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT area = paint.Update();
    AeroPaintPrintClient(window, paint.Dc(), &area, framed);
}

void AeroPrintClientOpaque(HWND control, AeroGlassApi* theme, HDC target)
{
    RECT client;
    GetClientRect(control, &client);
    AeroPaintBuffer buffer(theme, target, client, TRUE, BPPF_ERASE);
    if (!buffer.Dc())
        return;
    PatBlt(buffer.Dc(), 0, 0, client.right - client.left, client.bottom - client.top, BLACKNESS);
    SendMessageA(control, WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer.Dc()), 0);
    SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer.Dc()), AERO_PRINT_ALL);
    theme->BufferedPaintMakeOpaque(buffer.Get(), &client);
}

BOOL AeroSubclassWithChildren(HWND control, WNDPROC procedure, DWORD flags, WNDENUMPROC children)
{
    BOOL result = AeroSubclassWindow(control, procedure, flags);
    if (result)
        EnumChildWindows(control, children, reinterpret_cast<LPARAM>(&result));
    return result;
}

void AeroRequestEditRedraw(HWND edit, UINT redrawMessage)
{
    if (AeroSubclassRecord* record = AeroGetRecord(edit))
        record->flags |= ASF_REDRAWPENDING;
    PostMessageA(edit, redrawMessage, 0, 0);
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
