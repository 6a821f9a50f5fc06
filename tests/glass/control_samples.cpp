/*
 * Keeps one table of control descriptions and turns a row of it into a live, filled window. A test
 * walks the rows with Samples() or picks one by its text with SampleOf(), then AddSample() creates
 * the window on the host and runs the row's fill function, which puts the content in through
 * window messages. The fill functions therefore need an existing window of the matching class, and
 * a row without content has none. ClientSize() and RectInParent() measure the result.
 */
#include "control_samples.h"

#include <commctrl.h>

#include <cstring>

#include "gallery.h"

namespace {

void FillListBox(HWND list)
{
    // Twelve rows outgrow the 80-pixel samples: at 13 pixels a row, say, they need 156.
    for (const char* item : {"C:\\", "D:\\ data", "E:\\ images", "F:\\ backup", "G:\\", "H:\\", "I:\\", "J:\\",
                             "K:\\", "L:\\", "M:\\", "N:\\"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
}

void FillHeader(HWND header)
{
    const char* texts[] = {"Name", "Size"};
    for (int i = 0; i < 2; ++i) {
        HDITEMA item = {};
        // The header reads only the members named in the mask. Two items of 80 pixels fill 160 of
        // the sample's 180, leaving a strip without an item.
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.cxy = 80;
        item.pszText = const_cast<char*>(texts[i]);
        SendMessageA(header, HDM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
}

void FillTree(HWND tree)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>("GRUB4DOS");
    // The returned handle makes the next three items children of this one; the struct is reused
    // with only parent and text changed.
    HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    insert.hParent = root;
    for (const char* text : {"grldr", "grldr.mbr", "menu.lst"}) {
        insert.item.pszText = const_cast<char*>(text);
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
    }
    // Comes after the children, since an item without any does not expand.
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
}

// Columns wider than the list view, so it can scroll both ways.
void FillListView(HWND list)
{
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 90;
        column.pszText = const_cast<char*>(i == 0 ? "Image" : "Size");
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < 12; ++i) {
        char text[16];
        // wsprintfA does not check the buffer size; the longest text, "image11.iso", takes 12 of
        // the 16 bytes with its terminator.
        wsprintfA(text, "image%d.iso", i);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void FillProgress(HWND bar) { SendMessageA(bar, PBM_SETPOS, 40, 0); }

}  // namespace

const std::vector<Sample>& Samples()
{
    // Built on the first call and kept until the program ends, so references to rows stay valid.
    static const std::vector<Sample> samples = {
        {"list box", "ListBox", LBS_NOINTEGRALHEIGHT | WS_VSCROLL, WS_EX_CLIENTEDGE, 150, 80, FillListBox},
        {"plain list box", "ListBox", LBS_NOINTEGRALHEIGHT, 0, 150, 80, FillListBox},
        {"header", WC_HEADERA, HDS_BUTTONS, 0, 180, 24, FillHeader},
        {"tree view", WC_TREEVIEWA, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, WS_EX_CLIENTEDGE, 150, 90,
         FillTree},
        {"plain tree view", WC_TREEVIEWA, TVS_HASLINES, 0, 150, 90, FillTree},
        {"date-time picker", DATETIMEPICK_CLASSA, DTS_SHORTDATEFORMAT, 0, 150, 24, SetSampleDate},
        {"up-down", UPDOWN_CLASSA, 0, 0, 17, 22, nullptr},
        {"horizontal up-down", UPDOWN_CLASSA, UDS_HORZ, 0, 30, 17, nullptr},
        {"progress bar", PROGRESS_CLASSA, 0, 0, 150, 15, FillProgress},
        {"bordered progress bar", PROGRESS_CLASSA, WS_BORDER, 0, 150, 15, FillProgress},
        {"report list view", WC_LISTVIEWA, LVS_REPORT, WS_EX_CLIENTEDGE, 150, 100, FillListView},
        {"list-mode list view", WC_LISTVIEWA, LVS_LIST, 0, 150, 100, FillListView},
        {"icon list view", WC_LISTVIEWA, LVS_ICON, 0, 150, 100, nullptr},
    };
    return samples;
}

const Sample& SampleOf(const char* what)
{
    for (const Sample& sample : Samples()) {
        if (std::strcmp(sample.what, what) == 0)
            return sample;
    }
    // Marks the test as failed without stopping it, so a valid row still has to be returned.
    ADD_FAILURE() << "no sample " << what;
    return Samples()[0];
}

HWND AddSample(renderer::Host& host, const Sample& sample, int x, int y)
{
    // The date-time picker is not among the ICC_WIN95_CLASSES and needs its own flag. The classes
    // must be registered before the window is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    HWND control = host.Add(sample.className, "", sample.style, x, y, sample.width, sample.height, sample.exStyle);
    if (control && sample.fill)
        sample.fill(control);
    return control;
}

SIZE ClientSize(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

RECT RectInParent(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    // The two corners of a RECT lie in memory like two POINTs, hence the cast and the count of 2.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}
