// The gallery dialog: a control of every class the framework serves, handed
// over as a whole, painted on glass, and gone without a trace.
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "gallery.h"
#include "glass_test.h"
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

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

DWORD TypeOf(HWND window, DWORD mask) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & mask; }

void PaintFully(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
}

// Every window of the thread that ends, and whether it still carried a
// record when its last message had been handled.
struct Ending {
    std::vector<HWND> windows;
    std::vector<HWND> withRecord;
};
Ending g_ending;

LRESULT CALLBACK AfterProcedure(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_NCDESTROY) {
        g_ending.windows.push_back(call->hwnd);
        if (GetPropA(call->hwnd, AERO_RECORD_PROPERTY))
            g_ending.withRecord.push_back(call->hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

class Gallery : public RendererTest {};

TEST_F(Gallery, HoldsAControlOfEveryClassWithSeveralButtonAndStaticKinds)
{
    HWND gallery = OpenGallery(nullptr);
    ASSERT_NE(nullptr, gallery);
    std::set<std::string> classes;
    std::set<DWORD> buttonKinds;
    std::set<DWORD> staticKinds;
    for (HWND child = GetWindow(gallery, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        std::string name = ClassOf(child);
        classes.insert(name);
        if (name == "Button")
            buttonKinds.insert(TypeOf(child, BS_TYPEMASK));
        if (name == "Static")
            staticKinds.insert(TypeOf(child, SS_TYPEMASK));
    }
    for (const AeroClassEntry* row = AeroClassTable(); row->className; ++row)
        EXPECT_EQ(1u, classes.count(row->className)) << row->className;
    EXPECT_GE(buttonKinds.size(), 4u);
    EXPECT_GE(staticKinds.size(), 3u);
    DestroyWindow(gallery);
}

TEST_F(Gallery, HandsItselfOverWithEveryClass)
{
    HWND gallery = OpenGallery(nullptr);
    ASSERT_NE(nullptr, gallery);
    ASSERT_NE(nullptr, AeroGetRecord(gallery));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroTopLevelWndProc), GetWindowLongPtrA(gallery, GWLP_WNDPROC));
    struct Expect {
        int id;
        WNDPROC procedure;
    } expected[] = {
        {IDC_G_LISTBOX, AeroListBoxProc},   {IDC_G_HEADER, AeroHeaderProc},
        {IDC_G_TREEVIEW, AeroTreeViewProc}, {IDC_G_DATETIME, AeroDateTimePickProc},
        {IDC_G_UPDOWN, AeroUpDownProc},     {IDC_G_UPDOWN_HORZ, AeroUpDownProc},
        {IDC_G_PROGRESS, AeroProgressProc}, {IDC_G_LISTVIEW, AeroListViewProc},
    };
    for (const Expect& e : expected) {
        HWND control = GetDlgItem(gallery, e.id);
        EXPECT_NE(nullptr, AeroGetRecord(control)) << e.id;
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(e.procedure), GetWindowLongPtrA(control, GWLP_WNDPROC)) << e.id;
    }
    HWND header = reinterpret_cast<HWND>(SendDlgItemMessageA(gallery, IDC_G_LISTVIEW, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroHeaderProc), GetWindowLongPtrA(header, GWLP_WNDPROC));
    DestroyWindow(gallery);
}

TEST_F(Gallery, OnGlassTheListsTreesAndBarsAreOpaque)
{
    HWND gallery = OpenGallery(nullptr);
    ASSERT_NE(nullptr, gallery);
    standin::Current().finished.clear();
    PaintFully(gallery);
    HWND header = reinterpret_cast<HWND>(SendDlgItemMessageA(gallery, IDC_G_LISTVIEW, LVM_GETHEADER, 0, 0));
    for (HWND control : {GetDlgItem(gallery, IDC_G_LISTBOX), GetDlgItem(gallery, IDC_G_HEADER),
                         GetDlgItem(gallery, IDC_G_TREEVIEW), GetDlgItem(gallery, IDC_G_DATETIME),
                         GetDlgItem(gallery, IDC_G_PROGRESS), GetDlgItem(gallery, IDC_G_LISTVIEW), header}) {
        RECT client;
        GetClientRect(control, &client);
        const standin::FinishedBuffer* buffer = standin::LastBufferAt(control, client.right / 2, client.bottom / 2);
        ASSERT_NE(nullptr, buffer) << ClassOf(control);
        EXPECT_EQ(255, Alpha(buffer->At(client.right / 2, client.bottom / 2))) << ClassOf(control);
    }
    // The sheet of glass behind them.
    EXPECT_NE(nullptr, standin::LastExtension(gallery));
    DestroyWindow(gallery);
}

TEST_F(Gallery, DestroyingItLeavesNoRecordOnAnyWindowAndNoGdiObject)
{
    // What a gallery costs the process without the framework, painted the
    // same ways: the first one leaves the controls' shared objects behind,
    // and under Wine each one after that a GDI object of the controls' own.
    auto paintEveryWay = [](HWND gallery) {
        PaintFully(gallery);
        standin::SetComposition(false);
        PaintFully(gallery);
        standin::SetComposition(true);
        PaintFully(gallery);
    };
    auto cycle = [&](BOOL glass) {
        HWND gallery = OpenGallery(nullptr, glass);
        paintEveryWay(gallery);
        DestroyWindow(gallery);
        Pump();
    };
    cycle(FALSE);
    int plainStart = GdiObjects();
    cycle(FALSE);
    int plainCost = GdiObjects() - plainStart;

    cycle(TRUE);
    int before = GdiObjects();
    ASSERT_GT(before, 0) << "GDI objects counted";
    HWND gallery = OpenGallery(nullptr);
    ASSERT_NE(nullptr, gallery);
    paintEveryWay(gallery);
    size_t windows = 1 + Descendants(gallery).size();

    g_ending = Ending();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterProcedure, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    DestroyWindow(gallery);
    UnhookWindowsHookEx(hook);
    Pump();

    EXPECT_GE(g_ending.windows.size(), windows) << "every window of the gallery ended";
    EXPECT_TRUE(g_ending.withRecord.empty()) << g_ending.withRecord.size() << " windows kept a record";
    EXPECT_EQ(before + plainCost, GdiObjects()) << "a gallery without the framework costs " << plainCost;
    EXPECT_TRUE(standin::NothingLoaded());
    EXPECT_EQ(0, standin::Current().openBuffers);
}
