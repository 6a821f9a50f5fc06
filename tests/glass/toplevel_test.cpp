// The glass top-level window on the main dialog's template under Wine.
#include "glass_test.h"

#include <commctrl.h>

#include "app/resource.h"

namespace {

const MARGINS kSheet = {-1, -1, -1, -1};

UINT RedrawMessage() { return RegisterWindowMessageA(AERO_REDRAW_MESSAGE); }

// Takes a posted redraw request for the control off the queue.
bool TakePostedRedraw(HWND control)
{
    MSG msg;
    if (!PeekMessageA(&msg, control, RedrawMessage(), RedrawMessage(), PM_REMOVE))
        return false;
    return msg.wParam == 0 && msg.lParam == 0;
}

void DropPostedRedraws()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, RedrawMessage(), RedrawMessage(), PM_REMOVE)) {
    }
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(window, message, wParam, lParam);
}

LPARAM Handle(HWND window) { return reinterpret_cast<LPARAM>(window); }

// A procedure installed over the framework's, as another library might.
WNDPROC g_belowOther;
LRESULT CALLBACK OtherTopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(g_belowOther, window, message, wParam, lParam);
}

// Counts the header's paints.
WNDPROC g_headerProc;
int g_headerPaints;
LRESULT CALLBACK CountingHeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
        ++g_headerPaints;
    return CallWindowProcA(g_headerProc, window, message, wParam, lParam);
}

}  // namespace

class TopLevel : public GlassTest {
protected:
    HWND OpenMain(DWORD flags)
    {
        HWND dialog = OpenDialog(IDD_MAIN, &log);
        EXPECT_TRUE(HandOver(dialog, flags));
        log.seen.clear();
        return dialog;
    }

    DialogLog log;
};

TEST_F(TopLevel, CompositionOffForwardsAllButCommandsAndTeardown)
{
    standin::SetComposition(false);
    HWND dialog = OpenMain(AAS_ALLCONTROLS);
    HWND white = GetDlgItem(dialog, IDC_STATE);
    HWND status = GetDlgItem(dialog, IDC_STATUS);
    AeroGetRecord(white)->flags |= ASF_WHITEBACKGROUND;
    ASSERT_TRUE(AeroGetRecord(status)->flags & ASF_REDRAWPENDING);
    MemoryCanvas canvas(1, 1);
    WPARAM dc = reinterpret_cast<WPARAM>(canvas.Dc());
    NMHDR notify = {status, IDC_STATUS, static_cast<UINT>(LVN_ITEMCHANGED)};

    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {WM_PAINT, 0, 0},
        {WM_CTLCOLORSTATIC, dc, Handle(white)},
        {WM_CTLCOLOREDIT, dc, Handle(status)},
        {RedrawMessage(), 0, Handle(status)},
        {WM_NOTIFY, IDC_STATUS, reinterpret_cast<LPARAM>(&notify)},
    };
    for (const Case& c : cases) {
        log.seen.clear();
        LRESULT result = Send(dialog, c.message, c.wParam, c.lParam);
        EXPECT_TRUE(log.Saw(c.message, c.wParam, c.lParam)) << "message 0x" << std::hex << c.message;
        if (c.message == WM_CTLCOLORSTATIC) {
            EXPECT_NE(reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)), result);
        }
    }
    EXPECT_FALSE(TakePostedRedraw(status));
    EXPECT_TRUE(AeroGetRecord(status)->flags & ASF_REDRAWPENDING) << "no repaint happened";
    EXPECT_EQ(nullptr, standin::LastExtension(dialog));

    Send(dialog, WM_COMMAND, MAKEWPARAM(IDC_STATUS, 1), Handle(status));
    EXPECT_TRUE(AeroGetRecord(status)->flags & ASF_PLAYING);
    Send(dialog, WM_COMMAND, MAKEWPARAM(IDC_STATUS, 2), Handle(status));
    EXPECT_FALSE(AeroGetRecord(status)->flags & ASF_PLAYING);
    EXPECT_TRUE(log.Saw(WM_COMMAND, MAKEWPARAM(IDC_STATUS, 2), Handle(status)));
    DestroyWindow(dialog);
}

