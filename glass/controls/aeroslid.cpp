#include "aeroslid.h"

#include <commctrl.h>
#include <vsstyle.h>

#include "glass/aerorndr.h"

namespace {

// A theme handle for one paint.
class Theme {
public:
    Theme(AeroGlassApi* api, HWND window) : m_api(api)
    {
        m_theme = api ? api->OpenThemeData(window, L"TRACKBAR") : nullptr;
    }
    ~Theme()
    {
        if (m_theme)
            m_api->CloseThemeData(m_theme);
    }
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;
    HTHEME Get() const { return m_theme; }

private:
    AeroGlassApi* m_api;
    HTHEME m_theme;
};

RECT Swapped(const RECT& r) { return {r.top, r.left, r.bottom, r.right}; }

LONG Ask(HWND window, UINT message, WPARAM wParam = 0)
{
    return static_cast<LONG>(SendMessageA(window, message, wParam, 0));
}

RECT AskRect(HWND window, UINT message)
{
    RECT r = {};
    SendMessageA(window, message, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

// The intermediate ticks: their values and positions.
void Intermediate(HWND window, std::vector<LONG>& values, std::vector<LONG>& positions)
{
    int count = Ask(window, TBM_GETNUMTICS) - 2;
    const DWORD* array = reinterpret_cast<const DWORD*>(SendMessageA(window, TBM_GETPTICS, 0, 0));
    for (int i = 0; i < count; ++i) {
        values.push_back(array ? static_cast<LONG>(array[i]) : 0);
        positions.push_back(Ask(window, TBM_GETTICPOS, i));
    }
    if (!array)
        values.clear();
}

void Paint(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    RECT client;
    GetClientRect(window, &client);
    Theme theme(record->themeApi, window);
    if (!theme.Get())
        return;
    AeroPaintBuffer buffer(record->themeApi, paint.Dc(), client, TRUE, BPPF_ERASE);
    HDC dc = buffer.Dc();
    if (!dc)
        return;
    PatBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, BLACKNESS);

    BOOL focused = GetFocus() == window;
    BOOL disabled = (style & WS_DISABLED) != 0;
    BOOL vertical = (style & TBS_VERT) != 0;
    if (focused)
        AeroDrawFocusRect(&client, dc);
    DWORD tickColor = AeroTrackbarTickColor(style);
    SIZE tick = {};
    if (!(style & TBS_NOTICKS))
        record->themeApi->GetThemePartSize(theme.Get(), dc, vertical ? TKP_TICSVERT : TKP_TICS, 1, nullptr, TS_TRUE,
                                           &tick);
    int off = AeroTrackbarBandOffset(style, tick);
    RECT thumbRect = AskRect(window, TBM_GETTHUMBRECT);
    SIZE thumb = {thumbRect.right - thumbRect.left, thumbRect.bottom - thumbRect.top};
    RECT channel = AskRect(window, TBM_GETCHANNELRECT);

    std::vector<LONG> values, positions;
    if (!(style & TBS_NOTICKS) || (style & TBS_ENABLESELRANGE))
        Intermediate(window, values, positions);
    AeroTrackbarSelection selection = {};
    if (style & TBS_ENABLESELRANGE)
        selection = AeroTrackbarSelectionOf(style, channel, client.left, Ask(window, TBM_GETRANGEMIN),
                                            Ask(window, TBM_GETRANGEMAX), Ask(window, TBM_GETSELSTART),
                                            Ask(window, TBM_GETSELEND), values, positions);
    RECT fill = selection.fill;
    if (vertical) {
        channel = Swapped(channel);
        fill = Swapped(fill);
    }
    record->themeApi->DrawThemeBackground(theme.Get(), dc, vertical ? TKP_TRACKVERT : TKP_TRACK, 1, &channel, nullptr);
    if (selection.valid)
        AeroFillRect(&fill, dc, 0xFF0000FF);

    RECT band = channel;
    if (vertical) {
        band.left = client.left + off + 1;
        band.right = band.left + thumb.cx;
    } else {
        band.top = client.top + off + 1;
        band.bottom = band.top + thumb.cy;
    }
    if (!(style & TBS_NOTICKS)) {
        int sides = AeroTrackbarTickSides(style);
        for (int side = 0; side < 2; ++side) {
            if (!(sides & (1 << side)))
                continue;
            AeroTrackbarSide ticks = AeroTrackbarSideTicks(style, side, band, tick, thumb, positions);
            for (const RECT& t : ticks.ticks)
                AeroFillRect(&t, dc, tickColor);
            if (!selection.valid)
                continue;
            for (const AeroTrackbarLine& line :
                 AeroTrackbarMarkers(style, side, ticks.markerBase, selection.start, selection.end))
                AeroDrawSolidLine(line.x1, line.y1, line.x2, line.y2, dc, 0xFF000000);
        }
    }

    POINT cursor = {};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    thumbRect = AskRect(window, TBM_GETTHUMBRECT);
    BOOL hot = PtInRect(&thumbRect, cursor);
    BOOL pressed = GetCapture() == window;
    record->themeApi->DrawThemeBackground(theme.Get(), dc, AeroTrackbarThumbPart(style),
                                          AeroTrackbarThumbState(focused, hot, pressed, disabled), &thumbRect,
                                          nullptr);
}

}  // namespace

int AeroTrackbarThumbPart(DWORD style)
{
    bool vertical = (style & TBS_VERT) != 0;
    if (style & TBS_BOTH)
        return vertical ? TKP_THUMBVERT : TKP_THUMB;
    if (style & TBS_TOP)
        return vertical ? TKP_THUMBLEFT : TKP_THUMBTOP;
    return vertical ? TKP_THUMBRIGHT : TKP_THUMBBOTTOM;
}

int AeroTrackbarThumbState(BOOL focused, BOOL hot, BOOL pressed, BOOL disabled)
{
    if (disabled)
        return TUS_DISABLED;
    if (pressed)  // dragging: pressed wherever the cursor is
        return TUS_PRESSED;
    if (hot)
        return TUS_HOT;
    return focused ? TUS_FOCUSED : TUS_NORMAL;
}

DWORD AeroTrackbarTickColor(DWORD style)
{
    return AeroArgbFromColorref(GetSysColor((style & WS_DISABLED) ? COLOR_3DLIGHT : COLOR_BTNSHADOW));
}

int AeroTrackbarBandOffset(DWORD style, SIZE tick)
{
    if ((style & TBS_NOTICKS) || !(style & (TBS_TOP | TBS_BOTH)))
        return 1;
    return ((style & TBS_VERT) ? tick.cx : tick.cy) + 6;
}

AeroTrackbarSelection AeroTrackbarSelectionOf(DWORD style, const RECT& channel, LONG clientLeft, LONG min, LONG max,
                                              LONG selStart, LONG selEnd, const std::vector<LONG>& values,
                                              const std::vector<LONG>& positions)
{
    AeroTrackbarSelection selection = {};
    selection.fill = channel;
    selection.fill.top += 3;
    selection.fill.bottom -= 2;
    selection.valid = min <= selStart && selStart < max && min < selEnd && selEnd <= max;
    if (!selection.valid)
        return selection;
    // 64-bit: a wide range times the channel's width overflows 32 bits.
    LONGLONG width = channel.right - channel.left;
    LONGLONG span = static_cast<LONGLONG>(max) - min;
    selection.fill.left = channel.left + static_cast<LONG>((static_cast<LONGLONG>(selStart) - min) * width / span);
    selection.fill.right = channel.left + static_cast<LONG>((static_cast<LONGLONG>(selEnd) - min) * width / span);
    if ((style & TBS_AUTOTICKS) && values.size() == positions.size()) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (positions[i] == -1)
                continue;
            if (values[i] == selStart)
                selection.fill.left = positions[i] + clientLeft;
            if (values[i] == selEnd)
                selection.fill.right = positions[i] + clientLeft;
        }
    }
    selection.start = selection.fill.left;
    selection.end = selection.fill.right;
    OffsetRect(&selection.fill, 1, 0);
    return selection;
}

