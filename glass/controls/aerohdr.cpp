#include "aerohdr.h"

#include "aeroprnt.h"

// The parent (the dialog, or the list view) must carry a record already.
BOOL AeroSubclassHeader(HWND control) { return AeroSubclassWindow(control, AeroHeaderProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroHeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroHeaderProc, message, wParam, lParam, record);

    case WM_PAINT:
        AeroPaintUpdatePrinted(window, (record->flags & ASF_FRAMED) != 0);
        return 1;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