TEST_F(TopLevel, HandlesOfWindowsOutsideTheDialogAreIgnored)
{
    HWND dialog = OpenMain(AAS_ALLCONTROLS);
    // A control of another glass dialog, with a record of its own.
    DialogLog otherLog;
    HWND other = OpenDialog(IDD_MAIN, &otherLog);
    ASSERT_TRUE(HandOver(other, AAS_ALLCONTROLS));
    HWND foreign = GetDlgItem(other, IDC_STATUS);
    AeroSubclassRecord* record = AeroGetRecord(foreign);
    ASSERT_NE(nullptr, record);
    ASSERT_FALSE(IsChild(dialog, foreign));
    MemoryCanvas canvas(1, 1);
    WPARAM dc = reinterpret_cast<WPARAM>(canvas.Dc());

    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        DWORD flags;  // the foreign control's, which must stay as they are
    } cases[] = {
        {"redraw request", RedrawMessage(), 0, ASF_REDRAWPENDING},
        {"start notification", WM_COMMAND, MAKEWPARAM(IDC_STATUS, 1), 0},
        {"stop notification", WM_COMMAND, MAKEWPARAM(IDC_STATUS, 2), ASF_PLAYING},
        {"edit colours", WM_CTLCOLOREDIT, dc, 0},
        {"static colours", WM_CTLCOLORSTATIC, dc, 0},
        {"static colours on white", WM_CTLCOLORSTATIC, dc, ASF_WHITEBACKGROUND},
    };
    for (const Case& c : cases) {
        DropPostedRedraws();
        record->flags = c.flags;
        standin::Current().finished.clear();
        log.seen.clear();
        LRESULT result = Send(dialog, c.message, c.wParam, Handle(foreign));
        EXPECT_EQ(c.flags, record->flags) << c.what;
        EXPECT_TRUE(log.Saw(c.message, c.wParam, Handle(foreign))) << c.what << ": passed to the dialog";
        EXPECT_FALSE(TakePostedRedraw(foreign)) << c.what;
        EXPECT_TRUE(standin::Current().finished.empty()) << c.what << ": nothing painted";
        EXPECT_NE(reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)), result) << c.what;
    }
    DestroyWindow(other);
    DestroyWindow(dialog);
}

TEST_F(TopLevel, GlassPaintExtendsTheFrameAndBlackensTheClientArea)
{
    struct Case {
        bool composed;
        HRESULT extendResult;
        bool black;
        bool dialogPaints;
    } cases[] = {
        {true, S_OK, true, false},
        {true, E_FAIL, false, false},  // nothing filled, the paint still ends
        {false, S_OK, false, true},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::SetComposition(c.composed);
        standin::Current().extendResult = c.extendResult;
        HWND dialog = OpenMain(AAS_ALLCONTROLS);
        standin::Current().extensions.clear();
        RepaintNow(dialog);
        // (1, 1) lies in the dialog's margin, away from every control.
        EXPECT_EQ(c.black, PixelOf(dialog, 1, 1) == RGB(0, 0, 0)) << "composed " << c.composed << " extend 0x"
                                                                   << std::hex << c.extendResult;
        EXPECT_EQ(c.dialogPaints, log.Saw(WM_PAINT));
        const standin::FrameExtension* extension = standin::LastExtension(dialog);
        EXPECT_EQ(c.composed, extension != nullptr);
        if (extension) {
            EXPECT_EQ(0, memcmp(&kSheet, &extension->margins, sizeof kSheet));
        }
        EXPECT_FALSE(GetUpdateRect(dialog, nullptr, FALSE)) << "the paint was ended";
        DestroyWindow(dialog);
    }
}

