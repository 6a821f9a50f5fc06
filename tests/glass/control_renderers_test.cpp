// What the renderers of the list box, header, tree view, list view,
// date-time picker, up-down control and progress bar share: their entries,
// the gate that leaves every message to the control while composition is
// off, their opaque picture of the control's own drawing, the flat border of
// a control with a client edge, and their end with the control.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <map>
#include <string>

#include "control_samples.h"
#include "glass/controls/aerodtpk.h"
#include "glass/controls/aerohdr.h"
#include "glass/controls/aerolbox.h"
#include "glass/controls/aerolctr.h"
#include "glass/controls/aeroprgs.h"
#include "glass/controls/aerospin.h"
#include "glass/controls/aerotree.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

struct Renderer {
    const char* sample;
    AeroSubclassEntry entry;
    WNDPROC procedure;
    DWORD initialFlags;
};

const Renderer kRenderers[] = {
    {"list box", AeroSubclassListBox, AeroListBoxProc, ASF_REDRAWPENDING},
    {"header", AeroSubclassHeader, AeroHeaderProc, ASF_REDRAWPENDING},
    {"tree view", AeroSubclassTreeView, AeroTreeViewProc, 0},
    {"date-time picker", AeroSubclassDateTimePick, AeroDateTimePickProc, ASF_REDRAWPENDING},
    {"up-down", AeroSubclassUpDown, AeroUpDownProc, ASF_REDRAWPENDING},
    {"progress bar", AeroSubclassProgress, AeroProgressProc, 0},
    {"list-mode list view", AeroSubclassListView, AeroListViewProc, ASF_REDRAWPENDING},
};

// A procedure installed over a renderer's, as another library might, noting
// whether the control's record is gone once its last message has passed.
std::map<HWND, WNDPROC> g_below;
std::map<HWND, bool> g_recordGoneAtEnd;

LRESULT CALLBACK OuterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcA(g_below[window], window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        g_recordGoneAtEnd[window] = GetPropA(window, AERO_RECORD_PROPERTY) == nullptr;
    return result;
}

// A pixel of the buffer against the same pixel as the twin shows it.
bool SamePicture(const standin::FinishedBuffer& buffer, const std::vector<DWORD>& twin, SIZE size, int x, int y)
{
    return (buffer.At(x, y) & 0x00FFFFFF) == twin[y * size.cx + x];
}

}  // namespace

class ControlRenderers : public RendererTest {};

TEST_F(ControlRenderers, EntriesInstallTheirProcedureWithTheirInitialFlags)
{
    for (const Renderer& r : kRenderers) {
        Host host;
        ASSERT_TRUE(AeroAutoSubclass(host.Get(), AAS_NOSHEETOFGLASS, 0));  // a record, no controls
        HWND control = AddSample(host, SampleOf(r.sample), 20, 20);
        LONG_PTR original = GetWindowLongPtrA(control, GWLP_WNDPROC);
        ASSERT_TRUE(r.entry(control)) << r.sample;
        AeroSubclassRecord* record = AeroGetRecord(control);
        ASSERT_NE(nullptr, record) << r.sample;
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(r.procedure), GetWindowLongPtrA(control, GWLP_WNDPROC)) << r.sample;
        EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(record->prevWndProc)) << r.sample;
        EXPECT_EQ(ASF_NOSHEETOFGLASS | r.initialFlags, record->flags) << r.sample;
        EXPECT_EQ(-1, record->cache1) << r.sample;

        EXPECT_FALSE(r.entry(control)) << r.sample << ": a second time is refused";
        EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), GetLastError()) << r.sample;
    }
}

TEST_F(ControlRenderers, CompositionOffPaintsExactlyAsAnUnsubclassedControl)
{
    for (const Sample& sample : Samples()) {
        standin::Reset();
        standin::SetComposition(false);
        Host host;
        HWND subclassed = AddSample(host, sample, 10, 20);
        ASSERT_TRUE(host.HandOver()) << sample.what;
        HWND twin = AddSample(host, sample, 240, 20);  // after the hand-over: left alone
        ASSERT_NE(nullptr, AeroGetRecord(subclassed)) << sample.what;
        ASSERT_EQ(nullptr, AeroGetRecord(twin)) << sample.what;

        RepaintNow(host.Get());
        // What the renderers add after scrolling and frame painting stays away too.
        for (UINT message : {WM_VSCROLL, WM_HSCROLL}) {
            SendMessageA(subclassed, message, SB_ENDSCROLL, 0);
            SendMessageA(twin, message, SB_ENDSCROLL, 0);
        }
        ASSERT_TRUE(Pump());
        EXPECT_TRUE(standin::Current().finished.empty()) << sample.what << ": no buffer while composition is off";
        std::vector<DWORD> shown = ShownPixels(subclassed);
        std::vector<DWORD> own = ShownPixels(twin);
        ASSERT_EQ(own.size(), shown.size()) << sample.what;
        EXPECT_TRUE(own == shown) << sample.what;
    }
}