int AeroTrackbarTickSides(DWORD style)
{
    if (style & TBS_TOP)
        return 1;
    if (style & TBS_BOTH)
        return 3;
    return 2;
}

AeroTrackbarSide AeroTrackbarSideTicks(DWORD style, int side, const RECT& band, SIZE tick, SIZE thumb,
                                       const std::vector<LONG>& positions)
{
    bool vertical = (style & TBS_VERT) != 0;
    LONG across = side == 0 ? 0 : (vertical ? tick.cx + thumb.cx : tick.cy + thumb.cy) + 3;
    RECT t;
    LONG shiftX = 0, shiftY = 0;
    if (vertical) {
        t.right = band.left + across;
        t.left = t.right - tick.cx - 2;
        t.top = band.top + thumb.cy / 2;
        t.bottom = t.top + 2;
        shiftY = band.bottom - band.top - thumb.cy;
    } else {
        t.bottom = band.top + across;
        t.top = t.bottom - tick.cy - 2;
        t.left = band.left + thumb.cx / 2;
        t.right = t.left + 2;
        shiftX = band.right - band.left - thumb.cx;
    }
    AeroTrackbarSide result;
    result.ticks.push_back(t);
    RECT last = t;
    OffsetRect(&last, shiftX, shiftY);
    result.ticks.push_back(last);
    if (style & TBS_AUTOTICKS) {
        // Intermediate ticks are a pixel shorter away from the channel.
        if (vertical)
            (side == 0 ? t.left : t.right) += side == 0 ? 1 : -1;
        else
            (side == 0 ? t.top : t.bottom) += side == 0 ? 1 : -1;
        for (LONG p : positions) {
            if (vertical) {
                t.top = p;
                t.bottom = p + 2;
            } else {
                t.left = p;
                t.right = p + 2;
            }
            result.ticks.push_back(t);
        }
    }
    result.markerBase = vertical ? t.right : t.bottom;
    return result;
}

