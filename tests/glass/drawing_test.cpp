// The glass drawing primitives, read back pixel by pixel from 32-bit bitmaps
// and from windows under Wine.
#include "glass_test.h"

#include <vssym32.h>

#include "app/resource.h"

namespace {

// Opaque, with a different value in each colour channel, so that swapped channels show up as a
// mismatch.
const DWORD kColor = 0xFF112233;

// The right and bottom edges are exclusive, as usual for a RECT: for {0, 0, 10, 5} the outline
// lies on columns 0 and 9 and rows 0 and 4.
bool OnOutline(int x, int y, const RECT& r)
{
    bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    return inside && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1);
}

}  // namespace

class Drawing : public GlassTest {};

TEST_F(Drawing, RectangleOutlineAndFillCoverage)
{
    const RECT rect = {0, 0, 10, 5};
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
        std::function<bool(int, int)> touched;
    } cases[] = {
        {"outline", [&](HDC dc) { AeroDrawRect(&rect, dc, AERO_DASH_SOLID, kColor, 1.0f); },
         [&](int x, int y) { return OnOutline(x, y, rect); }},
        {"fill", [&](HDC dc) { AeroFillRect(&rect, dc, kColor); },
         [](int x, int y) { return x <= 8 && y <= 3; }},  // the last column and row stay empty
    };
    for (const Case& c : cases) {
        // Two pixels wider and higher than the rectangle, so drawing past its right or bottom edge
        // is noticed. The check counts on a new canvas reading 0 everywhere, hence one for each
        // case.
        MemoryCanvas canvas(12, 7);
        c.draw(canvas.Dc());
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x)
                ASSERT_EQ(c.touched(x, y) ? kColor : 0u, canvas.At(x, y)) << c.name << " at " << x << "," << y;
        }
    }
}

TEST_F(Drawing, FocusRectangleIsADottedOpaqueBlackOutline)
{
    const RECT rect = {1, 1, 11, 7};
    MemoryCanvas canvas(12, 8);
    AeroDrawFocusRect(&rect, canvas.Dc());
    int drawn = 0;
    int outline = 0;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            outline += OnOutline(x, y, rect) ? 1 : 0;
            // Opaque black is 0xFF000000 and an empty pixel is 0, so the alpha byte alone tells a
            // drawn dot from the background.
            if (canvas.At(x, y) == 0)
                continue;
            ++drawn;
            EXPECT_EQ(0xFF000000u, canvas.At(x, y)) << x << "," << y;
            EXPECT_TRUE(OnOutline(x, y, rect)) << x << "," << y;
        }
    }
    // The rectangle is 10 by 6, so its outline has 2 * 10 + 2 * 4 = 28 pixels. With the integer
    // division, between 10 and 27 of them must be drawn, which leaves the exact dot pattern open.
    EXPECT_GT(drawn, outline / 3);
    EXPECT_LT(drawn, outline) << "dotted, not solid";
}

