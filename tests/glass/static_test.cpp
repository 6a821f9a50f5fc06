// The Static renderer: its decisions from plain values, and its paints read
// back from the stand-in buffers with composition on.
#include "glass/controls/aerostat.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

// An icon of one opaque colour, with its alpha in a 32-bit colour bitmap.
HICON SolidIcon(int width, int height, DWORD argb)
{
    BITMAPINFO info = standin::TopDownArgb(width, height);
    DWORD* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int i = 0; i < width * height; ++i)
        bits[i] = argb;
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);  // all zero: every pixel shows
    ICONINFO icon = {TRUE, 0, 0, mask, color};
    HICON handle = CreateIconIndirect(&icon);
    DeleteObject(mask);
    DeleteObject(color);
    return handle;
}

}  // namespace

// --- decisions ------------------------------------------------------------------------------

TEST(StaticDecisions, KindAndColourFollowTheType)
{
    struct Case {
        DWORD type;
        AeroStaticKind kind;
        DWORD color;
    } cases[] = {
        {SS_LEFT, ASK_TEXT, 0},          {SS_CENTER, ASK_TEXT, 0},          {SS_RIGHT, ASK_TEXT, 0},
        {SS_ICON, ASK_ICON, 0},          {SS_BLACKRECT, ASK_FILL, 0xFF000000}, {SS_GRAYRECT, ASK_FILL, 0xFF808080},
        {SS_WHITERECT, ASK_FILL, 0xFFFFFFFF}, {SS_BLACKFRAME, ASK_FRAME, 0xFF000000},
        {SS_GRAYFRAME, ASK_FRAME, 0xFF808080}, {SS_WHITEFRAME, ASK_FRAME, 0xFFFFFFFF},
        {SS_SIMPLE, ASK_TEXT, 0},        {SS_LEFTNOWORDWRAP, ASK_TEXT, 0},  {SS_OWNERDRAW, ASK_TEXT, 0},
        {SS_BITMAP, ASK_BITMAP, 0},      {SS_ENHMETAFILE, ASK_TEXT, 0},     {SS_ETCHEDHORZ, ASK_TEXT, 0},
        {SS_ETCHEDVERT, ASK_TEXT, 0},    {SS_ETCHEDFRAME, ASK_TEXT, 0},
    };
    for (const Case& c : cases) {
        // Bits outside the type field play no part.
        DWORD style = c.type | WS_CHILD | SS_CENTERIMAGE | SS_NOPREFIX | SS_SUNKEN | SS_ENDELLIPSIS;
        EXPECT_EQ(c.kind, AeroStaticKindOf(style)) << "type " << c.type;
        EXPECT_EQ(c.color, AeroStaticColorOf(style)) << "type " << c.type;
    }
}

TEST(StaticDecisions, TextFlags)
{
    struct Case {
        const char* what;
        DWORD style;
        DWORD exStyle;
        UINT flags;
    } cases[] = {
        {"left", SS_LEFT, 0, DT_WORDBREAK},
        {"centre", SS_CENTER, 0, DT_WORDBREAK | DT_CENTER},
        {"right", SS_RIGHT, 0, DT_WORDBREAK | DT_RIGHT},
        {"left without word wrap", SS_LEFTNOWORDWRAP, 0, 0},
        {"simple", SS_SIMPLE, 0, DT_WORDBREAK},
        {"centre image", SS_LEFT | SS_CENTERIMAGE, 0, DT_VCENTER},
        {"centred centre image", SS_CENTER | SS_CENTERIMAGE, 0, DT_CENTER | DT_VCENTER},
        {"end ellipsis", SS_LEFT | SS_ENDELLIPSIS, 0, DT_WORDBREAK | DT_END_ELLIPSIS | DT_MODIFYSTRING},
        {"path ellipsis", SS_LEFT | SS_PATHELLIPSIS, 0, DT_WORDBREAK | DT_PATH_ELLIPSIS | DT_MODIFYSTRING},
        {"word ellipsis", SS_LEFT | SS_WORDELLIPSIS, 0, DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_MODIFYSTRING},
        {"right-aligned window", SS_LEFT, WS_EX_RIGHT, DT_WORDBREAK | DT_RIGHT},
        {"no prefix", SS_LEFT | SS_NOPREFIX, 0, DT_WORDBREAK | DT_NOPREFIX},
        {"all at once", SS_CENTER | SS_CENTERIMAGE | SS_WORDELLIPSIS | SS_NOPREFIX, WS_EX_RIGHT,
         DT_CENTER | DT_VCENTER | DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_RIGHT | DT_NOPREFIX},
    };
    for (const Case& c : cases) {
        UINT flags = AeroStaticTextFlags(c.style, c.exStyle);
        EXPECT_EQ(c.flags, flags) << c.what;
        EXPECT_EQ(0u, flags & DT_SINGLELINE) << c.what;
    }
}

