// The up-down renderer: the control's own themed drawing on a transparent
// buffer, its outer edge made transparent, and nothing at all without
// visual styles.
#include <windows.h>
#include <commctrl.h>

#include "control_samples.h"
#include "glass/controls/aerospin.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

// What a pixel of the control's client area last received from a buffer.
bool LastPixel(HWND control, int x, int y, DWORD* pixel)
{
    const standin::FinishedBuffer* buffer = standin::LastBufferAt(control, x, y);
    if (!buffer)
        return false;
    *pixel = buffer->At(x, y);
    return true;
}

}  // namespace

class UpDownRenderer : public RendererTest {};

TEST_F(UpDownRenderer, StripsAreTheOuterColumnsAndRowsTheBottomOnlyWhenVertical)
{
    struct Case {
        DWORD style;
        RECT client;
        int count;
        RECT strips[4];
    } cases[] = {
        {0, {0, 0, 17, 22}, 4, {{0, 0, 1, 22}, {16, 0, 17, 22}, {0, 0, 17, 1}, {0, 21, 17, 22}}},
        {UDS_HORZ, {0, 0, 30, 17}, 3, {{0, 0, 1, 17}, {29, 0, 30, 17}, {0, 0, 30, 1}, {}}},
        {UDS_HORZ | UDS_ARROWKEYS, {0, 0, 2, 2}, 3, {{0, 0, 1, 2}, {1, 0, 2, 2}, {0, 0, 2, 1}, {}}},
    };
    for (const Case& c : cases) {
        RECT strips[4] = {};
        ASSERT_EQ(c.count, AeroUpDownClearStrips(c.client, c.style, strips)) << c.style;
        for (int i = 0; i < c.count; ++i)
            EXPECT_TRUE(EqualRect(&c.strips[i], &strips[i])) << c.style << " strip " << i;
    }
}

TEST_F(UpDownRenderer, OuterEdgeIsTransparentAndTheInsideIsTheControlsOwnDrawing)
{
    for (const char* what : {"up-down", "horizontal up-down"}) {
        standin::Reset();
        Host host;
        HWND spin = AddSample(host, SampleOf(what), 20, 20);
        ASSERT_TRUE(host.HandOver()) << what;
        RepaintNow(host.Get());
        ASSERT_TRUE(Pump());
        PaintNow(spin);
        EXPECT_FALSE(GetUpdateRect(spin, nullptr, FALSE)) << what;

        // The control's own drawing, on transparent black as the renderer starts it.
        SIZE size = ClientSize(spin);
        MemoryCanvas own(size.cx, size.cy);
        SendMessageA(spin, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own.Dc()), PRF_CHECKVISIBLE | PRF_CLIENT);
        bool vertical = !(GetWindowLongPtrA(spin, GWL_STYLE) & UDS_HORZ);
        int transparentEdge = 0;
        int keptEdge = 0;
        int sameInside = 0;
        int opaqueInside = 0;
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                DWORD pixel = 0xDEADBEEF;
                ASSERT_TRUE(LastPixel(spin, x, y, &pixel)) << what;
                bool bottom = y == size.cy - 1;
                bool edge = x == 0 || x == size.cx - 1 || y == 0 || (bottom && vertical);
                if (edge) {
                    transparentEdge += pixel == 0;
                } else if (bottom) {
                    keptEdge += pixel == own.At(x, y);
                } else {
                    sameInside += pixel == own.At(x, y);
                    opaqueInside += Alpha(pixel) == 255;
                }
            }
        }
        int inner = (size.cx - 2) * (size.cy - 2);
        int edge = 2 * size.cy + (vertical ? 2 : 1) * (size.cx - 2);
        EXPECT_EQ(edge, transparentEdge) << what;
        EXPECT_EQ(vertical ? 0 : size.cx - 2, keptEdge) << what << ": a horizontal control keeps its bottom row";
        EXPECT_EQ(inner, sameInside) << what;
        EXPECT_GT(opaqueInside, 0) << what << ": the themed drawing keeps its alpha";
    }
}

TEST_F(UpDownRenderer, WithoutVisualStylesNothingIsPaintedAndTheUpdateRegionIsValidated)
{
    Host host;
    HWND spin = AddSample(host, SampleOf("up-down"), 20, 20);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());
    standin::Current().themes = false;
    Extra().requests.clear();
    PaintNow(spin);
    EXPECT_TRUE(standin::Current().finished.empty());
    EXPECT_TRUE(Extra().requests.empty()) << "no buffer is even asked for";
    EXPECT_FALSE(GetUpdateRect(spin, nullptr, FALSE));
}
