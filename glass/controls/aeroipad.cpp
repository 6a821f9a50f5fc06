#include "aeroipad.h"

#include <cstring>

#include "aerocmbo.h"
#include "aeroedit.h"
#include "glass/aerorndr.h"

namespace {

// The frame's own drawing first, then the white cover with the dots. The
// fields are windows of their own and draw through the Edit renderer.
LRESULT Paint(HWND window, WPARAM wParam, LPARAM lParam, const AeroSubclassRecord* record)
{
    LRESULT result = CallWindowProcA(record->prevWndProc, window, WM_PAINT, wParam, lParam);
    AeroWindowDc dc(window);
    if (!dc.Dc())
        return result;
    RECT client;
    GetClientRect(window, &client);
    AeroPaintBuffer buffer(record->themeApi, dc.Dc(), client, TRUE, BPPF_ERASE);
    if (!buffer.Dc())
        return result;
    PatBlt(buffer.Dc(), 0, 0, client.right - client.left, client.bottom - client.top, WHITENESS);
    AeroIPAddressFieldList list = {};
    list.control = window;
    list.measure = buffer.Dc();
    EnumChildWindows(window, AeroIPAddressDotProc, reinterpret_cast<LPARAM>(&list));
    RECT dots[AERO_IPADDRESS_MAXFIELDS];
    int count = AeroIPAddressDots(list.fields, list.count, dots);
    for (int i = 0; i < count; ++i)
        AeroFillRect(&dots[i], buffer.Dc(), 0xFF000000);
    record->themeApi->BufferedPaintMakeOpaque(buffer.Get(), &client);
    return result;
}

// The control puts its fields' own procedures back when it is destroyed,
// which cuts the Edit renderer out of their chains before their last
// messages: the fields are detached first, while the renderer is on top.
BOOL CALLBACK DetachField(HWND field, LPARAM)
{
    if (GetWindowLongPtrA(field, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(AeroEditProc))
        AeroUnsubclassWindow(field, AeroEditProc, AeroGetRecord(field));
    return TRUE;
}

}  // namespace

RECT AeroIPAddressDotRect(const AeroIPAddressField& field)
{
    RECT dot;
    dot.left = field.rect.right;
    dot.right = field.rect.right + 2;
    dot.bottom = field.hasFont ? field.rect.top + field.ascent + field.internalLeading : field.rect.bottom;
    dot.top = dot.bottom - 2;
    return dot;
}

int AeroIPAddressDots(const AeroIPAddressField* fields, int count, RECT* dots)
{
    int rightmost = -1;
    for (int i = 0; i < count; ++i) {
        if (rightmost < 0 || fields[i].rect.right > fields[rightmost].rect.right)
            rightmost = i;
    }
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (i != rightmost)
            dots[written++] = AeroIPAddressDotRect(fields[i]);
    }
    return written;
}

BOOL CALLBACK AeroIPAddressDotProc(HWND field, LPARAM context)
{
    AeroIPAddressFieldList* list = reinterpret_cast<AeroIPAddressFieldList*>(context);
    char name[5] = {};
    if (GetClassNameA(field, name, sizeof name) == 0 || std::strcmp(name, "Edit") != 0)
        return TRUE;
    if (list->count >= AERO_IPADDRESS_MAXFIELDS)
        return TRUE;
    AeroIPAddressField& entry = list->fields[list->count++];
    GetClientRect(field, &entry.rect);
    AeroClientToScreenRect(field, &entry.rect);
    AeroScreenToClientRect(list->control, &entry.rect);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0));
    entry.hasFont = FALSE;
    if (font && list->measure) {
        HGDIOBJ old = SelectObject(list->measure, font);
        TEXTMETRICA metrics;
        if (GetTextMetricsA(list->measure, &metrics)) {
            entry.hasFont = TRUE;
            entry.ascent = metrics.tmAscent;
            entry.internalLeading = metrics.tmInternalLeading;
        }
        SelectObject(list->measure, old);
    }
    return TRUE;
}

BOOL AeroSubclassIPAddress(HWND control)
{
    return AeroSubclassWithChildren(control, AeroIPAddressProc, ASF_REDRAWPENDING, AeroEditChildEnumProc);
}

LRESULT CALLBACK AeroIPAddressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
        EnumChildWindows(window, DetachField, 0);
        return AeroEndRenderer(window, AeroIPAddressProc, message, wParam, lParam, record);

    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroIPAddressProc, message, wParam, lParam, record);

    case WM_PAINT:
        return Paint(window, wParam, lParam, record);

    case WM_NCPAINT: {
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        AeroDrawClientEdge(window, record);
        return result;
    }

    case WM_CTLCOLOREDIT:
        AeroRequestRedraw(reinterpret_cast<HWND>(lParam), record->redrawMessage);
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
