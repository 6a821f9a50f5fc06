// The combo-box renderers: the opaque repaint of a combo box, and who of a
// combo box's inner controls gets which renderer.
#include <windows.h>
#include <commctrl.h>

#include "glass/controls/aerocmbo.h"
#include "glass/controls/aeroedit.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

HWND AddCombo(Host& host, const char* className, DWORD style, int y)
{
    HWND combo = host.Add(className, "", style | WS_VSCROLL, 20, y, 150, 200);
    for (const char* item : {"C:\\", "D:\\", "E:\\"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    return combo;
}

}  // namespace

class ComboRenderer : public RendererTest {};

TEST_F(ComboRenderer, DropDownGetsItsEditSubclassedAndDropDownListNothingMore)
{
    Host host;
    HWND list = AddCombo(host, "ComboBox", CBS_DROPDOWNLIST, 20);
    HWND dropDown = AddCombo(host, "ComboBox", CBS_DROPDOWN, 60);
    ASSERT_TRUE(Descendants(list).empty());
    ASSERT_EQ(1u, Descendants(dropDown).size());
    HWND edit = Descendants(dropDown)[0];

    EXPECT_TRUE(AeroSubclassComboBox(list) == FALSE) << "the host has no record yet";
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(nullptr, AeroGetRecord(edit));

    ASSERT_TRUE(host.HandOver());
    for (HWND combo : {list, dropDown}) {
        AeroSubclassRecord* record = AeroGetRecord(combo);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroComboBoxProc), GetWindowLongPtrA(combo, GWLP_WNDPROC));
        EXPECT_TRUE(record->flags & ASF_REDRAWPENDING);
    }
    AeroSubclassRecord* editRecord = AeroGetRecord(edit);
    ASSERT_NE(nullptr, editRecord);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroEditProc), GetWindowLongPtrA(edit, GWLP_WNDPROC));
    EXPECT_TRUE(editRecord->flags & ASF_REDRAWPENDING);
    EXPECT_EQ(-1, editRecord->cache1);

    // A second hand-over of the same combo box is refused and changes nothing.
    EXPECT_FALSE(AeroSubclassComboBox(dropDown));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), GetLastError());
    EXPECT_EQ(editRecord, AeroGetRecord(edit));
}

TEST_F(ComboRenderer, ExtendedComboBoxGivesRecordsToAllThree)
{
    Host host;
    HWND outer = AddCombo(host, WC_COMBOBOXEXA, CBS_DROPDOWN, 20);
    ASSERT_NE(nullptr, outer);
    HWND inner = reinterpret_cast<HWND>(SendMessageA(outer, CBEM_GETCOMBOCONTROL, 0, 0));
    HWND edit = reinterpret_cast<HWND>(SendMessageA(outer, CBEM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(nullptr, inner);
    ASSERT_NE(nullptr, edit);
    ASSERT_TRUE(host.HandOver());

    struct Expect {
        HWND window;
        WNDPROC procedure;
        DWORD pending;
    } expected[] = {
        {outer, AeroComboBoxExProc, 0},
        {inner, AeroComboBoxProc, ASF_REDRAWPENDING},
        {edit, AeroEditProc, ASF_REDRAWPENDING},
    };
    for (const Expect& e : expected) {
        AeroSubclassRecord* record = AeroGetRecord(e.window);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(e.procedure), GetWindowLongPtrA(e.window, GWLP_WNDPROC));
        EXPECT_EQ(e.pending, record->flags & ASF_REDRAWPENDING);
    }

    // The outer control paints nothing itself; the inner combo box paints opaque.
    standin::Current().finished.clear();
    RepaintNow(outer);
    EXPECT_EQ(nullptr, LastBuffer(outer));
    EXPECT_NE(nullptr, LastBuffer(inner));
}

TEST_F(ComboRenderer, ComboBoxIsPaintedOpaqueAndFramedWhenAsked)
{
    Host host;
    HWND combo = AddCombo(host, "ComboBox", CBS_DROPDOWNLIST, 20);
    ASSERT_TRUE(host.HandOver());
    RECT client;
    GetClientRect(combo, &client);
    auto opaque = [](DWORD pixel) { return Alpha(pixel) == 255; };

    PaintNow(combo);
    const standin::FinishedBuffer* buffer = LastBuffer(combo);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(EqualRect(&client, &buffer->rect));
    RECT covered = BoundsOf(*buffer, opaque);
    EXPECT_TRUE(EqualRect(&client, &covered));
    RECT dark = BoundsOf(*buffer, [](DWORD pixel) { return (pixel & 0x00FFFFFF) != 0x00FFFFFF; });
    EXPECT_FALSE(IsRectEmpty(&dark)) << "the selected item and the frame are drawn";

    AeroGetRecord(combo)->flags |= ASF_FRAMED;
    PaintNow(combo);
    buffer = LastBuffer(combo);
    ASSERT_NE(nullptr, buffer);
    RECT grown = client;
    InflateRect(&grown, 1, 1);
    EXPECT_TRUE(EqualRect(&grown, &buffer->rect));
    covered = BoundsOf(*buffer, opaque);
    EXPECT_TRUE(EqualRect(&grown, &covered));
    // The frame lies outside the combo box, where its own paint cannot reach:
    // the window shows the combo box alone, opaque, drawn without a trace of
    // what the buffer held before.
    std::vector<DWORD> shown = standin::Shown(combo);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            DWORD pixel = shown[y * client.right + x];
            ASSERT_EQ(255, Alpha(pixel)) << x << ", " << y;
            ASSERT_FALSE(standin::IsPoison(pixel)) << x << ", " << y;
        }
    }
}

