#include "aeroprnt.h"

AeroPaintBuffer::AeroPaintBuffer(AeroGlassApi* api, HDC target, const RECT& area, BOOL withParams, DWORD paintFlags)
    : m_api(api)
{
    if (!api || !target)
        return;
    BP_PAINTPARAMS params = {sizeof params, paintFlags, nullptr, nullptr};
    m_paint = api->BeginBufferedPaint(target, &area, BPBF_TOPDOWNDIB, withParams ? &params : nullptr, &m_dc);
}

AeroPaintBuffer::~AeroPaintBuffer()
{
    if (m_paint)
        m_api->EndBufferedPaint(m_paint, m_dc != nullptr);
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

void AeroDrawFlatClientEdge(HWND control, const AeroSubclassRecord* record)
{
    if (!(GetWindowLongPtrA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    COLORREF color = 0;
    AeroGetEditBorderColor(nullptr, record ? record->themeApi : nullptr, &color);
    AeroOutlineOnParent(control, AeroArgbFromColorref(color));
}

LRESULT AeroEndRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                        AeroSubclassRecord* record)
{
    WNDPROC previous = record->prevWndProc;
    BOOL detached = AeroUnsubclassWindow(window, procedure, record);
    LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
    if (!detached && message == WM_NCDESTROY && AeroGetRecord(window) == record) {
        RemovePropA(window, AERO_RECORD_PROPERTY);
        LocalFree(record);
    }
    return result;
}
