#include "aerosubc.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "aerorndr.h"

namespace {

// The whole client area as glass: the hand-over's frame and the top-level paint's.
const MARGINS kSheetOfGlass = {-1, -1, -1, -1};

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

namespace {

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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
