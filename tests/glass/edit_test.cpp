// The Edit renderer: the deferred opaque repaint after each drawing of the
// field, the caret and selection handling, and the border on the parent.
#include "glass/controls/aeroedit.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

// Registering the same string gives the same number throughout the session, so the tests get the
// renderer's message without sharing a constant.
UINT RedrawMessage() { return RegisterWindowMessageA(AERO_REDRAW_MESSAGE); }

// GetSysColor returns a COLORREF with red in the lowest byte; buffer pixels have blue there and an
// alpha on top. RGB(0x11, 0x22, 0x33) becomes 0xFF112233.
DWORD ArgbOfSysColor(int index)
{
    COLORREF color = GetSysColor(index);
    return 0xFF000000 | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

}  // namespace

TEST(EditDecisions, BackgroundAndCaretHandlingFromTheStyle)
{
    // Read-only or disabled selects the button face, whatever else is set. The caret is followed
    // with ES_MULTILINE or WS_VSCROLL, either one being enough; WS_HSCROLL does not count, as the
    // last row shows.
    struct Case {
        DWORD style;
        int background;
        BOOL followsCaret;
    } cases[] = {
        {ES_LEFT, COLOR_WINDOW, FALSE},
        {ES_READONLY, COLOR_BTNFACE, FALSE},
        {WS_DISABLED, COLOR_BTNFACE, FALSE},
        {ES_MULTILINE, COLOR_WINDOW, TRUE},
        {WS_VSCROLL | ES_READONLY, COLOR_BTNFACE, TRUE},
        {ES_MULTILINE | WS_VSCROLL | WS_DISABLED, COLOR_BTNFACE, TRUE},
        {ES_AUTOHSCROLL | WS_HSCROLL | WS_BORDER, COLOR_WINDOW, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.background, AeroEditBackground(c.style)) << "style 0x" << std::hex << c.style;
        EXPECT_EQ(c.followsCaret, AeroEditFollowsCaret(c.style)) << "style 0x" << std::hex << c.style;
    }
}

class EditRenderer : public RendererTest {};

TEST_F(EditRenderer, FieldIsRepaintedOpaqueAfterAskingForItsColours)
{
    struct Case {
        const char* what;
        DWORD style;
        int background;
    } cases[] = {
        {"writable", ES_AUTOHSCROLL, COLOR_WINDOW},
        {"read-only", ES_AUTOHSCROLL | ES_READONLY, COLOR_BTNFACE},
        {"disabled", ES_AUTOHSCROLL | WS_DISABLED, COLOR_BTNFACE},
        {"multi-line", ES_MULTILINE | WS_VSCROLL, COLOR_WINDOW},
    };
    Host host;
    std::vector<HWND> fields;
    // The size before the insertion serves as the row index, which puts the fields 40 pixels
    // apart; at 30 high they do not overlap.
    for (const Case& c : cases)
        fields.push_back(host.Add("Edit", "text", c.style, 20, 20 + 40 * static_cast<int>(fields.size()), 150, 30,
                                  WS_EX_CLIENTEDGE));
    ASSERT_TRUE(host.HandOver());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Case& c = cases[i];
        HWND field = fields[i];
        // The cycle under test has two halves: painting makes the field ask for its colours, which
        // queues the redraw message and sets the pending flag, and the buffered repaint follows
        // only when Pump() delivers that message.
        PaintNow(field);  // the field's own painting asks for its colours
        EXPECT_EQ(nullptr, LastBuffer(field)) << c.what << ": WM_PAINT is the field's own";
        ASSERT_TRUE(RedrawQueued(field)) << c.what;
        ASSERT_TRUE(AeroGetRecord(field)->flags & ASF_REDRAWPENDING) << c.what;

        ASSERT_TRUE(Pump()) << c.what << ": the repaint must not ask for the next one";
        const standin::FinishedBuffer* buffer = LastBuffer(field);
        ASSERT_NE(nullptr, buffer) << c.what;
        RECT client;
        GetClientRect(field, &client);
        EXPECT_TRUE(EqualRect(&client, &buffer->rect)) << c.what;
        RECT opaque = BoundsOf(*buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
        EXPECT_TRUE(EqualRect(&client, &opaque)) << c.what;
        // Two pixels in from the bottom right corner, away from the short text at the left, so the
        // pixel shows the plain background.
        EXPECT_EQ(ArgbOfSysColor(c.background), buffer->At(client.right - 2, client.bottom - 2)) << c.what;
        // The bounds of all pixels that differ from the background; an empty rectangle would mean
        // that the text is missing from the buffer.
        RECT text = BoundsOf(*buffer, [&](DWORD pixel) { return pixel != ArgbOfSysColor(c.background); });
        EXPECT_FALSE(IsRectEmpty(&text)) << c.what << ": the field drew its text";
        EXPECT_FALSE(AeroGetRecord(field)->flags & ASF_REDRAWPENDING) << c.what;
        EXPECT_FALSE(RedrawQueued(field)) << c.what;
    }
}

