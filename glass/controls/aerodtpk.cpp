#include "aerodtpk.h"

#include "glass/aerorndr.h"

namespace {

// The picker's own drawing, opaque; it never sees this WM_PAINT itself.
void PaintOpaque(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    RECT client;
    GetClientRect(window, &client);
    AeroPaintBuffer buffer(record->themeApi, paint.Dc(), client, TRUE, BPPF_ERASE);
    AeroPrintControl(window, buffer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), AERO_PRINT_ALL,
                     AERO_PRINT_ERASE | AERO_PRINT_OPAQUE);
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
