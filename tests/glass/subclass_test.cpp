// Automatic subclassing and class dispatch on the program's real dialog
// templates under Wine, with the stand-in composition.
#include <cstring>
#include <set>

#include "app/resource.h"
#include "glass_test.h"

namespace {

std::set<HWND> Subclassed(const std::vector<HWND>& windows)
{
    std::set<HWND> result;
    for (HWND w : windows) {
        if (AeroGetRecord(w))
            result.insert(w);
    }
    return result;
}

std::set<HWND> OfClass(HWND dialog, const char* className)
{
    std::set<HWND> result;
    for (HWND child : Children(dialog)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::strcmp(name, className) == 0)
            result.insert(child);
    }
    return result;
}

HWND AddChild(HWND parent, const char* className, DWORD style = 0)
{
    return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 2, 2, 20, 10, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

LRESULT CALLBACK OtherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(TestRendererProc, window, message, wParam, lParam);
}

}  // namespace

class Subclassing : public GlassTest {};

TEST_F(Subclassing, ArgumentErrorsChangeNothing)
{
    DialogLog log;
    HWND dialog = OpenDialog(IDD_MAIN, &log);
    ASSERT_NE(nullptr, dialog);
    LONG_PTR original = ProcOf(dialog);
    HWND gone = OpenDialog(IDD_ABOUT, &log);
    DestroyWindow(gone);

    struct Case {
        const char* name;
        HWND window;
        DWORD reserved;
    } cases[] = {
        {"null window", nullptr, 0},
        {"destroyed window", gone, 0},
        {"reserved argument set", dialog, 1},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(AeroAutoSubclass(c.window, AAS_ALLCONTROLS, c.reserved)) << c.name;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << c.name;
    }
    EXPECT_EQ(nullptr, AeroGetRecord(dialog));
    EXPECT_EQ(original, ProcOf(dialog));
    EXPECT_TRUE(standin::NothingLoaded());
    DestroyWindow(dialog);
}

TEST_F(Subclassing, LibraryFailuresLeaveTheDialogAsItWas)
{
    struct Case {
        const char* name;
        bool hasDwmapi;
        bool hasUxtheme;
        const char* missing;
        HRESULT paintInit;
        DWORD error;
    } cases[] = {
        {"no composition library", false, true, "", S_OK, ERROR_MOD_NOT_FOUND},
        {"no visual-styles library", true, false, "", S_OK, ERROR_MOD_NOT_FOUND},
        {"no buffered paint", true, true, "BufferedPaintInit", S_OK, static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND))},
        {"buffered paint fails to start", true, true, "", E_OUTOFMEMORY, static_cast<DWORD>(E_OUTOFMEMORY)},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::Current().hasDwmapi = c.hasDwmapi;
        standin::Current().hasUxtheme = c.hasUxtheme;
        if (*c.missing)
            standin::Current().missing = {c.missing};
        standin::Current().paintInitResult = c.paintInit;
        DialogLog log;
        HWND dialog = OpenDialog(IDD_MAIN, &log);
        LONG_PTR original = ProcOf(dialog);

        EXPECT_FALSE(HandOver(dialog, AAS_ALLCONTROLS)) << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
        EXPECT_EQ(nullptr, AeroGetRecord(dialog)) << c.name;
        EXPECT_EQ(original, ProcOf(dialog)) << c.name;
        EXPECT_TRUE(Subclassed(Children(dialog)).empty()) << c.name;
        EXPECT_TRUE(standin::NothingLoaded()) << c.name;
        EXPECT_EQ(0, standin::Current().paintUnInits) << c.name << ": buffered paint never started";
        // As without the framework: no glass under the dialog's own drawing.
        EXPECT_FALSE(standin::Extended(dialog)) << c.name;
        RepaintNow(dialog);
        int glass = 0;
        for (DWORD pixel : standin::Shown(dialog))
            glass += (pixel >> 24) == 0;
        EXPECT_EQ(0, glass) << c.name << ": pixels shown as glass";
        DestroyWindow(dialog);
    }
}

