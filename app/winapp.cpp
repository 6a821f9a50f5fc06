#include "winapp.h"

WinApp* WinApp::s_current = nullptr;

WinApp::WinApp() { s_current = this; }

WinApp::~WinApp() { s_current = nullptr; }

Dialog::Dialog(UINT templateId) : m_templateId(templateId) {}

INT_PTR Dialog::DoModal(HWND parent)
{
    if (!parent && WinApp::Current() && WinApp::Current()->MainWindow())
        parent = WinApp::Current()->MainWindow()->Hwnd();
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL Dialog::OnInitDialog()
{
    DoDataExchange();
    return TRUE;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Dialog*>(lp);
        SetWindowLongPtrA(hwnd, DWLP_USER, lp);
        self->m_hwnd = hwnd;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!self)
        return FALSE;
    INT_PTR answer = self->Dispatch(msg, wp, lp);
    if (msg == WM_NCDESTROY)
        self->m_hwnd = nullptr;
    return answer;
}

// The messages whose answer a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
static bool AnswersDirectly(UINT msg)
{
    switch (msg) {
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        return true;
    default:
        return false;
    }
}

INT_PTR Dialog::Dispatch(UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    if (ProcessMessage(msg, wp, lp, result)) {
        if (AnswersDirectly(msg))
            return static_cast<INT_PTR>(result);
        SetWindowLongPtrA(m_hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}

std::string ComboBox::GetLBText(int index) const
{
    int length = Send(CB_GETLBTEXTLEN, index);
    if (length < 0)
        return std::string();
    std::string text(length + 1, '\0');
    int n = Send(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n > 0 ? n : 0);
    return text;
}

std::string ComboBox::SelectedText() const
{
    int index = GetCurSel();
    return index < 0 ? std::string() : GetLBText(index);
}
