// The Button renderer: its decisions from plain values, and its paints read
// back from the stand-in buffers with composition on.
#include <windows.h>
#include <vssym32.h>

#include "glass/controls/aerobutn.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// The theme as the renderer opens it, for reference drawings.
class ButtonTheme {
public:
    explicit ButtonTheme(HWND window)
    {
        m_api.LoadUxTheme();
        m_theme = m_api.OpenThemeData(window, L"Button");
    }
    ~ButtonTheme()
    {
        if (m_theme)
            m_api.CloseThemeData(m_theme);
    }
    HTHEME Get() const { return m_theme; }
    AeroGlassApi& Api() { return m_api; }

    RECT Content(int part, int state, const RECT& bounds)
    {
        RECT content = bounds;
        HDC dc = GetDC(nullptr);
        m_api.GetThemeBackgroundContentRect(m_theme, dc, part, state, &bounds, &content);
        ReleaseDC(nullptr, dc);
        return content;
    }

private:
    AeroGlassApi m_api;
    HTHEME m_theme = nullptr;
};

RECT ClientOf(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return client;
}

bool Opaque(DWORD pixel) { return Alpha(pixel) == 255; }
bool Drawn(DWORD pixel) { return pixel != 0; }

}  // namespace

// --- decisions ------------------------------------------------------------------------------

TEST(ButtonDecisions, KindAndPartFollowTheButtonType)
{
    const AeroButtonKind kinds[16] = {
        ABK_PUSHBUTTON,  ABK_PUSHBUTTON,  ABK_CHECKBOX,    ABK_CHECKBOX,    // 0-3
        ABK_RADIOBUTTON, ABK_CHECKBOX,    ABK_CHECKBOX,    ABK_GROUPBOX,    // 4-7
        ABK_PRINTCLIENT, ABK_RADIOBUTTON, ABK_PRINTCLIENT, ABK_PRINTCLIENT,  // 8-11: user button, radio, push box, owner-draw
        ABK_PRINTCLIENT, ABK_PRINTCLIENT, ABK_PRINTCLIENT, ABK_PRINTCLIENT,  // 12-15: split buttons, command links
    };
    const int parts[] = {BP_PUSHBUTTON, BP_CHECKBOX, BP_RADIOBUTTON, BP_GROUPBOX, 0};
    for (DWORD type = 0; type < 16; ++type) {
        // The other style bits play no part.
        DWORD style = type | WS_CHILD | WS_DISABLED | BS_MULTILINE | BS_LEFTTEXT | BS_CENTER;
        EXPECT_EQ(kinds[type], AeroButtonKindOf(style)) << "type " << type;
        EXPECT_EQ(parts[kinds[type]], AeroButtonPart(AeroButtonKindOf(style))) << "type " << type;
    }
}

