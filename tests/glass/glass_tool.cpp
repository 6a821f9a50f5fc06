// Glass preview and glass paint benchmark, on the stand-in composition.
//
//   glass_tool preview MAIN.png ABOUT.png
//       Runs the main dialog and its About box with composition on and writes
//       what the desktop compositor would show: every pixel of the glass area
//       composed by its alpha over a glass-like backdrop. Classic drawing
//       leaves alpha 0 there; buffered paints keep the alpha they finished with.
//   glass_tool gallery GALLERY.png
//       The same for the gallery dialog, which holds a control of every
//       class the framework serves.
//   glass_tool bench [PAINTS]
//       Times full repaints of the main dialog with composition on and off.
//   glass_tool soak [SECONDS]
//       Plays a clip in the gallery's animation control while composition is
//       switched on and off four times a second, and prints the process's
//       kernel handles, GDI objects and threads as it goes. Fails when the
//       handles or GDI objects grew, or a thread outlived the gallery.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../unit/modal_runner.h"
#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "app/resource.h"
#include "avi_clip.h"
#include "gallery.h"
#include "glass/aerogdip.h"
#include "glass/aerosubc.h"
#include "glass_test.h"
#include "installer/installflow.h"
#include "standins.h"

namespace {

const int kBackdropMargin = 24;

// Lets posted redraw requests and paints run, as the modal loop would.
void Settle()
{
    for (int round = 0; round < 8; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER)
                continue;  // the runner's own timers stay with the runner
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void PaintFully(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
}

// The main dialog hands itself over at the end of its initialisation; an
// older build that does not is handed over here, as that line would.
void EnsureHandedOver(HWND dialog, DWORD flags)
{
    if (AeroGetRecord(dialog))
        return;
    std::printf("note: the dialog did not hand itself to the framework; handing it over here\n");
    AeroAutoSubclass(dialog, flags, 0);
}

int CountSubclassedControls(HWND dialog, int* total)
{
    int subclassed = 0;
    *total = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ++*total;
        subclassed += AeroGetRecord(child) ? 1 : 0;
    }
    return subclassed;
}

// --- the compositor's view ------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

// A sky with soft light bands, in screen coordinates so both previews share it.
Rgb Wallpaper(int x, int y)
{
    double t = std::min(1.0, std::max(0.0, y / 900.0));
    Rgb c = {static_cast<int>(40 + 60 * t), static_cast<int>(110 + 50 * (1 - t)), static_cast<int>(190 + 40 * (1 - t))};
    int band = (x + 2 * y) % 260;
    if (band < 60) {
        int light = 40 - std::abs(band - 30);
        c.r += light;
        c.g += light;
        c.b += light / 2;
    }
    return c;
}

// What shows through glass: the wallpaper, tinted and lightened.
Rgb Glass(int x, int y)
{
    Rgb w = Wallpaper(x, y);
    return {(w.r * 55 + 0x74 * 45) / 100, (w.g * 55 + 0xA6 * 45) / 100, (w.b * 55 + 0xD4 * 45) / 100};
}

int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

bool ScreenPixelFromBuffer(const standin::FinishedBuffer& b, int sx, int sy, DWORD* pixel)
{
    int x = sx - b.screen.x;
    int y = sy - b.screen.y;
    if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height())
        return false;
    *pixel = b.pixels[y * b.Width() + x];
    return true;
}

bool BelongsTo(HWND window, HWND dialog) { return window && (window == dialog || IsChild(dialog, window)); }

bool SavePng(const std::vector<DWORD>& argb, int width, int height, const wchar_t* path)
{
    using namespace Gdiplus;
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                              reinterpret_cast<BYTE*>(const_cast<DWORD*>(argb.data())), &bitmap) != Ok)
        return false;
    Status saved = DllExports::GdipSaveImageToFile(bitmap, path, &png, nullptr);
    DllExports::GdipDisposeImage(bitmap);
    return saved == Ok;
}

