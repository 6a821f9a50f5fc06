#include "aerosubc.h"

#include <commctrl.h>
#include <vssym32.h>

#include <cstring>
#include <new>

#include "aerogdip.h"
#include "aerorndr.h"

namespace {

using namespace Gdiplus;
using namespace AeroGdip;

const MARGINS kSheetOfGlass = {-1, -1, -1, -1};

// --- bindings and records ----------------------------------------------------

// Bindings live in the local heap like the records that refer to them.
AeroGlassApi* NewGlassApi()
{
    void* memory = LocalAlloc(LPTR, sizeof(AeroGlassApi));
    return memory ? new (memory) AeroGlassApi : nullptr;
}

void DeleteGlassApi(AeroGlassApi* api)
{
    if (!api)
        return;
    api->~AeroGlassApi();  // unloads
    LocalFree(api);
}

bool SharesBindings(const AeroSubclassRecord* record, const AeroSubclassRecord* owner)
{
    return (record->dwmApi && record->dwmApi == owner->dwmApi) ||
           (record->themeApi && record->themeApi == owner->themeApi);
}

LRESULT Forward(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A record is attached before its procedure is installed, and the
    // procedure it replaced is stored right after; a message in between has
    // nowhere better to go.
    if (!previous)
        return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

BOOL CALLBACK ForgetBindings(HWND child, LPARAM owner)
{
    AeroSubclassRecord* record = AeroGetRecord(child);
    const AeroSubclassRecord* top = reinterpret_cast<const AeroSubclassRecord*>(owner);
    if (record && record != top && SharesBindings(record, top)) {
        record->dwmApi = nullptr;
        record->themeApi = nullptr;
    }
    return TRUE;
}

// Ends buffered painting and releases both bindings of a top-level record.
// The controls keep their records until their own WM_DESTROY; their copies of
// the references are cleared first, so none of them reaches a released binding.
void ReleaseBindings(HWND window, AeroSubclassRecord* record)
{
    if (!record->dwmApi && !record->themeApi)
        return;
    EnumChildWindows(window, ForgetBindings, reinterpret_cast<LPARAM>(record));
    if (record->themeApi)
        record->themeApi->BufferedPaintUnInit();
    DeleteGlassApi(record->themeApi);
    DeleteGlassApi(record->dwmApi);
    record->themeApi = nullptr;
    record->dwmApi = nullptr;
}

// What one AeroAutoSubclass run has set up so far. Undo takes it all down
// again, the controls the run subclassed included; Commit hands it to the window.
struct GlassRun {
    HWND window;
    AeroGlassApi* dwmApi = nullptr;
    AeroGlassApi* themeApi = nullptr;
    AeroSubclassRecord* record = nullptr;
    bool frameExtended = false;
    bool paintStarted = false;
    bool propertySet = false;
    bool enumerated = false;

    explicit GlassRun(HWND w) : window(w) {}
    GlassRun(const GlassRun&) = delete;
    GlassRun& operator=(const GlassRun&) = delete;
    ~GlassRun() { Undo(); }

    BOOL Fail(DWORD error)
    {
        Undo();
        SetLastError(error);
        return FALSE;
    }

    // Everything now belongs to the window.
    void Commit() { Clear(); }

    void Clear()
    {
        dwmApi = nullptr;
        themeApi = nullptr;
        record = nullptr;
        frameExtended = paintStarted = propertySet = enumerated = false;
    }

    void Undo()
    {
        if (enumerated)
            EnumChildWindows(window, DetachRunControl, reinterpret_cast<LPARAM>(this));
        if (propertySet)
            RemovePropA(window, AERO_RECORD_PROPERTY);
        if (frameExtended) {
            // The dialog draws with GDI again, which would land on glass unreadable.
            const MARGINS none = {0, 0, 0, 0};
            dwmApi->DwmExtendFrameIntoClientArea(window, &none);
        }
        DeleteGlassApi(dwmApi);
        if (themeApi && paintStarted)
            themeApi->BufferedPaintUnInit();
        DeleteGlassApi(themeApi);
        if (record)
            LocalFree(record);
        Clear();
    }

    // Nothing runs on this thread between the enumeration and the undo, so a
    // control this run subclassed still has its renderer as its procedure.
    static BOOL CALLBACK DetachRunControl(HWND child, LPARAM self)
    {
        const GlassRun* run = reinterpret_cast<const GlassRun*>(self);
        AeroSubclassRecord* record = AeroGetRecord(child);
        if (record && SharesBindings(record, run->record)) {
            WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(child, GWLP_WNDPROC));
            if (!AeroUnsubclassWindow(child, current, record)) {
                record->dwmApi = nullptr;
                record->themeApi = nullptr;
            }
        }
        return TRUE;
    }
};

DWORD LastErrorOr(DWORD fallback)
{
    DWORD error = GetLastError();
    return error ? error : fallback;
}

// --- the top-level window -------------------------------------------------------

// The record of a control of this dialog named in a message. A window handle
// in a message may name any window (other windows may send the redraw
// message): one outside the dialog is none of its business.
AeroSubclassRecord* ControlRecord(HWND dialog, HWND control)
{
    return IsChild(dialog, control) ? AeroGetRecord(control) : nullptr;
}

// A deferred buffered repaint of a control of the dialog; false when none is due.
bool RedrawControl(HWND dialog, HWND control)
{
    AeroSubclassRecord* child = ControlRecord(dialog, control);
    if (!child || !(child->flags & ASF_REDRAWPENDING))
        return false;
    {
        AeroWindowDc dc(control);
        if (dc.Dc()) {
            RECT area = AeroWindowRectInClient(control);
            AeroPaintPrintClient(control, dc.Dc(), &area, (child->flags & ASF_FRAMED) != 0);
        }
    }
    child = AeroGetRecord(control);  // printing runs the control's own code
    if (child)
        child->flags &= ~ASF_REDRAWPENDING;
    return true;
}

void PaintSheetOfGlass(HWND window, AeroSubclassRecord* record)
{
    AeroPaintScope paint(window);
    if (paint.Dc() && AeroIsComposed(record) &&
        SUCCEEDED(record->dwmApi->DwmExtendFrameIntoClientArea(window, &kSheetOfGlass))) {
        RECT client;
        GetClientRect(window, &client);
        PatBlt(paint.Dc(), 0, 0, client.right - client.left, client.bottom - client.top, BLACKNESS);
    }
}

// --- GDI+ objects for one drawing call ------------------------------------------------

class GdipPen {
public:
    GdipPen(DWORD argb, float width, int dashStyle)
    {
        if (GdipCreatePen1(argb, width, UnitWorld, &m_pen) != Ok)
            m_pen = nullptr;
        else
            GdipSetPenDashStyle(m_pen, static_cast<GpDashStyle>(dashStyle));
    }
    GdipPen(const GdipPen&) = delete;
    GdipPen& operator=(const GdipPen&) = delete;
    ~GdipPen()
    {
        if (m_pen)
            GdipDeletePen(m_pen);
    }
    GpPen* Get() const { return m_pen; }

private:
    GpPen* m_pen = nullptr;
};

class GdipSolidBrush {
public:
    explicit GdipSolidBrush(DWORD argb)
    {
        if (GdipCreateSolidFill(argb, &m_brush) != Ok)
            m_brush = nullptr;
    }
    GdipSolidBrush(const GdipSolidBrush&) = delete;
    GdipSolidBrush& operator=(const GdipSolidBrush&) = delete;
    ~GdipSolidBrush()
    {
        if (m_brush)
            GdipDeleteBrush(m_brush);
    }
    GpBrush* Get() const { return m_brush; }

private:
    GpSolidFill* m_brush = nullptr;
};

const AeroClassEntry kClassTable[] = {
    {"ComboBox", AAS_COMBOBOX, AeroSubclassComboBox},
    {"ComboBoxEx32", AAS_COMBOBOX, AeroSubclassComboBoxEx},
    {"SysAnimate32", AAS_ANIMATE, AeroSubclassAnimate},
    {"Edit", AAS_EDIT, AeroSubclassEdit},
    {"ListBox", AAS_LISTBOX, AeroSubclassListBox},
    {"Static", AAS_STATIC, AeroSubclassStatic},
    {"SysListView32", AAS_LISTVIEW, AeroSubclassListView},
    {"SysHeader32", AAS_HEADER, AeroSubclassHeader},
    {"Button", AAS_BUTTON, AeroSubclassButton},
    {"msctls_trackbar32", AAS_TRACKBAR, AeroSubclassTrackbar},
    {"msctls_updown32", AAS_UPDOWN, AeroSubclassUpDown},
    {"SysIPAddress32", AAS_IPADDRESS, AeroSubclassIPAddress},
    {"SysDateTimePick32", AAS_DATETIMEPICK, AeroSubclassDateTimePick},
    {"SysTreeView32", AAS_TREEVIEW, AeroSubclassTreeView},
    {"msctls_progress32", AAS_PROGRESS, AeroSubclassProgress},
    {nullptr, 0, nullptr},
};

// The longest class name in the table is 17 characters.
const int kClassNameBuffer = 18;

}  // namespace

