// The trackbar renderer: its layout decisions, and the whole control drawn
// into a buffer that starts transparent.
#include <windows.h>
#include <commctrl.h>
#include <vsstyle.h>

#include <vector>

#include "control_samples.h"
#include "glass/aerorndr.h"
#include "glass/controls/aeroslid.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

HWND AddTrackbar(Host& host, DWORD style, int x, int y)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HWND bar = host.Add(TRACKBAR_CLASSA, "", style, x, y, 200, 40);
    SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(bar, TBM_SETTICFREQ, 20, 0);
    SendMessageA(bar, TBM_SETSEL, TRUE, MAKELPARAM(20, 60));
    SendMessageA(bar, TBM_SETPOS, TRUE, 40);
    return bar;
}

RECT Channel(HWND bar)
{
    RECT r = {};
    SendMessageA(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

RECT Thumb(HWND bar)
{
    RECT r = {};
    SendMessageA(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

}  // namespace

class TrackbarRenderer : public RendererTest {};

TEST_F(TrackbarRenderer, ThumbStateLastApplyingWins)
{
    struct Case {
        BOOL focused, hot, pressed, disabled;
        int state;
    } cases[] = {
        {FALSE, FALSE, FALSE, FALSE, TUS_NORMAL},
        {TRUE, FALSE, FALSE, FALSE, TUS_FOCUSED},
        {FALSE, TRUE, FALSE, FALSE, TUS_HOT},
        {TRUE, TRUE, FALSE, FALSE, TUS_HOT},
        {TRUE, FALSE, TRUE, FALSE, TUS_PRESSED},  // dragged with the cursor off the thumb
        {TRUE, TRUE, TRUE, FALSE, TUS_PRESSED},
        {TRUE, TRUE, FALSE, TRUE, TUS_DISABLED},   // disabled even with the focus
        {FALSE, FALSE, FALSE, TRUE, TUS_DISABLED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.state, AeroTrackbarThumbState(c.focused, c.hot, c.pressed, c.disabled))
            << c.focused << c.hot << c.pressed << c.disabled;
}

TEST_F(TrackbarRenderer, ThumbPartTickSidesAndBandOffsetFollowTheStyle)
{
    const SIZE tick = {4, 5};
    struct Case {
        DWORD style;
        int part;
        int sides;
        int offset;
    } cases[] = {
        {0, TKP_THUMBBOTTOM, 2, 1},
        {TBS_TOP, TKP_THUMBTOP, 1, 5 + 6},
        {TBS_BOTH, TKP_THUMB, 3, 5 + 6},
        {TBS_TOP | TBS_BOTH, TKP_THUMB, 1, 5 + 6},  // ticks on top only, thumb without a point
        {TBS_VERT, TKP_THUMBRIGHT, 2, 1},
        {TBS_VERT | TBS_LEFT, TKP_THUMBLEFT, 1, 4 + 6},
        {TBS_VERT | TBS_BOTH, TKP_THUMBVERT, 3, 4 + 6},
        {TBS_NOTICKS | TBS_BOTH, TKP_THUMB, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.part, AeroTrackbarThumbPart(c.style)) << std::hex << c.style;
        EXPECT_EQ(c.sides, AeroTrackbarTickSides(c.style)) << std::hex << c.style;
        EXPECT_EQ(c.offset, AeroTrackbarBandOffset(c.style, tick)) << std::hex << c.style;
    }
    EXPECT_EQ(AeroArgbFromColorref(GetSysColor(COLOR_BTNSHADOW)), AeroTrackbarTickColor(0));
    EXPECT_EQ(AeroArgbFromColorref(GetSysColor(COLOR_3DLIGHT)), AeroTrackbarTickColor(WS_DISABLED));
}

TEST_F(TrackbarRenderer, SelectionIsProportionalSnapsToTicksAndNeedsAValidRange)
{
    const RECT channel = {8, 10, 208, 14};
    const std::vector<LONG> values = {20, 40, 60, 80};
    const std::vector<LONG> positions = {50, 90, 130, 170};
    const std::vector<LONG> none;
    struct Case {
        const char* what;
        DWORD style;
        LONG min, max, start, end;
        const std::vector<LONG>& positions;
        BOOL valid;
        LONG left, right;  // the end positions; the fill starts one pixel further right
    } cases[] = {
        {"proportional", 0, 0, 100, 20, 60, positions, TRUE, 48, 128},
        {"snapped", TBS_AUTOTICKS, 0, 100, 20, 60, positions, TRUE, 50, 130},
        {"start on no tick", TBS_AUTOTICKS, 0, 100, 30, 60, positions, TRUE, 68, 130},
        {"no tick positions", TBS_AUTOTICKS, 0, 100, 20, 60, none, TRUE, 48, 128},
        {"empty at the start", 0, 0, 100, 0, 0, positions, FALSE, 0, 0},
        {"start at the maximum", 0, 0, 100, 100, 100, positions, FALSE, 0, 0},
        {"whole range", 0, 0, 100, 0, 100, positions, TRUE, 8, 208},
        {"reversed ends", 0, 0, 100, 60, 20, positions, TRUE, 128, 48},
        {"range too wide for 32 bits", 0, 0, 40000000, 10000000, 30000000, none, TRUE, 58, 158},
    };
    for (const Case& c : cases) {
        const std::vector<LONG>& v = c.positions.empty() ? none : values;
        AeroTrackbarSelection s =
            AeroTrackbarSelectionOf(c.style, channel, 0, c.min, c.max, c.start, c.end, v, c.positions);
        EXPECT_EQ(c.valid, s.valid) << c.what;
        if (!c.valid)
            continue;
        EXPECT_EQ(c.left, s.start) << c.what;
        EXPECT_EQ(c.right, s.end) << c.what;
        RECT fill = {c.left + 1, 13, c.right + 1, 12};
        EXPECT_TRUE(SameRect(fill, s.fill)) << c.what << " " << Show(s.fill);
    }
}

TEST_F(TrackbarRenderer, TicksSitUnderTheThumbsEndsAndAtTheirPositions)
{
    const SIZE tick = {4, 5};
    const SIZE thumb = {10, 20};
    const RECT band = {8, 2, 208, 22};  // horizontal: the channel's ends, the thumb's height
    const RECT vband = {2, 8, 12, 208}; // vertical: the thumb's width, the channel's ends
    const std::vector<LONG> positions = {50, 90};
    struct Case {
        const char* what;
        DWORD style;
        int side;
        const RECT& band;
        std::vector<RECT> ticks;
        LONG base;
    } cases[] = {
        {"below", 0, 1, band, {{13, 23, 15, 30}, {203, 23, 205, 30}}, 30},
        {"above", TBS_TOP, 0, band, {{13, -5, 15, 2}, {203, -5, 205, 2}}, 2},
        {"below with auto ticks", TBS_AUTOTICKS, 1, band,
         {{13, 23, 15, 30}, {203, 23, 205, 30}, {50, 23, 52, 29}, {90, 23, 92, 29}}, 29},
        {"above with auto ticks", TBS_AUTOTICKS, 0, band,
         {{13, -5, 15, 2}, {203, -5, 205, 2}, {50, -4, 52, 2}, {90, -4, 92, 2}}, 2},
        {"right", TBS_VERT | TBS_AUTOTICKS, 1, vband,
         {{13, 18, 19, 20}, {13, 198, 19, 200}, {13, 50, 18, 52}, {13, 90, 18, 92}}, 18},
        {"left", TBS_VERT | TBS_LEFT, 0, vband, {{-4, 18, 2, 20}, {-4, 198, 2, 200}}, 2},
    };
    for (const Case& c : cases) {
        AeroTrackbarSide side = AeroTrackbarSideTicks(c.style, c.side, c.band, tick, thumb, positions);
        ASSERT_EQ(c.ticks.size(), side.ticks.size()) << c.what;
        for (size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_TRUE(SameRect(c.ticks[i], side.ticks[i])) << c.what << " " << i << " " << Show(side.ticks[i]);
        EXPECT_EQ(c.base, side.markerBase) << c.what;
    }
}

TEST_F(TrackbarRenderer, MarkersAreTrianglesPointingAwayFromTheSelection)
{
    struct Case {
        DWORD style;
        int side;
        std::vector<AeroTrackbarLine> lines;
    } cases[] = {
        {0, 1, {{48, 28, 48, 26}, {48, 28, 46, 28}, {46, 28, 48, 26},
                {128, 28, 128, 26}, {128, 28, 130, 28}, {130, 28, 128, 26}}},
        {0, 0, {{48, 28, 48, 26}, {48, 26, 46, 26}, {46, 26, 48, 28},
                {128, 28, 128, 26}, {128, 26, 130, 26}, {130, 26, 128, 28}}},
        {TBS_VERT, 1, {{28, 48, 26, 48}, {28, 48, 28, 46}, {28, 46, 26, 48},
                       {28, 128, 26, 128}, {28, 128, 28, 130}, {28, 130, 26, 128}}},
    };
    for (const Case& c : cases) {
        std::vector<AeroTrackbarLine> lines = AeroTrackbarMarkers(c.style, c.side, 30, 48, 128);
        ASSERT_EQ(c.lines.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(c.lines[i].x1, lines[i].x1) << c.style << " " << c.side << " " << i;
            EXPECT_EQ(c.lines[i].y1, lines[i].y1) << c.style << " " << c.side << " " << i;
            EXPECT_EQ(c.lines[i].x2, lines[i].x2) << c.style << " " << c.side << " " << i;
            EXPECT_EQ(c.lines[i].y2, lines[i].y2) << c.style << " " << c.side << " " << i;
        }
    }
}

TEST_F(TrackbarRenderer, OnGlassTheControlIsDrawnOnTransparency)
{
    Host host;
    HWND bar = AddTrackbar(host, TBS_AUTOTICKS | TBS_ENABLESELRANGE, 20, 20);
    ASSERT_TRUE(host.HandOver());
    PaintNow(bar);
    const standin::FinishedBuffer* buffer = LastBuffer(bar);
    ASSERT_NE(nullptr, buffer) << "no trackbar theme?";
    RECT client;
    GetClientRect(bar, &client);
    EXPECT_TRUE(SameRect(client, buffer->rect));
    EXPECT_EQ(0u, buffer->At(0, 0)) << "untouched pixels stay transparent";
    EXPECT_EQ(0u, buffer->At(client.right - 1, client.bottom - 1));

    // First and last ticks below the thumb band, in the tick colour.
    RECT channel = Channel(bar);
    RECT thumb = Thumb(bar);
    LONG thumbW = thumb.right - thumb.left;
    LONG thumbH = thumb.bottom - thumb.top;
    RECT band = {channel.left, client.top + 2, channel.right, client.top + 2 + thumbH};
    SIZE tick = {};
    HTHEME theme = OpenThemeData(bar, L"TRACKBAR");
    ASSERT_NE(nullptr, theme);
    HDC dc = GetDC(bar);
    GetThemePartSize(theme, dc, TKP_TICS, 1, nullptr, TS_TRUE, &tick);
    ReleaseDC(bar, dc);
    CloseThemeData(theme);
    DWORD tickColor = AeroTrackbarTickColor(0);
    AeroTrackbarSide side = AeroTrackbarSideTicks(TBS_AUTOTICKS, 1, band, tick, {thumbW, thumbH}, {});
    for (size_t i = 0; i < 2; ++i) {
        const RECT& t = side.ticks[i];
        EXPECT_EQ(channel.left + thumbW / 2 + (i ? channel.right - channel.left - thumbW : 0), t.left);
        EXPECT_EQ(tickColor, buffer->At(t.left, t.top)) << Show(t);
        EXPECT_EQ(tickColor, buffer->At(t.left, t.bottom - 2)) << Show(t);
    }
    // The selection fill, in blue, between the snapped ends, clear of the thumb.
    LONG sel = SendMessageA(bar, TBM_GETTICPOS, 0, 0) + 1;  // the tick at 20
    EXPECT_EQ(0xFF0000FFu, buffer->At(sel, channel.top + 3)) << sel;
    // The thumb is drawn opaque where it lies.
    EXPECT_EQ(255, Alpha(buffer->At((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2)));
}

TEST_F(TrackbarRenderer, CompositionOffLeavesTheTrackbarAsItsOwnPaint)
{
    for (DWORD style : {DWORD(0), DWORD(TBS_AUTOTICKS | TBS_ENABLESELRANGE), DWORD(TBS_VERT | TBS_BOTH)}) {
        standin::Reset();
        standin::SetComposition(false);
        Host host;
        HWND subclassed = AddTrackbar(host, style, 10, 20);
        ASSERT_TRUE(host.HandOver());
        HWND twin = AddTrackbar(host, style, 240, 20);  // after the hand-over: left alone
        ASSERT_NE(nullptr, AeroGetRecord(subclassed));
        ASSERT_EQ(nullptr, AeroGetRecord(twin));
        AeroRepaintNow(host.Get());
        for (HWND bar : {subclassed, twin}) {
            SendMessageA(bar, WM_KEYDOWN, VK_RIGHT, 0);
            SendMessageA(bar, WM_KEYUP, VK_RIGHT, 0);
        }
        ASSERT_TRUE(Pump());
        EXPECT_TRUE(standin::Current().finished.empty()) << std::hex << style;
        std::vector<DWORD> shown = ShownPixels(subclassed);
        std::vector<DWORD> own = ShownPixels(twin);
        ASSERT_EQ(own.size(), shown.size());
        EXPECT_TRUE(own == shown) << std::hex << style;
    }
}

TEST_F(TrackbarRenderer, AKeyOrAClickRepaintsAtOnce)
{
    Host host;
    HWND bar = AddTrackbar(host, TBS_AUTOTICKS, 20, 20);
    ASSERT_TRUE(host.HandOver());
    ASSERT_TRUE(Pump());
    standin::Current().finished.clear();
    SendMessageA(bar, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(41, SendMessageA(bar, TBM_GETPOS, 0, 0));
    EXPECT_NE(nullptr, LastBuffer(bar)) << "the key repainted before returning";

    standin::Current().finished.clear();
    RECT thumb = Thumb(bar);
    POINT at = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(41, AeroGetRecord(bar)->cache1) << "the position at the press";
    EXPECT_NE(nullptr, LastBuffer(bar));
    SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}
