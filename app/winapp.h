// The small application and dialog layer the program stands on: one
// application object, modal dialogs with a static message map, and a
// combo-box wrapper.
#pragma once
#include <windows.h>
#include <string>

#include "../common/loadtext.h"

class Dialog;

// The process's one application object. WinMain hands control to InitInstance.
class WinApp {
public:
    WinApp();
    virtual ~WinApp();
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    virtual BOOL InitInstance() = 0;

    static WinApp* Current() { return s_current; }
    Dialog* MainWindow() const { return m_mainWnd; }
    void SetMainWindow(Dialog* dialog) { m_mainWnd = dialog; }

private:
    static WinApp* s_current;
    Dialog* m_mainWnd = nullptr;
};

// One row of a dialog's message map. WM_COMMAND rows also name the
// notification code and the control id; other rows leave both 0.
template <class T>
struct MessageEntry {
    UINT message;
    UINT code;
    UINT id;
    LRESULT (T::*handler)(WPARAM, LPARAM);
};

// A modal dialog built from a template in the executable.
class Dialog {
public:
    explicit Dialog(UINT templateId);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog; with no parent the application's main window is the owner.
    INT_PTR DoModal(HWND parent = nullptr);
    HWND Hwnd() const { return m_hwnd; }
    HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }

protected:
    virtual void DoDataExchange() {}
    virtual BOOL OnInitDialog();  // runs DoDataExchange
    virtual void OnOK() { EndDialog(m_hwnd, IDOK); }
    virtual void OnCancel() { EndDialog(m_hwnd, IDCANCEL); }

    // Looks the message up in the derived class's map; true when handled.
    virtual bool ProcessMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) = 0;

    // A handler calls this with false to pass its message on to the default processing.
    void SetMsgHandled(bool handled) { m_handled = handled; }
    bool m_handled = false;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    INT_PTR Dispatch(UINT msg, WPARAM wp, LPARAM lp);

    UINT m_templateId;
    HWND m_hwnd = nullptr;
};

// A dialog whose handlers are listed in T::messageMap, a table ended by a row
// whose handler is null.
template <class T>
class DialogImpl : public Dialog {
public:
    using Dialog::Dialog;

protected:
    using Entry = MessageEntry<T>;

    bool ProcessMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override
    {
        for (const Entry* e = T::messageMap; e->handler; ++e) {
            if (e->message != msg)
                continue;
            if (msg == WM_COMMAND && (e->code != HIWORD(wp) || e->id != LOWORD(wp)))
                continue;
            // A handler may run a modal loop that dispatches other messages:
            // each dispatch keeps its own flag and gives the outer one back.
            bool outer = m_handled;
            m_handled = true;
            result = (static_cast<T*>(this)->*e->handler)(wp, lp);
            bool handled = m_handled;
            m_handled = outer;
            return handled;
        }
        return false;
    }
};

// The combo-box operations the program uses, on a control it does not own.
class ComboBox {
public:
    void Attach(HWND hwnd) { m_hwnd = hwnd; }
    HWND Hwnd() const { return m_hwnd; }

    int GetCount() const { return Send(CB_GETCOUNT); }
    int GetCurSel() const { return Send(CB_GETCURSEL); }
    void SetCurSel(int index) const { Send(CB_SETCURSEL, index); }
    void AddString(const std::string& text) const { Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())); }
    void ResetContent() const { Send(CB_RESETCONTENT); }
    int FindStringExact(const std::string& text) const
    {
        return Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    }
    void SetDroppedWidth(int width) const { Send(CB_SETDROPPEDWIDTH, width); }
    std::string GetLBText(int index) const;
    // The text of the selected entry, empty when nothing is selected.
    std::string SelectedText() const;

private:
    int Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const
    {
        return static_cast<int>(SendMessageA(m_hwnd, msg, wp, lp));
    }

    HWND m_hwnd = nullptr;
};
