#include "aerodtpk.h"

#include "aeroprnt.h"

namespace {

// The picker's own drawing, opaque; it never sees this WM_PAINT itself.
void PaintOpaque(HWND window, const AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (paint.Dc())
        AeroPrintClientOpaque(window, record->themeApi, paint.Dc());
}

}  // namespace

BOOL AeroSubclassDateTimePick(HWND control)
{
    return AeroSubclassWindow(control, AeroDateTimePickProc, ASF_REDRAWPENDING);
}

LRESULT CALLBACK AeroDateTimePickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroDateTimePickProc, message, wParam, lParam, record);

    case WM_PAINT:
        PaintOpaque(window, record);
        return 1;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
