// Glass for a whole dialog from one call: the per-window records, automatic
// subclassing with dispatch by window class, the glass top-level window, and
// the drawing operations the control renderers share.
//
// All state lives in records allocated from the local heap and attached to
// each subclassed window as the property "AeroAutoSubclass"; a control's
// record starts as a copy of its parent's, which is how every renderer
// reaches the two library bindings without any global.
#pragma once
#include <windows.h>

#include "aeroglss.h"

#define AERO_RECORD_PROPERTY "AeroAutoSubclass"
#define AERO_REDRAW_MESSAGE "AeroAutoSubclassRedraw"

// Flag bits of a record.
#define ASF_REDRAWPENDING 0x0001     // a buffered repaint of this control is due
#define ASF_FRAMED 0x0002            // buffered repaints add a one-pixel black frame
#define ASF_BLACKBACKGROUND 0x0004   // the parent answers its static colour request with black
#define ASF_WHITEBACKGROUND 0x0008   // ... with white
#define ASF_PLAYING 0x0010           // the control last reported code 1 rather than code 2
#define ASF_NOSHEETOFGLASS 0x0020    // top level: the window paints its own glass
#define ASF_CARETHIDDEN 0x0040       // private to the Edit renderer
#define ASF_AVIFILEINIT 0x0080       // private to the Animation renderer

// AeroAutoSubclass flags: one bit per class group.
#define AAS_NOSHEETOFGLASS 0x0001
#define AAS_STATIC 0x0002
#define AAS_BUTTON 0x0004
#define AAS_LISTBOX 0x0008
#define AAS_LISTVIEW 0x0010
#define AAS_HEADER 0x0020
#define AAS_EDIT 0x0040
#define AAS_COMBOBOX 0x0080
#define AAS_ANIMATE 0x0100
#define AAS_TRACKBAR 0x0200
#define AAS_UPDOWN 0x0400
#define AAS_IPADDRESS 0x0800
#define AAS_DATETIMEPICK 0x1000
#define AAS_TREEVIEW 0x2000
#define AAS_PROGRESS 0x4000
#define AAS_ALLCONTROLS 0x7FFE

struct AeroSubclassRecord {
    DWORD flags;               // ASF_* bits
    WNDPROC prevWndProc;       // the procedure subclassing replaced
    AeroGlassApi* dwmApi;      // owned by the top-level record, shared by its controls;
    AeroGlassApi* themeApi;    //   null in every record once released
    UINT redrawMessage;        // id of "AeroAutoSubclassRedraw"
    LONG cache1;               // renderer-owned; -1 when a control is attached
    LONG cache2;
    void* controlData;         // renderer-owned; inherited from the parent at attach
};

// The window's record, or null.
AeroSubclassRecord* AeroGetRecord(HWND window);

// Whether composition is on for this record: FALSE without a record or once
// its bindings are released, so nothing calls a released binding.
BOOL AeroIsComposed(const AeroSubclassRecord* record);

// --- class dispatch ----------------------------------------------------------

typedef BOOL (*AeroSubclassEntry)(HWND control);

struct AeroClassEntry {
    const char* className;  // compared exactly, case-sensitive
    DWORD classBit;         // AAS_* bit that selects it
    AeroSubclassEntry entry;
};

// The table of classes in dispatch order, ended by a row whose name is null.
const AeroClassEntry* AeroClassTable();

// The row whose name equals the class name, when its bit is in the mask.
const AeroClassEntry* AeroFindClassEntry(const AeroClassEntry* table, const char* className, DWORD mask);

struct AeroChildContext {
    DWORD classMask;
    HWND expectedParent;
    const AeroClassEntry* table;
};

// EnumChildWindows callback (lParam: AeroChildContext*): dispatches a direct
// child of the expected parent to its class's entry. Always TRUE.
BOOL CALLBACK AeroDispatchChild(HWND child, LPARAM context);

// The entries, one per class. Each subclasses its control with its renderer
// (glass/controls/) and returns the result of AeroSubclassWindow.
BOOL AeroSubclassComboBox(HWND control);
BOOL AeroSubclassComboBoxEx(HWND control);
BOOL AeroSubclassAnimate(HWND control);
BOOL AeroSubclassEdit(HWND control);
BOOL AeroSubclassListBox(HWND control);
BOOL AeroSubclassStatic(HWND control);
BOOL AeroSubclassListView(HWND control);
BOOL AeroSubclassHeader(HWND control);
BOOL AeroSubclassButton(HWND control);
BOOL AeroSubclassTrackbar(HWND control);
BOOL AeroSubclassUpDown(HWND control);
BOOL AeroSubclassIPAddress(HWND control);
BOOL AeroSubclassDateTimePick(HWND control);
BOOL AeroSubclassTreeView(HWND control);
BOOL AeroSubclassProgress(HWND control);