TEST(StaticDecisions, OutlinedWithBorderOrSunken)
{
    EXPECT_TRUE(AeroStaticOutlined(SS_LEFT | WS_BORDER));
    EXPECT_TRUE(AeroStaticOutlined(SS_LEFT | SS_SUNKEN));
    EXPECT_FALSE(AeroStaticOutlined(SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX));
}

// --- paints with composition on --------------------------------------------------------------

class StaticPaint : public RendererTest {};

TEST_F(StaticPaint, LabelIsTransparentExceptItsWrappedTextAndItsGlow)
{
    const int glow = 3;
    standin::SetGlow(glow);
    Host host;
    HWND label = host.Add("Static", "one two three four five six", SS_LEFT, 20, 20, 70, 60);
    ASSERT_TRUE(host.HandOver());
    PaintNow(label);
    const standin::FinishedBuffer* buffer = LastBuffer(label);
    ASSERT_NE(nullptr, buffer);

    RECT client;
    GetClientRect(label, &client);
    RECT text = MeasureText(label, L"one two three four five six", DT_WORDBREAK, client);
    RECT line = MeasureText(label, L"one", DT_SINGLELINE, client);
    RECT drawn = BoundsOf(*buffer, IsGlyph);
    ASSERT_FALSE(IsRectEmpty(&drawn));
    RECT joined;
    UnionRect(&joined, &drawn, &text);
    EXPECT_TRUE(EqualRect(&joined, &text)) << "text " << Show(drawn) << " within " << Show(text);
    EXPECT_GT(drawn.bottom - drawn.top, line.bottom - line.top) << "wrapped onto more than one line";
    // The glow reaches exactly as far as the theme says; everything else is glass.
    RECT reach = drawn;
    InflateRect(&reach, glow, glow);
    IntersectRect(&reach, &reach, &client);
    RECT touched = BoundsOf(*buffer, [](DWORD pixel) { return pixel != 0; });
    EXPECT_TRUE(EqualRect(&reach, &touched)) << Show(touched) << " for " << Show(reach);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            DWORD pixel = buffer->At(x, y);
            ASSERT_TRUE(pixel == 0 || IsGlyph(pixel) || IsGlow(pixel)) << "(" << x << ", " << y << ")";
        }
    }
    ASSERT_EQ(1u, Extra().texts.size());
    EXPECT_EQ(L"one two three four five six", Extra().texts[0].text);
}

TEST_F(StaticPaint, TextIsDrawnWithTheGlassTextOptions)
{
    struct Case {
        bool themeGlow;
        int glow;
    } cases[] = {{true, 5}, {true, 0}, {false, 12}};  // 12 when the theme says nothing
    for (const Case& c : cases) {
        standin::Reset();
        Extra() = Extras();
        if (c.themeGlow)
            standin::SetGlow(c.glow);
        Host host;
        HWND label = host.Add("Static", "Ready", SS_LEFT, 20, 20, 120, 30);
        ASSERT_TRUE(host.HandOver());
        PaintNow(label);
        ASSERT_EQ(1u, Extra().texts.size()) << c.glow;
        const TextCall& call = Extra().texts[0];
        EXPECT_EQ(static_cast<DWORD>(DTT_COMPOSITED | DTT_GLOWSIZE), call.optionFlags) << c.glow;
        EXPECT_EQ(c.glow, call.glowSize);
        EXPECT_EQ(S_OK, call.result) << "options of the right size";
        const standin::FinishedBuffer* buffer = LastBuffer(label);
        ASSERT_NE(nullptr, buffer);
        RECT glowing = BoundsOf(*buffer, IsGlow);
        EXPECT_EQ(c.glow > 0, !IsRectEmpty(&glowing)) << c.glow;
    }
}

