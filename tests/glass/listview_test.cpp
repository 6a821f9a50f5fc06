// The list-view renderer: its header gets the header renderer through the
// list view's entry, and is repainted at once after the list view scrolls or
// paints its frame, and only then.
#include <windows.h>
#include <commctrl.h>

#include "control_samples.h"
#include "glass/controls/aerohdr.h"
#include "glass/controls/aerolctr.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

HWND HeaderOf(HWND list) { return reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0)); }

}  // namespace

class ListViewRenderer : public RendererTest {};

// The header is a child of the list view and so a grandchild of the dialog. AeroAutoSubclass still
// succeeds for AAS_HEADER alone, but neither window gets a record; the list view's bit brings
// both.
TEST_F(ListViewRenderer, HeaderIsReachedThroughTheListViewsEntryOnly)
{
    struct Case {
        DWORD mask;
        bool listSubclassed;
        bool headerSubclassed;
    } cases[] = {
        {AAS_LISTVIEW, true, true},
        {AAS_HEADER, false, false},  // not a direct child of the dialog
        {AAS_ALLCONTROLS, true, true},
    };
    for (const Case& c : cases) {
        Host host;
        HWND list = AddSample(host, SampleOf("report list view"), 20, 20);
        HWND header = HeaderOf(list);
        ASSERT_NE(nullptr, header);
        ASSERT_TRUE(AeroAutoSubclass(host.Get(), c.mask, 0)) << c.mask;
        EXPECT_EQ(c.listSubclassed, AeroGetRecord(list) != nullptr) << c.mask;
        EXPECT_EQ(c.headerSubclassed, AeroGetRecord(header) != nullptr) << c.mask;
        if (c.headerSubclassed) {
            EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroHeaderProc), GetWindowLongPtrA(header, GWLP_WNDPROC));
            EXPECT_TRUE(AeroGetRecord(header)->flags & ASF_REDRAWPENDING);
        }
    }
}

TEST_F(ListViewRenderer, EntryAnswersForItsLastHeaderOrForItself)
{
    Host host;
    // Gives the host a record for its controls to be subclassed under, while the list views, added
    // later, are left to be subclassed by hand.
    ASSERT_TRUE(AeroAutoSubclass(host.Get(), AAS_NOSHEETOFGLASS, 0));
    HWND withoutHeader = AddSample(host, SampleOf("icon list view"), 20, 20);
    ASSERT_EQ(nullptr, GetWindow(withoutHeader, GW_CHILD));
    EXPECT_TRUE(AeroSubclassListView(withoutHeader));

    // A header that has its renderer already keeps it; the list view is subclassed all the same.
    HWND list = AddSample(host, SampleOf("report list view"), 200, 20);
    HWND header = HeaderOf(list);
    AeroSubclassRecord parentless = {};
    ASSERT_TRUE(AeroAttachRecord(header, AeroHeaderProc, 0, &parentless));
    // The list view's entry hands back the header's result: the header is already subclassed, so
    // the answer is FALSE although the list view itself got its procedure, as the last check
    // shows. The error code is read right away, before another call can replace it.
    EXPECT_FALSE(AeroSubclassListView(list));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), GetLastError());
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroListViewProc), GetWindowLongPtrA(list, GWLP_WNDPROC));
}

TEST_F(ListViewRenderer, ChildEnumerationTakesHeadersOnly)
{
    Host host;
    ASSERT_TRUE(AeroAutoSubclass(host.Get(), AAS_NOSHEETOFGLASS, 0));
    struct Case {
        const char* className;
        bool taken;
    } cases[] = {
        {WC_HEADERA, true},
        {"Static", false},
        {WC_LISTBOXA, false},
    };
    for (const Case& c : cases) {
        HWND child = host.Add(c.className, "", 0, 20, 20, 100, 20);
        BOOL result = 7;  // untouched unless taken
        // The return value is TRUE even for a class that is passed over, because FALSE would end
        // an EnumChildWindows run before later children were seen. Whether the child was taken
        // shows in result: a Static leaves the 7 in place.
        EXPECT_TRUE(AeroHeaderChildEnumProc(child, reinterpret_cast<LPARAM>(&result))) << c.className;
        EXPECT_EQ(c.taken ? TRUE : 7, result) << c.className;
        EXPECT_EQ(c.taken, AeroGetRecord(child) != nullptr) << c.className;
    }
}

TEST_F(ListViewRenderer, HeaderIsRepaintedBeforeScrollAndFrameMessagesReturnButNotOnTimers)
{
    // SB_ENDSCROLL moves nothing, so a header repaint in the first two cases comes from the
    // message itself and not from columns that moved.
    struct Case {
        UINT message;
        WPARAM wParam;
        bool repaints;
    } cases[] = {
        {WM_HSCROLL, SB_ENDSCROLL, true},
        {WM_VSCROLL, SB_ENDSCROLL, true},
        {WM_NCPAINT, 1, true},
        {WM_TIMER, 0x7357, false},
        {WM_MOUSEWHEEL, 0, false},
        {WM_KEYDOWN, VK_SHIFT, false},
    };
    Host host;
    HWND list = AddSample(host, SampleOf("report list view"), 20, 20);
    HWND header = HeaderOf(list);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());
    for (const Case& c : cases) {
        EXPECT_EQ(c.repaints ? TRUE : FALSE, AeroListViewRepaintsHeaderAfter(c.message)) << c.message;
        standin::Current().finished.clear();
        SendMessageA(list, c.message, c.wParam, 0);
        // Looked up before Pump runs, so a repaint that was merely queued does not count; the Pump
        // at the end of the loop keeps such leftovers out of the next case.
        const standin::FinishedBuffer* painted = LastBuffer(header);
        EXPECT_EQ(c.repaints, painted != nullptr) << c.message;
        if (painted) {
            SIZE size = ClientSize(header);
            RECT client = {0, 0, size.cx, size.cy};
            RECT opaque = BoundsOf(*painted, [](DWORD pixel) { return Alpha(pixel) == 255; });
            EXPECT_TRUE(EqualRect(&client, &opaque)) << c.message;
        }
        ASSERT_TRUE(Pump());
    }
}