// --- records ----------------------------------------------------------------------

AeroSubclassRecord* AeroGetRecord(HWND window)
{
    return window ? static_cast<AeroSubclassRecord*>(GetPropA(window, AERO_RECORD_PROPERTY)) : nullptr;
}

BOOL AeroIsComposed(const AeroSubclassRecord* record)
{
    return record && record->dwmApi && record->dwmApi->DwmIsCompositionEnabled();
}

// --- class dispatch -------------------------------------------------------------

const AeroClassEntry* AeroClassTable() { return kClassTable; }

const AeroClassEntry* AeroFindClassEntry(const AeroClassEntry* table, const char* className, DWORD mask)
{
    if (!table || !className)
        return nullptr;
    for (const AeroClassEntry* row = table; row->className; ++row) {
        if (std::strcmp(row->className, className) == 0)
            return (row->classBit & mask) ? row : nullptr;
    }
    return nullptr;
}

BOOL CALLBACK AeroDispatchChild(HWND child, LPARAM context)
{
    const AeroChildContext* ctx = reinterpret_cast<const AeroChildContext*>(context);
    // Deeper descendants belong to their own parent's entry.
    if (GetParent(child) != ctx->expectedParent)
        return TRUE;
    char name[kClassNameBuffer] = {};
    if (GetClassNameA(child, name, kClassNameBuffer) == 0)
        return TRUE;
    const AeroClassEntry* row = AeroFindClassEntry(ctx->table, name, ctx->classMask);
    if (row)
        row->entry(child);
    return TRUE;
}

