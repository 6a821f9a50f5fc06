#include "standins.h"

#include <cstring>

#include "glass/aeroglss.h"

namespace standin {

namespace {

// The module handles the stand-in loader hands out: addresses nobody loads.
char dwmapiModule;
char uxthemeModule;

HMODULE DwmapiToken() { return reinterpret_cast<HMODULE>(&dwmapiModule); }
HMODULE UxthemeToken() { return reinterpret_cast<HMODULE>(&uxthemeModule); }

// Wine's own uxtheme, for the theme functions the stand-in does not replace.
HMODULE RealUxtheme()
{
    static HMODULE module = LoadLibraryW(L"uxtheme.dll");
    return module;
}

template <class Fn>
Fn Real(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(RealUxtheme(), name)));
}

template <class Fn>
FARPROC Proc(Fn fn)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

struct Buffer {
    HDC target;
    RECT rect;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    DWORD* bits;
};

std::set<Buffer*>& LiveBuffers()
{
    static std::set<Buffer*> buffers;
    return buffers;
}

Buffer* FindBuffer(HPAINTBUFFER handle)
{
    Buffer* buffer = reinterpret_cast<Buffer*>(handle);
    return LiveBuffers().count(buffer) ? buffer : nullptr;
}

// --- dwmapi ---------------------------------------------------------------------

HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled)
{
    // Written also when the call fails: the binding must look at the result.
    *enabled = Current().compositionFlag;
    return Current().compositionResult;
}

HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins)
{
    Current().extensions.push_back({window, *margins});
    return Current().extendResult;
}

// --- uxtheme: buffered paint ------------------------------------------------------

HRESULT WINAPI BufferedPaintInit()
{
    ++Current().paintInits;
    return Current().paintInitResult;
}

HRESULT WINAPI BufferedPaintUnInit()
{
    ++Current().paintUnInits;
    return S_OK;
}

HPAINTBUFFER WINAPI BeginBufferedPaint(HDC target, const RECT* rect, BP_BUFFERFORMAT, BP_PAINTPARAMS*, HDC* out)
{
    if (out)
        *out = nullptr;
    if (Current().buffersFail || !target || !rect || !out || IsRectEmpty(rect))
        return nullptr;
    int width = rect->right - rect->left;
    int height = rect->bottom - rect->top;
    BITMAPINFO info = TopDownArgb(width, height);
    Buffer* buffer = new Buffer{target, *rect, nullptr, nullptr, nullptr, nullptr};
    buffer->bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&buffer->bits), nullptr, 0);
    buffer->dc = CreateCompatibleDC(target);
    if (!buffer->bitmap || !buffer->dc) {
        if (buffer->dc)
            DeleteDC(buffer->dc);
        if (buffer->bitmap)
            DeleteObject(buffer->bitmap);
        delete buffer;
        return nullptr;
    }
    std::memset(buffer->bits, 0, static_cast<size_t>(width) * height * 4);
    buffer->oldBitmap = SelectObject(buffer->dc, buffer->bitmap);
    // The buffer speaks the target's coordinates and starts with its drawing attributes.
    SetWindowOrgEx(buffer->dc, rect->left, rect->top, nullptr);
    SelectObject(buffer->dc, GetCurrentObject(target, OBJ_FONT));
    SetTextColor(buffer->dc, GetTextColor(target));
    SetBkColor(buffer->dc, GetBkColor(target));
    SetBkMode(buffer->dc, GetBkMode(target));
    LiveBuffers().insert(buffer);
    ++Current().openBuffers;
    *out = buffer->dc;
    return reinterpret_cast<HPAINTBUFFER>(buffer);
}

HRESULT WINAPI EndBufferedPaint(HPAINTBUFFER handle, BOOL updateTarget)
{
    Buffer* buffer = FindBuffer(handle);
    if (!buffer)
        return E_INVALIDARG;
    const RECT& r = buffer->rect;
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    GdiFlush();
    if (updateTarget) {
        BitBlt(buffer->target, r.left, r.top, width, height, buffer->dc, r.left, r.top, SRCCOPY);
        FinishedBuffer done;
        done.window = WindowFromDC(buffer->target);
        done.rect = r;
        POINT corner = {r.left, r.top};
        LPtoDP(buffer->target, &corner, 1);
        POINT origin = {};
        GetDCOrgEx(buffer->target, &origin);
        done.screen = {corner.x + origin.x, corner.y + origin.y};
        done.pixels.assign(buffer->bits, buffer->bits + width * height);
        Current().finished.push_back(done);
    }
    SelectObject(buffer->dc, buffer->oldBitmap);
    DeleteDC(buffer->dc);
    DeleteObject(buffer->bitmap);
    LiveBuffers().erase(buffer);
    delete buffer;
    --Current().openBuffers;
    return S_OK;
}

