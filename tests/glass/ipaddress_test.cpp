// The IP address renderer: fields through the Edit renderer, an opaque white
// frame with a separator dot right of every field but the rightmost.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "control_samples.h"
#include "glass/controls/aeroedit.h"
#include "glass/controls/aeroipad.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

// The class must be registered before the window is created, so each call does it again; repeating
// it does no harm. Returns null when the window could not be created, and then the address message
// is not sent.
HWND AddAddress(Host& host, int x, int y)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&controls);
    HWND control = host.Add(WC_IPADDRESSA, "", WS_TABSTOP, x, y, 140, 20);
    if (control)
        SendMessageA(control, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 10));
    return control;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Windows whose last message left their record behind.
int g_keptRecord = 0;

// A WH_CALLWNDPROCRET hook runs after the window procedure has returned. WM_NCDESTROY is the last
// message a window gets, so a record property still there at that point was not taken off by the
// procedure that handled it. lParam is read only once code is known to be HC_ACTION, and every
// call is passed on to the next hook.
LRESULT CALLBACK CountKeptRecords(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_NCDESTROY && GetPropA(call->hwnd, AERO_RECORD_PROPERTY))
        ++g_keptRecord;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}


}  // namespace

class IPAddressRenderer : public RendererTest {};

TEST_F(IPAddressRenderer, DotsFollowEveryFieldButTheRightmostInAnyOrder)
{
    // Fields 30 wide with gaps of 6, so a dot 2 wide fits between neighbours: the first field ends
    // at 30, its dot spans 30 to 32 and the next field starts at 36.
    const AeroIPAddressField first = {{0, 0, 30, 16}, TRUE, 13, 3};
    const AeroIPAddressField second = {{36, 0, 66, 16}, TRUE, 13, 3};
    const AeroIPAddressField third = {{72, 0, 102, 16}, TRUE, 13, 3};
    const AeroIPAddressField fourth = {{108, 0, 138, 16}, TRUE, 13, 3};
    const RECT expected[] = {{30, 14, 32, 16}, {66, 14, 68, 16}, {102, 14, 104, 16}};
    struct Case {
        const char* what;
        AeroIPAddressField fields[4];
    } cases[] = {
        {"left to right", {first, second, third, fourth}},
        {"last created first", {fourth, third, second, first}},
        {"mixed", {second, fourth, first, third}},
    };
    for (const Case& c : cases) {
        RECT dots[4] = {};
        // The order of the dots is left open: three come back and three different rectangles are
        // looked for among them, so finding each one also rules out a duplicate or a stray dot.
        ASSERT_EQ(3, AeroIPAddressDots(c.fields, 4, dots)) << c.what;
        for (const RECT& want : expected) {
            EXPECT_TRUE(std::any_of(dots, dots + 3, [&](const RECT& dot) { return SameRect(dot, want); }))
                << c.what << ": no dot " << Show(want);
        }
    }
}

// A dot starts at the field's right edge and is 2 by 2. With a font, its bottom is the field's top
// plus the two font numbers: in the second case 4 + 11 + 2 = 17, so it spans 15 to 17. Without a
// font the field's own bottom, 18, takes that place.
TEST_F(IPAddressRenderer, DotRectangleFromFontOrFieldBottom)
{
    struct Case {
        AeroIPAddressField field;
        RECT dot;
    } cases[] = {
        {{{0, 0, 30, 16}, TRUE, 13, 3}, {30, 14, 32, 16}},
        {{{10, 4, 40, 24}, TRUE, 11, 2}, {40, 15, 42, 17}},  // a field lower down
        {{{0, 2, 30, 18}, FALSE, 0, 0}, {30, 16, 32, 18}},   // no font: on the bottom edge
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(c.dot, AeroIPAddressDotRect(c.field))) << Show(AeroIPAddressDotRect(c.field));
    RECT none[1];
    EXPECT_EQ(0, AeroIPAddressDots(&cases[0].field, 1, none)) << "a lone field has no dot";
    EXPECT_EQ(0, AeroIPAddressDots(nullptr, 0, none));
}

TEST_F(IPAddressRenderer, FieldsAreSubclassedAsEditFields)
{
    Host host;
    HWND control = AddAddress(host, 20, 20);
    ASSERT_NE(nullptr, control);
    std::vector<HWND> fields = Children(control);
    ASSERT_EQ(4u, fields.size());
    // Has to come before HandOver: the call is refused while the parent has no record, and the
    // handover is what then subclasses the control along with its fields.
    ASSERT_TRUE(AeroSubclassIPAddress(control) == FALSE) << "the host has no record yet";
    ASSERT_TRUE(host.HandOver());
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroIPAddressProc), GetWindowLongPtrA(control, GWLP_WNDPROC));
    for (HWND field : fields) {
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroEditProc), GetWindowLongPtrA(field, GWLP_WNDPROC));
        EXPECT_NE(nullptr, AeroGetRecord(field));
    }
}

