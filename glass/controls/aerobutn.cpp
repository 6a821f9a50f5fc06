#include "aerobutn.h"

#include <vssym32.h>

#include "glass/aerorndr.h"

namespace {

// --- the button's facts --------------------------------------------------------------

AeroButtonFacts ReadFacts(HWND window, AeroButtonKind kind)
{
    AeroButtonFacts facts = {};
    facts.style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    facts.check = static_cast<int>(SendMessageA(window, BM_GETCHECK, 0, 0));
    POINT cursor;
    RECT bounds;
    facts.hot = GetCursorPos(&cursor) && GetWindowRect(window, &bounds) && PtInRect(&bounds, cursor);
    facts.focused = GetFocus() == window;
    facts.captured = kind == ABK_PUSHBUTTON && GetCapture() == window;
    return facts;
}

int GlyphSize(AeroGlassApi* theme, HTHEME data, HDC dc, int part, int state)
{
    // The glyph bitmap belongs to the theme and is not freed.
    HBITMAP bitmap = nullptr;
    BITMAP info = {};
    int bitmapWidth = 0;
    if (SUCCEEDED(theme->GetThemeBitmap(data, part, state, 0, GBF_DIRECT, &bitmap)) && bitmap &&
        GetObjectA(bitmap, sizeof info, &info))
        bitmapWidth = info.bmWidth;
    SIZE size = {};
    int partWidth = 0;
    if (!bitmapWidth && SUCCEEDED(theme->GetThemePartSize(data, dc, part, state, nullptr, TS_DRAW, &size)))
        partWidth = size.cx;
    return AeroButtonGlyphSize(bitmapWidth, partWidth);
}

// --- the kinds ------------------------------------------------------------------------------

void DrawPushButton(AeroGlassApi* theme, HTHEME data, HDC dc, HWND window, const RECT& client,
                    const AeroButtonFacts& facts)
{
    int state = AeroButtonState(ABK_PUSHBUTTON, facts);
    theme->DrawThemeBackground(data, dc, BP_PUSHBUTTON, state, &client, nullptr);
    RECT content = client;
    theme->GetThemeBackgroundContentRect(data, dc, BP_PUSHBUTTON, state, &client, &content);

    AeroCaption caption(window);
    if (caption.Empty())
        return;
    AeroControlFont font(window, dc);
    DTTOPTS options = AeroGlassTextOptions(theme);
    HRESULT drawn = theme->DrawThemeTextEx(data, dc, BP_PUSHBUTTON, state, caption.Text(), -1,
                                           AERO_PUSHBUTTON_TEXT_FLAGS, &content, &options);
    if (SUCCEEDED(drawn) && facts.focused) {
        RECT mark = AeroPushButtonFocusRect(client);
        AeroDrawFocusRect(&mark, dc);
    }
}

void DrawCheckOrRadio(AeroGlassApi* theme, HTHEME data, HDC dc, HWND window, const RECT& client,
                      AeroButtonKind kind, const AeroButtonFacts& facts)
{
    int part = AeroButtonPart(kind);
    int state = AeroButtonState(kind, facts);
    int glyph = GlyphSize(theme, data, dc, part, state);
    RECT glyphRect = AeroButtonGlyphRect(client, facts.style, glyph);
    theme->DrawThemeBackground(data, dc, part, state, &glyphRect, nullptr);

    RECT content = client;
    theme->GetThemeBackgroundContentRect(data, dc, part, state, &client, &content);
    RECT textRect = AeroButtonTextRect(content, facts.style, glyph);
    UINT flags = AeroButtonTextFlags(facts.style);

    AeroCaption caption(window);
    if (caption.Empty())
        return;
    AeroControlFont font(window, dc);
    DTTOPTS options = AeroGlassTextOptions(theme);
    RECT drawRect = textRect;
    HRESULT drawn = theme->DrawThemeTextEx(data, dc, part, state, caption.Text(), -1, flags, &drawRect, &options);
    if (FAILED(drawn) || !facts.focused)
        return;

    RECT extent = textRect;
    DrawTextW(dc, caption.Text(), -1, &extent, flags | DT_CALCRECT);
    // One line, measured top-aligned: a bottom-aligned measurement would span the whole rectangle.
    RECT line = textRect;
    DrawTextW(dc, caption.Text(), -1, &line, (flags & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
    RECT mark = AeroButtonFocusRect(textRect, flags, extent, line.bottom - line.top);
    AeroDrawFocusRect(&mark, dc);
}

void DrawGroupBox(AeroGlassApi* theme, HTHEME data, HDC target, HWND window, const RECT& client,
                  const RECT& update, const AeroButtonFacts& facts)
{
    int state = AeroButtonState(ABK_GROUPBOX, facts);
    RECT letter = client;
    {
        AeroControlFont font(window, target);
        DrawTextW(target, L"A", -1, &letter, DT_CALCRECT | DT_SINGLELINE);
    }
    int lineHeight = letter.bottom - letter.top;
    int letterWidth = letter.right - letter.left;

    RECT exclude = AeroGroupBoxExclusion(client, lineHeight);
    AeroPaintBuffer buffer(theme, target, client, TRUE, BPPF_ERASE, &exclude);
    HDC dc = buffer.Dc();
    if (!dc)
        return;
    PatBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, BLACKNESS);
    theme->BufferedPaintSetAlpha(buffer.Get(), &update, 0);

    RECT frame = AeroGroupBoxFrame(client, lineHeight);
    COLORREF border = 0;  // black unless the theme gives its edit border colour
    // Read for no window: opened for the group box, the Edit class would become
    // the theme it draws itself with once composition is off.
    AeroGetEditBorderColor(nullptr, theme, &border);
    AeroDrawRect(&frame, dc, AERO_DASH_SOLID, AeroArgbFromColorref(border), 1.0f);

    AeroCaption caption(window);
    if (caption.Empty())
        return;
    AeroControlFont font(window, dc);
    RECT measured = AeroGroupBoxCaptionBounds(client, letterWidth);
    DrawTextW(dc, caption.Text(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    RECT gap = AeroGroupBoxGap(measured);
    PatBlt(dc, gap.left, gap.top, gap.right - gap.left, gap.bottom - gap.top, BLACKNESS);
    RECT textRect = AeroGroupBoxCaptionRect(measured);
    DTTOPTS options = AeroGlassTextOptions(theme);
    theme->DrawThemeTextEx(data, dc, BP_GROUPBOX, state, caption.Text(), -1, DT_SINGLELINE, &textRect, &options);
}

void PaintButton(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (!paint.Dc())
        return;
    RECT client;
    GetClientRect(window, &client);
    RECT update = paint.Update();
    AeroButtonKind kind = AeroButtonKindOf(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)));
    if (kind == ABK_PRINTCLIENT) {
        AeroPaintPrintClient(window, paint.Dc(), &update, (record->flags & ASF_FRAMED) != 0);
        return;
    }
    AeroGlassApi* theme = record->themeApi;  // none once the dialog has released it
    AeroThemeData data(theme, window, L"Button");
    if (!data.Get())
        return;
    AeroButtonFacts facts = ReadFacts(window, kind);
    if (kind == ABK_GROUPBOX) {
        DrawGroupBox(theme, data.Get(), paint.Dc(), window, client, update, facts);
        return;
    }
    AeroPaintBuffer buffer(theme, paint.Dc(), client, TRUE, BPPF_ERASE);
    HDC dc = buffer.Dc();
    if (!dc)
        return;
    // Every pixel that nothing draws stays transparent and shows the glass.
    PatBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, BLACKNESS);
    theme->BufferedPaintSetAlpha(buffer.Get(), &update, 0);
    if (kind == ABK_PUSHBUTTON)
        DrawPushButton(theme, data.Get(), dc, window, client, facts);
    else
        DrawCheckOrRadio(theme, data.Get(), dc, window, client, kind, facts);
}

}  // namespace