std::vector<AeroTrackbarLine> AeroTrackbarMarkers(DWORD style, int side, LONG base, LONG start, LONG end)
{
    std::vector<AeroTrackbarLine> lines;
    LONG tip = side == 1 ? base - 2 : base - 4;   // where the slanted line meets the stem
    LONG other = side == 1 ? base - 4 : base - 2;
    const LONG ends[2][2] = {{start, -2}, {end, 2}};
    for (const auto& e : ends) {
        LONG x = e[0];
        LONG wing = x + e[1];
        lines.push_back({x, base - 2, x, base - 4});
        lines.push_back({x, tip, wing, tip});
        lines.push_back({wing, tip, x, other});
    }
    if (style & TBS_VERT) {
        for (AeroTrackbarLine& line : lines)
            line = {line.y1, line.x1, line.y2, line.x2};
    }
    return lines;
}

BOOL AeroSubclassTrackbar(HWND control) { return AeroSubclassWindow(control, AeroTrackbarProc, 0); }

LRESULT CALLBACK AeroTrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroTrackbarProc, message, wParam, lParam, record);

    case WM_PAINT:
        Paint(window, record);
        return 1;

    case WM_NCPAINT:
        if (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
            AeroOutlineOnParent(window, AeroTrackbarTickColor(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE))));
        return 1;

    case WM_LBUTTONDOWN: {
        record->cache1 = Ask(window, TBM_GETPOS);
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        AeroRepaintNow(window);
        return result;
    }

    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP: {
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        AeroRepaintNow(window);
        return result;
    }

    case WM_MOUSEMOVE: {
        if (GetCapture() != window)
            break;
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        LONG position = Ask(window, TBM_GETPOS);
        if (position != record->cache1) {  // a drag repaints only when the thumb moved
            record->cache1 = position;
            AeroRepaintNow(window);
        }
        return result;
    }
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
