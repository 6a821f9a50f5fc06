#include "aerospin.h"

#include <commctrl.h>

#include "glass/aerorndr.h"

namespace {

// The visual-style class whose presence decides whether the control is painted.
const wchar_t kSpinClass[] = L"Spin";

// Clears a buffer to black with alpha 0; the buffer limits it to its own area.
void Clear(HDC buffer, const RECT& client)
{
    PatBlt(buffer, client.left, client.top, client.right - client.left, client.bottom - client.top, BLACKNESS);
}

void Paint(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT client;
    GetClientRect(window, &client);
    AeroThemeData theme(record->themeApi, window, kSpinClass);
    if (!theme.Get())
        return;
    {
        AeroPaintBuffer buffer(record->themeApi, paint.Dc(), client, TRUE, BPPF_ERASE);
        AeroPrintControl(window, buffer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                         PRF_CHECKVISIBLE | PRF_CLIENT, 0);
    }
    RECT strips[4];
    int count = AeroUpDownClearStrips(client, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), strips);
    for (int i = 0; i < count; ++i) {
        AeroPaintBuffer strip(record->themeApi, paint.Dc(), strips[i], TRUE, BPPF_ERASE);
        if (strip.Dc())
            Clear(strip.Dc(), client);
    }
}

}  // namespace

int AeroUpDownClearStrips(const RECT& client, DWORD style, RECT strips[4])
{
    const RECT& c = client;
    strips[0] = {c.left, c.top, c.left + 1, c.bottom};
    strips[1] = {c.right - 1, c.top, c.right, c.bottom};
    strips[2] = {c.left, c.top, c.right, c.top + 1};
    if (style & UDS_HORZ)
        return 3;
    strips[3] = {c.left, c.bottom - 1, c.right, c.bottom};
    return 4;
}

BOOL AeroSubclassUpDown(HWND control) { return AeroSubclassWindow(control, AeroUpDownProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroUpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return AeroPaintingRenderer(window, AeroUpDownProc, message, wParam, lParam, Paint);
}
