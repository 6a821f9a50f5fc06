#include "glass_test.h"

#include <winternl.h>

#include <cstring>

bool DialogLog::Saw(UINT message) const
{
    for (const MSG& m : seen) {
        if (m.message == message)
            return true;
    }
    return false;
}

bool DialogLog::Saw(UINT message, WPARAM wParam, LPARAM lParam) const
{
    for (const MSG& m : seen) {
        if (m.message == message && m.wParam == wParam && m.lParam == lParam)
            return true;
    }
    return false;
}

static INT_PTR CALLBACK LoggingDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        return TRUE;
    }
    DialogLog* log = reinterpret_cast<DialogLog*>(GetWindowLongPtrA(window, DWLP_USER));
    if (log) {
        MSG m = {};
        m.hwnd = window;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        log->seen.push_back(m);
        if (log->onMessage)
            log->onMessage(window, message);
    }
    return FALSE;
}

HWND OpenDialog(UINT templateId, DialogLog* log)
{
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr,
                                     LoggingDialogProc, reinterpret_cast<LPARAM>(log));
    if (dialog) {
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
        UpdateWindow(dialog);
    }
    return dialog;
}

void RegisterWhiteClass(const char* name)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

std::vector<HWND> Children(HWND window)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

namespace {
BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}
}  // namespace

std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> all;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

LONG_PTR ProcOf(HWND window) { return GetWindowLongPtrA(window, GWLP_WNDPROC); }

RendererLog& Renderers()
{
    static RendererLog log;
    return log;
}

LRESULT CALLBACK TestRendererProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    WNDPROC previous = record ? record->prevWndProc : nullptr;
    if (message == WM_PAINT)
        ++Renderers().paints[window];
    if (message == WM_PRINTCLIENT)
        ++Renderers().prints[window];
    if ((message == WM_DESTROY || message == WM_NCDESTROY) && AeroUnsubclassWindow(window, TestRendererProc, record))
        ++Renderers().detaches;
    if (!previous)
        return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

BOOL TestEntry(HWND control) { return AeroSubclassWindow(control, TestRendererProc, ASF_REDRAWPENDING); }

const AeroClassEntry* TestTable()
{
    static std::vector<AeroClassEntry> table;
    if (table.empty()) {
        const AeroClassEntry* row = AeroClassTable();
        for (; row->className; ++row)
            table.push_back({row->className, row->classBit, TestEntry});
        table.push_back({nullptr, 0, nullptr});
    }
    return table.data();
}

BOOL HandOver(HWND window, DWORD flags) { return AeroAutoSubclassWith(window, flags, 0, TestTable()); }

COLORREF PixelOf(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

void RepaintNow(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

MemoryCanvas::MemoryCanvas(int width, int height) : m_width(width), m_height(height)
{
    BITMAPINFO info = standin::TopDownArgb(width, height);
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
    std::memset(m_bits, 0, static_cast<size_t>(width) * height * 4);
}

MemoryCanvas::~MemoryCanvas()
{
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

DWORD MemoryCanvas::At(int x, int y) const
{
    GdiFlush();
    return m_bits[y * m_width + x];
}

namespace {

// An entry of Wine's GDI handle table, which the process environment block
// points to; Wine keeps one table per process.
struct WineGdiEntry {
    ULONGLONG object;
    ULONG owner;
    USHORT unique;
    BYTE type;
    BYTE flags;
    ULONGLONG user;
};

}  // namespace

int GdiObjects()
{
    DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (count)
        return static_cast<int>(count);
    const BYTE* peb = reinterpret_cast<const BYTE*>(NtCurrentTeb()->ProcessEnvironmentBlock);
    const size_t tableField = sizeof(void*) == 8 ? 0xF8 : 0x94;  // GdiSharedHandleTable
    const WineGdiEntry* table = *reinterpret_cast<const WineGdiEntry* const*>(peb + tableField);
    if (!table)
        return -1;
    int live = 0;
    for (int i = 0; i < 0x10000; ++i)
        live += table[i].type ? 1 : 0;
    return live;
}

