// The list-box renderer: the whole list box repainted opaque after scrolling
// through WM_VSCROLL and after painting its frame, and only then.
#include <windows.h>

#include "control_samples.h"
#include "glass/controls/aerolbox.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

// Whether a buffer that finished on the control covers its whole client area, opaque.
bool RepaintedWhole(HWND control)
{
    SIZE size = ClientSize(control);
    for (const standin::FinishedBuffer& buffer : standin::Current().finished) {
        if (buffer.window != control || !buffer.Contains(0, 0) || !buffer.Contains(size.cx - 1, size.cy - 1))
            continue;
        RECT opaque = BoundsOf(buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
        RECT client = {0, 0, size.cx, size.cy};
        if (EqualRect(&opaque, &client))
            return true;
    }
    return false;
}

}  // namespace

class ListBoxRenderer : public RendererTest {};

TEST_F(ListBoxRenderer, RepaintsWholeAfterItsOwnHandlingOfTheseMessagesOnly)
{
    struct Case {
        UINT message;
        BOOL repaints;
    } cases[] = {
        {WM_NCPAINT, TRUE}, {WM_VSCROLL, TRUE}, {WM_HSCROLL, FALSE}, {WM_PAINT, FALSE},
        {WM_MOUSEWHEEL, FALSE}, {WM_KEYDOWN, FALSE}, {WM_TIMER, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.repaints, AeroListBoxRepaintsAfter(c.message)) << c.message;
}

TEST_F(ListBoxRenderer, ScrollingThroughWmVScrollEndsWithTheWholeListBoxRepaintedOpaque)
{
    Host host;
    HWND list = AddSample(host, SampleOf("list box"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());

    standin::Current().finished.clear();
    SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(1, SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_TRUE(RepaintedWhole(list)) << "before WM_VSCROLL returns";
    EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE));

    // Scrolling by other means paints only what the list box itself invalidates.
    standin::Current().finished.clear();
    SendMessageA(list, LB_SETTOPINDEX, 2, 0);
    UpdateWindow(list);
    ASSERT_FALSE(standin::Current().finished.empty()) << "the list box repaints the row it uncovered";
    EXPECT_FALSE(RepaintedWhole(list));
}

TEST_F(ListBoxRenderer, FramePaintEndsWithTheWholeListBoxRepaintedOpaque)
{
    Host host;
    HWND list = AddSample(host, SampleOf("list box"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());

    standin::Current().finished.clear();
    SendMessageA(list, WM_NCPAINT, 1, 0);
    EXPECT_TRUE(RepaintedWhole(list));

    // Composition off: the list box's own handling only.
    standin::SetComposition(false);
    standin::Current().finished.clear();
    SendMessageA(list, WM_NCPAINT, 1, 0);
    SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_TRUE(standin::Current().finished.empty());
}
