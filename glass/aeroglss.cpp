#include "aeroglss.h"

#include <vssym32.h>

HMODULE AeroLoadSystemLibrary(LPCWSTR fileName)
{
    // A fixed buffer, not std::wstring: that one string class would bring
    // its whole instantiation from the static runtime into the program.
    WCHAR path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + static_cast<UINT>(lstrlenW(fileName)) >= MAX_PATH)
        return nullptr;
    path[length] = L'\\';
    lstrcpyW(path + length + 1, fileName);
    // The library's own dependencies are then searched beside it, not beside us.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

namespace {

typedef HRESULT(WINAPI* DwmExtendFrameFn)(HWND, const MARGINS*);
typedef HRESULT(WINAPI* DwmCompositionFn)(BOOL*);
typedef HRESULT(WINAPI* NoArgumentFn)();
typedef HTHEME(WINAPI* OpenThemeFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* CloseThemeFn)(HTHEME);
typedef HPAINTBUFFER(WINAPI* BeginPaintFn)(HDC, const RECT*, BP_BUFFERFORMAT, BP_PAINTPARAMS*, HDC*);
typedef HRESULT(WINAPI* EndPaintFn)(HPAINTBUFFER, BOOL);
typedef HRESULT(WINAPI* SetAlphaFn)(HPAINTBUFFER, const RECT*, BYTE);
typedef HRESULT(WINAPI* DrawTextExFn)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPRECT, const DTTOPTS*);
typedef HRESULT(WINAPI* DrawBackgroundFn)(HTHEME, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* ContentRectFn)(HTHEME, HDC, int, int, const RECT*, RECT*);
typedef HRESULT(WINAPI* BitmapFn)(HTHEME, int, int, int, ULONG, HBITMAP*);
typedef HRESULT(WINAPI* ColorFn)(HTHEME, int, int, int, COLORREF*);
typedef HRESULT(WINAPI* IntFn)(HTHEME, int, int, int, int*);
typedef HRESULT(WINAPI* PartSizeFn)(HTHEME, HDC, int, int, RECT*, THEMESIZE, SIZE*);

// FARPROC has no parameters; going through the generic function pointer type
// keeps the compiler from warning about the conversion it cannot check.
template <class Fn>
Fn As(FARPROC proc)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

BOOL AeroGlassApi::LoadDwmApi() { return Bind(L"dwmapi.dll"); }

BOOL AeroGlassApi::LoadUxTheme() { return Bind(L"uxtheme.dll"); }

BOOL AeroGlassApi::Bind(LPCWSTR fileName)
{
    AeroLoader& loader = AeroProcessLoader();
    if (m_module) {
        loader.SetError(ERROR_ALREADY_INITIALIZED);
        return FALSE;
    }
    m_module = loader.Load(fileName);
    return m_module != nullptr;
}

void AeroGlassApi::Unload()
{
    if (!m_module)
        return;
    AeroProcessLoader().Release(m_module);
    m_module = nullptr;
}

FARPROC AeroGlassApi::Find(LPCSTR name) const
{
    AeroLoader& loader = AeroProcessLoader();
    FARPROC proc = loader.Lookup(m_module, name);
    // A failed lookup that left no error would read as success further on.
    if (!proc && loader.GetError() == 0)
        loader.SetError(ERROR_PROC_NOT_FOUND);
    return proc;
}

HRESULT AeroGlassApi::LookupFailure() const
{
    DWORD error = AeroProcessLoader().GetError();
    if (static_cast<HRESULT>(error) <= 0)  // already an HRESULT (Find never leaves 0)
        return static_cast<HRESULT>(error);
    return static_cast<HRESULT>((error & 0xFFFF) | 0x80070000);
}

HRESULT AeroGlassApi::DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    DwmExtendFrameFn fn = As<DwmExtendFrameFn>(Find("DwmExtendFrameIntoClientArea"));
    return fn ? fn(window, margins) : LookupFailure();
}

BOOL AeroGlassApi::DwmIsCompositionEnabled()
{
    if (!m_module) {
        AeroProcessLoader().SetError(static_cast<DWORD>(AERO_E_UNBOUND));
        return FALSE;
    }
    DwmCompositionFn fn = As<DwmCompositionFn>(Find("DwmIsCompositionEnabled"));
    if (!fn)
        return FALSE;
    BOOL enabled = FALSE;
    HRESULT hr = fn(&enabled);
    return (SUCCEEDED(hr) && enabled) ? TRUE : FALSE;
}

HRESULT AeroGlassApi::BufferedPaintInit()
{
    if (!m_module)
        return AERO_E_UNBOUND;
    NoArgumentFn fn = As<NoArgumentFn>(Find("BufferedPaintInit"));
    return fn ? fn() : LookupFailure();
}