TEST_F(StaticPaint, BlackOutlineOnlyAroundABorderedStaticWithText)
{
    struct Case {
        const char* text;
        DWORD style;
        DWORD exStyle;
        bool outlined;
    } cases[] = {
        {"Status", WS_BORDER, 0, true},
        {"Status", SS_SUNKEN, 0, true},
        {"", WS_BORDER, 0, false},
        {"", SS_SUNKEN, 0, false},
        {"Status", 0, WS_EX_CLIENTEDGE, false},
    };
    Host host;
    std::vector<HWND> statics;
    for (const Case& c : cases)
        statics.push_back(host.Add("Static", c.text, SS_LEFT | c.style, 20, 20 + 40 * static_cast<int>(statics.size()),
                                   120, 30, c.exStyle));
    ASSERT_TRUE(host.HandOver());
    for (size_t i = 0; i < statics.size(); ++i) {
        const Case& c = cases[i];
        PaintNow(statics[i]);
        const standin::FinishedBuffer* buffer = LastBuffer(statics[i]);
        ASSERT_NE(nullptr, buffer);
        RECT client;
        GetClientRect(statics[i], &client);
        POINT corners[] = {{0, 0}, {client.right - 1, 0}, {0, client.bottom - 1}, {client.right - 1, client.bottom - 1}};
        for (POINT p : corners) {
            // Without an outline a corner shows glass or the text's glow.
            EXPECT_EQ(c.outlined, buffer->At(p.x, p.y) == 0xFF000000)
                << "'" << c.text << "' style 0x" << std::hex << c.style << " at " << std::dec << p.x << ", " << p.y;
        }
        if (!*c.text) {
            RECT drawn = BoundsOf(*buffer, [](DWORD pixel) { return pixel != 0; });
            EXPECT_TRUE(IsRectEmpty(&drawn)) << "nothing drawn";
        }
    }
}

TEST_F(StaticPaint, IconIsDrawnAtTheTopLeftCornerAtItsOwnSize)
{
    Host host;
    HICON icon = SolidIcon(20, 16, 0xFFFF0000);
    ASSERT_NE(nullptr, icon);
    HWND image = host.Add("Static", "", SS_ICON | SS_CENTERIMAGE, 20, 20, 60, 50);
    SendMessageA(image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    ASSERT_TRUE(host.HandOver());
    PaintNow(image);
    const standin::FinishedBuffer* buffer = LastBuffer(image);
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(60, buffer->Width()) << "the control keeps its size";
    RECT drawn = BoundsOf(*buffer, [](DWORD pixel) { return pixel != 0; });
    const RECT icon16 = {0, 0, 20, 16};
    EXPECT_TRUE(EqualRect(&drawn, &icon16)) << Show(drawn);
    EXPECT_EQ(0xFFFF0000, buffer->At(0, 0));
    EXPECT_EQ(0xFFFF0000, buffer->At(19, 15));
    DestroyWindow(image);
    DestroyIcon(icon);
}

TEST_F(StaticPaint, RectanglesAreFilledOrFramedInTheirColour)
{
    struct Case {
        DWORD type;
        DWORD corner;  // (0, 0)
        DWORD inside;  // the middle
        DWORD last;    // the last column and row
    } cases[] = {
        {SS_GRAYRECT, 0xFF808080, 0xFF808080, 0},  // the fill leaves the last column and row
        {SS_WHITEFRAME, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {SS_BLACKFRAME, 0xFF000000, 0, 0xFF000000},
    };
    Host host;
    std::vector<HWND> statics;
    for (const Case& c : cases)
        statics.push_back(host.Add("Static", "", c.type, 20, 20 + 40 * static_cast<int>(statics.size()), 50, 30));
    ASSERT_TRUE(host.HandOver());
    for (size_t i = 0; i < statics.size(); ++i) {
        PaintNow(statics[i]);
        const standin::FinishedBuffer* buffer = LastBuffer(statics[i]);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(cases[i].corner, buffer->At(0, 0)) << "type " << cases[i].type;
        EXPECT_EQ(cases[i].inside, buffer->At(25, 15)) << "type " << cases[i].type;
        EXPECT_EQ(cases[i].last, buffer->At(49, 29)) << "type " << cases[i].type;
    }
}

TEST_F(StaticPaint, WithoutThemeNothingIsDrawnAndThePaintEnds)
{
    Host host;
    HWND label = host.Add("Static", "Ready", SS_LEFT | WS_BORDER, 20, 20, 120, 30);
    ASSERT_TRUE(host.HandOver());
    standin::Current().themes = false;
    PaintNow(label);
    EXPECT_EQ(nullptr, LastBuffer(label));
    EXPECT_TRUE(Extra().requests.empty()) << "no buffer begun";
    EXPECT_FALSE(GetUpdateRect(label, nullptr, FALSE));
}
