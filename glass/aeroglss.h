// Run-time binding of the desktop window manager (dwmapi.dll) and of the
// visual-styles library (uxtheme.dll). Neither is a load-time dependency: the
// program starts where they are missing, and every wrapper answers a defined
// failure when its library or function is absent.
#pragma once
#include <windows.h>
#include <uxtheme.h>

// uxtheme.h spells this one as a macro; here it is a wrapper of its own.
#undef BufferedPaintMakeOpaque

// The system folder's copy of a library, never one lying beside the program
// (an elevated program is often started from a downloads folder).
HMODULE AeroLoadSystemLibrary(LPCWSTR fileName);

// The loader operations a binding needs, and the thread's last error.
class AeroLoader {
public:
    virtual HMODULE Load(LPCWSTR fileName) = 0;               // AeroLoadSystemLibrary
    virtual FARPROC Lookup(HMODULE module, LPCSTR name) = 0;  // GetProcAddress
    virtual void Release(HMODULE module) = 0;                 // FreeLibrary
    virtual DWORD GetError() = 0;
    virtual void SetError(DWORD error) = 0;

protected:
    ~AeroLoader() = default;
};

// The loader every binding of this process uses: the platform's, from its own
// member of the library (aeroload.cpp). A test program that defines this
// function itself serves stand-in libraries instead, and the platform's never
// enters its link.
AeroLoader& AeroProcessLoader();

// One binding of one library. Nothing is cached: each wrapper looks its
// function up by name on every call, so the object holds only the module.
class AeroGlassApi {
public:
    AeroGlassApi() = default;
    ~AeroGlassApi() { Unload(); }
    AeroGlassApi(const AeroGlassApi&) = delete;
    AeroGlassApi& operator=(const AeroGlassApi&) = delete;

    // FALSE with ERROR_ALREADY_INITIALIZED when bound already (the binding
    // stays), else FALSE with the loader's error when the library is missing.
    BOOL LoadDwmApi();
    BOOL LoadUxTheme();
    BOOL IsLoaded() const { return m_module != nullptr; }
    void Unload();

    // dwmapi.dll
    HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins);
    // TRUE only when the platform answers success and a non-zero flag.
    BOOL DwmIsCompositionEnabled();

    // uxtheme.dll
    HRESULT BufferedPaintInit();
    HRESULT BufferedPaintUnInit();
    HTHEME OpenThemeData(HWND window, LPCWSTR classList);
    HRESULT CloseThemeData(HTHEME theme);
    HPAINTBUFFER BeginBufferedPaint(HDC target, const RECT* targetRect, BP_BUFFERFORMAT format,
                                    BP_PAINTPARAMS* params, HDC* bufferDc);
    HRESULT EndBufferedPaint(HPAINTBUFFER buffer, BOOL updateTarget);
    HRESULT BufferedPaintSetAlpha(HPAINTBUFFER buffer, const RECT* rect, BYTE alpha);
    HRESULT BufferedPaintMakeOpaque(HPAINTBUFFER buffer, const RECT* rect);
    HRESULT DrawThemeTextEx(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags,
                            LPRECT rect, const DTTOPTS* options);
    HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
    HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state, const RECT* bounds,
                                          RECT* content);
    HRESULT GetThemeBitmap(HTHEME theme, int part, int state, int property, ULONG flags, HBITMAP* bitmap);
    HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF* color);
    HRESULT GetThemeInt(HTHEME theme, int part, int state, int property, int* value);
    HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, RECT* rect, THEMESIZE kind, SIZE* size);

    // The theme's text glow size for the class list ("CompositedWindow::Window"
    // when null). FALSE with 87 for a null pointer, FALSE with 2 and the size
    // untouched when there is no theme.
    BOOL GetTextGlowSize(int* size, LPCWSTR classList);

private:
    BOOL Bind(LPCWSTR fileName);
    FARPROC Find(LPCSTR name) const;
    HRESULT LookupFailure() const;

    HMODULE m_module = nullptr;
};

// Result of a wrapper whose object is bound to nothing.
#define AERO_E_UNBOUND OLE_E_BLANK  // 0x80040007