TEST_F(EditRenderer, RedrawMessageRepaintsOnlyWhilePending)
{
    Host host;
    HWND field = host.Add("Edit", "text", ES_AUTOHSCROLL, 20, 20, 150, 30);
    ASSERT_TRUE(host.HandOver());
    AeroSubclassRecord* record = AeroGetRecord(field);
    ASSERT_TRUE(record->flags & ASF_REDRAWPENDING) << "pending from the start";
    ASSERT_TRUE(Pump());  // the field's first paint and the repaint that follows

    record->flags &= ~ASF_REDRAWPENDING;
    // Emptied before each attempt, so that LastBuffer() can only find a buffer finished by the
    // message just sent.
    standin::Current().finished.clear();
    SendMessageA(field, RedrawMessage(), 0, 0);
    EXPECT_EQ(nullptr, LastBuffer(field)) << "not pending: passed on, nothing painted";

    record->flags |= ASF_REDRAWPENDING;
    EXPECT_EQ(1, SendMessageA(field, RedrawMessage(), 0, 0));
    EXPECT_NE(nullptr, LastBuffer(field));
    EXPECT_TRUE(RedrawQueued(field)) << "printing asked for the colours again";
    EXPECT_FALSE(record->flags & ASF_REDRAWPENDING) << "that request included";
    standin::Current().finished.clear();
    // The message left in the queue now arrives with the flag clear and paints nothing. This is
    // what keeps a repaint, which asks for the colours itself, from setting off an endless chain.
    ASSERT_TRUE(Pump());
    EXPECT_EQ(nullptr, LastBuffer(field)) << "the queued request repaints nothing more";

    // Without a buffer nothing is drawn and the request is done with all the same.
    record->flags |= ASF_REDRAWPENDING;
    standin::Current().finished.clear();
    standin::Current().buffersFail = true;
    EXPECT_EQ(1, SendMessageA(field, RedrawMessage(), 0, 0));
    EXPECT_EQ(nullptr, LastBuffer(field));
    EXPECT_FALSE(record->flags & ASF_REDRAWPENDING);

    // With composition off the message is the field's own and the request stays.
    standin::Current().buffersFail = false;
    standin::SetComposition(false);
    record->flags |= ASF_REDRAWPENDING;
    SendMessageA(field, RedrawMessage(), 0, 0);
    EXPECT_EQ(nullptr, LastBuffer(field));
    EXPECT_TRUE(record->flags & ASF_REDRAWPENDING);
}

TEST_F(EditRenderer, CaretIsHiddenOnceWhileKeysGoDownInMultiLineFields)
{
    struct Case {
        DWORD style;
        bool follows;
    } cases[] = {{ES_AUTOHSCROLL, false}, {ES_MULTILINE, true}, {ES_AUTOHSCROLL | WS_VSCROLL, true}};
    Host host;
    std::vector<HWND> fields;
    for (const Case& c : cases)
        fields.push_back(host.Add("Edit", "text", c.style, 20, 20 + 50 * static_cast<int>(fields.size()), 150, 40));
    ASSERT_TRUE(host.HandOver());
    SetForegroundWindow(host.Get());
    for (size_t i = 0; i < fields.size(); ++i) {
        HWND field = fields[i];
        // A caret belongs to the window that has the focus, and another window cannot hide it.
        SetFocus(field);  // the field owns the caret
        AeroSubclassRecord* record = AeroGetRecord(field);
        // The second key-down acts like a held key repeating. HideCaret calls add up, so the flag
        // has to remember that the caret is hidden already, and a single key-up must clear it
        // again.
        for (int press = 0; press < 2; ++press) {
            // Shift alone types nothing, so the text stays the same between the fields.
            SendMessageA(field, WM_KEYDOWN, VK_SHIFT, 0);
            EXPECT_EQ(cases[i].follows, (record->flags & ASF_CARETHIDDEN) != 0) << "style 0x" << std::hex << cases[i].style;
        }
        SendMessageA(field, WM_KEYUP, VK_SHIFT, 0);
        EXPECT_FALSE(record->flags & ASF_CARETHIDDEN);
    }
}

