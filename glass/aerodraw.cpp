#include "aerosubc.h"

#include <vssym32.h>

#include "aerogdip.h"
#include "aerorndr.h"

namespace {

using namespace Gdiplus;
using namespace AeroGdip;

// GDI+ objects for one drawing call.

class GdipPen {
public:
    GdipPen(DWORD argb, float width, int dashStyle)
    {
        if (GdipCreatePen1(argb, width, UnitWorld, &m_pen) != Ok)
            m_pen = nullptr;
        else
            GdipSetPenDashStyle(m_pen, static_cast<GpDashStyle>(dashStyle));
    }
    GdipPen(const GdipPen&) = delete;
    GdipPen& operator=(const GdipPen&) = delete;
    ~GdipPen()
    {
        if (m_pen)
            GdipDeletePen(m_pen);
    }
    GpPen* Get() const { return m_pen; }

private:
    GpPen* m_pen = nullptr;
};

class GdipSolidBrush {
public:
    explicit GdipSolidBrush(DWORD argb)
    {
        if (GdipCreateSolidFill(argb, &m_brush) != Ok)
            m_brush = nullptr;
    }
    GdipSolidBrush(const GdipSolidBrush&) = delete;
    GdipSolidBrush& operator=(const GdipSolidBrush&) = delete;
    ~GdipSolidBrush()
    {
        if (m_brush)
            GdipDeleteBrush(m_brush);
    }
    GpBrush* Get() const { return m_brush; }

private:
    GpSolidFill* m_brush = nullptr;
};

}  // namespace

void AeroPaintPrintClient(HWND control, HDC target, RECT* area, BOOL framed)
{
    AeroSubclassRecord* record = AeroGetRecord(control);
    if (!record || !record->themeApi || !area)
        return;
    if (framed)
        InflateRect(area, 1, 1);
    AeroPaintBuffer buffer(record->themeApi, target, *area, FALSE, 0);
    AeroPrintControl(control, buffer, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), AERO_PRINT_ALL,
                     (framed ? AERO_PRINT_FRAMED : 0) | AERO_PRINT_OPAQUE);
}

void AeroDrawRect(const RECT* rect, HDC dc, int dashStyle, DWORD argb, float penWidth)
{
    if (!rect)
        return;
    GdipPen pen(argb, penWidth, dashStyle);
    AeroGdipGraphics graphics(dc);
    if (!pen.Get() || !graphics.Get())
        return;
    GdipDrawRectangleI(graphics.Get(), pen.Get(), rect->left, rect->top, rect->right - rect->left - 1,
                       rect->bottom - rect->top - 1);
}

void AeroDrawFocusRect(const RECT* rect, HDC dc) { AeroDrawRect(rect, dc, AERO_DASH_DOT, 0xFF000000, 1.0f); }

void AeroDrawLine(const POINT* from, const POINT* to, HDC dc, int dashStyle, DWORD argb, float penWidth)
{
    if (!from || !to)
        return;
    GdipPen pen(argb, penWidth, dashStyle);
    AeroGdipGraphics graphics(dc);
    if (!pen.Get() || !graphics.Get())
        return;
    GdipDrawLineI(graphics.Get(), pen.Get(), from->x, from->y, to->x, to->y);
}

void AeroDrawSolidLine(int x1, int y1, int x2, int y2, HDC dc, DWORD argb)
{
    POINT from = {x1, y1};
    POINT to = {x2, y2};
    AeroDrawLine(&from, &to, dc, AERO_DASH_SOLID, argb, 1.0f);
}

void AeroFillRect(const RECT* rect, HDC dc, DWORD argb)
{
    if (!rect)
        return;
    GdipSolidBrush brush(argb);
    AeroGdipGraphics graphics(dc);
    if (!brush.Get() || !graphics.Get())
        return;
    GdipFillRectangleI(graphics.Get(), brush.Get(), rect->left, rect->top, rect->right - rect->left - 1,
                       rect->bottom - rect->top - 1);
}

void AeroOutlineOnParent(HWND control, DWORD argb)
{
    RECT rect;
    if (!GetWindowRect(control, &rect))
        return;
    HWND parent = GetParent(control);
    if (!parent)
        return;
    AeroScreenToClientRect(parent, &rect);
    HDC dc = GetDC(parent);
    if (!dc)
        return;
    AeroDrawRect(&rect, dc, AERO_DASH_SOLID, argb, 1.0f);
    ReleaseDC(parent, dc);
}

BOOL AeroGetEditBorderColor(HWND window, AeroGlassApi* theme, COLORREF* color)
{
    if (!theme || !color)
        return FALSE;
    HTHEME data = theme->OpenThemeData(window, L"Edit");
    if (!data)
        return FALSE;
    // A theme without the colour leaves the caller's preset as the platform left it.
    theme->GetThemeColor(data, EP_BACKGROUNDWITHBORDER, EBWBS_NORMAL, TMT_BORDERCOLOR, color);
    theme->CloseThemeData(data);
    return TRUE;
}

DWORD AeroArgbFromColorref(COLORREF color)
{
    return 0xFF000000 | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

void AeroDrawClientEdge(HWND control, const AeroSubclassRecord* record)
{
    if (!(GetWindowLongPtrA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    COLORREF color = 0;  // black when the theme says nothing
    // Read for no window: a theme opened for the control would become the one
    // it draws its own parts with.
    AeroGetEditBorderColor(nullptr, record ? record->themeApi : nullptr, &color);
    AeroOutlineOnParent(control, AeroArgbFromColorref(color));
}

int AeroGetButtonThemeState(DWORD style, BOOL hot, BOOL pressed, int checkState, int part, BOOL tracking)
{
    bool disabled = (style & WS_DISABLED) != 0;
    switch (part) {
    case BP_PUSHBUTTON:
        if (disabled)
            return PBS_DISABLED;
        if (tracking)  // the button holds the mouse: pressed only while the cursor is over it
            return hot ? PBS_PRESSED : PBS_HOT;
        if (hot)
            return PBS_HOT;
        return (style & BS_DEFPUSHBUTTON) ? PBS_DEFAULTED : PBS_NORMAL;

    case BP_RADIOBUTTON:
    case BP_CHECKBOX: {
        // Four states per check state: unchecked 1-4, checked 5-8, mixed 9-12.
        int lastCheck = part == BP_RADIOBUTTON ? 1 : 2;
        if (checkState < 0 || checkState > lastCheck)
            return part == BP_RADIOBUTTON ? RBS_UNCHECKEDNORMAL : 0;
        int first = checkState * 4 + 1;
        if (disabled)
            return first + 3;
        if (pressed)
            return first + 2;
        if (hot)
            return first + 1;
        return first;
    }

    case BP_GROUPBOX:
        return disabled ? GBS_DISABLED : GBS_NORMAL;

    default:
        return 0;
    }
}

void AeroScreenToClientRect(HWND window, RECT* rect)
{
    ScreenToClient(window, reinterpret_cast<POINT*>(&rect->left));
    ScreenToClient(window, reinterpret_cast<POINT*>(&rect->right));
}

void AeroClientToScreenRect(HWND window, RECT* rect)
{
    ClientToScreen(window, reinterpret_cast<POINT*>(&rect->left));
    ClientToScreen(window, reinterpret_cast<POINT*>(&rect->right));
}