// Writes the window as the compositor would show it over the backdrop.
bool WriteGlassPreview(HWND window, const wchar_t* path)
{
    RECT w;
    GetWindowRect(window, &w);
    int width = w.right - w.left;
    int height = w.bottom - w.top;

    // The window's pixels as its procedures drew them.
    BITMAPINFO info = standin::TopDownArgb(width, height);
    DWORD* captured = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&captured), nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HDC source = GetWindowDC(window);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
    GdiFlush();

    // The glass area: the frame extended into the client area by the last margins.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT client;
    GetClientRect(window, &client);
    RECT glass = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    RECT opaque = glass;  // the part of the client area the frame does not reach
    const standin::FrameExtension* extension = standin::LastExtension(window);
    if (!extension) {
        SetRectEmpty(&glass);
    } else {
        const MARGINS& m = extension->margins;
        if (m.cxLeftWidth < 0 || m.cxRightWidth < 0 || m.cyTopHeight < 0 || m.cyBottomHeight < 0)
            SetRectEmpty(&opaque);
        else
            SetRect(&opaque, glass.left + m.cxLeftWidth, glass.top + m.cyTopHeight, glass.right - m.cxRightWidth,
                    glass.bottom - m.cyBottomHeight);
    }

    int outWidth = width + 2 * kBackdropMargin;
    int outHeight = height + 2 * kBackdropMargin;
    std::vector<DWORD> out(static_cast<size_t>(outWidth) * outHeight);
    for (int oy = 0; oy < outHeight; ++oy) {
        for (int ox = 0; ox < outWidth; ++ox) {
            int sx = w.left - kBackdropMargin + ox;
            int sy = w.top - kBackdropMargin + oy;
            int x = ox - kBackdropMargin;
            int y = oy - kBackdropMargin;
            Rgb c;
            if (x < 0 || y < 0 || x >= width || y >= height) {
                c = Wallpaper(sx, sy);
            } else {
                DWORD drawn = captured[y * width + x];
                POINT p = {sx, sy};
                bool onGlass = PtInRect(&glass, p) && !PtInRect(&opaque, p);
                DWORD alpha = 255;
                if (onGlass) {
                    alpha = 0;  // classic drawing writes no alpha
                    // A buffer that finished here and was not drawn over since keeps its alpha.
                    const std::vector<standin::FinishedBuffer>& all = standin::Current().finished;
                    for (auto it = all.rbegin(); it != all.rend(); ++it) {
                        DWORD pixel;
                        if (!BelongsTo(it->window, window) || !ScreenPixelFromBuffer(*it, sx, sy, &pixel))
                            continue;
                        if ((pixel & 0x00FFFFFF) == (drawn & 0x00FFFFFF))
                            alpha = pixel >> 24;
                        break;
                    }
                }
                // Premultiplied "over", as the compositor blends a window's surface.
                Rgb under = Glass(sx, sy);
                int keep = 255 - static_cast<int>(alpha);
                c.r = Clamp(static_cast<int>((drawn >> 16) & 0xFF) + under.r * keep / 255);
                c.g = Clamp(static_cast<int>((drawn >> 8) & 0xFF) + under.g * keep / 255);
                c.b = Clamp(static_cast<int>(drawn & 0xFF) + under.b * keep / 255);
            }
            out[oy * outWidth + ox] = 0xFF000000 | (Clamp(c.r) << 16) | (Clamp(c.g) << 8) | Clamp(c.b);
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return SavePng(out, outWidth, outHeight, path);
}

// --- commands ------------------------------------------------------------------------------

const wchar_t* g_aboutPath;
bool g_aboutWritten;

void CALLBACK CaptureAbout(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND about = GetActiveWindow();
    ShowWindow(about, SW_SHOWNORMAL);
    PaintFully(about);
    g_aboutWritten = WriteGlassPreview(about, g_aboutPath);
    PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// The path with a suffix before its extension: C:\\main.png -> C:\\main-running.png.
std::wstring Suffixed(const wchar_t* path, const wchar_t* suffix)
{
    std::wstring text = path;
    size_t dot = text.rfind(L'.');
    return text.substr(0, dot) + suffix + (dot == std::wstring::npos ? L"" : text.substr(dot));
}

// The main dialog as it looks while a script runs: what the button press
// locks, the blank status line and the state label after two ticks. The
// dialog takes ticks only of a run it started, so the label is set here.
bool WriteRunningPreview(HWND dialog, const std::wstring& path)
{
    for (int id : {IDC_PARTITION, IDC_IMAGE, IDC_INSTALL, IDOK})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    SetDlgItemTextA(dialog, IDC_STATUS, "                   ");
    SetDlgItemTextA(dialog, IDC_STATE, ProgressDots(2));
    PaintFully(dialog);
    bool written = WriteGlassPreview(dialog, path.c_str());
    for (int id : {IDC_PARTITION, IDC_IMAGE, IDC_INSTALL, IDOK})
        EnableWindow(GetDlgItem(dialog, id), TRUE);
    return written;
}

// The main dialog in the installed state: a marker on C: while it starts.
bool WriteInstalledPreview(const std::wstring& path)
{
    const char folder[] = "C:\\MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}";
    const char marker[] = "C:\\MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}\\boot.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}";
    CreateDirectoryA(folder, nullptr);
    CloseHandle(CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    bool written = false;
    MainDialog dialog;
    RunModalWith(dialog, [&](HWND hwnd) {
        EnsureHandedOver(hwnd, AAS_ALLCONTROLS);
        SetDlgItemTextA(hwnd, IDC_STATUS, LoadText(IDS_SUCCEEDED).c_str());
        PaintFully(hwnd);
        written = WriteGlassPreview(hwnd, path.c_str());
    });
    DeleteFileA(marker);
    RemoveDirectoryA(folder);
    return written;
}

int Preview(const wchar_t* mainPath, const wchar_t* aboutPath)
{
    standin::Reset();
    standin::SetComposition(true);
    bool mainWritten = false;
    bool runningWritten = false;
    MainDialog dialog;
    RunModalWith(dialog, [&](HWND hwnd) {
        EnsureHandedOver(hwnd, AAS_ALLCONTROLS);
        PaintFully(hwnd);
        mainWritten = WriteGlassPreview(hwnd, mainPath);
        runningWritten = WriteRunningPreview(hwnd, Suffixed(mainPath, L"-running"));
        int total = 0;
        int subclassed = CountSubclassedControls(hwnd, &total);
        std::printf("main dialog: %d of %d controls have a glass renderer\n", subclassed, total);

        g_aboutPath = aboutPath;
        SetTimer(nullptr, 0, 50, CaptureAbout);
        SendMessageA(hwnd, WM_SYSCOMMAND, IDM_ABOUT, 0);
    });
    bool installedWritten = WriteInstalledPreview(Suffixed(mainPath, L"-installed"));
    std::printf("%ls: %s\n%ls: %s\n", mainPath, mainWritten ? "written" : "FAILED", aboutPath,
                g_aboutWritten ? "written" : "FAILED");
    std::printf("running and installed states: %s\n", runningWritten && installedWritten ? "written" : "FAILED");
    return mainWritten && g_aboutWritten && runningWritten && installedWritten ? 0 : 1;
}

int Gallery(const wchar_t* path)
{
    standin::Reset();
    standin::SetComposition(true);
    HWND gallery = OpenGallery(nullptr);
    if (!gallery) {
        std::printf("the gallery did not open\n");
        return 1;
    }
    PaintFully(gallery);
    bool written = WriteGlassPreview(gallery, path);
    int total = 0;
    int subclassed = CountSubclassedControls(gallery, &total);
    std::printf("gallery: %d of %d controls have a glass renderer\n", subclassed, total);
    DestroyWindow(gallery);
    std::printf("%ls: %s\n", path, written ? "written" : "FAILED");
    return written ? 0 : 1;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double TimePaints(HWND dialog, bool composed, int paints)
{
    standin::SetComposition(composed);
    for (int i = 0; i < 5; ++i)
        PaintFully(dialog);
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < paints; ++i)
        PaintFully(dialog);
    QueryPerformanceCounter(&end);
    return Milliseconds(start, end) / paints;
}

int Bench(int paints)
{
    standin::Reset();
    MainDialog dialog;
    RunModalWith(dialog, [&](HWND hwnd) {
        EnsureHandedOver(hwnd, AAS_ALLCONTROLS);
        double on = TimePaints(hwnd, true, paints);
        double off = TimePaints(hwnd, false, paints);
        int total = 0;
        int subclassed = CountSubclassedControls(hwnd, &total);
        std::printf("full repaint of the main dialog, %d paints each (%d of %d controls with a glass renderer)\n",
                    paints, subclassed, total);
        std::printf("  composition on (glass):  %8.3f ms per paint\n", on);
        std::printf("  composition off:         %8.3f ms per paint\n", off);
        std::printf("  ratio glass / plain:     %8.2f\n", off > 0 ? on / off : 0.0);
    });
    return 0;
}


// --- soak ------------------------------------------------------------------------------------

// What the process holds at one moment.
struct Holdings {
    int handles;
    int gdiObjects;
    int threads;
};

// Wine answers no handle count; every open handle answers GetHandleInformation.
int KernelHandles()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count)
        return static_cast<int>(count);
    int open = 0;
    DWORD flags;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4)
        open += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    return open;
}

