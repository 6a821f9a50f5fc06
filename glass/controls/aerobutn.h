// Glass for the window class "Button". Push buttons, check boxes, radio
// buttons and group boxes are drawn from the theme into a buffer whose pixels
// start transparent, their captions as composited text with a glow; the other
// button types are printed opaque through their own drawing. While
// composition is off the button paints itself.
//
// The decisions of a paint (kind, part and state, rectangles, text flags) are
// functions of plain values below; the painting only follows them.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassButton installs.
LRESULT CALLBACK AeroButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

enum AeroButtonKind {
    ABK_PUSHBUTTON,   // BS_PUSHBUTTON, BS_DEFPUSHBUTTON
    ABK_CHECKBOX,     // BS_CHECKBOX, BS_AUTOCHECKBOX, BS_3STATE, BS_AUTO3STATE
    ABK_RADIOBUTTON,  // BS_RADIOBUTTON, BS_AUTORADIOBUTTON
    ABK_GROUPBOX,     // BS_GROUPBOX
    ABK_PRINTCLIENT,  // every other type: owner-draw, split buttons, command links, ...
};

// The kind from the button type (style & 0xF).
AeroButtonKind AeroButtonKindOf(DWORD style);

// The theme class "Button" part of a kind; 0 for ABK_PRINTCLIENT.
int AeroButtonPart(AeroButtonKind kind);

// What a paint reads from the button.
struct AeroButtonFacts {
    DWORD style;
    int check;      // BM_GETCHECK
    BOOL hot;       // the cursor lies in the window rectangle
    BOOL focused;   // the button has the keyboard focus
    BOOL captured;  // the button holds the mouse capture
};

// The theme state. A focused check box or radio button is drawn pressed;
// mouse capture counts for push buttons only.
int AeroButtonState(AeroButtonKind kind, const AeroButtonFacts& facts);

// The glyph size of a check box or radio button: the width of the theme's
// glyph bitmap when it has one, else the width the theme draws the part at,
// else 13, the glyph of the classic look.
int AeroButtonGlyphSize(int bitmapWidth, int partWidth);

// Where the glyph goes: the client rectangle moved half its spare width to the
// left edge (to the right edge with BS_LEFTTEXT); the full height unless
// BS_TOP or BS_BOTTOM alone pins it to one glyph at the top or bottom.
RECT AeroButtonGlyphRect(const RECT& client, DWORD style, int glyph);

// Where the caption goes: the content rectangle less one and a half glyphs on
// the glyph's side.
RECT AeroButtonTextRect(const RECT& content, DWORD style, int glyph);

// DrawText flags of a check-box or radio-button caption.
UINT AeroButtonTextFlags(DWORD style);

// Flags of a push-button caption: centred, one line, whatever the style says.
#define AERO_PUSHBUTTON_TEXT_FLAGS (DT_CENTER | DT_VCENTER | DT_SINGLELINE)

// The focus mark of a push button: the client rectangle 3 pixels in.
RECT AeroPushButtonFocusRect(const RECT& client);

// The focus mark around a check-box or radio-button caption drawn into
// `content` with `flags`. `extent` is the caption measured with DT_CALCRECT
// and those flags from `content`; `lineHeight` the height of one line of it.
RECT AeroButtonFocusRect(const RECT& content, UINT flags, const RECT& extent, int lineHeight);

// The group box. `lineHeight` and `letterWidth` are the height and width of
// the text "A" in the control's font.
// The part of the client area the group box leaves alone: all but the band of
// its frame and caption.
RECT AeroGroupBoxExclusion(const RECT& client, int lineHeight);
// The rectangle the frame outlines: its top line runs through the caption's middle.
RECT AeroGroupBoxFrame(const RECT& client, int lineHeight);
// Where the caption is measured: one letter A in from the left edge.
RECT AeroGroupBoxCaptionBounds(const RECT& client, int letterWidth);
// The cut in the frame behind a measured caption: 3 pixels past its end.
RECT AeroGroupBoxGap(const RECT& caption);
// Where the measured caption is drawn: one pixel to the right.
RECT AeroGroupBoxCaptionRect(const RECT& caption);