TEST_F(TopLevel, PaintIsForwardedWhenMinimisedOrWithoutTheSheet)
{
    struct Case {
        const char* name;
        DWORD flags;
        bool minimise;
    } cases[] = {
        {"minimised", AAS_ALLCONTROLS, true},
        {"own glass", AAS_NOSHEETOFGLASS | AAS_ALLCONTROLS, false},
    };
    for (const Case& c : cases) {
        standin::Reset();
        HWND dialog = OpenMain(c.flags);
        if (c.minimise) {
            ShowWindow(dialog, SW_MINIMIZE);
            ASSERT_TRUE(IsIconic(dialog));
        }
        size_t extensions = standin::Current().extensions.size();
        log.seen.clear();
        Send(dialog, WM_PAINT, 0, 0);
        EXPECT_TRUE(log.Saw(WM_PAINT)) << c.name;
        EXPECT_EQ(extensions, standin::Current().extensions.size()) << c.name;
        DestroyWindow(dialog);
    }
}

TEST_F(TopLevel, ColourRequestsOfControls)
{
    enum Answer { Forwarded, Black, White };
    struct Case {
        const char* name;
        UINT message;
        bool subclassed;
        DWORD flags;
        Answer answer;
        bool posted;
    } cases[] = {
        {"edit colours, subclassed", WM_CTLCOLOREDIT, true, 0, Forwarded, true},
        {"edit colours, not subclassed", WM_CTLCOLOREDIT, false, 0, Forwarded, true},
        {"static colours, not subclassed", WM_CTLCOLORSTATIC, false, 0, Forwarded, false},
        {"static colours, subclassed", WM_CTLCOLORSTATIC, true, 0, Forwarded, true},
        {"static colours on white", WM_CTLCOLORSTATIC, true, ASF_WHITEBACKGROUND, White, false},
        {"static colours on black", WM_CTLCOLORSTATIC, true, ASF_BLACKBACKGROUND, Black, false},
        {"both backgrounds: black wins", WM_CTLCOLORSTATIC, true, ASF_BLACKBACKGROUND | ASF_WHITEBACKGROUND, Black, false},
    };
    HWND dialog = OpenMain(AAS_STATIC);
    HWND subclassed = GetDlgItem(dialog, IDC_STATUS);
    HWND plain = GetDlgItem(dialog, IDC_INSTALL);
    ASSERT_EQ(nullptr, AeroGetRecord(plain));
    MemoryCanvas canvas(1, 1);
    for (const Case& c : cases) {
        HWND control = c.subclassed ? subclassed : plain;
        if (AeroSubclassRecord* record = AeroGetRecord(control))
            record->flags = c.flags;
        DropPostedRedraws();
        log.seen.clear();
        LRESULT result = Send(dialog, c.message, reinterpret_cast<WPARAM>(canvas.Dc()), Handle(control));

        EXPECT_EQ(c.answer == Forwarded, log.Saw(c.message)) << c.name;
        if (c.answer == Black) {
            EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH)), result) << c.name;
        }
        if (c.answer == White) {
            EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)), result) << c.name;
        }
        EXPECT_EQ(c.posted, TakePostedRedraw(control)) << c.name;
        if (c.subclassed) {
            EXPECT_EQ(c.posted, (AeroGetRecord(control)->flags & ASF_REDRAWPENDING) != 0) << c.name;
        }
    }
    DestroyWindow(dialog);
}

