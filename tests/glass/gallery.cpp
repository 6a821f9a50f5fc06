#include "gallery.h"

#include <commctrl.h>

#include <initializer_list>
#include <vector>

#include "glass/aerosubc.h"

namespace {

// A dialog template (DLGTEMPLATE and its items) built up in memory.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, short width, short height, const wchar_t* title, WORD points, const wchar_t* font)
    {
        Dword(style | DS_SETFONT);
        Dword(0);     // extended style
        m_count = m_words.size();
        Word(0);      // item count, set by Add
        Word(0);      // x
        Word(0);      // y
        Word(static_cast<WORD>(width));
        Word(static_cast<WORD>(height));
        Word(0);      // no menu
        Word(0);      // the dialog class
        Text(title);
        Word(points);
        Text(font);
    }

    void Add(const wchar_t* className, const wchar_t* text, WORD id, DWORD style, short x, short y, short width,
             short height, DWORD exStyle = 0)
    {
        while (m_words.size() % 2)  // items start on a DWORD boundary
            Word(0);
        Dword(WS_CHILD | WS_VISIBLE | style);
        Dword(exStyle);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(width));
        Word(static_cast<WORD>(height));
        Word(id);
        Text(className);
        Text(text);
        Word(0);  // no creation data
        ++m_words[m_count];
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d)
    {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const wchar_t* text)
    {
        for (; *text; ++text)
            Word(static_cast<WORD>(*text));
        Word(0);
    }

    std::vector<WORD> m_words;
    size_t m_count = 0;
};

// Dialog units.
DialogTemplate BuildTemplate()
{
    DialogTemplate t(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 404, 226, L"Glass gallery", 8,
                     L"MS Shell Dlg");
    // Buttons and statics.
    t.Add(L"Button", L"Buttons", IDC_G_BUTTONS, BS_GROUPBOX, 7, 4, 126, 84);
    t.Add(L"Button", L"Push", IDC_G_PUSH, BS_PUSHBUTTON | WS_TABSTOP, 14, 17, 52, 14);
    t.Add(L"Button", L"Default", IDC_G_DEFAULT, BS_DEFPUSHBUTTON | WS_TABSTOP, 73, 17, 52, 14);
    t.Add(L"Button", L"Check box", IDC_G_CHECK, BS_AUTOCHECKBOX | WS_TABSTOP, 14, 37, 110, 10);
    t.Add(L"Button", L"Radio one", IDC_G_RADIO1, BS_AUTORADIOBUTTON | WS_GROUP, 14, 52, 110, 10);
    t.Add(L"Button", L"Radio two", IDC_G_RADIO2, BS_AUTORADIOBUTTON, 14, 67, 110, 10);
    t.Add(L"Static", L"A static text label", IDC_G_LABEL, SS_LEFT | WS_GROUP, 7, 94, 126, 9);
    t.Add(L"Static", L"Bordered", IDC_G_BORDERED, SS_CENTER | WS_BORDER, 7, 107, 60, 11);
    t.Add(L"Static", L"", IDC_G_ICON, SS_ICON, 73, 104, 21, 20);
    t.Add(L"Static", L"", IDC_G_GRAYRECT, SS_GRAYRECT, 100, 107, 12, 11);
    t.Add(L"Static", L"", IDC_G_FRAME, SS_BLACKFRAME, 118, 107, 15, 11);
    // Fields that take text.
    t.Add(L"Edit", L"Edit field", IDC_G_EDIT, ES_AUTOHSCROLL | WS_TABSTOP, 7, 128, 126, 13, WS_EX_CLIENTEDGE);
    t.Add(L"ComboBox", L"", IDC_G_DROPLIST, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 147, 126, 60);
    t.Add(L"ComboBox", L"", IDC_G_DROPDOWN, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 7, 166, 126, 60);
    t.Add(WC_COMBOBOXEXW, L"", IDC_G_COMBOEX, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 7, 185, 126, 60);
    t.Add(WC_IPADDRESSW, L"", IDC_G_IPADDRESS, WS_TABSTOP, 7, 205, 126, 13);
    // Lists, trees and bars.
    t.Add(L"ListBox", L"", IDC_G_LISTBOX, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, 140, 7, 126,
          46, WS_EX_CLIENTEDGE);
    t.Add(WC_HEADERW, L"", IDC_G_HEADER, HDS_BUTTONS | HDS_HORZ, 140, 58, 126, 11);
    t.Add(WC_TREEVIEWW, L"", IDC_G_TREEVIEW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_TABSTOP, 140, 74,
          126, 68, WS_EX_CLIENTEDGE);
    t.Add(DATETIMEPICK_CLASSW, L"", IDC_G_DATETIME, DTS_SHORTDATEFORMAT | WS_TABSTOP, 140, 148, 126, 13);
    t.Add(PROGRESS_CLASSW, L"", IDC_G_PROGRESS, 0, 140, 167, 126, 9);
    t.Add(TRACKBAR_CLASSW, L"", IDC_G_TRACKBAR, TBS_AUTOTICKS | WS_TABSTOP, 140, 182, 96, 18);
    t.Add(UPDOWN_CLASSW, L"", IDC_G_UPDOWN, 0, 242, 182, 11, 16);
    t.Add(UPDOWN_CLASSW, L"", IDC_G_UPDOWN_HORZ, UDS_HORZ, 140, 205, 24, 12);
    // The animation control plays nothing here; it stands for its class.
    t.Add(ANIMATE_CLASSW, L"", IDC_G_ANIMATE, ACS_CENTER | ACS_TRANSPARENT, 172, 203, 40, 18);
    t.Add(WC_LISTVIEWW, L"", IDC_G_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP, 273, 7,
          124, 212, WS_EX_CLIENTEDGE);
    return t;
}

