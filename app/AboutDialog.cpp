#include "AboutDialog.h"

#include "../common/handle.h"
#include "../glass/aerosubc.h"
#include "resource.h"

const AboutDialog::Entry AboutDialog::messageMap[] = {
    {WM_PAINT, 0, 0, &AboutDialog::OnPaint},
    {0, 0, 0, nullptr},
};

AboutDialog::AboutDialog() : DialogImpl(IDD_ABOUT) {}

MARGINS AboutGlassMargins(const RECT& client, const RECT& frame)
{
    MARGINS margins;
    margins.cxLeftWidth = frame.left;
    margins.cxRightWidth = client.right - frame.right;
    margins.cyTopHeight = frame.top;
    margins.cyBottomHeight = client.bottom - frame.bottom;
    return margins;
}

void AboutGlassStrips(const RECT& client, const MARGINS& margins, RECT strips[4])
{
    SetRect(&strips[0], client.left, client.top, margins.cxLeftWidth, client.bottom);
    SetRect(&strips[1], client.left, client.top, client.right, margins.cyTopHeight);
    SetRect(&strips[2], client.right - margins.cxRightWidth, client.top, client.right, client.bottom);
    SetRect(&strips[3], client.left, client.bottom - margins.cyBottomHeight, client.right, client.bottom);
}

BOOL AboutDialog::OnInitDialog()
{
    DialogImpl::OnInitDialog();
    // The dialog paints its own glass; the framework draws the texts and the
    // button. The icon and the placeholder stay as they are.
    if (AeroAutoSubclass(Hwnd(), AAS_NOSHEETOFGLASS, 0)) {
        for (int id : {IDOK, IDC_VERSION, IDC_CREDIT})
            AeroSubclassControl(Item(id));
    }
    return TRUE;
}

LRESULT AboutDialog::OnPaint(WPARAM, LPARAM)
{
    PaintScope paint(Hwnd());
    if (IsIconic(Hwnd()))
        return 0;
    RECT client;
    RECT frame;
    GetClientRect(Hwnd(), &client);
    if (!GetWindowRect(Item(IDC_GLASS_FRAME), &frame))
        return 0;
    AeroScreenToClientRect(Hwnd(), &frame);
    MARGINS margins = AboutGlassMargins(client, frame);

    // Bound for this paint only: composition may have changed since the last one.
    AeroGlassApi dwm;
    if (dwm.LoadDwmApi() && dwm.DwmIsCompositionEnabled() &&
        SUCCEEDED(dwm.DwmExtendFrameIntoClientArea(Hwnd(), &margins))) {
        RECT strips[4];
        AboutGlassStrips(client, margins, strips);
        for (const RECT& strip : strips)
            PatBlt(paint.Dc(), strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top, BLACKNESS);
    }
    return 0;
}
