#include "standins.h"

#include <cstring>
#include <utility>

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

// Windows 7 answers frame extension with this while composition is off.
const HRESULT kCompositionDisabled = static_cast<HRESULT>(0x80263001);

struct Buffer {
    HDC target;
    RECT rect;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    DWORD* bits;
    HRGN visible;  // where the target shows, in its logical coordinates; null: everywhere
    bool excludes;
    RECT exclude;
};

// Where a DC shows: the system region (overlapping windows, the update
// region of a paint) and the DC's own clip, in its logical coordinates.
// Null when nothing limits it.
HRGN VisibleRegion(HDC dc)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetRandomRgn(dc, region, SYSRGN) == 1) {
        POINT origin = {};
        GetDCOrgEx(dc, &origin);  // the system region comes in screen coordinates
        OffsetRgn(region, -origin.x, -origin.y);
    } else {
        DeleteObject(region);
        region = nullptr;
    }
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc, clip) == 1) {
        if (region)
            CombineRgn(region, region, clip, RGN_AND);
        else
            std::swap(region, clip);
    }
    DeleteObject(clip);
    if (region) {
        POINT window = {};
        POINT viewport = {};
        GetWindowOrgEx(dc, &window);
        GetViewportOrgEx(dc, &viewport);
        OffsetRgn(region, window.x - viewport.x, window.y - viewport.y);
    }
    return region;
}


// Keeps what a buffer put on the screen, with its alpha.
void Compose(const Buffer& buffer)
{
    Scene& scene = Current();
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (scene.screen.empty()) {
        scene.screen.assign(static_cast<size_t>(screenWidth) * screenHeight, 0);
        scene.screenWritten.assign(scene.screen.size(), false);
    }
    // From the target's logical coordinates to the screen.
    POINT origin = {};
    GetDCOrgEx(buffer.target, &origin);
    POINT zero = {0, 0};
    LPtoDP(buffer.target, &zero, 1);
    const RECT& r = buffer.rect;
    int width = r.right - r.left;
    RegionRects visible(buffer.visible);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            POINT p = {x, y};
            if (!visible.Contains(x, y) || (buffer.excludes && PtInRect(&buffer.exclude, p)))
                continue;
            int sx = x + zero.x + origin.x;
            int sy = y + zero.y + origin.y;
            if (sx < 0 || sy < 0 || sx >= screenWidth || sy >= screenHeight)
                continue;
            size_t at = static_cast<size_t>(sy) * screenWidth + sx;
            scene.screen[at] = buffer.bits[(y - r.top) * width + (x - r.left)];
            scene.screenWritten[at] = true;
        }
    }
}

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
    HRESULT result = Current().compositionFlag ? Current().extendResult : kCompositionDisabled;
    Current().extensions.push_back({window, *margins, result});
    return result;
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

