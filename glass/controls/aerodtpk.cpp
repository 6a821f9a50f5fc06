#include "aerodtpk.h"

#include "aeroprnt.h"

namespace {

// The picker's own drawing, opaque; it never sees this WM_PAINT itself.
void PaintOpaque(HWND window, AeroSubclassRecord* record)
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
    return AeroPaintingRenderer(window, AeroDateTimePickProc, message, wParam, lParam, PaintOpaque);
}
