#include "aerohdr.h"

#include "aeroprnt.h"

namespace {

// The header's own drawing of the update area, opaque.
void PaintOpaque(HWND window, const AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT area = paint.Update();
    AeroPaintPrintClient(window, paint.Dc(), &area, (record->flags & ASF_FRAMED) != 0);
}

}  // namespace

// The parent (the dialog, or the list view) must carry a record already.
BOOL AeroSubclassHeader(HWND control) { return AeroSubclassWindow(control, AeroHeaderProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroHeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    if (!record)  // freed at WM_NCDESTROY under another procedure: nothing follows
        return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = record->prevWndProc;
    BOOL parentHasRecord = AeroGetRecord(GetParent(window)) != nullptr;
    if (!AeroRendererActs(message, parentHasRecord, AeroIsComposed(record)))
        return CallWindowProcA(previous, window, message, wParam, lParam);

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroHeaderProc, message, wParam, lParam, record);

    case WM_PAINT:
        PaintOpaque(window, record);
        return 1;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