// --- subclassing -------------------------------------------------------------------

BOOL AeroAutoSubclass(HWND window, DWORD flags, DWORD reserved)
{
    return AeroAutoSubclassWith(window, flags, reserved, AeroClassTable());
}

BOOL AeroAutoSubclassWith(HWND window, DWORD flags, DWORD reserved, const AeroClassEntry* table)
{
    if (!window || !IsWindow(window) || reserved != 0 || !table) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    UINT redrawMessage = RegisterWindowMessageA(AERO_REDRAW_MESSAGE);
    if (!redrawMessage)
        return FALSE;

    GlassRun run(window);
    run.dwmApi = NewGlassApi();
    run.themeApi = NewGlassApi();
    if (!run.dwmApi || !run.themeApi)
        return run.Fail(ERROR_NOT_ENOUGH_MEMORY);
    run.record = static_cast<AeroSubclassRecord*>(LocalAlloc(LPTR, sizeof(AeroSubclassRecord)));
    if (!run.record)
        return run.Fail(LastErrorOr(ERROR_NOT_ENOUGH_MEMORY));
    if (!run.dwmApi->LoadDwmApi() || !run.themeApi->LoadUxTheme())
        return run.Fail(AeroProcessLoader().GetError());

    if (!(flags & AAS_NOSHEETOFGLASS) && run.dwmApi->DwmIsCompositionEnabled())
        run.frameExtended = SUCCEEDED(run.dwmApi->DwmExtendFrameIntoClientArea(window, &kSheetOfGlass));

    HRESULT hr = run.themeApi->BufferedPaintInit();
    if (FAILED(hr))
        return run.Fail(static_cast<DWORD>(hr));
    run.paintStarted = true;

    if (!SetPropA(window, AERO_RECORD_PROPERTY, run.record))
        return run.Fail(LastErrorOr(ERROR_INVALID_WINDOW_HANDLE));
    run.propertySet = true;

    // Complete before the enumeration: every control record is a copy of it.
    run.record->dwmApi = run.dwmApi;
    run.record->themeApi = run.themeApi;
    run.record->redrawMessage = redrawMessage;
    if (flags & AAS_NOSHEETOFGLASS)
        run.record->flags |= ASF_NOSHEETOFGLASS;

    // EnumChildWindows answers FALSE for a window without children, and its
    // result is documented as unused: a childless window is handed over like
    // any other, with its record and its procedure.
    AeroChildContext context = {flags, window, table};
    run.enumerated = true;
    EnumChildWindows(window, AeroDispatchChild, reinterpret_cast<LPARAM>(&context));

    SetLastError(0);
    LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AeroTopLevelWndProc));
    if (!previous)
        return run.Fail(LastErrorOr(ERROR_INVALID_WINDOW_HANDLE));
    run.record->prevWndProc = reinterpret_cast<WNDPROC>(previous);
    run.Commit();
    return TRUE;
}