TEST_F(ComboRenderer, EditOfADropDownIsRepaintedOpaqueAfterItsOwnDrawing)
{
    Host host;
    HWND combo = AddCombo(host, "ComboBox", CBS_DROPDOWN, 20);
    ASSERT_TRUE(host.HandOver());
    HWND edit = Descendants(combo)[0];
    ASSERT_TRUE(Pump());

    // The edit asks its parent, the combo box, for colours: the answer is the
    // combo box's own, and the opaque repaint is queued.
    MemoryCanvas canvas(1, 1);
    AeroGetRecord(edit)->flags &= ~ASF_REDRAWPENDING;
    LRESULT brush = SendMessageA(combo, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(canvas.Dc()),
                                 reinterpret_cast<LPARAM>(edit));
    EXPECT_NE(0, brush);
    EXPECT_TRUE(AeroGetRecord(edit)->flags & ASF_REDRAWPENDING);
    EXPECT_TRUE(RedrawQueued(edit));
    ASSERT_TRUE(Pump());

    PaintNow(edit);
    ASSERT_TRUE(Pump()) << "the repaint must not ask for the next one";
    const standin::FinishedBuffer* buffer = LastBuffer(edit);
    ASSERT_NE(nullptr, buffer);
    RECT client;
    GetClientRect(edit, &client);
    RECT covered = BoundsOf(*buffer, [](DWORD pixel) { return Alpha(pixel) == 255; });
    EXPECT_TRUE(EqualRect(&client, &covered));
    EXPECT_FALSE(AeroGetRecord(edit)->flags & ASF_REDRAWPENDING);
}

TEST_F(ComboRenderer, EnumerationKeepsTheOutcomeOfTheLastChildAndGoesOn)
{
    Host host;
    HWND dropDown = AddCombo(host, "ComboBox", CBS_DROPDOWN, 20);
    HWND edit = Descendants(dropDown)[0];
    HWND button = host.Add("Button", "Exit", BS_PUSHBUTTON, 200, 20, 80, 26);

    // Nothing carries a record: the edit's entry fails with 2 and that is the result.
    BOOL result = TRUE;
    EXPECT_TRUE(AeroEditChildEnumProc(edit, reinterpret_cast<LPARAM>(&result)));
    EXPECT_FALSE(result);
    result = TRUE;
    EXPECT_TRUE(AeroEditChildEnumProc(button, reinterpret_cast<LPARAM>(&result)));
    EXPECT_TRUE(result) << "another class leaves the result alone";
    EXPECT_TRUE(AeroComboBoxChildEnumProc(button, reinterpret_cast<LPARAM>(&result)));
    EXPECT_TRUE(result);
    result = TRUE;
    EXPECT_TRUE(AeroComboBoxChildEnumProc(dropDown, reinterpret_cast<LPARAM>(&result)));
    EXPECT_FALSE(result);
}