HPAINTBUFFER WINAPI BeginBufferedPaint(HDC target, const RECT* rect, BP_BUFFERFORMAT, BP_PAINTPARAMS* params,
                                       HDC* out)
{
    if (out)
        *out = nullptr;
    if (params && params->cbSize != sizeof(BP_PAINTPARAMS)) {
        ++Current().refusedParams;
        return nullptr;
    }
    if (Current().buffersFail || !target || !rect || !out || IsRectEmpty(rect))
        return nullptr;
    int width = rect->right - rect->left;
    int height = rect->bottom - rect->top;
    BITMAPINFO info = TopDownArgb(width, height);
    Buffer* buffer = new Buffer{target, *rect, nullptr, nullptr, nullptr, nullptr, nullptr, false, {}};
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
    // Windows hands out a buffer it used before, as the last paint left it.
    bool erase = params && (params->dwFlags & BPPF_ERASE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            buffer->bits[y * width + x] = erase ? 0 : Poison(x, y);
    }
    buffer->oldBitmap = SelectObject(buffer->dc, buffer->bitmap);
    // The buffer speaks the target's coordinates and starts with its drawing attributes.
    SetWindowOrgEx(buffer->dc, rect->left, rect->top, nullptr);
    SelectObject(buffer->dc, GetCurrentObject(target, OBJ_FONT));
    SetTextColor(buffer->dc, GetTextColor(target));
    SetBkColor(buffer->dc, GetBkColor(target));
    SetBkMode(buffer->dc, GetBkMode(target));
    // Clipped as the target is, less the exclusion rectangle.
    if (!(params && (params->dwFlags & BPPF_NOCLIP)))
        buffer->visible = VisibleRegion(target);
    if (buffer->visible) {
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(clip, buffer->visible, nullptr, RGN_COPY);
        OffsetRgn(clip, -rect->left, -rect->top);  // the buffer's device coordinates
        SelectClipRgn(buffer->dc, clip);
        DeleteObject(clip);
    }
    if (params && params->prcExclude) {
        buffer->excludes = true;
        buffer->exclude = *params->prcExclude;
        ExcludeClipRect(buffer->dc, buffer->exclude.left, buffer->exclude.top, buffer->exclude.right,
                        buffer->exclude.bottom);
    }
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
        int saved = SaveDC(buffer->target);
        if (buffer->excludes)
            ExcludeClipRect(buffer->target, buffer->exclude.left, buffer->exclude.top, buffer->exclude.right,
                            buffer->exclude.bottom);
        BitBlt(buffer->target, r.left, r.top, width, height, buffer->dc, r.left, r.top, SRCCOPY);
        RestoreDC(buffer->target, saved);
        Compose(*buffer);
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
    if (buffer->visible)
        DeleteObject(buffer->visible);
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
    Current().themeOpens.push_back({window, classList ? classList : L""});
    if (!Current().themes) {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    // Wine's theme lacks the composited window's class; a test can make it
    // present (any class does: GetThemeInt answers for it).
    if (Current().compositedWindowTheme && classList && lstrcmpW(classList, L"CompositedWindow::Window") == 0)
        classList = L"Button";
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

bool Extended(HWND window)
{
    const std::vector<FrameExtension>& all = Current().extensions;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->window != window || FAILED(it->result))
            continue;
        const MARGINS& m = it->margins;
        return m.cxLeftWidth || m.cxRightWidth || m.cyTopHeight || m.cyBottomHeight;
    }
    return false;
}

namespace {

// Where a top-level window's frame is extended over its client area: its
// client rectangle less the inner rectangle the margins leave.
struct Glass {
    RECT client = {};
    RECT inner = {};

    explicit Glass(HWND root)
    {
        GetClientRect(root, &client);
        inner = client;
        const std::vector<FrameExtension>& all = Current().extensions;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->window != root || FAILED(it->result))
                continue;
            const MARGINS& m = it->margins;
            if (m.cxLeftWidth < 0 || m.cxRightWidth < 0 || m.cyTopHeight < 0 || m.cyBottomHeight < 0)
                SetRectEmpty(&inner);  // a sheet of glass
            else
                inner = {client.left + m.cxLeftWidth, client.top + m.cyTopHeight, client.right - m.cxRightWidth,
                         client.bottom - m.cyBottomHeight};
            break;
        }
    }
    bool Covers(POINT p) const { return PtInRect(&client, p) && !PtInRect(&inner, p); }
};

}  // namespace

std::vector<DWORD> Shown(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    int width = client.right;
    int height = client.bottom;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height, 0);
    if (width <= 0 || height <= 0)
        return pixels;
    BITMAPINFO info = TopDownArgb(width, height);
    DWORD* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HDC dc = GetDC(window);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    GdiFlush();

    const Scene& scene = Current();
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    HWND root = GetAncestor(window, GA_ROOT);
    Glass glass(root);
    POINT origin = {0, 0};  // the window's client origin on the screen
    ClientToScreen(window, &origin);
    POINT rootOrigin = {0, 0};
    ClientToScreen(root, &rootOrigin);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            DWORD rgb = bits[y * width + x] & 0x00FFFFFF;
            int sx = x + origin.x;
            int sy = y + origin.y;
            size_t at = static_cast<size_t>(sy) * screenWidth + sx;
            bool onScreen = sx >= 0 && sy >= 0 && sx < screenWidth && sy < screenHeight;
            DWORD alpha;
            if (onScreen && !scene.screen.empty() && scene.screenWritten[at] && (scene.screen[at] & 0x00FFFFFF) == rgb)
                alpha = scene.screen[at] >> 24;
            else
                alpha = glass.Covers({sx - rootOrigin.x, sy - rootOrigin.y}) ? 0 : 255;
            pixels[y * width + x] = (alpha << 24) | rgb;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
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