BOOL AeroSubclassWindow(HWND window, WNDPROC procedure, DWORD initialFlags)
{
    if (!window || !IsWindow(window) || !procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND parent = GetParent(window);
    if (!parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    AeroSubclassRecord* parentRecord = AeroGetRecord(parent);
    if (!parentRecord) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return AeroAttachRecord(window, procedure, initialFlags, parentRecord);
}

BOOL AeroAttachRecord(HWND window, WNDPROC procedure, DWORD initialFlags, const AeroSubclassRecord* tmpl)
{
    if (!window || !procedure || !tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (GetPropA(window, AERO_RECORD_PROPERTY)) {
        SetLastError(ERROR_ALREADY_INITIALIZED);
        return FALSE;
    }
    AeroSubclassRecord* record = static_cast<AeroSubclassRecord*>(LocalAlloc(LPTR, sizeof(AeroSubclassRecord)));
    if (!record)
        return FALSE;
    *record = *tmpl;
    record->flags |= initialFlags;
    record->prevWndProc = nullptr;  // the parent's procedure is no fallback for this window
    record->cache1 = -1;
    record->cache2 = -1;

    // The record goes first, so the new procedure finds it from its first message.
    if (!SetPropA(window, AERO_RECORD_PROPERTY, record)) {
        DWORD error = LastErrorOr(ERROR_INVALID_WINDOW_HANDLE);
        LocalFree(record);
        SetLastError(error);
        return FALSE;
    }
    SetLastError(0);
    LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    if (!previous) {
        DWORD error = LastErrorOr(ERROR_INVALID_WINDOW_HANDLE);
        RemovePropA(window, AERO_RECORD_PROPERTY);
        LocalFree(record);
        SetLastError(error);
        return FALSE;
    }
    record->prevWndProc = reinterpret_cast<WNDPROC>(previous);
    return TRUE;
}

BOOL AeroUnsubclassWindow(HWND window, WNDPROC procedure, AeroSubclassRecord* record)
{
    // Only the window's own record, and only while nothing sits on top of the procedure.
    if (!record || AeroGetRecord(window) != record)
        return FALSE;
    if (GetWindowLongPtrA(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(procedure))
        return FALSE;
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->prevWndProc));
    RemovePropA(window, AERO_RECORD_PROPERTY);
    LocalFree(record);
    return TRUE;
}

BOOL AeroSubclassControl(HWND control)
{
    AeroChildContext context = {AAS_ALLCONTROLS, GetParent(control), AeroClassTable()};
    AeroDispatchChild(control, reinterpret_cast<LPARAM>(&context));
    return TRUE;
}

BOOL AeroRendererActs(UINT message, BOOL parentHasRecord, BOOL composed)
{
    return message == WM_DESTROY || message == WM_NCDESTROY || !parentHasRecord || composed;
}

// --- the glass top-level window --------------------------------------------------

BOOL AeroTopLevelActs(UINT message, BOOL composed)
{
    switch (message) {
    case WM_COMMAND:
    case WM_DWMCOMPOSITIONCHANGED:
    case WM_DESTROY:
    case WM_NCDESTROY:
        return TRUE;
    default:
        return composed;
    }
}

AeroStaticColor AeroStaticColorAnswer(BOOL hasRecord, DWORD flags)
{
    if (!hasRecord)
        return ASC_FORWARD;
    if (flags & ASF_BLACKBACKGROUND)
        return ASC_BLACK;
    if (flags & ASF_WHITEBACKGROUND)
        return ASC_WHITE;
    return ASC_REDRAW;
}

DWORD AeroPlayingFlags(DWORD flags, WORD code)
{
    if (code == 2)
        return flags & ~ASF_PLAYING;
    if (code == 1)
        return flags | ASF_PLAYING;
    return flags;
}

LRESULT CALLBACK AeroTopLevelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    if (!record)  // freed at WM_NCDESTROY under another procedure: nothing follows
        return DefWindowProcA(window, message, wParam, lParam);
    WNDPROC previous = record->prevWndProc;  // forwarding uses it after the record is gone
    BOOL composed = AeroIsComposed(record);
    if (!AeroTopLevelActs(message, composed))
        return Forward(previous, window, message, wParam, lParam);

    if (message == record->redrawMessage && RedrawControl(window, reinterpret_cast<HWND>(lParam)))
        return 0;

    switch (message) {
    case WM_PAINT:
        if (IsIconic(window) || (record->flags & ASF_NOSHEETOFGLASS))
            break;
        PaintSheetOfGlass(window, record);
        return 1;

    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
            HWND columns = reinterpret_cast<HWND>(SendMessageA(header->hwndFrom, LVM_GETHEADER, 0, 0));
            if (columns)
                AeroRepaintNow(columns);
        }
        break;
    }

    case WM_COMMAND: {
        HWND control = reinterpret_cast<HWND>(lParam);
        if (!IsChild(window, control))
            break;
        WORD code = HIWORD(wParam);
        if (composed && code == 1)
            AeroRepaintNow(control);
        AeroSubclassRecord* child = AeroGetRecord(control);
        if (child)
            child->flags = AeroPlayingFlags(child->flags, code);
        break;
    }

    case WM_CTLCOLOREDIT: {
        HWND control = reinterpret_cast<HWND>(lParam);
        if (IsChild(window, control))
            AeroRequestRedraw(control, record->redrawMessage);
        break;
    }

    case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        AeroSubclassRecord* child = ControlRecord(window, control);
        switch (AeroStaticColorAnswer(child != nullptr, child ? child->flags : 0)) {
        case ASC_BLACK:
            return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
        case ASC_WHITE:
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        case ASC_REDRAW:
            AeroRequestRedraw(control, record->redrawMessage);
            break;
        case ASC_FORWARD:
            break;
        }
        break;
    }

    case WM_DESTROY:
    case WM_NCDESTROY:
        ReleaseBindings(window, record);
        return AeroEndRenderer(window, AeroTopLevelWndProc, message, wParam, lParam, record);
    }
    return Forward(previous, window, message, wParam, lParam);
}

