#include "aeroprgs.h"

#include "glass/aerorndr.h"

namespace {

// The bar's own drawing on white, opaque except for its four corners, all in
// one buffer: a second buffer would start empty, not with the first one's
// pixels, and a paint buffer's content before drawing is not to be relied on.
void Paint(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT area = AeroWindowRectInClient(window);
    AeroPaintBuffer buffer(record->themeApi, paint.Dc(), area, FALSE, 0);
    if (!buffer.Dc())
        return;
    AeroPrintControl(window, buffer, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), AERO_PRINT_ALL,
                     AERO_PRINT_OPAQUE);
    POINT corners[4];
    AeroProgressCorners(area, corners);
    for (const POINT& corner : corners)
        SetPixel(buffer.Dc(), corner.x, corner.y, 0);  // black with alpha 0
}

}  // namespace

void AeroProgressCorners(const RECT& area, POINT corners[4])
{
    corners[0] = {area.left, area.top};
    corners[1] = {area.left, area.bottom - 1};
    corners[2] = {area.right - 1, area.top};
    corners[3] = {area.right - 1, area.bottom - 1};
}

BOOL AeroSubclassProgress(HWND control) { return AeroSubclassWindow(control, AeroProgressProc, 0); }

LRESULT CALLBACK AeroProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return AeroPaintingRenderer(window, AeroProgressProc, message, wParam, lParam, Paint);
}
