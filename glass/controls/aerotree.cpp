#include "aerotree.h"

#include "glass/aerorndr.h"

namespace {

// After the tree view's own paint: the whole of it again, opaque, and its border.
LRESULT PaintOpaque(HWND window, WPARAM wParam, LPARAM lParam, AeroSubclassRecord* record)
{
    LRESULT result = CallWindowProcA(record->prevWndProc, window, WM_PAINT, wParam, lParam);
    {
        AeroWindowDc dc(window);
        RECT client;
        GetClientRect(window, &client);
        AeroPaintBuffer buffer(record->themeApi, dc.Dc(), client, TRUE, BPPF_ERASE);
        AeroPrintControl(window, buffer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), AERO_PRINT_ALL,
                         AERO_PRINT_ERASE | AERO_PRINT_OPAQUE);
    }
    AeroDrawClientEdge(window, record);
    return result;
}

}  // namespace

// No repaint is due at the start: the tree view's first paint brings its own.
BOOL AeroSubclassTreeView(HWND control) { return AeroSubclassWindow(control, AeroTreeViewProc, 0); }

LRESULT CALLBACK AeroTreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroTreeViewProc, message, wParam, lParam, record);

    case WM_PAINT:
        return PaintOpaque(window, wParam, lParam, record);
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