TEST_F(ListViewRenderer, HorizontalScrollRepaintsTheMovedHeaderAtOnce)
{
    Host host;
    HWND list = AddSample(host, SampleOf("report list view"), 20, 20);
    HWND header = HeaderOf(list);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());
    standin::Current().finished.clear();
    SendMessageA(list, WM_HSCROLL, SB_LINERIGHT, 0);
    // Shows that the list view really scrolled; with columns that fit, the checks below would say
    // nothing about a moved header.
    ASSERT_GT(GetScrollPos(list, SB_HORZ), 0) << "the columns are wider than the list view";
    EXPECT_NE(nullptr, LastBuffer(header));
    EXPECT_FALSE(GetUpdateRect(header, nullptr, FALSE));
}

TEST_F(ListViewRenderer, APaintCoversTheHeaderWhenItsUpdateAreaMeetsAVisibleHeader)
{
    // Rectangles leave out their right and bottom edges. The header's last row is 19, so an update
    // from 20 down only touches it and does not count, while one from 10 to 30 shares rows 10 to
    // 19 with it. An empty update area meets nothing.
    const RECT header = {0, 0, 146, 20};
    struct Case {
        RECT update;
        BOOL visible;
        BOOL covers;
    } cases[] = {
        {{0, 0, 146, 96}, TRUE, TRUE},
        {{20, 10, 30, 30}, TRUE, TRUE},
        {{20, 40, 30, 50}, TRUE, FALSE},
        {{0, 20, 146, 96}, TRUE, FALSE},  // just below it
        {{0, 0, 146, 96}, FALSE, FALSE},  // LVS_NOCOLUMNHEADER
        {{0, 0, 0, 0}, TRUE, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.covers, AeroListViewCoversHeader(c.update, c.visible, header)) << c.update.top << " " << c.visible;
}

TEST_F(ListViewRenderer, PaintsAllOfItselfOpaqueWhateverTheUpdateArea)
{
    Host host;
    HWND list = AddSample(host, SampleOf("report list view"), 20, 20);
    HWND header = HeaderOf(list);
    ASSERT_TRUE(host.HandOver());
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());
    standin::Current().finished.clear();
    RECT corner = {20, 40, 30, 50};
    InvalidateRect(list, &corner, TRUE);
    UpdateWindow(list);
    EXPECT_EQ(nullptr, LastBuffer(header)) << "the paint did not reach the header";
    const standin::FinishedBuffer* buffer = LastBuffer(list);
    ASSERT_NE(nullptr, buffer);
    RECT expected;
    GetWindowRect(list, &expected);
    // Turns the window rectangle into the list view's client coordinates, as the two corner points
    // of one RECT. The client area starts at 0,0, so a frame gives a negative left and top, and
    // the buffer has to include it.
    MapWindowPoints(HWND_DESKTOP, list, reinterpret_cast<POINT*>(&expected), 2);
    EXPECT_TRUE(EqualRect(&expected, &buffer->rect));
    RECT opaque = BoundsOf(*buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
    EXPECT_TRUE(EqualRect(&expected, &opaque));
}

// The list view erases and prints over its header, which its frame paint had
// repainted already in the same redraw.
TEST_F(ListViewRenderer, AfterAFullRedrawTheHeaderShowsItsOwnOpaqueDrawing)
{
    Host host;
    HWND list = AddSample(host, SampleOf("report list view"), 20, 20);
    HWND header = HeaderOf(list);
    ASSERT_TRUE(host.HandOver());
    standin::Current().finished.clear();
    RepaintNow(host.Get());
    ASSERT_TRUE(Pump());

    std::vector<DWORD> shown = ShownPixels(header);
    SIZE size = ClientSize(header);
    int differing = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            // The last buffer the header finished over this pixel; null would mean that the header
            // did not draw there itself since the list was cleared.
            const standin::FinishedBuffer* own = standin::LastBufferAt(header, x, y);
            ASSERT_NE(nullptr, own) << x << "," << y;
            // Each pixel adds 0 or 1. The alpha byte is masked off for the colour comparison and
            // then tested on its own, so the right colour with an alpha below 255 still counts as
            // differing. Rows follow one another in shown: at a width of 146, x 3 and y 2 is entry
            // 2 * 146 + 3 = 295.
            differing += shown[y * size.cx + x] != (own->At(x, y) & 0x00FFFFFF) || Alpha(own->At(x, y)) != 255;
        }
    }
    EXPECT_EQ(0, differing);
}