int Threads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return threads;
}

// The animation control plays on a thread of its own, which holds a DC and a bitmap
// or two while it draws a frame. The lowest of samples spread over several frames'
// time leaves out what that thread holds for a moment; a leak raises every sample.
Holdings Take()
{
    Holdings lowest = {KernelHandles(), GdiObjects(), Threads()};
    for (int sample = 1; sample < 8; ++sample) {
        Sleep(25);
        lowest.handles = std::min(lowest.handles, KernelHandles());
        lowest.gdiObjects = std::min(lowest.gdiObjects, GdiObjects());
    }
    return lowest;
}

void Report(const char* when, const Holdings& h)
{
    std::printf("%-14s handles %5d   GDI objects %5d   threads %3d\n", when, h.handles, h.gdiObjects, h.threads);
    std::fflush(stdout);
}

// Handles every message, the animation's frames and timers among them, for a while.
void RunMessages(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (DWORD now = start; now - start < milliseconds; now = GetTickCount()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - (now - start), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Composition switched as the desktop does it, then a quarter second of play.
// Returns how many frames the renderer painted meanwhile.
int SwitchComposition(HWND gallery, HWND animation, bool on)
{
    standin::SetComposition(on);
    SendMessageA(gallery, WM_DWMCOMPOSITIONCHANGED, 0, 0);
    RedrawWindow(gallery, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    RunMessages(250);
    // The stand-ins keep every finished buffer for tests to read; only the count is wanted here.
    std::vector<standin::FinishedBuffer>& finished = standin::Current().finished;
    int frames = static_cast<int>(std::count_if(finished.begin(), finished.end(),
                                                [&](const standin::FinishedBuffer& b) { return b.window == animation; }));
    finished.clear();
    standin::Current().extensions.clear();
    return frames;
}

// The thread count once the threads that are ending have ended.
int SettledThreads(int expected)
{
    int threads = Threads();
    for (int wait = 0; wait < 20 && threads > expected; ++wait) {
        RunMessages(100);
        threads = Threads();
    }
    return threads;
}

int Soak(int seconds)
{
    standin::Reset();
    standin::SetComposition(true);
    Holdings before = Take();
    Report("before", before);

    HWND gallery = OpenGallery(nullptr);
    if (!gallery) {
        std::printf("the gallery did not open\n");
        return 1;
    }
    std::string clip = WriteClip("glass-soak.avi", Clip(10, 25));
    HWND animation = GetDlgItem(gallery, IDC_G_ANIMATE);
    if (!SendMessageA(animation, ACM_OPENA, 0, reinterpret_cast<LPARAM>(clip.c_str())) ||
        !SendMessageA(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF))) {
        std::printf("the clip did not play\n");
        DestroyWindow(gallery);
        DeleteFileA(clip.c_str());
        return 1;
    }

    // A few rounds first, so what the platform makes once and keeps is made.
    bool on = true;
    for (int i = 0; i < 8; ++i)
        SwitchComposition(gallery, animation, on = !on);
    Holdings start = Take();
    Report("playing", start);

    int switches = 0;
    int frames = 0;
    Holdings now = start;
    for (int second = 1; second <= seconds; ++second) {
        for (int quarter = 0; quarter < 4; ++quarter, ++switches)
            frames += SwitchComposition(gallery, animation, on = !on);
        if (second % 10 == 0 || second == seconds) {
            now = Take();
            char when[32];
            std::snprintf(when, sizeof when, "after %d s", second);
            Report(when, now);
        }
    }

    DestroyWindow(gallery);
    DeleteFileA(clip.c_str());
    Holdings after = Take();
    after.threads = SettledThreads(before.threads);
    Report("closed", after);

    bool flat = now.handles <= start.handles && now.gdiObjects <= start.gdiObjects && after.threads <= before.threads;
    bool played = frames > 0;
    std::printf("%d composition switches, %d frames painted on glass: handles %+d, GDI objects %+d; "
                "threads after closing %+d\n",
                switches, frames, now.handles - start.handles, now.gdiObjects - start.gdiObjects,
                after.threads - before.threads);
    if (!played)
        std::printf("FAILED: the animation painted no frame on glass\n");
    else
        std::printf("%s\n", flat ? "flat: nothing grew, no thread left behind" : "LEAK: see the counts above");
    return played && flat ? 0 : 1;
}

}  // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    AeroGdiplusSession gdiplus;
    int result = 2;
    if (argc == 4 && lstrcmpW(argv[1], L"preview") == 0)
        result = Preview(argv[2], argv[3]);
    else if (argc == 3 && lstrcmpW(argv[1], L"gallery") == 0)
        result = Gallery(argv[2]);
    else if (argc >= 2 && lstrcmpW(argv[1], L"bench") == 0)
        result = Bench(argc >= 3 ? std::max(1, _wtoi(argv[2])) : 200);
    else if (argc >= 2 && lstrcmpW(argv[1], L"soak") == 0)
        result = Soak(argc >= 3 ? std::max(1, _wtoi(argv[2])) : 60);
    else
        std::fprintf(stderr, "usage: glass_tool preview MAIN.png ABOUT.png | glass_tool gallery GALLERY.png | "
                             "glass_tool bench [PAINTS] | glass_tool soak [SECONDS]\n");
    std::fflush(stdout);
    LocalFree(argv);
    return result;
}