TEST_F(ControlRenderers, OnGlassTheControlLooksAsItsOwnDrawingAndIsOpaque)
{
    // The progress bar's corners and the up-down's edge are for their own tests.
    for (const char* what : {"list box", "plain list box", "header", "tree view", "date-time picker",
                             "list-mode list view", "report list view", "progress bar"}) {
        standin::Reset();
        Host host;
        const Sample& sample = SampleOf(what);
        HWND subclassed = AddSample(host, sample, 10, 20);
        ASSERT_TRUE(host.HandOver()) << what;
        HWND twin = AddSample(host, sample, 240, 20);
        RepaintNow(host.Get());
        ASSERT_TRUE(Pump());

        PaintNow(subclassed);
        const standin::FinishedBuffer* buffer = LastBuffer(subclassed);
        ASSERT_NE(nullptr, buffer) << what;
        SIZE size = ClientSize(subclassed);
        std::vector<DWORD> own = ShownPixels(twin);
        ASSERT_EQ(static_cast<size_t>(size.cx * size.cy), own.size()) << what;
        // A report list view's header is a window of its own, drawn over the list.
        HWND header = reinterpret_cast<HWND>(SendMessageA(subclassed, LVM_GETHEADER, 0, 0));
        int top = header && IsWindowVisible(header) ? RectInParent(header).bottom : 0;
        bool progress = std::string(sample.className) == PROGRESS_CLASSA;
        int opaque = 0;
        int differing = 0;
        for (int y = top; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                bool corner = progress && (x == 0 || x == size.cx - 1) && (y == 0 || y == size.cy - 1);
                ASSERT_TRUE(buffer->Contains(x, y)) << what;
                if (corner)
                    continue;
                opaque += Alpha(buffer->At(x, y)) == 255;
                differing += !SamePicture(*buffer, own, size, x, y);
            }
        }
        int expected = (size.cy - top) * size.cx - (progress ? 4 : 0);
        EXPECT_EQ(expected, opaque) << what;
        EXPECT_EQ(0, differing) << what;
    }
}

TEST_F(ControlRenderers, ControlsWithAClientEdgeGetAFlatBorderInTheEditBorderColour)
{
    struct Case {
        const char* what;
        bool outlined;
    } cases[] = {
        {"list box", true},
        {"plain list box", false},
        {"tree view", true},
        {"plain tree view", false},
        {"report list view", true},
        {"list-mode list view", false},
    };
    const COLORREF border = RGB(0x11, 0x22, 0x33);  // drawn as ARGB 0xFF112233
    for (const Case& c : cases) {
        standin::Reset();
        standin::Current().overrideColor = true;
        standin::Current().borderColor = border;
        Host host;
        HWND control = AddSample(host, SampleOf(c.what), 30, 30);
        HTHEME own = GetWindowTheme(control);
        ASSERT_TRUE(host.HandOver()) << c.what;
        RepaintNow(host.Get());
        ASSERT_TRUE(Pump());
        PaintNow(control);
        // Reading the border colour leaves the control with the theme it draws its parts with.
        EXPECT_EQ(own, GetWindowTheme(control)) << c.what;

        RECT r = RectInParent(control);
        int midX = (r.left + r.right) / 2;
        int midY = (r.top + r.bottom) / 2;
        POINT edge[] = {{r.left, r.top}, {r.right - 1, r.bottom - 1}, {midX, r.top}, {midX, r.bottom - 1},
                        {r.left, midY}, {r.right - 1, midY}};
        for (const POINT& p : edge)
            EXPECT_EQ(c.outlined, PixelOf(host.Get(), p.x, p.y) == border) << c.what << " at " << p.x << "," << p.y;
        // Only the outermost pixels.
        EXPECT_NE(border, PixelOf(host.Get(), r.left + 1, midY)) << c.what;
        EXPECT_NE(border, PixelOf(host.Get(), r.left - 1, midY)) << c.what;
    }
}

TEST_F(ControlRenderers, WithoutAPaintBufferNothingIsDrawnAndTheUpdateRegionIsValidated)
{
    for (const Renderer& r : kRenderers) {
        standin::Reset();
        Host host;
        HWND control = AddSample(host, SampleOf(r.sample), 20, 20);
        ASSERT_TRUE(host.HandOver()) << r.sample;
        RepaintNow(host.Get());
        ASSERT_TRUE(Pump());
        standin::Current().buffersFail = true;
        PaintNow(control);
        EXPECT_TRUE(standin::Current().finished.empty()) << r.sample;
        EXPECT_EQ(0, standin::Current().openBuffers) << r.sample;
        EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE)) << r.sample;
    }
}

TEST_F(ControlRenderers, ReleasedBindingsUnderAParentWithoutRecordDrawNothing)
{
    // As between the dialog's own end and its controls': the parent's record
    // is gone and the control's record holds no bindings.
    AeroSubclassRecord released = {};
    released.redrawMessage = RegisterWindowMessageA(AERO_REDRAW_MESSAGE);
    for (const Renderer& r : kRenderers) {
        Host host;
        HWND control = AddSample(host, SampleOf(r.sample), 20, 20);
        ASSERT_TRUE(AeroAttachRecord(control, r.procedure, r.initialFlags, &released)) << r.sample;
        PaintNow(control);
        SendMessageA(control, WM_VSCROLL, SB_ENDSCROLL, 0);
        SendMessageA(control, WM_NCPAINT, 1, 0);
        EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE)) << r.sample;
        EXPECT_TRUE(standin::Current().finished.empty()) << r.sample;
        EXPECT_TRUE(Extra().requests.empty()) << r.sample;
        DestroyWindow(control);
    }
}

TEST_F(ControlRenderers, RecordIsFreedAtTheEndEvenUnderAnotherProcedure)
{
    for (const Renderer& r : kRenderers) {
        Host host;
        HWND control = AddSample(host, SampleOf(r.sample), 20, 20);
        ASSERT_TRUE(host.HandOver()) << r.sample;
        ASSERT_NE(nullptr, AeroGetRecord(control)) << r.sample;
        g_below[control] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OuterProc)));
        g_recordGoneAtEnd[control] = false;
        DestroyWindow(control);
        EXPECT_TRUE(g_recordGoneAtEnd[control]) << r.sample;
        g_below.erase(control);
        g_recordGoneAtEnd.erase(control);
    }
}