// --- drawing ------------------------------------------------------------------------

void AeroPaintPrintClient(HWND control, HDC target, RECT* area, BOOL framed)
{
    AeroSubclassRecord* record = AeroGetRecord(control);
    if (!record || !record->themeApi || !area)
        return;
    if (framed)
        InflateRect(area, 1, 1);
    AeroPaintBuffer buffer(record->themeApi, target, *area, FALSE, 0);
    AeroPrintControl(control, buffer, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), AERO_PRINT_ALL,
                     (framed ? AERO_PRINT_FRAMED : 0) | AERO_PRINT_OPAQUE);
}

void AeroDrawRect(const RECT* rect, HDC dc, int dashStyle, DWORD argb, float penWidth)
{
    if (!rect)
        return;
    GdipPen pen(argb, penWidth, dashStyle);
    AeroGdipGraphics graphics(dc);
    if (!pen.Get() || !graphics.Get())
        return;
    GdipDrawRectangleI(graphics.Get(), pen.Get(), rect->left, rect->top, rect->right - rect->left - 1,
                       rect->bottom - rect->top - 1);
}

void AeroDrawFocusRect(const RECT* rect, HDC dc) { AeroDrawRect(rect, dc, AERO_DASH_DOT, 0xFF000000, 1.0f); }

void AeroDrawLine(const POINT* from, const POINT* to, HDC dc, int dashStyle, DWORD argb, float penWidth)
{
    if (!from || !to)
        return;
    GdipPen pen(argb, penWidth, dashStyle);
    AeroGdipGraphics graphics(dc);
    if (!pen.Get() || !graphics.Get())
        return;
    GdipDrawLineI(graphics.Get(), pen.Get(), from->x, from->y, to->x, to->y);
}