TEST_F(Subclassing, HandsOverWhetherCompositionIsOnOrOff)
{
    struct Case {
        bool composed;
        DWORD flags;
        bool extended;
        DWORD recordFlags;
    } cases[] = {
        {false, AAS_ALLCONTROLS, false, 0},
        {true, AAS_ALLCONTROLS, true, 0},
        {true, AAS_NOSHEETOFGLASS | AAS_ALLCONTROLS, false, ASF_NOSHEETOFGLASS},
        {false, AAS_NOSHEETOFGLASS | AAS_ALLCONTROLS, false, ASF_NOSHEETOFGLASS},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::SetComposition(c.composed);
        DialogLog log;
        HWND dialog = OpenDialog(IDD_MAIN, &log);
        ASSERT_TRUE(HandOver(dialog, c.flags));

        const standin::FrameExtension* extension = standin::LastExtension(dialog);
        EXPECT_EQ(c.extended, extension != nullptr) << "composed " << c.composed << " flags " << c.flags;
        if (extension) {
            MARGINS sheet = {-1, -1, -1, -1};
            EXPECT_EQ(0, memcmp(&sheet, &extension->margins, sizeof sheet));
        }
        AeroSubclassRecord* record = AeroGetRecord(dialog);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.recordFlags, record->flags);
        EXPECT_NE(nullptr, record->dwmApi);
        EXPECT_NE(nullptr, record->themeApi);
        EXPECT_EQ(RegisterWindowMessageA(AERO_REDRAW_MESSAGE), record->redrawMessage);
        EXPECT_EQ(0, record->cache1);
        EXPECT_EQ(0, record->cache2);
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroTopLevelWndProc), ProcOf(dialog));
        std::vector<HWND> children = Children(dialog);
        EXPECT_EQ(std::set<HWND>(children.begin(), children.end()), Subclassed(children))
            << "every control of the dialog is of a selected class";
        DestroyWindow(dialog);
        EXPECT_TRUE(standin::NothingLoaded());
    }
}

TEST_F(Subclassing, ClassBitsSelectTheControls)
{
    struct Case {
        DWORD flags;
        std::vector<const char*> classes;
    } cases[] = {
        {0, {}},
        {AAS_NOSHEETOFGLASS, {}},
        {AAS_STATIC, {"Static"}},
        {AAS_BUTTON, {"Button"}},
        {AAS_COMBOBOX | AAS_STATIC, {"ComboBox", "Static"}},
        {AAS_ALLCONTROLS & ~AAS_BUTTON, {"ComboBox", "Static"}},
        {AAS_EDIT | AAS_LISTBOX | AAS_PROGRESS, {}},
    };
    for (const Case& c : cases) {
        standin::Reset();
        DialogLog log;
        HWND dialog = OpenDialog(IDD_MAIN, &log);
        std::set<HWND> expected;
        for (const char* name : c.classes) {
            std::set<HWND> some = OfClass(dialog, name);
            expected.insert(some.begin(), some.end());
        }
        ASSERT_TRUE(HandOver(dialog, c.flags)) << "flags " << c.flags;
        EXPECT_EQ(expected, Subclassed(Children(dialog))) << "flags " << c.flags;
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroTopLevelWndProc), ProcOf(dialog)) << "flags " << c.flags;
        DestroyWindow(dialog);
    }
}