TEST_F(TopLevel, RedrawRequestRepaintsAPendingControlOpaque)
{
    struct Case {
        const char* name;
        int id;
        DWORD flags;
        bool handled;
        int grow;
    } cases[] = {
        {"pending", IDC_STATUS, ASF_REDRAWPENDING, true, 0},
        {"pending and framed", IDC_STATE, ASF_REDRAWPENDING | ASF_FRAMED, true, 1},
        {"nothing pending", IDC_STATUS, 0, false, 0},
        {"not subclassed", IDC_INSTALL, 0, false, 0},
    };
    HWND dialog = OpenMain(AAS_STATIC);
    for (const Case& c : cases) {
        HWND control = GetDlgItem(dialog, c.id);
        if (AeroSubclassRecord* record = AeroGetRecord(control))
            record->flags = c.flags;
        standin::Current().finished.clear();
        Renderers().prints.clear();
        log.seen.clear();

        EXPECT_EQ(0, Send(dialog, RedrawMessage(), 0, Handle(control))) << c.name;
        EXPECT_EQ(!c.handled, log.Saw(RedrawMessage(), 0, Handle(control))) << c.name;
        if (!c.handled) {
            EXPECT_TRUE(standin::Current().finished.empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(AeroGetRecord(control)->flags & ASF_REDRAWPENDING) << c.name;
        EXPECT_EQ(1, Renderers().prints[control]) << c.name << ": the control printed itself";
        ASSERT_EQ(1u, standin::Current().finished.size()) << c.name;
        const standin::FinishedBuffer& buffer = standin::Current().finished.back();
        EXPECT_EQ(control, buffer.window);
        RECT client;
        GetClientRect(control, &client);
        InflateRect(&client, c.grow, c.grow);
        EXPECT_TRUE(EqualRect(&client, &buffer.rect)) << c.name;
        for (DWORD pixel : buffer.pixels) {
            ASSERT_EQ(0xFFu, pixel >> 24) << c.name << ": every pixel opaque";
        }
        if (c.grow) {
            EXPECT_EQ(0xFF000000u, buffer.At(client.left, client.top)) << c.name << ": black frame";
        }
    }
    DestroyWindow(dialog);
}

TEST_F(TopLevel, CommandNotificationsRepaintAndKeepThePlayingBit)
{
    struct Case {
        const char* name;
        bool composed;
        WORD code;
        bool fromControl;
        DWORD flagsBefore;
        bool repainted;
        DWORD playingAfter;
    } cases[] = {
        {"code 1, composed", true, 1, true, 0, true, ASF_PLAYING},
        {"code 2, composed", true, 2, true, ASF_PLAYING, false, 0},
        {"code 1, composition off", false, 1, true, 0, false, ASF_PLAYING},
        {"code 2, composition off", false, 2, true, ASF_PLAYING, false, 0},
        {"other code", true, 5, true, ASF_PLAYING, false, ASF_PLAYING},
        {"not from a control", true, 1, false, 0, false, 0},
    };
    HWND dialog = OpenMain(AAS_STATIC);
    HWND control = GetDlgItem(dialog, IDC_STATE);
    for (const Case& c : cases) {
        standin::SetComposition(c.composed);
        AeroGetRecord(control)->flags = c.flagsBefore;
        ValidateRect(control, nullptr);
        Renderers().paints.clear();
        log.seen.clear();
        WPARAM wParam = MAKEWPARAM(IDC_STATE, c.code);
        LPARAM lParam = c.fromControl ? Handle(control) : 0;
        Send(dialog, WM_COMMAND, wParam, lParam);
        EXPECT_TRUE(log.Saw(WM_COMMAND, wParam, lParam)) << c.name;
        EXPECT_EQ(c.repainted, Renderers().paints[control] > 0) << c.name;
        // (A repaint may also ask for colours and so mark a redraw as due.)
        EXPECT_EQ(c.playingAfter, AeroGetRecord(control)->flags & ASF_PLAYING) << c.name;
    }
    DestroyWindow(dialog);
}

TEST_F(TopLevel, ListViewItemChangeRepaintsItsHeader)
{
    struct Case {
        bool composed;
        UINT code;
        bool repainted;
    } cases[] = {
        {true, static_cast<UINT>(LVN_ITEMCHANGED), true},
        {true, static_cast<UINT>(LVN_ITEMCHANGING), false},
        {false, static_cast<UINT>(LVN_ITEMCHANGED), false},
    };
    HWND dialog = OpenMain(AAS_STATIC);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 5, 5, 120, 60, dialog,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, list);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 80;
    column.pszText = const_cast<char*>("Name");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(nullptr, header);
    g_headerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingHeaderProc)));
    UpdateWindow(list);

    for (const Case& c : cases) {
        standin::SetComposition(c.composed);
        ValidateRect(header, nullptr);
        g_headerPaints = 0;
        log.seen.clear();
        NMLISTVIEW change = {};
        change.hdr.hwndFrom = list;
        change.hdr.code = c.code;
        Send(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
        EXPECT_EQ(c.repainted, g_headerPaints > 0) << "composed " << c.composed << " code " << static_cast<int>(c.code);
        EXPECT_TRUE(log.Saw(WM_NOTIFY)) << "always forwarded";
    }
    DestroyWindow(dialog);
}

