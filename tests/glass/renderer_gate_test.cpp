// What the four renderers share: their entries, the gate that hands every
// message to the control's own procedure while composition is off, and their
// end with the control.
#include <windows.h>
#include <commctrl.h>

#include <map>

#include "glass/controls/aerobutn.h"
#include "glass/controls/aerocmbo.h"
#include "glass/controls/aeroedit.h"
#include "glass/controls/aerostat.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

struct Control {
    const char* what;
    const char* className;
    const char* text;
    DWORD style;
    DWORD exStyle;
    int width;
    int height;
};

const Control kControls[] = {
    {"default push button", "Button", "Exit", BS_DEFPUSHBUTTON, 0, 90, 28},
    {"check box", "Button", "Check", BS_AUTO3STATE, 0, 120, 24},
    {"radio button", "Button", "Radio", BS_AUTORADIOBUTTON | BS_LEFTTEXT, 0, 120, 24},
    {"group box", "Button", "Group", BS_GROUPBOX, 0, 150, 70},
    {"label", "Static", "Ready to install", SS_LEFT, 0, 120, 30},
    {"bordered label", "Static", "Status", SS_CENTER | WS_BORDER, 0, 120, 30},
    {"edit field", "Edit", "C:\\boot", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 150, 26},
    {"drop-down list", "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 150, 200},
    {"drop-down", "ComboBox", "", CBS_DROPDOWN | WS_VSCROLL, 0, 150, 200},
};

HWND AddControl(Host& host, const Control& c, int x)
{
    HWND control = host.Add(c.className, c.text, c.style, x, 20, c.width, c.height, c.exStyle);
    if (std::string(c.className) == "ComboBox") {
        for (const char* item : {"ubuntu.iso", "mint.iso"})
            SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageA(control, CB_SETCURSEL, 0, 0);
    }
    return control;
}

// A procedure installed over a renderer's, as another library might, noting
// whether the control's record is gone once its last message has passed.
std::map<HWND, WNDPROC> g_below;
std::map<HWND, bool> g_recordGoneAtEnd;

LRESULT CALLBACK OuterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC below = g_below[window];
    LRESULT result = CallWindowProcA(below, window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        g_recordGoneAtEnd[window] = GetPropA(window, AERO_RECORD_PROPERTY) == nullptr;
    return result;
}

}  // namespace

class RendererGate : public RendererTest {};

TEST_F(RendererGate, EntriesInstallTheirProcedureWithTheirInitialFlags)
{
    struct Case {
        const char* className;
        DWORD style;
        AeroSubclassEntry entry;
        WNDPROC procedure;
        DWORD initialFlags;
    } cases[] = {
        {"Button", BS_PUSHBUTTON, AeroSubclassButton, AeroButtonProc, ASF_REDRAWPENDING},
        {"Static", SS_LEFT, AeroSubclassStatic, AeroStaticProc, ASF_REDRAWPENDING},
        {"Edit", ES_AUTOHSCROLL, AeroSubclassEdit, AeroEditProc, ASF_REDRAWPENDING},
        {"ComboBox", CBS_DROPDOWNLIST, AeroSubclassComboBox, AeroComboBoxProc, ASF_REDRAWPENDING},
        {WC_COMBOBOXEXA, CBS_DROPDOWNLIST, AeroSubclassComboBoxEx, AeroComboBoxExProc, 0},
    };
    for (const Case& c : cases) {
        Host host;
        ASSERT_TRUE(AeroAutoSubclass(host.Get(), AAS_NOSHEETOFGLASS, 0));  // a record, no controls
        HWND control = host.Add(c.className, "", c.style, 20, 20, 150, 30);
        LONG_PTR original = GetWindowLongPtrA(control, GWLP_WNDPROC);
        ASSERT_TRUE(c.entry(control)) << c.className;
        AeroSubclassRecord* record = AeroGetRecord(control);
        ASSERT_NE(nullptr, record) << c.className;
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(c.procedure), GetWindowLongPtrA(control, GWLP_WNDPROC)) << c.className;
        EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(record->prevWndProc)) << c.className;
        EXPECT_EQ(ASF_NOSHEETOFGLASS | c.initialFlags, record->flags) << c.className;
    }
}