TEST_F(IPAddressRenderer, PaintIsOpaqueWhiteWithThreeBlackDots)
{
    Host host;
    HWND control = AddAddress(host, 20, 20);
    ASSERT_TRUE(host.HandOver());
    // The dots the fields call for, from their places and fonts.
    AeroIPAddressFieldList list = {};
    list.control = control;
    list.measure = GetDC(control);
    EnumChildWindows(control, AeroIPAddressDotProc, reinterpret_cast<LPARAM>(&list));
    ReleaseDC(control, list.measure);
    ASSERT_EQ(4, list.count);
    RECT dots[4];
    ASSERT_EQ(3, AeroIPAddressDots(list.fields, list.count, dots));
    LONG rightmost = 0;
    for (int i = 0; i < list.count; ++i)
        rightmost = std::max(rightmost, list.fields[i].rect.right);

    PaintNow(control);
    const standin::FinishedBuffer* buffer = LastBuffer(control);
    ASSERT_NE(nullptr, buffer);
    RECT client;
    GetClientRect(control, &client);
    EXPECT_TRUE(SameRect(client, buffer->rect));
    RECT opaque = BoundsOf(*buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
    EXPECT_TRUE(SameRect(client, opaque)) << Show(opaque);
    for (int i = 0; i < 3; ++i) {  // the fill leaves its last column and row
        const RECT& dot = dots[i];
        EXPECT_EQ(0xFF000000u, buffer->At(dot.left, dot.top)) << Show(dot);
    }
    RECT black = BoundsOf(*buffer, [](DWORD pixel) { return pixel == 0xFF000000u; });
    // A dot begins at its field's right edge, so one after the rightmost field would carry the
    // black bounds past this value.
    EXPECT_LT(black.right, rightmost) << "no dot right of the rightmost field";
    EXPECT_EQ(0xFFFFFFFFu, buffer->At(client.right - 1, client.bottom - 1));
}

TEST_F(IPAddressRenderer, AFieldsColourRequestBecomesItsDeferredRedraw)
{
    Host host;
    HWND control = AddAddress(host, 20, 20);
    ASSERT_TRUE(host.HandOver());
    // Works off the redraws that the handover queued, so that with the flag cleared below,
    // whatever is pending afterwards comes from the colour request.
    ASSERT_TRUE(Pump());
    HWND field = Children(control)[0];
    AeroGetRecord(field)->flags &= ~ASF_REDRAWPENDING;
    HDC dc = GetDC(field);
    LRESULT brush = SendMessageA(control, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(field));
    ReleaseDC(field, dc);
    EXPECT_NE(0, brush) << "the control's own answer";
    EXPECT_TRUE(AeroGetRecord(field)->flags & ASF_REDRAWPENDING);
    EXPECT_TRUE(RedrawQueued(field));
    // Empties the queue again; otherwise this redraw could still be found by the later check that
    // nothing is queued with composition off.
    ASSERT_TRUE(Pump());

    standin::SetComposition(false);  // off: the request is the control's own business
    AeroGetRecord(field)->flags &= ~ASF_REDRAWPENDING;
    dc = GetDC(field);
    SendMessageA(control, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(field));
    ReleaseDC(field, dc);
    EXPECT_FALSE(AeroGetRecord(field)->flags & ASF_REDRAWPENDING);
    EXPECT_FALSE(RedrawQueued(field));
}

TEST_F(IPAddressRenderer, DestroyedWithItsFieldsLeavesNoRecord)
{
    // The control puts its fields' own procedures back as it ends, over the
    // Edit renderer's: the fields must be detached before that.
    Host host;
    HWND control = AddAddress(host, 20, 20);
    ASSERT_TRUE(host.HandOver());
    std::vector<HWND> fields = Children(control);
    g_keptRecord = 0;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, CountKeptRecords, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    // DestroyWindow sends WM_NCDESTROY to the control and its fields before it returns, so the
    // count is complete here, and unhooking at once keeps the host's own end out of it.
    DestroyWindow(control);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(0, g_keptRecord) << "windows ended with their record";
    for (HWND field : fields)
        EXPECT_FALSE(IsWindow(field));
}