TEST_F(TopLevel, TeardownReleasesTheBindingsBeforeTheDialogsOwnDestroy)
{
    HWND dialog = OpenDialog(IDD_MAIN, &log);
    LONG_PTR original = ProcOf(dialog);
    ASSERT_TRUE(HandOver(dialog, AAS_ALLCONTROLS));
    int subclassed = 0;
    for (HWND child : Children(dialog))
        subclassed += AeroGetRecord(child) ? 1 : 0;

    bool sawDestroy = false;
    log.onMessage = [&](HWND window, UINT message) {
        if (message == WM_DESTROY) {
            sawDestroy = true;
            EXPECT_EQ(nullptr, AeroGetRecord(window));
            EXPECT_EQ(original, ProcOf(window));
            EXPECT_TRUE(standin::NothingLoaded());
            EXPECT_EQ(1, standin::Current().paintUnInits);
            int stillAttached = 0;
            for (HWND child : Children(window)) {
                if (const AeroSubclassRecord* record = AeroGetRecord(child)) {
                    ++stillAttached;
                    EXPECT_EQ(nullptr, record->dwmApi) << "no control keeps a released binding";
                    EXPECT_EQ(nullptr, record->themeApi);
                }
            }
            EXPECT_EQ(subclassed, stillAttached) << "controls detach at their own WM_DESTROY";
        }
        if (message == WM_NCDESTROY) {
            EXPECT_EQ(original, ProcOf(window));
        }
    };
    DestroyWindow(dialog);
    EXPECT_TRUE(sawDestroy);
    EXPECT_EQ(subclassed, Renderers().detaches);
}

TEST_F(TopLevel, ReleasedBindingsUnderAnotherProcedureActAsCompositionOff)
{
    HWND dialog = OpenMain(AAS_ALLCONTROLS);
    HWND white = GetDlgItem(dialog, IDC_STATE);
    AeroGetRecord(white)->flags |= ASF_WHITEBACKGROUND;
    g_belowOther = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OtherTopProc)));
    MemoryCanvas canvas(1, 1);
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)),
              Send(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.Dc()), Handle(white)));

    bool sawDestroy = false;
    bool sawNcDestroy = false;
    log.onMessage = [&](HWND window, UINT message) {
        if (message == WM_DESTROY) {
            sawDestroy = true;
            const AeroSubclassRecord* record = AeroGetRecord(window);
            ASSERT_NE(nullptr, record) << "cannot detach under another procedure";
            EXPECT_EQ(nullptr, record->dwmApi);
            EXPECT_TRUE(standin::NothingLoaded());
            // Composition is still on, yet the framework no longer answers.
            EXPECT_NE(reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)),
                      Send(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.Dc()), Handle(white)));
        }
        if (message == WM_NCDESTROY) {
            sawNcDestroy = true;
            EXPECT_EQ(nullptr, AeroGetRecord(window)) << "the record ends with the window";
        }
    };
    DestroyWindow(dialog);
    EXPECT_TRUE(sawDestroy);
    EXPECT_TRUE(sawNcDestroy);
}