void AeroDrawSolidLine(int x1, int y1, int x2, int y2, HDC dc, DWORD argb)
{
    POINT from = {x1, y1};
    POINT to = {x2, y2};
    AeroDrawLine(&from, &to, dc, AERO_DASH_SOLID, argb, 1.0f);
}

void AeroFillRect(const RECT* rect, HDC dc, DWORD argb)
{
    if (!rect)
        return;
    GdipSolidBrush brush(argb);
    AeroGdipGraphics graphics(dc);
    if (!brush.Get() || !graphics.Get())
        return;
    GdipFillRectangleI(graphics.Get(), brush.Get(), rect->left, rect->top, rect->right - rect->left - 1,
                       rect->bottom - rect->top - 1);
}

void AeroOutlineOnParent(HWND control, DWORD argb)
{
    RECT rect;
    if (!GetWindowRect(control, &rect))
        return;
    HWND parent = GetParent(control);
    if (!parent)
        return;
    AeroScreenToClientRect(parent, &rect);
    HDC dc = GetDC(parent);
    if (!dc)
        return;
    AeroDrawRect(&rect, dc, AERO_DASH_SOLID, argb, 1.0f);
    ReleaseDC(parent, dc);
}

BOOL AeroGetEditBorderColor(HWND window, AeroGlassApi* theme, COLORREF* color)
{
    if (!theme || !color)
        return FALSE;
    HTHEME data = theme->OpenThemeData(window, L"Edit");
    if (!data)
        return FALSE;
    // A theme without the colour leaves the caller's preset as the platform left it.
    theme->GetThemeColor(data, EP_BACKGROUNDWITHBORDER, EBWBS_NORMAL, TMT_BORDERCOLOR, color);
    theme->CloseThemeData(data);
    return TRUE;
}

DWORD AeroArgbFromColorref(COLORREF color)
{
    return 0xFF000000 | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

void AeroDrawClientEdge(HWND control, const AeroSubclassRecord* record)
{
    if (!(GetWindowLongPtrA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    COLORREF color = 0;  // black when the theme says nothing
    // Read for no window: a theme opened for the control would become the one
    // it draws its own parts with.
    AeroGetEditBorderColor(nullptr, record ? record->themeApi : nullptr, &color);
    AeroOutlineOnParent(control, AeroArgbFromColorref(color));
}

int AeroGetButtonThemeState(DWORD style, BOOL hot, BOOL pressed, int checkState, int part, BOOL tracking)
{
    bool disabled = (style & WS_DISABLED) != 0;
    switch (part) {
    case BP_PUSHBUTTON:
        if (disabled)
            return PBS_DISABLED;
        if (tracking)  // the button holds the mouse: pressed only while the cursor is over it
            return hot ? PBS_PRESSED : PBS_HOT;
        if (hot)
            return PBS_HOT;
        return (style & BS_DEFPUSHBUTTON) ? PBS_DEFAULTED : PBS_NORMAL;

    case BP_RADIOBUTTON:
    case BP_CHECKBOX: {
        // Four states per check state: unchecked 1-4, checked 5-8, mixed 9-12.
        int lastCheck = part == BP_RADIOBUTTON ? 1 : 2;
        if (checkState < 0 || checkState > lastCheck)
            return part == BP_RADIOBUTTON ? RBS_UNCHECKEDNORMAL : 0;
        int first = checkState * 4 + 1;
        if (disabled)
            return first + 3;
        if (pressed)
            return first + 2;
        if (hot)
            return first + 1;
        return first;
    }

    case BP_GROUPBOX:
        return disabled ? GBS_DISABLED : GBS_NORMAL;

    default:
        return 0;
    }
}

void AeroScreenToClientRect(HWND window, RECT* rect)
{
    ScreenToClient(window, reinterpret_cast<POINT*>(&rect->left));
    ScreenToClient(window, reinterpret_cast<POINT*>(&rect->right));
}

void AeroClientToScreenRect(HWND window, RECT* rect)
{
    ClientToScreen(window, reinterpret_cast<POINT*>(&rect->left));
    ClientToScreen(window, reinterpret_cast<POINT*>(&rect->right));
}
