// The tree-view renderer: the tree view paints itself, then all of it is
// drawn again opaque, and its border follows even when that fails.
#include <windows.h>
#include <commctrl.h>

#include "control_samples.h"
#include "glass/controls/aerotree.h"
#include "renderer_support.h"

using namespace renderer;

class TreeViewRenderer : public RendererTest {};

TEST_F(TreeViewRenderer, AfterAnyPaintTheWholeClientAreaIsOpaque)
{
    Host host;
    HWND tree = AddSample(host, SampleOf("tree view"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());
    SIZE size = ClientSize(tree);

    // A few pixels of the corner are due; the tree view itself validates them.
    standin::Current().finished.clear();
    RECT corner = {0, 0, 6, 6};
    InvalidateRect(tree, &corner, TRUE);
    UpdateWindow(tree);
    EXPECT_FALSE(GetUpdateRect(tree, nullptr, FALSE));
    const standin::FinishedBuffer* buffer = LastBuffer(tree);
    ASSERT_NE(nullptr, buffer);
    RECT client = {0, 0, size.cx, size.cy};
    EXPECT_TRUE(EqualRect(&client, &buffer->rect));
    RECT opaque = BoundsOf(*buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
    EXPECT_TRUE(EqualRect(&client, &opaque));
    // The items are in it: some pixels are not the background.
    RECT drawn = BoundsOf(*buffer, [](DWORD pixel) { return (pixel & 0x00FFFFFF) != 0x00FFFFFF; });
    EXPECT_FALSE(IsRectEmpty(&drawn));
}

TEST_F(TreeViewRenderer, BorderIsDrawnAlsoWhenTheOpaqueRepaintFails)
{
    const COLORREF border = RGB(0x11, 0x22, 0x33);
    for (bool buffersFail : {false, true}) {
        standin::Reset();
        standin::Current().overrideColor = true;
        standin::Current().borderColor = border;
        Host host;
        HWND tree = AddSample(host, SampleOf("tree view"), 30, 30);
        ASSERT_TRUE(host.HandOver());
        RepaintNow(host.Get());
        ASSERT_TRUE(Pump());
        standin::Current().buffersFail = buffersFail;
        // The parent's frame is drawn over first, so only this paint can bring the border back.
        RECT r = RectInParent(tree);
        HDC dc = GetDC(host.Get());
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(host.Get(), dc);
        ASSERT_NE(border, PixelOf(host.Get(), r.left, r.top));

        standin::Current().finished.clear();
        InvalidateRect(tree, nullptr, TRUE);
        UpdateWindow(tree);
        EXPECT_EQ(border, PixelOf(host.Get(), r.left, r.top)) << buffersFail;
        EXPECT_EQ(border, PixelOf(host.Get(), r.right - 1, r.bottom - 1)) << buffersFail;
        EXPECT_EQ(buffersFail, LastBuffer(tree) == nullptr);
    }
}
