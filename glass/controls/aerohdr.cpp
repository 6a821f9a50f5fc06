#include "aerohdr.h"

#include "glass/aerorndr.h"

namespace {

// The header's own drawing of the update area, opaque.
void PaintOpaque(HWND window, AeroSubclassRecord* record)
{
    AeroPaintUpdatePrinted(window, (record->flags & ASF_FRAMED) != 0);
}

}  // namespace

// The parent (the dialog, or the list view) must carry a record already.
BOOL AeroSubclassHeader(HWND control) { return AeroSubclassWindow(control, AeroHeaderProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroHeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return AeroPaintingRenderer(window, AeroHeaderProc, message, wParam, lParam, PaintOpaque);
}