TEST(ButtonDecisions, StateOfEachKind)
{
    struct Case {
        const char* what;
        AeroButtonKind kind;
        AeroButtonFacts facts;  // style, check, hot, focused, captured
        int state;
    } cases[] = {
        {"push button", ABK_PUSHBUTTON, {BS_PUSHBUTTON, 0, FALSE, FALSE, FALSE}, PBS_NORMAL},
        {"default push button, neither hot nor captured", ABK_PUSHBUTTON, {BS_DEFPUSHBUTTON, 0, FALSE, FALSE, FALSE}, PBS_DEFAULTED},
        {"default push button, focused", ABK_PUSHBUTTON, {BS_DEFPUSHBUTTON, 0, FALSE, TRUE, FALSE}, PBS_DEFAULTED},
        {"push button, hot", ABK_PUSHBUTTON, {BS_DEFPUSHBUTTON, 0, TRUE, FALSE, FALSE}, PBS_HOT},
        {"captured, cursor over it", ABK_PUSHBUTTON, {BS_PUSHBUTTON, 0, TRUE, FALSE, TRUE}, PBS_PRESSED},
        {"captured, cursor outside", ABK_PUSHBUTTON, {BS_DEFPUSHBUTTON, 0, FALSE, FALSE, TRUE}, PBS_HOT},
        {"disabled default push button", ABK_PUSHBUTTON, {WS_DISABLED | BS_DEFPUSHBUTTON, 0, TRUE, TRUE, TRUE}, PBS_DISABLED},
        {"check box", ABK_CHECKBOX, {BS_AUTOCHECKBOX, 0, FALSE, FALSE, FALSE}, CBS_UNCHECKEDNORMAL},
        {"focused check box", ABK_CHECKBOX, {BS_AUTOCHECKBOX, 0, FALSE, TRUE, FALSE}, CBS_UNCHECKEDPRESSED},
        {"focused checked check box", ABK_CHECKBOX, {BS_AUTOCHECKBOX, 1, FALSE, TRUE, FALSE}, CBS_CHECKEDPRESSED},
        {"focused indeterminate check box", ABK_CHECKBOX, {BS_AUTO3STATE, 2, FALSE, TRUE, FALSE}, CBS_MIXEDPRESSED},
        {"hot indeterminate check box", ABK_CHECKBOX, {BS_3STATE, 2, TRUE, FALSE, FALSE}, CBS_MIXEDHOT},
        {"captured check box", ABK_CHECKBOX, {BS_AUTOCHECKBOX, 1, FALSE, FALSE, TRUE}, CBS_CHECKEDNORMAL},
        {"focused radio button", ABK_RADIOBUTTON, {BS_AUTORADIOBUTTON, 0, FALSE, TRUE, FALSE}, RBS_UNCHECKEDPRESSED},
        {"focused checked radio button", ABK_RADIOBUTTON, {BS_RADIOBUTTON, 1, TRUE, TRUE, FALSE}, RBS_CHECKEDPRESSED},
        {"radio button in check state 2", ABK_RADIOBUTTON, {WS_DISABLED | BS_AUTORADIOBUTTON, 2, TRUE, TRUE, TRUE}, RBS_UNCHECKEDNORMAL},
        {"group box", ABK_GROUPBOX, {BS_GROUPBOX, 1, TRUE, TRUE, TRUE}, GBS_NORMAL},
        {"disabled group box", ABK_GROUPBOX, {WS_DISABLED | BS_GROUPBOX, 0, FALSE, FALSE, FALSE}, GBS_DISABLED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.state, AeroButtonState(c.kind, c.facts)) << c.what;
}

TEST(ButtonDecisions, GlyphSizeFromTheBitmapElseThePart)
{
    struct Case {
        int bitmapWidth;
        int partWidth;
        int glyph;
    } cases[] = {{16, 13, 16}, {0, 13, 13}, {0, 20, 20}, {0, 0, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(c.glyph, AeroButtonGlyphSize(c.bitmapWidth, c.partWidth)) << c.bitmapWidth << " " << c.partWidth;
}

TEST(ButtonDecisions, GlyphRectangle)
{
    const RECT client = {0, 0, 100, 24};  // half the spare width: (100 - 13) / 2 = 43
    struct Case {
        DWORD style;
        RECT glyph;
    } cases[] = {
        {BS_AUTOCHECKBOX, {-43, 0, 57, 24}},               // centred on the left edge's 13 pixels
        {BS_AUTOCHECKBOX | BS_LEFTTEXT, {43, 0, 143, 24}}, // on the right edge's
        {BS_AUTOCHECKBOX | BS_VCENTER, {-43, 0, 57, 24}},
        {BS_AUTOCHECKBOX | BS_TOP, {-43, 0, 57, 13}},
        {BS_AUTOCHECKBOX | BS_BOTTOM, {-43, 11, 57, 24}},
        {BS_AUTORADIOBUTTON | BS_LEFTTEXT | BS_BOTTOM, {43, 11, 143, 24}},
    };
    for (const Case& c : cases) {
        RECT glyph = AeroButtonGlyphRect(client, c.style, 13);
        EXPECT_TRUE(SameRect(c.glyph, glyph)) << "style 0x" << std::hex << c.style << ": " << Show(glyph);
    }
}

TEST(ButtonDecisions, TextRectangleLeavesOneAndAHalfGlyphs)
{
    const RECT content = {3, 2, 97, 22};
    struct Case {
        DWORD style;
        int glyph;
        RECT text;
    } cases[] = {
        {BS_AUTOCHECKBOX, 13, {22, 2, 97, 22}},
        {BS_AUTOCHECKBOX | BS_LEFTTEXT, 13, {3, 2, 78, 22}},
        {BS_AUTORADIOBUTTON, 16, {27, 2, 97, 22}},
    };
    for (const Case& c : cases) {
        RECT text = AeroButtonTextRect(content, c.style, c.glyph);
        EXPECT_TRUE(SameRect(c.text, text)) << "style 0x" << std::hex << c.style << ": " << Show(text);
    }
}

TEST(ButtonDecisions, CaptionFlags)
{
    struct Case {
        DWORD style;
        UINT flags;
    } cases[] = {
        {0, DT_SINGLELINE | DT_LEFT | DT_VCENTER},
        {BS_MULTILINE, DT_WORDBREAK | DT_LEFT | DT_VCENTER},
        {BS_LEFT, DT_SINGLELINE | DT_LEFT | DT_VCENTER},
        {BS_RIGHT, DT_SINGLELINE | DT_RIGHT | DT_VCENTER},
        {BS_CENTER, DT_SINGLELINE | DT_CENTER | DT_VCENTER},
        {BS_TOP, DT_SINGLELINE | DT_TOP},
        {BS_BOTTOM, DT_SINGLELINE | DT_BOTTOM},
        {BS_VCENTER, DT_SINGLELINE | DT_VCENTER},
        {BS_MULTILINE | BS_RIGHT | BS_BOTTOM, DT_WORDBREAK | DT_RIGHT | DT_BOTTOM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, AeroButtonTextFlags(BS_AUTOCHECKBOX | c.style)) << "style 0x" << std::hex << c.style;
}

TEST(ButtonDecisions, FocusMarkAroundTheDrawnCaption)
{
    const RECT content = {20, 0, 120, 30};
    struct Case {
        const char* what;
        UINT flags;
        RECT extent;  // DT_CALCRECT with the flags from the content rectangle
        int lineHeight;
        RECT mark;
    } cases[] = {
        {"centred single line", DT_SINGLELINE | DT_CENTER | DT_VCENTER, {20, 0, 60, 22}, 14, {50, 8, 90, 22}},
        {"left, top", DT_SINGLELINE | DT_TOP, {20, 0, 60, 14}, 14, {20, 0, 60, 14}},
        {"right, centred", DT_SINGLELINE | DT_RIGHT | DT_VCENTER, {20, 0, 60, 22}, 14, {80, 8, 120, 22}},
        {"left, bottom", DT_SINGLELINE | DT_BOTTOM, {20, 0, 60, 30}, 14, {20, 16, 60, 30}},
        {"multi-line starts at the top", DT_WORDBREAK | DT_VCENTER, {20, 0, 70, 28}, 14, {20, 0, 70, 28}},
        {"wider than the content", DT_SINGLELINE | DT_VCENTER, {20, 0, 170, 22}, 14, {20, 8, 120, 22}},
    };
    for (const Case& c : cases) {
        RECT mark = AeroButtonFocusRect(content, c.flags, c.extent, c.lineHeight);
        EXPECT_TRUE(SameRect(c.mark, mark)) << c.what << ": " << Show(mark);
    }
    RECT push = AeroPushButtonFocusRect(RECT{0, 0, 75, 23});
    EXPECT_TRUE(SameRect(RECT{3, 3, 72, 20}, push)) << Show(push);
}

TEST(ButtonDecisions, GroupBoxGeometry)
{
    const RECT client = {0, 0, 200, 100};
    const int h = 15;  // one line of the font
    const int wA = 9;  // the letter A
    EXPECT_TRUE(SameRect(RECT{1, 15, 199, 85}, AeroGroupBoxExclusion(client, h)));
    EXPECT_TRUE(SameRect(RECT{0, 7, 200, 100}, AeroGroupBoxFrame(client, h)));
    RECT bounds = AeroGroupBoxCaptionBounds(client, wA);
    EXPECT_TRUE(SameRect(RECT{9, 0, 200, 100}, bounds));
    const RECT measured = {9, 0, 49, 15};  // a caption 40 pixels wide, measured in those bounds
    EXPECT_TRUE(SameRect(RECT{9, 0, 52, 15}, AeroGroupBoxGap(measured)));
    EXPECT_TRUE(SameRect(RECT{10, 0, 50, 15}, AeroGroupBoxCaptionRect(measured)));
}

// --- paints with composition on --------------------------------------------------------------

class ButtonPaint : public RendererTest {
protected:
    // A theme without glow, so what surrounds a caption is the theme's image alone.
    static void NoGlow()
    {
        standin::SetGlow(0);
    }
};

TEST_F(ButtonPaint, PushButtonAddsOnlyItsCaptionToTheThemeImage)
{
    NoGlow();
    Host host;
    HWND button = host.Add("Button", "Exit", BS_DEFPUSHBUTTON, 20, 20, 90, 28);
    ASSERT_TRUE(host.HandOver());
    PaintNow(button);
    const standin::FinishedBuffer* buffer = LastBuffer(button);
    ASSERT_NE(nullptr, buffer);
    RECT client = ClientOf(button);
    ASSERT_TRUE(SameRect(client, buffer->rect));

    // The theme image alone, drawn on transparent pixels: what the button must show outside its caption.
    ButtonTheme theme(button);
    ASSERT_NE(nullptr, theme.Get());
    MemoryCanvas image(client.right, client.bottom);
    theme.Api().DrawThemeBackground(theme.Get(), image.Dc(), BP_PUSHBUTTON, PBS_DEFAULTED, &client, nullptr);
    RECT content = theme.Content(BP_PUSHBUTTON, PBS_DEFAULTED, client);

    int differing = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            POINT p = {x, y};
            if (PtInRect(&content, p))
                differing += buffer->At(x, y) != image.At(x, y);
            else
                ASSERT_EQ(image.At(x, y), buffer->At(x, y)) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(differing, 0) << "the caption lies in the content rectangle";
    ASSERT_EQ(1u, Extra().texts.size());
    EXPECT_EQ(L"Exit", Extra().texts[0].text);
    EXPECT_EQ(static_cast<DWORD>(BPPF_ERASE), Extra().requests.back().flags);
    EXPECT_FALSE(Extra().requests.back().excludes);
}

TEST_F(ButtonPaint, FocusedPushButtonWithCaptionGetsTheDottedMarkThreePixelsIn)
{
    Host host;
    HWND withCaption = host.Add("Button", "Install", BS_PUSHBUTTON, 20, 20, 90, 28);
    HWND empty = host.Add("Button", "", BS_PUSHBUTTON, 20, 60, 90, 28);
    ASSERT_TRUE(host.HandOver());
    SetForegroundWindow(host.Get());
    struct Case {
        HWND button;
        bool focused;
        bool marked;
    } cases[] = {{withCaption, true, true}, {withCaption, false, false}, {empty, true, false}};
    for (const Case& c : cases) {
        SetFocus(c.focused ? c.button : host.Get());
        ASSERT_EQ(c.focused, GetFocus() == c.button);
        PaintNow(c.button);
        const standin::FinishedBuffer* buffer = LastBuffer(c.button);
        ASSERT_NE(nullptr, buffer);
        const DWORD black = 0xFF000000;
        EXPECT_EQ(c.marked, buffer->At(3, 3) == black) << "focused " << c.focused << ", caption " << (c.button == withCaption);
        EXPECT_NE(black, buffer->At(2, 3));
        EXPECT_NE(black, buffer->At(3, 2));
    }
}

TEST_F(ButtonPaint, CheckBoxGlyphSitsAtTheEdgeItsStyleNames)
{
    Host host;
    struct Case {
        DWORD style;
        RECT within;  // where the 13-pixel glyph must lie in a 120 x 30 client area
    } cases[] = {
        {BS_AUTOCHECKBOX, {0, 8, 14, 23}},
        {BS_AUTOCHECKBOX | BS_LEFTTEXT, {106, 8, 120, 23}},
        {BS_AUTORADIOBUTTON | BS_TOP, {0, 0, 14, 13}},
        {BS_AUTORADIOBUTTON | BS_LEFTTEXT | BS_BOTTOM, {106, 17, 120, 30}},
    };
    std::vector<HWND> buttons;
    for (const Case& c : cases)
        buttons.push_back(host.Add("Button", "", c.style, 20, 20 + 40 * static_cast<int>(buttons.size()), 120, 30));
    ASSERT_TRUE(host.HandOver());
    for (size_t i = 0; i < buttons.size(); ++i) {
        PaintNow(buttons[i]);
        const standin::FinishedBuffer* buffer = LastBuffer(buttons[i]);
        ASSERT_NE(nullptr, buffer);
        RECT glyph = BoundsOf(*buffer, Drawn);
        ASSERT_FALSE(IsRectEmpty(&glyph)) << "style 0x" << std::hex << cases[i].style;
        RECT joined;
        UnionRect(&joined, &glyph, &cases[i].within);
        EXPECT_TRUE(SameRect(cases[i].within, joined))
            << "style 0x" << std::hex << cases[i].style << ": glyph " << Show(glyph);
        EXPECT_EQ(13, glyph.right - glyph.left) << "the theme's part size, 13 here";
    }
}

TEST_F(ButtonPaint, CaptionStartsOneAndAHalfGlyphsPastTheGlyph)
{
    // A glyph bitmap 16 pixels wide, and none: then the part size, 13 here.
    HDC screen = GetDC(nullptr);
    HBITMAP wide = CreateCompatibleBitmap(screen, 16, 64);
    ReleaseDC(nullptr, screen);
    for (HBITMAP bitmap : {wide, static_cast<HBITMAP>(nullptr)}) {
        standin::Reset();
        Extra() = Extras();
        Extra().glyphBitmap = bitmap;
        int glyph = bitmap ? 16 : 13;
        Host host;
        HWND box = host.Add("Button", "Wide", BS_AUTOCHECKBOX, 20, 20, 160, 30);
        ASSERT_TRUE(host.HandOver());
        PaintNow(box);
        const standin::FinishedBuffer* buffer = LastBuffer(box);
        ASSERT_NE(nullptr, buffer);
        ButtonTheme theme(box);
        RECT content = theme.Content(BP_CHECKBOX, CBS_UNCHECKEDNORMAL, ClientOf(box));
        RECT text = BoundsOf(*buffer, Opaque);
        ASSERT_FALSE(IsRectEmpty(&text)) << "glyph " << glyph;
        int start = content.left + glyph + glyph / 2;
        EXPECT_GE(text.left, start) << "glyph " << glyph;
        EXPECT_LE(text.left, start + 2) << "glyph " << glyph;
    }
    DeleteObject(wide);
}

TEST_F(ButtonPaint, FocusMarkOfACheckBoxEnclosesItsCaptionLine)
{
    Host host;
    struct Case {
        DWORD style;
        const char* where;
    } cases[] = {{BS_AUTOCHECKBOX | BS_CENTER, "centred"}, {BS_AUTOCHECKBOX | BS_BOTTOM, "bottom"}};
    std::vector<HWND> boxes;
    for (const Case& c : cases)
        boxes.push_back(host.Add("Button", "Check", c.style, 20, 20 + 60 * static_cast<int>(boxes.size()), 160, 50));
    ASSERT_TRUE(host.HandOver());
    SetForegroundWindow(host.Get());
    for (size_t i = 0; i < boxes.size(); ++i) {
        HWND box = boxes[i];
        SetFocus(box);
        ASSERT_EQ(box, GetFocus());
        PaintNow(box);
        const standin::FinishedBuffer* buffer = LastBuffer(box);
        ASSERT_NE(nullptr, buffer);
        ButtonTheme theme(box);
        RECT text = AeroButtonTextRect(theme.Content(BP_CHECKBOX, CBS_UNCHECKEDPRESSED, ClientOf(box)), cases[i].style, 13);
        RECT extent = MeasureText(box, L"Check", DT_SINGLELINE, text);
        int width = extent.right - extent.left;
        int line = extent.bottom - extent.top;
        RECT mark;
        if (cases[i].style & BS_CENTER) {
            mark.left = text.left + (text.right - text.left - width) / 2;
            mark.bottom = text.top + (text.bottom - text.top - line) / 2 + line;
        } else {
            mark.left = text.left;
            mark.bottom = text.bottom;  // one line above the bottom, not the whole height
        }
        mark.right = mark.left + width;
        mark.top = mark.bottom - line;
        RECT drawn = BoundsOf(*buffer, Opaque);  // the caption within its dotted mark
        EXPECT_TRUE(SameRect(mark, drawn)) << cases[i].where << ": " << Show(drawn) << " for " << Show(mark);
    }
}

TEST_F(ButtonPaint, GroupBoxFrameIsCutFromOneLetterAToThreePixelsPastTheCaption)
{
    NoGlow();
    standin::Current().overrideColor = true;
    standin::Current().borderColor = RGB(0x11, 0x22, 0x33);
    Host host;
    HWND group = host.Add("Button", "Group", BS_GROUPBOX, 20, 20, 200, 100);
    ASSERT_TRUE(host.HandOver());
    PaintNow(group);
    const standin::FinishedBuffer* buffer = LastBuffer(group);
    ASSERT_NE(nullptr, buffer);

    RECT client = ClientOf(group);
    RECT letter = MeasureText(group, L"A", DT_SINGLELINE, client);
    int h = letter.bottom - letter.top;
    int wA = letter.right - letter.left;
    RECT caption = MeasureText(group, L"Group", DT_SINGLELINE, client);
    int end = wA + caption.right - caption.left;  // where the measured caption ends
    int line = h / 2;
    const DWORD frame = 0xFF112233;  // the edit border colour, opaque

    EXPECT_EQ(frame, buffer->At(0, line + 5)) << "left line";
    EXPECT_EQ(frame, buffer->At(client.right - 1, line + 5)) << "right line";
    EXPECT_EQ(frame, buffer->At(100, client.bottom - 1)) << "bottom line";
    EXPECT_EQ(frame, buffer->At(wA - 1, line)) << "top line up to one letter A";
    EXPECT_EQ(0u, buffer->At(wA, line)) << "cut from one letter A";
    EXPECT_EQ(0u, buffer->At(end + 2, line)) << "cut to 3 pixels past the caption";
    EXPECT_EQ(frame, buffer->At(end + 3, line)) << "top line again";
    EXPECT_EQ(0u, buffer->At(100, 50)) << "inside";

    RECT text = BoundsOf(*buffer, [](DWORD pixel) { return pixel == 0xFF000000; });
    EXPECT_EQ(wA + 1, text.left) << "caption one pixel past the letter A";
    EXPECT_LE(text.bottom, h);
    ASSERT_EQ(1u, Extra().texts.size());
    EXPECT_EQ(L"Group", Extra().texts[0].text);

    const PaintRequest& request = Extra().requests.back();
    EXPECT_EQ(static_cast<DWORD>(BPPF_ERASE), request.flags);
    ASSERT_TRUE(request.excludes);
    EXPECT_TRUE(SameRect(AeroGroupBoxExclusion(client, h), request.exclude)) << Show(request.exclude);
}

TEST_F(ButtonPaint, OtherButtonTypesArePrintedOpaque)
{
    Host host;
    HWND ownerDraw = host.Add("Button", "Owner", BS_OWNERDRAW, 20, 20, 90, 28);
    HWND split = host.Add("Button", "Split", BS_SPLITBUTTON, 20, 60, 90, 28);
    ASSERT_TRUE(host.HandOver());
    for (HWND button : {ownerDraw, split}) {
        PaintNow(button);
        const standin::FinishedBuffer* buffer = LastBuffer(button);
        ASSERT_NE(nullptr, buffer);
        RECT client = ClientOf(button);
        EXPECT_TRUE(SameRect(client, buffer->rect));
        RECT opaque = BoundsOf(*buffer, Opaque);
        EXPECT_TRUE(SameRect(client, opaque)) << Show(opaque);
        EXPECT_TRUE(Extra().texts.empty());
    }
}

TEST_F(ButtonPaint, WithoutThemeOrBufferNothingIsDrawnAndThePaintEnds)
{
    struct Case {
        const char* what;
        bool themes;
        bool buffersFail;
    } cases[] = {{"no theme", false, false}, {"no buffer", true, true}};
    for (const Case& c : cases) {
        standin::Reset();
        Host host;
        HWND push = host.Add("Button", "Exit", BS_PUSHBUTTON, 20, 20, 90, 28);
        HWND group = host.Add("Button", "Group", BS_GROUPBOX, 20, 60, 200, 100);
        ASSERT_TRUE(host.HandOver());
        standin::Current().themes = c.themes;
        standin::Current().buffersFail = c.buffersFail;
        for (HWND button : {push, group}) {
            PaintNow(button);
            EXPECT_EQ(nullptr, LastBuffer(button)) << c.what;
            EXPECT_FALSE(GetUpdateRect(button, nullptr, FALSE)) << c.what;
            EXPECT_EQ(0, standin::Current().openBuffers) << c.what;
        }
    }
}