// --- decisions ----------------------------------------------------------------------------

AeroButtonKind AeroButtonKindOf(DWORD style)
{
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return ABK_PUSHBUTTON;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return ABK_CHECKBOX;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return ABK_RADIOBUTTON;
    case BS_GROUPBOX:
        return ABK_GROUPBOX;
    default:
        return ABK_PRINTCLIENT;
    }
}

int AeroButtonPart(AeroButtonKind kind)
{
    switch (kind) {
    case ABK_PUSHBUTTON:
        return BP_PUSHBUTTON;
    case ABK_CHECKBOX:
        return BP_CHECKBOX;
    case ABK_RADIOBUTTON:
        return BP_RADIOBUTTON;
    case ABK_GROUPBOX:
        return BP_GROUPBOX;
    default:
        return 0;
    }
}

int AeroButtonState(AeroButtonKind kind, const AeroButtonFacts& facts)
{
    switch (kind) {
    case ABK_PUSHBUTTON:
        return AeroGetButtonThemeState(facts.style, facts.hot, facts.focused, facts.check, BP_PUSHBUTTON,
                                       facts.captured);
    case ABK_CHECKBOX:
    case ABK_RADIOBUTTON:
        // The keyboard focus stands for the pressed state.
        return AeroGetButtonThemeState(facts.style, facts.hot, facts.focused, facts.check, AeroButtonPart(kind),
                                       FALSE);
    case ABK_GROUPBOX:
        return AeroGetButtonThemeState(facts.style, FALSE, FALSE, 0, BP_GROUPBOX, FALSE);
    default:
        return 0;
    }
}

