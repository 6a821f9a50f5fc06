#include "aeroedit.h"

namespace {

class WindowDc {
public:
    explicit WindowDc(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDc()
    {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

class PaintBuffer {
public:
    PaintBuffer(AeroGlassApi* api, HDC target, const RECT& area) : m_api(api)
    {
        BP_PAINTPARAMS params = {sizeof params, 0, nullptr, nullptr};
        m_paint = api->BeginBufferedPaint(target, &area, BPBF_TOPDOWNDIB, &params, &m_dc);
    }
    ~PaintBuffer()
    {
        if (m_paint)
            m_api->EndBufferedPaint(m_paint, m_dc != nullptr);
    }
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;
    HDC Dc() const { return m_dc; }
    HPAINTBUFFER Get() const { return m_paint; }

private:
    AeroGlassApi* m_api;
    HPAINTBUFFER m_paint = nullptr;
    HDC m_dc = nullptr;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// The field drawn by its own procedure into a buffer on its background
// colour, then made opaque. false when there was no context to draw on: the
// request then stays pending.
bool RepaintOpaque(HWND window, AeroSubclassRecord* record)
{
    WindowDc dc(window);
    if (!dc.Get())
        return false;
    AeroGlassApi* theme = record->themeApi;  // none once the dialog has released it
    if (!theme)
        return true;
    RECT client;
    GetClientRect(window, &client);
    PaintBuffer buffer(theme, dc.Get(), client);
    if (!buffer.Dc())
        return true;
    FillRect(buffer.Dc(), &client, GetSysColorBrush(AeroEditBackground(StyleOf(window))));
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer.Dc()), PRF_CHECKVISIBLE | PRF_CLIENT);
    theme->BufferedPaintMakeOpaque(buffer.Get(), &client);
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

// Detaches at the end of the window and passes the message on. Under another
// procedure the record cannot be detached; at WM_NCDESTROY it is freed all
// the same, as nothing reaches it after that message.
LRESULT Detach(HWND window, UINT message, WPARAM wParam, LPARAM lParam, AeroSubclassRecord* record)
{
    WNDPROC previous = record->prevWndProc;
    BOOL detached = AeroUnsubclassWindow(window, AeroEditProc, record);
    LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
    if (!detached && message == WM_NCDESTROY) {
        RemovePropA(window, AERO_RECORD_PROPERTY);
        LocalFree(record);
    }
    return result;
}

}  // namespace

int AeroEditBackground(DWORD style) { return (style & (WS_DISABLED | ES_READONLY)) ? COLOR_BTNFACE : COLOR_WINDOW; }

BOOL AeroEditFollowsCaret(DWORD style) { return (style & (WS_VSCROLL | ES_MULTILINE)) != 0; }

BOOL AeroSubclassEdit(HWND control) { return AeroSubclassWindow(control, AeroEditProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    if (!record)  // freed at WM_NCDESTROY under another procedure: nothing follows
        return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = record->prevWndProc;
    BOOL parentHasRecord = AeroGetRecord(GetParent(window)) != nullptr;
    if (!AeroRendererActs(message, parentHasRecord, AeroIsComposed(record)))
        return CallWindowProcA(previous, window, message, wParam, lParam);

    if (message == record->redrawMessage && (record->flags & ASF_REDRAWPENDING)) {
        RedrawPending(window, record);
        return 1;
    }
    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return Detach(window, message, wParam, lParam, record);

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
