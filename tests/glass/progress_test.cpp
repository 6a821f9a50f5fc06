// The progress-bar renderer: the bar's own drawing, opaque, with its four
// corner pixels transparent.
#include <windows.h>
#include <commctrl.h>

#include "control_samples.h"
#include "glass/controls/aeroprgs.h"
#include "glass/aerorndr.h"
#include "renderer_support.h"

using namespace renderer;

class ProgressRenderer : public RendererTest {};

TEST_F(ProgressRenderer, CornersAreThoseOfTheWindowRectangle)
{
    struct Case {
        RECT area;
        POINT corners[4];
    } cases[] = {
        {{0, 0, 150, 15}, {{0, 0}, {0, 14}, {149, 0}, {149, 14}}},
        {{-1, -1, 149, 14}, {{-1, -1}, {-1, 13}, {148, -1}, {148, 13}}},  // a border around the client area
        {{0, 0, 1, 1}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        POINT corners[4] = {};
        AeroProgressCorners(c.area, corners);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.corners[i].x, corners[i].x) << i;
            EXPECT_EQ(c.corners[i].y, corners[i].y) << i;
        }
    }
}

TEST_F(ProgressRenderer, OnlyTheFourCornerPixelsAreTransparent)
{
    Host host;
    HWND bar = AddSample(host, SampleOf("progress bar"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    SIZE size = ClientSize(bar);
    ASSERT_EQ(150, size.cx);
    ASSERT_EQ(15, size.cy);
    PaintNow(bar);
    const standin::FinishedBuffer* buffer = LastBuffer(bar);
    ASSERT_NE(nullptr, buffer);
    RECT whole = {0, 0, 150, 15};
    EXPECT_TRUE(EqualRect(&whole, &buffer->rect));
    int transparent = 0;
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 150; ++x) {
            bool corner = (x == 0 || x == 149) && (y == 0 || y == 14);
            if (corner)
                EXPECT_EQ(0u, buffer->At(x, y)) << x << "," << y << ": black with alpha 0";
            else
                EXPECT_EQ(255, Alpha(buffer->At(x, y))) << x << "," << y;
            transparent += Alpha(buffer->At(x, y)) == 0;
        }
    }
    EXPECT_EQ(4, transparent);
}

TEST_F(ProgressRenderer, ABorderedBarIsOpaqueOverItsClientArea)
{
    // The corners of its window rectangle lie on the border, which the
    // client area's paint does not reach: the border stays as it is drawn.
    Host host;
    HWND bar = AddSample(host, SampleOf("bordered progress bar"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    PaintNow(bar);
    const standin::FinishedBuffer* buffer = LastBuffer(bar);
    ASSERT_NE(nullptr, buffer);
    RECT window = AeroWindowRectInClient(bar);
    EXPECT_TRUE(EqualRect(&window, &buffer->rect));
    SIZE size = ClientSize(bar);
    RECT client = {0, 0, size.cx, size.cy};
    RECT opaque = BoundsOf(*buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
    RECT inClient;
    IntersectRect(&inClient, &opaque, &client);
    EXPECT_TRUE(EqualRect(&client, &inClient));
    EXPECT_EQ(0u, buffer->At(window.left, window.top));
    EXPECT_EQ(0u, buffer->At(window.right - 1, window.bottom - 1));
}

TEST_F(ProgressRenderer, NewPositionGoesToTheBarAndItsRepaintThroughTheRenderer)
{
    Host host;
    HWND bar = AddSample(host, SampleOf("progress bar"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    HWND twin = AddSample(host, SampleOf("progress bar"), 20, 60);  // left alone
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());

    standin::Current().finished.clear();
    EXPECT_EQ(SendMessageA(twin, PBM_SETPOS, 75, 0), SendMessageA(bar, PBM_SETPOS, 75, 0));
    EXPECT_EQ(75, SendMessageA(bar, PBM_GETPOS, 0, 0));
    UpdateWindow(bar);
    const standin::FinishedBuffer* buffer = LastBuffer(bar);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0u, buffer->At(0, 0));
    // The filled part has grown: the pixel at 70 % now shows the bar's chunk, as on the twin.
    UpdateWindow(twin);
    std::vector<DWORD> own = ShownPixels(twin);
    int x = 150 * 70 / 100;
    EXPECT_EQ(own[7 * 150 + x], buffer->At(x, 7) & 0x00FFFFFF);
}