TEST_F(Drawing, SolidLineStaysOnItsRow)
{
    MemoryCanvas canvas(12, 5);
    AeroDrawSolidLine(1, 2, 9, 2, canvas.Dc(), kColor);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            // The line goes from (1, 2) to (9, 2): columns 1 to 8 must be set, column 9 of that
            // row is not checked, and everything else must stay empty.
            if (y == 2 && x >= 1 && x <= 8) {
                EXPECT_EQ(kColor, canvas.At(x, y)) << x << "," << y;
            } else if (y != 2 || x < 1 || x > 9) {  // the end point may or may not be drawn
                EXPECT_EQ(0u, canvas.At(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(Drawing, ThemeColoursBecomeOpaqueArgb)
{
    // A COLORREF keeps red in its lowest byte, while ARGB keeps blue there, so the outer two bytes
    // change places and the alpha becomes 0xFF. Pure red, 0x000000FF, turns into 0xFFFF0000.
    struct Case {
        COLORREF color;
        DWORD argb;
    } cases[] = {
        {0x00332211, 0xFF112233},
        {0x00000000, 0xFF000000},
        {0x00FFFFFF, 0xFFFFFFFF},
        {0x000000FF, 0xFFFF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.argb, AeroArgbFromColorref(c.color)) << std::hex << c.color;
}

TEST_F(Drawing, EditBorderColour)
{
    struct Case {
        const char* name;
        bool bound;
        bool themes;
        bool overrideColor;
        BOOL result;
        bool untouched;
    } cases[] = {
        {"no binding", false, true, false, FALSE, true},
        {"visual styles off", true, false, false, FALSE, true},
        {"theme colour", true, true, true, TRUE, false},
        {"Wine's own theme", true, true, false, TRUE, false},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::Current().themes = c.themes;
        standin::Current().overrideColor = c.overrideColor;
        standin::Current().borderColor = 0x00332211;
        AeroGlassApi theme;
        ASSERT_TRUE(theme.LoadUxTheme());
        COLORREF color = 0x00ABCDEF;
        EXPECT_EQ(c.result, AeroGetEditBorderColor(nullptr, c.bound ? &theme : nullptr, &color)) << c.name;
        if (c.untouched) {
            EXPECT_EQ(0x00ABCDEFu, color) << c.name;
        }
        if (c.overrideColor) {
            EXPECT_EQ(0x00332211u, color) << c.name;
        }
    }
}

TEST_F(Drawing, ClientEdgeIsOutlinedOnTheParentOnlyWithTheStyle)
{
    RegisterWhiteClass("GlassWhiteParent");
    // The border colour is set in all three rows, so black in the second shows the fallback
    // without a theme, and white in the third shows that the missing client edge alone prevents
    // the outline.
    struct Case {
        const char* name;
        bool clientEdge;
        bool themes;
        bool drawn;
        COLORREF color;
    } cases[] = {
        {"theme's border colour", true, true, true, RGB(0x11, 0x22, 0x33)},
        {"no theme: black", true, false, true, RGB(0, 0, 0)},
        {"no client edge", false, true, false, RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::Current().themes = c.themes;
        standin::Current().overrideColor = true;
        standin::Current().borderColor = 0x00332211;
        HWND parent = CreateWindowExA(0, "GlassWhiteParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 80, 60, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        // Hidden, so the parent's own white shows where the outline goes.
        HWND control = CreateWindowExA(c.clientEdge ? WS_EX_CLIENTEDGE : 0, "Static", "", WS_CHILD, 10, 10, 30, 20,
                                       parent, nullptr, nullptr, nullptr);
        // Paints the white background now. Left pending, that painting could come after the
        // outline and wipe it out.
        UpdateWindow(parent);
        AeroGlassApi theme;
        ASSERT_TRUE(theme.LoadUxTheme());
        // Built by hand instead of by attaching to the control; all members but the theme binding
        // are zero.
        AeroSubclassRecord record = {};
        record.themeApi = &theme;

        AeroDrawClientEdge(control, &record);
        // The control is 30 by 20 at (10, 10) in the parent, so it covers columns 10 to 39 and
        // rows 10 to 29. These points are its four corners, one on the top edge and one on the
        // left edge.
        for (POINT p : {POINT{10, 10}, POINT{39, 10}, POINT{10, 29}, POINT{39, 29}, POINT{25, 10}, POINT{10, 20}})
            EXPECT_EQ(c.color, PixelOf(parent, p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
        // Just inside the corner, just outside it, diagonally past the opposite corner, and within
        // the control: together they show that the outline is one pixel wide and not filled.
        for (POINT p : {POINT{11, 11}, POINT{9, 9}, POINT{40, 30}, POINT{25, 15}})
            EXPECT_EQ(RGB(255, 255, 255), PixelOf(parent, p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
        DestroyWindow(parent);
    }
}

TEST_F(Drawing, PaintPrintClientRepaintsOpaqueThroughABuffer)
{
    struct Case {
        const char* name;
        BOOL framed;
        bool buffersFail;
        bool bindingsReleased;
        bool painted;
    } cases[] = {
        {"plain", FALSE, false, false, true},
        {"framed", TRUE, false, false, true},
        {"no buffer", FALSE, true, false, false},
        {"no buffer, framed", TRUE, true, false, false},
        {"bindings released", FALSE, false, true, false},
    };
    for (const Case& c : cases) {
        standin::Reset();
        // The log is shared as well, and the print count below must cover this row alone.
        Renderers() = RendererLog();
        DialogLog log;
        HWND dialog = OpenDialog(IDD_MAIN, &log);
        ASSERT_TRUE(HandOver(dialog, AAS_STATIC));
        HWND control = GetDlgItem(dialog, IDC_STATE);
        AeroSubclassRecord* record = AeroGetRecord(control);
        if (c.bindingsReleased)
            record->themeApi = nullptr;
        // Set only after the hand-over, so attaching runs with working buffers and the failure
        // meets the call under test.
        standin::Current().buffersFail = c.buffersFail;
        RECT client;
        GetClientRect(control, &client);
        RECT area = client;
        HDC dc = GetDC(control);
        AeroPaintPrintClient(control, dc, &area, c.framed);
        ReleaseDC(control, dc);

        // A begun buffer has to be ended on every path, including those where nothing is painted.
        EXPECT_EQ(0, standin::Current().openBuffers) << c.name;
        EXPECT_EQ(c.painted ? 1 : 0, Renderers().prints[control]) << c.name << ": asked to print";
        // The area is changed by a framed call, even when no buffer is available: a client area of
        // {0, 0, 50, 20} comes back as {-1, -1, 51, 21}. An unframed call leaves it as it was.
        RECT grown = client;
        InflateRect(&grown, 1, 1);
        EXPECT_TRUE(EqualRect(c.framed ? &grown : &client, &area)) << c.name << ": area on return";
        // With no finished buffer there are no pixels to read, and back() on the empty list below
        // would be invalid.
        if (!c.painted) {
            EXPECT_TRUE(standin::Current().finished.empty()) << c.name;
            DestroyWindow(dialog);
            continue;
        }
        ASSERT_EQ(1u, standin::Current().finished.size()) << c.name;
        const standin::FinishedBuffer& buffer = standin::Current().finished.back();
        EXPECT_TRUE(EqualRect(&area, &buffer.rect)) << c.name;
        // The buffer is read in the coordinates of the area, which start at -1 when framed, so the
        // one-pixel frame around the client area is included.
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                DWORD pixel = buffer.At(x, y);
                ASSERT_EQ(0xFFu, pixel >> 24) << c.name << " at " << x << "," << y;
                if (c.framed && OnOutline(x, y, area)) {
                    ASSERT_EQ(0xFF000000u, pixel) << c.name << ": frame at " << x << "," << y;
                }
            }
        }
        DestroyWindow(dialog);
    }
}

TEST_F(Drawing, ButtonThemeStates)
{
    const DWORD push = BS_PUSHBUTTON;
    const DWORD defaultPush = BS_DEFPUSHBUTTON;
    const DWORD disabled = WS_DISABLED;
    // The part decides which inputs count. BS_PUSHBUTTON is 0, so the plain push rows have the
    // same style bits as the rows written with 0, and only the part tells them apart. A check of 0
    // is unchecked, 1 checked and 2 mixed, the last for check boxes only.
    struct Case {
        DWORD style;
        BOOL hot;
        BOOL pressed;
        int check;
        int part;
        BOOL tracking;
        int state;
    } cases[] = {
        // push buttons: disabled, then tracking, hot, default, normal; pressed is ignored
        {push | disabled, TRUE, TRUE, 0, BP_PUSHBUTTON, TRUE, PBS_DISABLED},
        {defaultPush | disabled, FALSE, FALSE, 0, BP_PUSHBUTTON, FALSE, PBS_DISABLED},
        {push, TRUE, FALSE, 0, BP_PUSHBUTTON, TRUE, PBS_PRESSED},
        {push, FALSE, TRUE, 0, BP_PUSHBUTTON, TRUE, PBS_HOT},  // captured, cursor outside
        {defaultPush, TRUE, FALSE, 0, BP_PUSHBUTTON, FALSE, PBS_HOT},
        {defaultPush, FALSE, FALSE, 0, BP_PUSHBUTTON, FALSE, PBS_DEFAULTED},
        {push, FALSE, TRUE, 0, BP_PUSHBUTTON, FALSE, PBS_NORMAL},
        {push, FALSE, FALSE, 1, BP_PUSHBUTTON, FALSE, PBS_NORMAL},
        // radio buttons: disabled, pressed, hot, normal; tracking is ignored
        {disabled, TRUE, TRUE, 0, BP_RADIOBUTTON, FALSE, RBS_UNCHECKEDDISABLED},
        {0, TRUE, TRUE, 0, BP_RADIOBUTTON, FALSE, RBS_UNCHECKEDPRESSED},
        {0, TRUE, FALSE, 0, BP_RADIOBUTTON, FALSE, RBS_UNCHECKEDHOT},
        {0, FALSE, FALSE, 0, BP_RADIOBUTTON, TRUE, RBS_UNCHECKEDNORMAL},
        {disabled, FALSE, FALSE, 1, BP_RADIOBUTTON, FALSE, RBS_CHECKEDDISABLED},
        {0, FALSE, TRUE, 1, BP_RADIOBUTTON, FALSE, RBS_CHECKEDPRESSED},
        {0, TRUE, FALSE, 1, BP_RADIOBUTTON, FALSE, RBS_CHECKEDHOT},
        {0, FALSE, FALSE, 1, BP_RADIOBUTTON, FALSE, RBS_CHECKEDNORMAL},
        {0, TRUE, TRUE, 2, BP_RADIOBUTTON, FALSE, 1},
        {disabled, FALSE, FALSE, -1, BP_RADIOBUTTON, FALSE, 1},
        // check boxes: unchecked, checked, mixed
        {disabled, TRUE, TRUE, 0, BP_CHECKBOX, FALSE, CBS_UNCHECKEDDISABLED},
        {0, TRUE, TRUE, 0, BP_CHECKBOX, FALSE, CBS_UNCHECKEDPRESSED},
        {0, TRUE, FALSE, 0, BP_CHECKBOX, FALSE, CBS_UNCHECKEDHOT},
        {0, FALSE, FALSE, 0, BP_CHECKBOX, TRUE, CBS_UNCHECKEDNORMAL},
        {disabled, FALSE, FALSE, 1, BP_CHECKBOX, FALSE, CBS_CHECKEDDISABLED},
        {0, FALSE, TRUE, 1, BP_CHECKBOX, FALSE, CBS_CHECKEDPRESSED},
        {0, TRUE, FALSE, 1, BP_CHECKBOX, FALSE, CBS_CHECKEDHOT},
        {0, FALSE, FALSE, 1, BP_CHECKBOX, FALSE, CBS_CHECKEDNORMAL},
        {disabled, TRUE, FALSE, 2, BP_CHECKBOX, FALSE, CBS_MIXEDDISABLED},
        {0, TRUE, TRUE, 2, BP_CHECKBOX, FALSE, CBS_MIXEDPRESSED},
        {0, TRUE, FALSE, 2, BP_CHECKBOX, FALSE, CBS_MIXEDHOT},
        {0, FALSE, FALSE, 2, BP_CHECKBOX, FALSE, CBS_MIXEDNORMAL},
        {0, TRUE, FALSE, 3, BP_CHECKBOX, FALSE, 0},
        {disabled, FALSE, FALSE, -1, BP_CHECKBOX, FALSE, 0},
        // group boxes: only the disabled bit counts
        {disabled, TRUE, TRUE, 1, BP_GROUPBOX, TRUE, GBS_DISABLED},
        {0, TRUE, TRUE, 1, BP_GROUPBOX, TRUE, GBS_NORMAL},
        // other parts
        {0, TRUE, FALSE, 0, 5, FALSE, 0},
        {0, FALSE, FALSE, 0, 0, FALSE, 0},
    };
    // For an enabled push button, tracking with hot gives pressed, and tracking without hot gives
    // hot. A check value the part does not know overrules the other inputs, even disabled: radio
    // buttons then give 1, the unchecked normal state, for 2 and -1, while check boxes give 0,
    // which is no check box state, for 3 and -1.
    for (const Case& c : cases) {
        EXPECT_EQ(c.state, AeroGetButtonThemeState(c.style, c.hot, c.pressed, c.check, c.part, c.tracking))
            << "style 0x" << std::hex << c.style << std::dec << " hot " << c.hot << " pressed " << c.pressed
            << " check " << c.check << " part " << c.part << " tracking " << c.tracking;
    }
}

TEST_F(Drawing, RectanglesConvertBetweenScreenAndClient)
{
    RegisterWhiteClass("GlassWhiteParent");
    HWND window = CreateWindowExA(0, "GlassWhiteParent", "", WS_POPUP | WS_VISIBLE, 100, 120, 80, 60, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    RECT rect = {1, 2, 30, 40};
    AeroClientToScreenRect(window, &rect);
    // A popup without border or caption has its client origin at its window position, so 100 is
    // added to the x values and 120 to the y values: left 1 becomes 101 and bottom 40 becomes 160.
    RECT screen = {101, 122, 130, 160};
    EXPECT_TRUE(EqualRect(&screen, &rect));
    // Starts from the converted rectangle, so the two functions must undo each other exactly.
    AeroScreenToClientRect(window, &rect);
    RECT client = {1, 2, 30, 40};
    EXPECT_TRUE(EqualRect(&client, &rect));
    DestroyWindow(window);
}