HRESULT AeroGlassApi::BufferedPaintUnInit()
{
    if (!m_module)
        return AERO_E_UNBOUND;
    NoArgumentFn fn = As<NoArgumentFn>(Find("BufferedPaintUnInit"));
    return fn ? fn() : LookupFailure();
}

HTHEME AeroGlassApi::OpenThemeData(HWND window, LPCWSTR classList)
{
    if (!m_module) {
        AeroProcessLoader().SetError(static_cast<DWORD>(AERO_E_UNBOUND));
        return nullptr;
    }
    OpenThemeFn fn = As<OpenThemeFn>(Find("OpenThemeData"));
    return fn ? fn(window, classList) : nullptr;
}

HRESULT AeroGlassApi::CloseThemeData(HTHEME theme)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    CloseThemeFn fn = As<CloseThemeFn>(Find("CloseThemeData"));
    return fn ? fn(theme) : LookupFailure();
}

HPAINTBUFFER AeroGlassApi::BeginBufferedPaint(HDC target, const RECT* targetRect, BP_BUFFERFORMAT format,
                                              BP_PAINTPARAMS* params, HDC* bufferDc)
{
    if (!m_module) {
        AeroProcessLoader().SetError(static_cast<DWORD>(AERO_E_UNBOUND));
        return nullptr;
    }
    BeginPaintFn fn = As<BeginPaintFn>(Find("BeginBufferedPaint"));
    return fn ? fn(target, targetRect, format, params, bufferDc) : nullptr;
}

HRESULT AeroGlassApi::EndBufferedPaint(HPAINTBUFFER buffer, BOOL updateTarget)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    EndPaintFn fn = As<EndPaintFn>(Find("EndBufferedPaint"));
    return fn ? fn(buffer, updateTarget) : LookupFailure();
}

HRESULT AeroGlassApi::BufferedPaintSetAlpha(HPAINTBUFFER buffer, const RECT* rect, BYTE alpha)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    SetAlphaFn fn = As<SetAlphaFn>(Find("BufferedPaintSetAlpha"));
    return fn ? fn(buffer, rect, alpha) : LookupFailure();
}

HRESULT AeroGlassApi::BufferedPaintMakeOpaque(HPAINTBUFFER buffer, const RECT* rect)
{
    return BufferedPaintSetAlpha(buffer, rect, 255);
}

HRESULT AeroGlassApi::DrawThemeTextEx(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length,
                                      DWORD flags, LPRECT rect, const DTTOPTS* options)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    DrawTextExFn fn = As<DrawTextExFn>(Find("DrawThemeTextEx"));
    return fn ? fn(theme, dc, part, state, text, length, flags, rect, options) : LookupFailure();
}

HRESULT AeroGlassApi::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                          const RECT* clip)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    DrawBackgroundFn fn = As<DrawBackgroundFn>(Find("DrawThemeBackground"));
    return fn ? fn(theme, dc, part, state, rect, clip) : LookupFailure();
}

HRESULT AeroGlassApi::GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state,
                                                    const RECT* bounds, RECT* content)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    ContentRectFn fn = As<ContentRectFn>(Find("GetThemeBackgroundContentRect"));
    return fn ? fn(theme, dc, part, state, bounds, content) : LookupFailure();
}

HRESULT AeroGlassApi::GetThemeBitmap(HTHEME theme, int part, int state, int property, ULONG flags,
                                     HBITMAP* bitmap)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    BitmapFn fn = As<BitmapFn>(Find("GetThemeBitmap"));
    return fn ? fn(theme, part, state, property, flags, bitmap) : LookupFailure();
}

HRESULT AeroGlassApi::GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF* color)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    ColorFn fn = As<ColorFn>(Find("GetThemeColor"));
    return fn ? fn(theme, part, state, property, color) : LookupFailure();
}

HRESULT AeroGlassApi::GetThemeInt(HTHEME theme, int part, int state, int property, int* value)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    IntFn fn = As<IntFn>(Find("GetThemeInt"));
    return fn ? fn(theme, part, state, property, value) : LookupFailure();
}

HRESULT AeroGlassApi::GetThemePartSize(HTHEME theme, HDC dc, int part, int state, RECT* rect, THEMESIZE kind,
                                       SIZE* size)
{
    if (!m_module)
        return AERO_E_UNBOUND;
    PartSizeFn fn = As<PartSizeFn>(Find("GetThemePartSize"));
    return fn ? fn(theme, dc, part, state, rect, kind, size) : LookupFailure();
}

BOOL AeroGlassApi::GetTextGlowSize(int* size, LPCWSTR classList)
{
    AeroLoader& loader = AeroProcessLoader();
    if (!size) {
        loader.SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HTHEME theme = OpenThemeData(nullptr, classList ? classList : L"CompositedWindow::Window");
    if (!theme) {
        loader.SetError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // A theme without the property leaves the caller's preset in place.
    GetThemeInt(theme, 0, 0, TMT_TEXTGLOWSIZE, size);
    CloseThemeData(theme);
    return TRUE;
}
