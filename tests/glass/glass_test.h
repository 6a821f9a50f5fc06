// Shared pieces of the glass tests: dialogs from the real templates with a
// procedure that logs what reaches it, a recording renderer to stand for the
// control renderers, and 32-bit canvases whose pixels a test can read.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <vector>

#include "glass/aerosubc.h"
#include "standins.h"

// What reached a test dialog's own procedure.
struct DialogLog {
    std::vector<MSG> seen;
    std::function<void(HWND, UINT)> onMessage;  // called for every message after logging

    bool Saw(UINT message) const;
    bool Saw(UINT message, WPARAM wParam, LPARAM lParam) const;
};

// A modeless dialog from the executable's template, shown, with a dialog
// procedure that only logs into `log` (which must outlive the window).
HWND OpenDialog(UINT templateId, DialogLog* log);

// The direct children of a window, in Z order.
std::vector<HWND> Children(HWND window);
// Every window below `window`, children of children included.
std::vector<HWND> Descendants(HWND window);

// Registers a window class of this module with the default procedure and a
// white background; registering it again fails harmlessly.
void RegisterWhiteClass(const char* name);

// The window procedure as the framework reads it.
LONG_PTR ProcOf(HWND window);

// The recording renderer: follows the renderer gate (detaches at
// WM_DESTROY and WM_NCDESTROY) and counts what its controls receive.
struct RendererLog {
    std::map<HWND, int> paints;
    std::map<HWND, int> prints;
    int detaches = 0;
};
RendererLog& Renderers();
LRESULT CALLBACK TestRendererProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TestEntry(HWND control);  // AeroSubclassWindow with the recording renderer, initial ASF_REDRAWPENDING

// The table of classes with every entry replaced by TestEntry.
const AeroClassEntry* TestTable();

// Hands a window over with the test table.
BOOL HandOver(HWND window, DWORD flags);

// The colour of a client pixel as the window shows it.
COLORREF PixelOf(HWND window, int x, int y);

// The GDI objects this process holds, the stock objects among them: the
// platform's count where it gives one; Wine answers 0, so there the live
// entries of its per-process GDI handle table are counted.
int GdiObjects();

// Repaints a window and its children now.
void RepaintNow(HWND window);

// A memory DC on a 32-bit top-down bitmap, zero-filled.
class MemoryCanvas {
public:
    MemoryCanvas(int width, int height);
    ~MemoryCanvas();
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    DWORD At(int x, int y) const;  // 0xAARRGGBB

private:
    int m_width;
    int m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    DWORD* m_bits = nullptr;
};

// Every test starts from a fresh stand-in scene and an empty renderer log.
class GlassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::Reset();
        Renderers() = RendererLog();
    }
};