void AddStrings(HWND control, UINT message, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        SendMessageA(control, message, 0, reinterpret_cast<LPARAM>(item));
}

HTREEITEM AddTreeItem(HWND tree, HTREEITEM parent, const char* text)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void FillTree(HWND tree)
{
    HTREEITEM loader = AddTreeItem(tree, TVI_ROOT, "GRUB4DOS");
    AddTreeItem(tree, loader, "grldr");
    AddTreeItem(tree, loader, "grldr.mbr");
    AddTreeItem(tree, loader, "menu.lst");
    HTREEITEM images = AddTreeItem(tree, TVI_ROOT, "Images");
    AddTreeItem(tree, images, "ubuntu-9.04.iso");
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(loader));
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(images));
}

void FillHeader(HWND header)
{
    const struct {
        const char* text;
        int width;
    } columns[] = {{"Name", 90}, {"Size", 60}, {"Type", 60}};
    for (int i = 0; i < 3; ++i) {
        HDITEMA item = {};
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.fmt = HDF_LEFT | HDF_STRING;
        item.cxy = columns[i].width;
        item.pszText = const_cast<char*>(columns[i].text);
        SendMessageA(header, HDM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
}

void FillListView(HWND list)
{
    const char* columns[] = {"Image", "Size"};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = i == 0 ? 110 : 60;
        column.pszText = const_cast<char*>(columns[i]);
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    const char* rows[][2] = {{"ubuntu-9.04.iso", "699 MB"}, {"mint-7.iso", "688 MB"}, {"knoppix.iso", "700 MB"},
                             {"puppy-4.2.iso", "95 MB"}};
    for (int i = 0; i < 4; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>(rows[i][0]);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 1;
        item.pszText = const_cast<char*>(rows[i][1]);
        SendMessageA(list, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    }
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
}

void FillComboBoxEx(HWND combo)
{
    const char* items[] = {"D:\\", "E:\\"};
    for (int i = 0; i < 2; ++i) {
        COMBOBOXEXITEMA item = {};
        item.mask = CBEIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>(items[i]);
        SendMessageA(combo, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

void Fill(HWND dialog)
{
    CheckDlgButton(dialog, IDC_G_CHECK, BST_CHECKED);
    CheckRadioButton(dialog, IDC_G_RADIO1, IDC_G_RADIO2, IDC_G_RADIO1);
    SendDlgItemMessageA(dialog, IDC_G_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconA(nullptr, MAKEINTRESOURCEA(32516))), 0);  // information

    HWND list = GetDlgItem(dialog, IDC_G_LISTBOX);
    AddStrings(list, LB_ADDSTRING, {"C:\\ (system)", "D:\\ data", "E:\\ images", "F:\\ backup", "G:\\ spare"});
    SendMessageA(list, LB_SETCURSEL, 2, 0);
    for (int id : {IDC_G_DROPLIST, IDC_G_DROPDOWN}) {
        HWND combo = GetDlgItem(dialog, id);
        AddStrings(combo, CB_ADDSTRING, {"ubuntu-9.04.iso", "mint-7.iso"});
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
    FillComboBoxEx(GetDlgItem(dialog, IDC_G_COMBOEX));
    SendDlgItemMessageA(dialog, IDC_G_IPADDRESS, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 10));

    FillHeader(GetDlgItem(dialog, IDC_G_HEADER));
    FillTree(GetDlgItem(dialog, IDC_G_TREEVIEW));
    SetSampleDate(GetDlgItem(dialog, IDC_G_DATETIME));
    SendDlgItemMessageA(dialog, IDC_G_PROGRESS, PBM_SETPOS, 60, 0);
    SendDlgItemMessageA(dialog, IDC_G_TRACKBAR, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendDlgItemMessageA(dialog, IDC_G_TRACKBAR, TBM_SETPOS, TRUE, 4);
    FillListView(GetDlgItem(dialog, IDC_G_LISTVIEW));
}

INT_PTR CALLBACK GalleryProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        Fill(dialog);
        if (lParam)
            AeroAutoSubclass(dialog, AAS_ALLCONTROLS, 0);  // last, as the product's dialogs do
        return TRUE;

    case WM_CLOSE:
        DestroyWindow(dialog);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void SetSampleDate(HWND picker)
{
    SYSTEMTIME date = {};
    date.wYear = 2009;
    date.wMonth = 3;
    date.wDay = 31;
    date.wDayOfWeek = 2;
    SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
}

HWND OpenGallery(HWND owner, BOOL glass)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES |
                                                          ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    DialogTemplate t = BuildTemplate();
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.Get(), owner, GalleryProc, glass);
    if (dialog) {
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
        UpdateWindow(dialog);
    }
    return dialog;
}
