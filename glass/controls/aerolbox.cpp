#include "aerolbox.h"

#include "aeroprnt.h"

namespace {

// The list box's own drawing of the update area, opaque, then its border.
void PaintOpaque(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT area = paint.Update();
    AeroPaintPrintClient(window, paint.Dc(), &area, FALSE);
    AeroDrawFlatClientEdge(window, record);
}

}  // namespace

BOOL AeroListBoxRepaintsAfter(UINT message) { return message == WM_NCPAINT || message == WM_VSCROLL; }

BOOL AeroSubclassListBox(HWND control) { return AeroSubclassWindow(control, AeroListBoxProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroListBoxProc, message, wParam, lParam, record);

    case WM_PAINT:
        PaintOpaque(window, record);
        return 1;
    }
    LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
    if (AeroListBoxRepaintsAfter(message))
        AeroRepaintNow(window);
    return result;
}
