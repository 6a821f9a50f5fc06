#include "aerolbox.h"

#include "glass/aerorndr.h"

namespace {

// The list box's own drawing of the update area, opaque, then its border.
void PaintOpaque(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT area = paint.Update();
    AeroPaintPrintClient(window, paint.Dc(), &area, FALSE);
    AeroDrawClientEdge(window, record);
}

}  // namespace

BOOL AeroListBoxRepaintsAfter(UINT message) { return message == WM_NCPAINT || message == WM_VSCROLL; }

BOOL AeroSubclassListBox(HWND control) { return AeroSubclassWindow(control, AeroListBoxProc, ASF_REDRAWPENDING); }

static void RepaintAfter(HWND window, UINT message)
{
    if (AeroListBoxRepaintsAfter(message))
        AeroRepaintNow(window);
}

LRESULT CALLBACK AeroListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return AeroPaintingRenderer(window, AeroListBoxProc, message, wParam, lParam, PaintOpaque, RepaintAfter);
}