TEST_F(RendererGate, CompositionOffPaintsExactlyAsAnUnsubclassedControl)
{
    for (const Control& c : kControls) {
        standin::Reset();
        standin::SetComposition(false);
        Host host;
        HWND subclassed = AddControl(host, c, 10);
        ASSERT_TRUE(host.HandOver()) << c.what;
        HWND twin = AddControl(host, c, 240);  // after the hand-over: left alone
        ASSERT_NE(nullptr, AeroGetRecord(subclassed)) << c.what;
        ASSERT_EQ(nullptr, AeroGetRecord(twin)) << c.what;

        RepaintNow(host.Get());
        ASSERT_TRUE(Pump());
        EXPECT_TRUE(standin::Current().finished.empty()) << c.what << ": no buffer while composition is off";
        std::vector<DWORD> shown = ShownPixels(subclassed);
        std::vector<DWORD> own = ShownPixels(twin);
        ASSERT_EQ(own.size(), shown.size()) << c.what;
        EXPECT_TRUE(own == shown) << c.what;
        EXPECT_TRUE(AeroGetRecord(subclassed)->flags & ASF_REDRAWPENDING) << c.what << ": nothing repainted";
    }
}

TEST_F(RendererGate, AGlassPaintLeavesTheControlWithItsOwnWindowTheme)
{
    // A control draws its parts with the theme last opened for its window:
    // one opened for "Edit" to read a border colour would have the control
    // draw from the Edit class once composition goes off.
    for (const Control& c : kControls) {
        standin::Reset();
        Host host;
        HWND control = AddControl(host, c, 20);
        HTHEME own = GetWindowTheme(control);
        ASSERT_TRUE(host.HandOver()) << c.what;
        PaintNow(control);
        Pump();
        EXPECT_EQ(own, GetWindowTheme(control)) << c.what;
        std::vector<HWND> drawn = Descendants(control);
        drawn.push_back(control);
        for (const auto& open : standin::Current().themeOpens) {
            for (HWND window : drawn)
                EXPECT_FALSE(open.first == window && open.second == L"Edit") << c.what << ": the Edit theme opened for it";
        }
    }
}

TEST_F(RendererGate, RecordIsFreedAtTheEndEvenUnderAnotherProcedure)
{
    struct Case {
        const char* className;
        DWORD style;
    } cases[] = {
        {"Button", BS_PUSHBUTTON}, {"Static", SS_LEFT}, {"Edit", ES_AUTOHSCROLL},
        {"ComboBox", CBS_DROPDOWNLIST}, {WC_COMBOBOXEXA, CBS_DROPDOWNLIST},
    };
    for (const Case& c : cases) {
        Host host;
        HWND control = host.Add(c.className, "x", c.style, 20, 20, 150, 30);
        ASSERT_TRUE(host.HandOver());
        ASSERT_NE(nullptr, AeroGetRecord(control)) << c.className;
        g_below[control] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OuterProc)));
        g_recordGoneAtEnd[control] = false;
        DestroyWindow(control);
        EXPECT_TRUE(g_recordGoneAtEnd[control]) << c.className;
        g_below.erase(control);
        g_recordGoneAtEnd.erase(control);
    }
}

TEST_F(RendererGate, ReleasedBindingsUnderAParentWithoutRecordDrawNothing)
{
    // As between the dialog's own end and its controls': the parent's record
    // is gone and the control's record holds no bindings.
    Host host;
    struct Case {
        HWND control;
        WNDPROC procedure;
    } cases[] = {
        {host.Add("Button", "Exit", BS_PUSHBUTTON, 20, 20, 90, 28), AeroButtonProc},
        {host.Add("Button", "Group", BS_GROUPBOX, 20, 60, 150, 60), AeroButtonProc},
        {host.Add("Static", "Ready", SS_LEFT, 20, 130, 90, 28), AeroStaticProc},
        {host.Add("Edit", "text", ES_AUTOHSCROLL, 20, 170, 90, 28), AeroEditProc},
        {host.Add("ComboBox", "", CBS_DROPDOWNLIST, 20, 210, 90, 100), AeroComboBoxProc},
    };
    AeroSubclassRecord released = {};
    released.redrawMessage = RegisterWindowMessageA(AERO_REDRAW_MESSAGE);
    for (const Case& c : cases) {
        ASSERT_TRUE(AeroAttachRecord(c.control, c.procedure, ASF_REDRAWPENDING, &released));
        PaintNow(c.control);
        SendMessageA(c.control, released.redrawMessage, 0, 0);
        EXPECT_FALSE(GetUpdateRect(c.control, nullptr, FALSE));
        EXPECT_TRUE(standin::Current().finished.empty());
        EXPECT_TRUE(Extra().requests.empty());
        DestroyWindow(c.control);
    }
}