HRESULT WINAPI BufferedPaintSetAlpha(HPAINTBUFFER handle, const RECT* rect, BYTE alpha)
{
    Buffer* buffer = FindBuffer(handle);
    if (!buffer)
        return E_INVALIDARG;
    RECT area = rect ? *rect : buffer->rect;
    IntersectRect(&area, &area, &buffer->rect);
    GdiFlush();
    int width = buffer->rect.right - buffer->rect.left;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            DWORD& pixel = buffer->bits[(y - buffer->rect.top) * width + (x - buffer->rect.left)];
            pixel = (pixel & 0x00FFFFFF) | (static_cast<DWORD>(alpha) << 24);
        }
    }
    return S_OK;
}

// --- uxtheme: the theme answers a test may choose ------------------------------------

HTHEME WINAPI OpenThemeData(HWND window, LPCWSTR classList)
{
    if (!Current().themes) {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    return Real<HTHEME(WINAPI*)(HWND, LPCWSTR)>("OpenThemeData")(window, classList);
}

HRESULT WINAPI GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF* color)
{
    if (Current().overrideColor) {
        *color = Current().borderColor;
        return S_OK;
    }
    return Real<HRESULT(WINAPI*)(HTHEME, int, int, int, COLORREF*)>("GetThemeColor")(theme, part, state, property,
                                                                                    color);
}

HRESULT WINAPI GetThemeInt(HTHEME theme, int part, int state, int property, int* value)
{
    if (Current().overrideGlow) {
        *value = Current().glowSize;
        return S_OK;
    }
    return Real<HRESULT(WINAPI*)(HTHEME, int, int, int, int*)>("GetThemeInt")(theme, part, state, property, value);
}

FARPROC NotFound()
{
    SetLastError(Current().lookupSetsError ? ERROR_PROC_NOT_FOUND : 0);
    return nullptr;
}

class Loader final : public AeroLoader {
public:
    HMODULE Load(LPCWSTR fileName) override
    {
        if (lstrcmpiW(fileName, L"dwmapi.dll") == 0 && Current().hasDwmapi) {
            ++Current().dwmapiReferences;
            return DwmapiToken();
        }
        if (lstrcmpiW(fileName, L"uxtheme.dll") == 0 && Current().hasUxtheme) {
            ++Current().uxthemeReferences;
            return UxthemeToken();
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }

    FARPROC Lookup(HMODULE module, LPCSTR name) override
    {
        if (Current().missing.count(name))
            return NotFound();
        if (module == DwmapiToken()) {
            if (std::strcmp(name, "DwmIsCompositionEnabled") == 0)
                return Proc(DwmIsCompositionEnabled);
            if (std::strcmp(name, "DwmExtendFrameIntoClientArea") == 0)
                return Proc(DwmExtendFrameIntoClientArea);
            return NotFound();
        }
        if (module == UxthemeToken()) {
            static const struct {
                const char* name;
                FARPROC proc;
            } served[] = {
                {"BufferedPaintInit", Proc(BufferedPaintInit)},
                {"BufferedPaintUnInit", Proc(BufferedPaintUnInit)},
                {"BeginBufferedPaint", Proc(BeginBufferedPaint)},
                {"EndBufferedPaint", Proc(EndBufferedPaint)},
                {"BufferedPaintSetAlpha", Proc(BufferedPaintSetAlpha)},
                {"OpenThemeData", Proc(OpenThemeData)},
                {"GetThemeColor", Proc(GetThemeColor)},
                {"GetThemeInt", Proc(GetThemeInt)},
            };
            for (const auto& entry : served) {
                if (std::strcmp(name, entry.name) == 0)
                    return entry.proc;
            }
            FARPROC real = GetProcAddress(RealUxtheme(), name);
            return real ? real : NotFound();
        }
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }

    void Release(HMODULE module) override
    {
        if (module == DwmapiToken() && Current().dwmapiReferences > 0)
            --Current().dwmapiReferences;
        if (module == UxthemeToken() && Current().uxthemeReferences > 0)
            --Current().uxthemeReferences;
    }

    DWORD GetError() override { return GetLastError(); }
    void SetError(DWORD error) override { SetLastError(error); }
};

}  // namespace

Scene& Current()
{
    static Scene scene;
    return scene;
}

void Reset() { Current() = Scene(); }

const FrameExtension* LastExtension(HWND window)
{
    const std::vector<FrameExtension>& all = Current().extensions;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->window == window)
            return &*it;
    }
    return nullptr;
}

const FinishedBuffer* LastBufferAt(HWND window, int x, int y)
{
    const std::vector<FinishedBuffer>& all = Current().finished;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->window == window && it->Contains(x, y))
            return &*it;
    }
    return nullptr;
}

}  // namespace standin

// This program's loader: the stand-ins above.
AeroLoader& AeroProcessLoader()
{
    static standin::Loader loader;
    return loader;
}
