#include "aeroedit.h"

#include "glass/aerorndr.h"

namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// The field drawn by its own procedure into a buffer on its background
// colour, then made opaque. false when there was no context to draw on: the
// request then stays pending.
bool RepaintOpaque(HWND window, AeroSubclassRecord* record)
{
    AeroWindowDc dc(window);
    if (!dc.Dc())
        return false;
    AeroGlassApi* theme = record->themeApi;  // none once the dialog has released it
    if (!theme)
        return true;
    RECT client;
    GetClientRect(window, &client);
    AeroPaintBuffer buffer(theme, dc.Dc(), client, TRUE, 0);
    AeroPrintControl(window, buffer, GetSysColorBrush(AeroEditBackground(StyleOf(window))),
                     PRF_CHECKVISIBLE | PRF_CLIENT, AERO_PRINT_OPAQUE);
    return true;
}

// The field's printing asks for its colours again, and the parent marks it
// pending and posts once more; the bit is cleared afterwards, so that request
// finds it clear and passes to the field's own procedure.
void RedrawPending(HWND window, AeroSubclassRecord* record)
{
    if (RepaintOpaque(window, record))
        record->flags &= ~ASF_REDRAWPENDING;
}

void HideCaretWhileTyping(HWND window, AeroSubclassRecord* record)
{
    if (!AeroEditFollowsCaret(StyleOf(window)) || (record->flags & ASF_CARETHIDDEN))
        return;
    HideCaret(window);
    record->flags |= ASF_CARETHIDDEN;
}

// Shows the caret again and repaints the whole field when its selection moved
// since the last look, before the field itself sees the message.
void FollowSelection(HWND window, AeroSubclassRecord* record)
{
    if (!AeroEditFollowsCaret(StyleOf(window)))
        return;
    if (record->flags & ASF_CARETHIDDEN) {
        ShowCaret(window);
        record->flags &= ~ASF_CARETHIDDEN;
    }
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (static_cast<LONG>(start) == record->cache1 && static_cast<LONG>(end) == record->cache2)
        return;
    record->cache1 = static_cast<LONG>(start);
    record->cache2 = static_cast<LONG>(end);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

}  // namespace

int AeroEditBackground(DWORD style) { return (style & (WS_DISABLED | ES_READONLY)) ? COLOR_BTNFACE : COLOR_WINDOW; }

BOOL AeroEditFollowsCaret(DWORD style) { return (style & (WS_VSCROLL | ES_MULTILINE)) != 0; }

BOOL AeroSubclassEdit(HWND control) { return AeroSubclassWindow(control, AeroEditProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    if (message == record->redrawMessage && (record->flags & ASF_REDRAWPENDING)) {
        RedrawPending(window, record);
        return 1;
    }
    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroEditProc, message, wParam, lParam, record);

    case WM_NCPAINT: {
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        AeroDrawClientEdge(window, record);
        return result;
    }

    case WM_KEYDOWN:
        HideCaretWhileTyping(window, record);
        break;

    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSELEAVE:
        FollowSelection(window, record);
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