TEST_F(Subclassing, ClassTableMatchesNamesExactly)
{
    struct Row {
        const char* name;
        DWORD bit;
        AeroSubclassEntry entry;
    } table[] = {
        {"ComboBox", AAS_COMBOBOX, AeroSubclassComboBox},
        {"ComboBoxEx32", AAS_COMBOBOX, AeroSubclassComboBoxEx},
        {"SysAnimate32", AAS_ANIMATE, AeroSubclassAnimate},
        {"Edit", AAS_EDIT, AeroSubclassEdit},
        {"ListBox", AAS_LISTBOX, AeroSubclassListBox},
        {"Static", AAS_STATIC, AeroSubclassStatic},
        {"SysListView32", AAS_LISTVIEW, AeroSubclassListView},
        {"SysHeader32", AAS_HEADER, AeroSubclassHeader},
        {"Button", AAS_BUTTON, AeroSubclassButton},
        {"msctls_trackbar32", AAS_TRACKBAR, AeroSubclassTrackbar},
        {"msctls_updown32", AAS_UPDOWN, AeroSubclassUpDown},
        {"SysIPAddress32", AAS_IPADDRESS, AeroSubclassIPAddress},
        {"SysDateTimePick32", AAS_DATETIMEPICK, AeroSubclassDateTimePick},
        {"SysTreeView32", AAS_TREEVIEW, AeroSubclassTreeView},
        {"msctls_progress32", AAS_PROGRESS, AeroSubclassProgress},
    };
    const AeroClassEntry* product = AeroClassTable();
    size_t i = 0;
    for (; product[i].className; ++i) {
        ASSERT_LT(i, sizeof table / sizeof table[0]);
        EXPECT_STREQ(table[i].name, product[i].className) << "dispatch order, row " << i;
        EXPECT_EQ(table[i].bit, product[i].classBit) << table[i].name;
        EXPECT_EQ(table[i].entry, product[i].entry) << table[i].name;
        EXPECT_EQ(&product[i], AeroFindClassEntry(product, table[i].name, AAS_ALLCONTROLS)) << table[i].name;
        EXPECT_EQ(nullptr, AeroFindClassEntry(product, table[i].name, AAS_ALLCONTROLS & ~table[i].bit)) << table[i].name;
    }
    EXPECT_EQ(sizeof table / sizeof table[0], i);

    for (const char* other : {"button", "BUTTON", "Butto", "Buttons", "ComboBoxEx", "", "#32770", "ComboLBox"}) {
        EXPECT_EQ(nullptr, AeroFindClassEntry(product, other, AAS_ALLCONTROLS)) << "'" << other << "'";
    }
}

TEST_F(Subclassing, LongClassNamesAreReadTruncatedTo17Characters)
{
    RegisterWhiteClass("msctls_progress32X");
    RegisterWhiteClass("SysTreeView32X");
    struct Case {
        const char* className;
        DWORD flags;
        bool subclassed;
    } cases[] = {
        {"msctls_progress32X", AAS_PROGRESS, true},   // read as "msctls_progress32"
        {"msctls_progress32X", AAS_ALLCONTROLS & ~AAS_PROGRESS, false},
        {"SysTreeView32X", AAS_ALLCONTROLS, false},   // short enough to be read whole
    };
    for (const Case& c : cases) {
        standin::Reset();
        DialogLog log;
        HWND dialog = OpenDialog(IDD_ABOUT, &log);
        HWND child = AddChild(dialog, c.className);
        ASSERT_NE(nullptr, child);
        ASSERT_TRUE(HandOver(dialog, c.flags));
        EXPECT_EQ(c.subclassed, AeroGetRecord(child) != nullptr) << c.className << " flags " << c.flags;
        DestroyWindow(dialog);
    }
}

TEST_F(Subclassing, OnlyDirectChildrenAreDispatched)
{
    DialogLog log;
    HWND dialog = OpenDialog(IDD_MAIN, &log);
    HWND status = GetDlgItem(dialog, IDC_STATUS);
    HWND grandchild = AddChild(status, "Button");
    ASSERT_NE(nullptr, grandchild);
    ASSERT_TRUE(HandOver(dialog, AAS_ALLCONTROLS));
    EXPECT_NE(nullptr, AeroGetRecord(status));
    EXPECT_EQ(nullptr, AeroGetRecord(grandchild));

    // A control's own entry reaches its children through the same dispatch.
    AeroChildContext context = {AAS_ALLCONTROLS, status, TestTable()};
    AeroDispatchChild(grandchild, reinterpret_cast<LPARAM>(&context));
    EXPECT_NE(nullptr, AeroGetRecord(grandchild));
    DestroyWindow(dialog);
}

