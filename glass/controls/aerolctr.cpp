#include "aerolctr.h"

#include <commctrl.h>

#include <cstring>

#include "glass/aerorndr.h"

namespace {

HWND HeaderOf(HWND window) { return reinterpret_cast<HWND>(SendMessageA(window, LVM_GETHEADER, 0, 0)); }

// The header's window rectangle in the list view's client coordinates, and
// whether it shows.
BOOL HeaderRect(HWND window, HWND header, RECT* rect)
{
    SetRectEmpty(rect);
    if (!header)
        return FALSE;
    GetWindowRect(header, rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(rect), 2);
    return IsWindowVisible(header);
}

// The list view's own drawing of all of it, opaque, then its border (also
// when there is nothing to paint on), then the header if the paint covered it.
void PaintOpaque(HWND window, AeroSubclassRecord* record)
{
    HWND header = HeaderOf(window);
    RECT headerRect;
    BOOL headerVisible = HeaderRect(window, header, &headerRect);
    RECT update = {};
    {
        AeroPaintScope paint(window);
        update = paint.Update();
        if (paint.Dc()) {
            RECT area = AeroWindowRectInClient(window);
            AeroPaintPrintClient(window, paint.Dc(), &area, (record->flags & ASF_FRAMED) != 0);
        }
    }
    AeroDrawClientEdge(window, record);
    if (AeroListViewCoversHeader(update, headerVisible, headerRect))
        AeroRepaintNow(header);
}

void RepaintHeader(HWND window)
{
    HWND header = HeaderOf(window);
    if (header)
        AeroRepaintNow(header);
}

}  // namespace

BOOL AeroListViewCoversHeader(const RECT& update, BOOL headerVisible, const RECT& header)
{
    RECT overlap;
    return headerVisible && IntersectRect(&overlap, &update, &header);
}

BOOL AeroListViewRepaintsHeaderAfter(UINT message)
{
    return message == WM_NCPAINT || message == WM_HSCROLL || message == WM_VSCROLL;
}

BOOL CALLBACK AeroHeaderChildEnumProc(HWND child, LPARAM result)
{
    char name[12] = {};
    if (GetClassNameA(child, name, sizeof name) && std::strcmp(name, "SysHeader32") == 0)
        *reinterpret_cast<BOOL*>(result) = AeroSubclassHeader(child);
    return TRUE;
}

// The header is reached here, not by the dialog's dispatch, which sees direct
// children only. The result is the last header's, or the list view's own
// when it has none.
BOOL AeroSubclassListView(HWND control)
{
    return AeroSubclassWithChildren(control, AeroListViewProc, ASF_REDRAWPENDING, AeroHeaderChildEnumProc);
}

static void RepaintHeaderAfter(HWND window, UINT message)
{
    if (AeroListViewRepaintsHeaderAfter(message))
        RepaintHeader(window);
}

LRESULT CALLBACK AeroListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return AeroPaintingRenderer(window, AeroListViewProc, message, wParam, lParam, PaintOpaque,
                                RepaintHeaderAfter);
}
