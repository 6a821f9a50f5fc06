#include "aerorndr.h"

AeroThemeData::AeroThemeData(AeroGlassApi* api, HWND window, LPCWSTR classList) : m_api(api)
{
    m_theme = api ? api->OpenThemeData(window, classList) : nullptr;
}

AeroThemeData::~AeroThemeData()
{
    if (m_theme)
        m_api->CloseThemeData(m_theme);
}

AeroPaintBuffer::AeroPaintBuffer(AeroGlassApi* api, HDC target, const RECT& area, BOOL withParams, DWORD paintFlags,
                                 const RECT* exclude)
    : m_api(api)
{
    if (!api || !target)
        return;
    BP_PAINTPARAMS params = {sizeof params, paintFlags, exclude, nullptr};
    m_paint = api->BeginBufferedPaint(target, &area, BPBF_TOPDOWNDIB, withParams ? &params : nullptr, &m_dc);
}

AeroPaintBuffer::~AeroPaintBuffer()
{
    if (m_paint)
        m_api->EndBufferedPaint(m_paint, m_dc != nullptr);
}

AeroSubclassRecord* AeroRendererTakes(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                                      BOOL always)
{
    AeroSubclassRecord* record = AeroGetRecord(window);
    if (!record) {
        *result = DefWindowProcA(window, message, wParam, lParam);
        return nullptr;
    }
    BOOL parentHasRecord = AeroGetRecord(GetParent(window)) != nullptr;
    if (!always && !AeroRendererActs(message, parentHasRecord, AeroIsComposed(record))) {
        *result = CallWindowProcA(record->prevWndProc, window, message, wParam, lParam);
        return nullptr;
    }
    return record;
}

LRESULT AeroEndRenderer(HWND window, WNDPROC procedure, UINT message, WPARAM wParam, LPARAM lParam,
                        AeroSubclassRecord* record)
{
    WNDPROC previous = record->prevWndProc;
    if (!AeroUnsubclassWindow(window, procedure, record) && message == WM_NCDESTROY &&
        AeroGetRecord(window) == record) {
        RemovePropA(window, AERO_RECORD_PROPERTY);
        LocalFree(record);
    }
    // A message the window sends itself from here on finds no record and
    // goes to the default procedure.
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}