TEST_F(Subclassing, ChildlessWindowIsHandedOverWhateverTheLastError)
{
    RegisterWhiteClass("GlassChildless");
    for (DWORD lastError : {0ul, 5ul}) {
        standin::Reset();
        HWND window = CreateWindowExA(0, "GlassChildless", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 40, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, window);
        SetLastError(lastError);
        EXPECT_TRUE(AeroAutoSubclass(window, AAS_ALLCONTROLS, 0)) << "last error " << lastError;
        EXPECT_NE(nullptr, AeroGetRecord(window));
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(AeroTopLevelWndProc), ProcOf(window));
        DestroyWindow(window);
        EXPECT_TRUE(standin::NothingLoaded());
    }
}

TEST_F(Subclassing, FailureAfterTheEnumerationDetachesTheControlsItSubclassed)
{
    // A window of another process takes properties and children but refuses
    // a procedure from this one: the run fails after dispatching its children.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    char command[] = "notepad.exe";
    ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForInputIdle(process.hProcess, 10000);
    HWND foreign = nullptr;
    for (int i = 0; i < 100 && !foreign; ++i) {
        for (HWND w = FindWindowA("Notepad", nullptr); w; w = FindWindowExA(nullptr, w, "Notepad", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == process.dwProcessId)
                foreign = w;
        }
        if (!foreign)
            Sleep(100);
    }
    ASSERT_NE(nullptr, foreign);

    HWND label = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, foreign, nullptr, nullptr, nullptr);
    HWND button = CreateWindowExA(0, "Button", "", WS_CHILD, 0, 0, 10, 10, foreign, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, button);
    LONG_PTR labelProc = ProcOf(label);
    LONG_PTR buttonProc = ProcOf(button);

    // A dispatched control announces itself; the run must still take it down.
    int dispatched = 0;
    static int* counter;
    counter = &dispatched;
    std::vector<AeroClassEntry> table;
    for (const AeroClassEntry* row = TestTable(); row->className; ++row)
        table.push_back({row->className, row->classBit, [](HWND control) -> BOOL {
                             BOOL done = TestEntry(control);
                             if (done)
                                 ++*counter;
                             return done;
                         }});
    table.push_back({nullptr, 0, nullptr});

    EXPECT_FALSE(AeroAutoSubclassWith(foreign, AAS_ALLCONTROLS, 0, table.data()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(2, dispatched);
    EXPECT_EQ(nullptr, AeroGetRecord(foreign));
    EXPECT_EQ(nullptr, AeroGetRecord(label));
    EXPECT_EQ(nullptr, AeroGetRecord(button));
    EXPECT_EQ(labelProc, ProcOf(label));
    EXPECT_EQ(buttonProc, ProcOf(button));
    for (HWND child : Children(foreign)) {
        EXPECT_EQ(nullptr, AeroGetRecord(child));
    }
    EXPECT_TRUE(standin::NothingLoaded());
    EXPECT_EQ(standin::Current().paintInits, standin::Current().paintUnInits);
    EXPECT_FALSE(standin::Current().extensions.empty()) << "composition was on: the frame was extended";
    EXPECT_FALSE(standin::Extended(foreign)) << "and taken back";

    DestroyWindow(label);
    DestroyWindow(button);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

TEST_F(Subclassing, SubclassWindowErrors)
{
    DialogLog log;
    HWND dialog = OpenDialog(IDD_MAIN, &log);
    HWND control = GetDlgItem(dialog, IDC_STATUS);
    LONG_PTR original = ProcOf(control);

    SetLastError(0);
    EXPECT_FALSE(AeroSubclassWindow(control, TestRendererProc, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError()) << "the parent carries no record";
    EXPECT_EQ(nullptr, AeroGetRecord(control));

    ASSERT_TRUE(HandOver(dialog, 0));
    struct Case {
        const char* name;
        HWND window;
        WNDPROC procedure;
    } invalid[] = {
        {"null window", nullptr, TestRendererProc},
        {"null procedure", control, nullptr},
        {"no parent", dialog, TestRendererProc},
    };
    for (const Case& c : invalid) {
        SetLastError(0);
        EXPECT_FALSE(AeroSubclassWindow(c.window, c.procedure, 0)) << c.name;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << c.name;
    }
    EXPECT_EQ(original, ProcOf(control));

    ASSERT_TRUE(AeroSubclassWindow(control, TestRendererProc, 0));
    SetLastError(0);
    EXPECT_FALSE(AeroSubclassWindow(control, OtherProc, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), GetLastError());
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(TestRendererProc), ProcOf(control)) << "the first renderer stays";
    DestroyWindow(dialog);
}

TEST_F(Subclassing, NewControlRecordStartsAsACopyOfItsParents)
{
    DialogLog log;
    HWND dialog = OpenDialog(IDD_MAIN, &log);
    HWND control = GetDlgItem(dialog, IDC_INSTALL);
    LONG_PTR original = ProcOf(control);
    ASSERT_TRUE(HandOver(dialog, AAS_NOSHEETOFGLASS | AAS_BUTTON));
    const AeroSubclassRecord* parent = AeroGetRecord(dialog);
    const AeroSubclassRecord* record = AeroGetRecord(control);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(static_cast<DWORD>(ASF_NOSHEETOFGLASS | ASF_REDRAWPENDING), record->flags);
    EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(record->prevWndProc));
    EXPECT_EQ(parent->dwmApi, record->dwmApi);
    EXPECT_EQ(parent->themeApi, record->themeApi);
    EXPECT_EQ(parent->redrawMessage, record->redrawMessage);
    EXPECT_EQ(-1, record->cache1);
    EXPECT_EQ(-1, record->cache2);
    EXPECT_EQ(parent->controlData, record->controlData);
    int buttons = static_cast<int>(OfClass(dialog, "Button").size());
    DestroyWindow(dialog);
    EXPECT_EQ(buttons, Renderers().detaches) << "each renderer detaches at its control's WM_DESTROY";
}

TEST_F(Subclassing, UnsubclassRefusesWhileAnotherProcedureSitsOnTop)
{
    DialogLog log;
    HWND dialog = OpenDialog(IDD_MAIN, &log);
    HWND control = GetDlgItem(dialog, IDC_STATE);
    LONG_PTR original = ProcOf(control);
    ASSERT_TRUE(HandOver(dialog, AAS_STATIC));
    AeroSubclassRecord* record = AeroGetRecord(control);
    ASSERT_NE(nullptr, record);

    LONG_PTR renderer = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OtherProc));
    EXPECT_FALSE(AeroUnsubclassWindow(control, TestRendererProc, record));
    EXPECT_EQ(record, AeroGetRecord(control));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(OtherProc), ProcOf(control));

    SetWindowLongPtrA(control, GWLP_WNDPROC, renderer);
    AeroSubclassRecord stranger = *record;
    EXPECT_FALSE(AeroUnsubclassWindow(control, TestRendererProc, &stranger)) << "not the window's record";
    EXPECT_TRUE(AeroUnsubclassWindow(control, TestRendererProc, record));
    EXPECT_EQ(nullptr, AeroGetRecord(control));
    EXPECT_EQ(original, ProcOf(control));
    DestroyWindow(dialog);
}

TEST_F(Subclassing, SubclassControlOutsideTheTableDoesNothing)
{
    RegisterWhiteClass("GlassPlainControl");
    DialogLog log;
    HWND dialog = OpenDialog(IDD_ABOUT, &log);
    HWND child = AddChild(dialog, "GlassPlainControl");
    ASSERT_TRUE(AeroAutoSubclass(dialog, AAS_NOSHEETOFGLASS, 0));
    LONG_PTR original = ProcOf(child);
    EXPECT_TRUE(AeroSubclassControl(child));
    EXPECT_EQ(nullptr, AeroGetRecord(child));
    EXPECT_EQ(original, ProcOf(child));
    DestroyWindow(dialog);
}