int AeroButtonGlyphSize(int bitmapWidth, int partWidth)
{
    if (bitmapWidth > 0)
        return bitmapWidth;
    return partWidth > 0 ? partWidth : 13;
}

RECT AeroButtonGlyphRect(const RECT& client, DWORD style, int glyph)
{
    RECT rect = client;
    int shift = (client.right - client.left - glyph) / 2;
    OffsetRect(&rect, (style & BS_LEFTTEXT) ? shift : -shift, 0);
    switch (style & (BS_TOP | BS_BOTTOM)) {
    case BS_TOP:
        rect.bottom = rect.top + glyph;
        break;
    case BS_BOTTOM:
        rect.top = rect.bottom - glyph;
        break;
    }
    return rect;
}

RECT AeroButtonTextRect(const RECT& content, DWORD style, int glyph)
{
    RECT rect = content;
    int room = glyph + glyph / 2;
    if (style & BS_LEFTTEXT)
        rect.right -= room;
    else
        rect.left += room;
    return rect;
}

UINT AeroButtonTextFlags(DWORD style)
{
    UINT flags = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    switch (style & BS_CENTER) {
    case BS_CENTER:
        flags |= DT_CENTER;
        break;
    case BS_RIGHT:
        flags |= DT_RIGHT;
        break;
    default:
        flags |= DT_LEFT;
        break;
    }
    switch (style & BS_VCENTER) {
    case BS_TOP:
        flags |= DT_TOP;
        break;
    case BS_BOTTOM:
        flags |= DT_BOTTOM;
        break;
    default:
        flags |= DT_VCENTER;
        break;
    }
    return flags;
}

RECT AeroPushButtonFocusRect(const RECT& client)
{
    RECT rect = client;
    InflateRect(&rect, -3, -3);
    return rect;
}

RECT AeroButtonFocusRect(const RECT& content, UINT flags, const RECT& extent, int lineHeight)
{
    int width = extent.right - extent.left;
    RECT mark = {};
    if (flags & DT_SINGLELINE) {
        mark.bottom = extent.bottom;
        mark.top = extent.bottom - lineHeight;
    } else {
        mark.top = content.top;
        mark.bottom = content.top + (extent.bottom - extent.top);
    }
    if (flags & DT_CENTER)
        mark.left = content.left + (content.right - content.left - width) / 2;
    else if (flags & DT_RIGHT)
        mark.left = content.right - width;
    else
        mark.left = content.left;
    mark.right = mark.left + width;
    IntersectRect(&mark, &mark, &content);
    return mark;
}

RECT AeroGroupBoxExclusion(const RECT& client, int lineHeight)
{
    RECT rect = {client.left + 1, client.top + lineHeight, client.right - 1, client.bottom - lineHeight};
    return rect;
}

RECT AeroGroupBoxFrame(const RECT& client, int lineHeight)
{
    RECT rect = {client.left, client.top + lineHeight / 2, client.right, client.bottom};
    return rect;
}

RECT AeroGroupBoxCaptionBounds(const RECT& client, int letterWidth)
{
    RECT rect = {client.left + letterWidth, client.top, client.right, client.bottom};
    return rect;
}

RECT AeroGroupBoxGap(const RECT& caption)
{
    RECT rect = caption;
    rect.right += 3;
    return rect;
}

RECT AeroGroupBoxCaptionRect(const RECT& caption)
{
    RECT rect = caption;
    OffsetRect(&rect, 1, 0);
    return rect;
}

// --- entry and window procedure ---------------------------------------------------------

BOOL AeroSubclassButton(HWND control) { return AeroSubclassWindow(control, AeroButtonProc, ASF_REDRAWPENDING); }

LRESULT CALLBACK AeroButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return AeroPaintingRenderer(window, AeroButtonProc, message, wParam, lParam, PaintButton);
}