TEST_F(EditRenderer, ChangedSelectionRepaintsTheField)
{
    Host host;
    HWND multi = host.Add("Edit", "some text", ES_MULTILINE, 20, 20, 150, 40);
    HWND single = host.Add("Edit", "some text", ES_AUTOHSCROLL, 20, 80, 150, 30);
    ASSERT_TRUE(host.HandOver());
    ASSERT_TRUE(Pump());
    AeroSubclassRecord* record = AeroGetRecord(multi);
    // The two caches hold the start and end of the selection last seen. A start of -1 matches no
    // real position, so the first look counts as a change even with the selection at 0, 0.
    ASSERT_EQ(-1, record->cache1);
    ASSERT_EQ(-1, record->cache2);

    // The steps build on each other through the caches: (-1, -1) becomes (0, 0), stays, becomes
    // (2, 5), and stays. Four different messages are used, and each must run the same comparison.
    struct Step {
        const char* what;
        UINT message;
        int selStart;
        int selEnd;
        bool repainted;
    } steps[] = {
        {"first look after attaching", WM_LBUTTONUP, 0, 0, true},
        {"same selection", WM_MOUSELEAVE, 0, 0, false},
        {"selection made", WM_KEYUP, 2, 5, true},
        {"same again", WM_LBUTTONDOWN, 2, 5, false},
    };
    for (const Step& s : steps) {
        SendMessageA(multi, EM_SETSEL, s.selStart, s.selEnd);
        // Setting the selection can paint the field by itself. Draining that and clearing the flag
        // leaves the message sent next as the only source of a queued redraw. The caches must not
        // follow yet, or the third step would see no change.
        ASSERT_TRUE(Pump());
        AeroGetRecord(multi)->flags &= ~ASF_REDRAWPENDING;
        SendMessageA(multi, s.message, 0, 0);
        // The field's own repaint asks for its colours, which queues the opaque repaint.
        EXPECT_EQ(s.repainted, RedrawQueued(multi)) << s.what;
        EXPECT_EQ(s.selStart, record->cache1) << s.what;
        EXPECT_EQ(s.selEnd, record->cache2) << s.what;
        ASSERT_TRUE(Pump());
    }

    // The same message that made the multi-line field repaint in the first step; here the cache
    // must keep its initial value.
    SendMessageA(single, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(-1, AeroGetRecord(single)->cache1) << "a single-line field has no selection check";
    EXPECT_FALSE(RedrawQueued(single));
}

TEST_F(EditRenderer, ClientEdgeGetsAFlatBorderInTheEditBorderColour)
{
    standin::Current().overrideColor = true;
    standin::Current().borderColor = RGB(0x11, 0x22, 0x33);
    Host host;
    HWND framed = host.Add("Edit", "text", ES_AUTOHSCROLL, 20, 20, 150, 30, WS_EX_CLIENTEDGE);
    HWND plain = host.Add("Edit", "text", ES_AUTOHSCROLL | WS_BORDER, 20, 80, 150, 30);
    ASSERT_TRUE(host.HandOver());
    ASSERT_TRUE(Pump());
    for (HWND field : {framed, plain}) {
        // RDW_FRAME includes the non-client area and RDW_UPDATENOW paints before the call returns,
        // so the border is in place when the pixels are read.
        RedrawWindow(field, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        RECT outer;
        GetWindowRect(field, &outer);
        // The border is read from the host's surface, so the field's outer rectangle is converted
        // to the host's client coordinates.
        MapWindowPoints(HWND_DESKTOP, host.Get(), reinterpret_cast<POINT*>(&outer), 2);
        // One comparison covers both fields: the framed one must show the border colour in its
        // corner, and the plain one, despite WS_BORDER, must not.
        EXPECT_EQ(field == framed, PixelOf(host.Get(), outer.left, outer.top) == RGB(0x11, 0x22, 0x33));
        EXPECT_EQ(field == framed, PixelOf(host.Get(), outer.right - 1, outer.bottom - 1) == RGB(0x11, 0x22, 0x33));
        ASSERT_TRUE(Pump());
    }
}
