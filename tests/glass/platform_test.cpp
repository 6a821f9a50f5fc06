// The product's own loader against Wine's dwmapi and uxtheme: composition is
// off there, so the framework must hand dialogs over and then stay out of the
// way. This program links no stand-ins.
#include <gtest/gtest.h>
#include <windows.h>

#include "../unit/modal_runner.h"
#include "app/AboutDialog.h"
#include "app/resource.h"
#include "glass/aerosubc.h"

namespace {

struct Seen {
    int paints = 0;
    LONG_PTR original = 0;
    bool destroyed = false;
    bool detachedBeforeDestroy = false;
};

INT_PTR CALLBACK WatchingDialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        return TRUE;
    }
    Seen* seen = reinterpret_cast<Seen*>(GetWindowLongPtrA(window, DWLP_USER));
    if (!seen)
        return FALSE;
    if (message == WM_PAINT)
        ++seen->paints;
    if (message == WM_DESTROY) {
        seen->destroyed = true;
        seen->detachedBeforeDestroy =
            !AeroGetRecord(window) && GetWindowLongPtrA(window, GWLP_WNDPROC) == seen->original;
    }
    return FALSE;
}

}  // namespace

TEST(Platform, BindingsAnswerAsWineDoes)
{
    AeroGlassApi dwm;
    ASSERT_TRUE(dwm.LoadDwmApi());
    EXPECT_FALSE(dwm.DwmIsCompositionEnabled());

    AeroGlassApi theme;
    ASSERT_TRUE(theme.LoadUxTheme());
    ASSERT_EQ(S_OK, theme.BufferedPaintInit());
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT rect = {0, 0, 8, 8};
    HDC buffer = nullptr;
    HPAINTBUFFER paint = theme.BeginBufferedPaint(memory, &rect, BPBF_TOPDOWNDIB, nullptr, &buffer);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(theme.BufferedPaintSetAlpha(paint, &rect, 255), theme.BufferedPaintMakeOpaque(paint, &rect));
    EXPECT_EQ(S_OK, theme.EndBufferedPaint(paint, TRUE));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(S_OK, theme.BufferedPaintUnInit());
}

TEST(Platform, MainTemplateIsHandedOverAndPaintsAsBefore)
{
    Seen seen;
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                                     WatchingDialogProc, reinterpret_cast<LPARAM>(&seen));
    ASSERT_NE(nullptr, dialog);
    seen.original = GetWindowLongPtrA(dialog, GWLP_WNDPROC);
    ASSERT_TRUE(AeroAutoSubclass(dialog, AAS_ALLCONTROLS, 0));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroTopLevelWndProc), GetWindowLongPtrA(dialog, GWLP_WNDPROC));
    EXPECT_FALSE(AeroIsComposed(AeroGetRecord(dialog)));

    seen.paints = 0;
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(1, seen.paints) << "composition off: the dialog paints itself";
    HDC dc = GetDC(dialog);
    EXPECT_NE(RGB(0, 0, 0), GetPixel(dc, 1, 1));
    ReleaseDC(dialog, dc);

    DestroyWindow(dialog);
    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(seen.detachedBeforeDestroy);
}

TEST(Platform, AboutBoxOpensWithoutGlass)
{
    AboutDialog about;
    bool checked = false;
    RunModalWith(about, [&](HWND dialog) {
        checked = true;
        ShowWindow(dialog, SW_SHOWNORMAL);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const AeroSubclassRecord* record = AeroGetRecord(dialog);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(static_cast<DWORD>(ASF_NOSHEETOFGLASS), record->flags);
        HDC dc = GetDC(dialog);
        EXPECT_NE(RGB(0, 0, 0), GetPixel(dc, 1, 1));
        ReleaseDC(dialog, dc);
    });
    EXPECT_TRUE(checked);
}