// --- subclassing ---------------------------------------------------------------

// Hands a dialog and its direct child controls of the selected classes to the
// framework; reserved must be 0. FALSE leaves the window, its controls and the
// libraries as they were, with the reason as the thread's last error.
BOOL AeroAutoSubclass(HWND window, DWORD flags, DWORD reserved);

// The same with a table of classes of the caller's choosing.
BOOL AeroAutoSubclassWith(HWND window, DWORD flags, DWORD reserved, const AeroClassEntry* table);

// Gives a control a record copied from its parent's and installs the renderer:
// FALSE with 87 (bad arguments, no parent), 2 (the parent has no record),
// 1247 (the control has one already) or the platform's code.
BOOL AeroSubclassWindow(HWND window, WNDPROC procedure, DWORD initialFlags);
BOOL AeroAttachRecord(HWND window, WNDPROC procedure, DWORD initialFlags, const AeroSubclassRecord* tmpl);

// Undoes AeroSubclassWindow while the procedure is still the window's current
// one; FALSE and nothing changed otherwise.
BOOL AeroUnsubclassWindow(HWND window, WNDPROC procedure, AeroSubclassRecord* record);

// Dispatches one control with all class bits. Always TRUE.
BOOL AeroSubclassControl(HWND control);

// Whether a renderer acts on a message itself rather than forwarding it:
// at teardown, when the parent carries no record, or while composed.
BOOL AeroRendererActs(UINT message, BOOL parentHasRecord, BOOL composed);

// --- the glass top-level window --------------------------------------------------

LRESULT CALLBACK AeroTopLevelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the top-level procedure looks at a message at all.
BOOL AeroTopLevelActs(UINT message, BOOL composed);

// The answer to WM_CTLCOLORSTATIC from a control with these flags.
enum AeroStaticColor { ASC_FORWARD, ASC_BLACK, ASC_WHITE, ASC_REDRAW };
AeroStaticColor AeroStaticColorAnswer(BOOL hasRecord, DWORD flags);

// The control's flags after it reported a WM_COMMAND notification code.
DWORD AeroPlayingFlags(DWORD flags, WORD code);

// --- drawing ------------------------------------------------------------------------

// GDI+ dash styles the callers pass.
#define AERO_DASH_SOLID 0
#define AERO_DASH_DOT 2

// Repaints a control opaquely through a paint buffer from its record's
// binding. Framed: a black line one pixel outside the area, and the area comes
// back grown by one pixel.
void AeroPaintPrintClient(HWND control, HDC target, RECT* area, BOOL framed);

// GDI+ outlines, lines and fills with ARGB colours (0xAARRGGBB). The outline
// and the fill cover (left, top) to (right - 1, bottom - 1); the fill leaves
// the last column and row unfilled.
void AeroDrawRect(const RECT* rect, HDC dc, int dashStyle, DWORD argb, float penWidth);
void AeroDrawFocusRect(const RECT* rect, HDC dc);
void AeroDrawLine(const POINT* from, const POINT* to, HDC dc, int dashStyle, DWORD argb, float penWidth);
void AeroDrawSolidLine(int x1, int y1, int x2, int y2, HDC dc, DWORD argb);
void AeroFillRect(const RECT* rect, HDC dc, DWORD argb);

// A one-pixel line over the control's outermost pixels, drawn on its parent.
void AeroOutlineOnParent(HWND control, DWORD argb);

// The theme's edit border colour; FALSE and the colour untouched without a theme.
BOOL AeroGetEditBorderColor(HWND window, AeroGlassApi* theme, COLORREF* color);

// The opaque ARGB of a COLORREF.
DWORD AeroArgbFromColorref(COLORREF color);

// For a control with WS_EX_CLIENTEDGE, a flat one-pixel outline over its
// outermost pixels, drawn on the parent in the theme's edit border colour
// (black when the theme gives none). The colour is read from a theme opened
// for no window, so the control keeps the theme it draws its parts with.
void AeroDrawClientEdge(HWND control, const AeroSubclassRecord* record);

// The theme state of a button part ("Button" class parts 1-4).
int AeroGetButtonThemeState(DWORD style, BOOL hot, BOOL pressed, int checkState, int part, BOOL tracking);

void AeroScreenToClientRect(HWND window, RECT* rect);
void AeroClientToScreenRect(HWND window, RECT* rect);
