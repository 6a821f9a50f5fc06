// The small dialog layer: what a handler answers reaches its sender.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/resource.h"
#include "app/winapp.h"
#include "modal_runner.h"

namespace {

const UINT WM_OUTER = WM_APP + 1;
const UINT WM_INNER = WM_APP + 2;

// The outer handler dispatches another message while it runs, as a modal
// loop inside a handler does; the inner handler passes its message on.
class NestingDialog : public DialogImpl<NestingDialog> {
public:
    NestingDialog() : DialogImpl(IDD_ABOUT) {}
    static const Entry messageMap[];

private:
    LRESULT OnOuter(WPARAM, LPARAM)
    {
        SendMessageA(Hwnd(), WM_INNER, 0, 0);
        return 42;
    }
    LRESULT OnInner(WPARAM, LPARAM)
    {
        SetMsgHandled(false);
        return 7;
    }
};

const NestingDialog::Entry NestingDialog::messageMap[] = {
    {WM_OUTER, 0, 0, &NestingDialog::OnOuter},
    {WM_INNER, 0, 0, &NestingDialog::OnInner},
    {0, 0, 0, nullptr},
};

}  // namespace

TEST(DialogLayer, EachDispatchKeepsItsOwnHandledFlag)
{
    NestingDialog dialog;
    RunModalWith(dialog, [](HWND hwnd) {
        EXPECT_EQ(42, SendMessageA(hwnd, WM_OUTER, 0, 0));  // handled, whatever the inner message said
        EXPECT_EQ(0, SendMessageA(hwnd, WM_INNER, 0, 0));   // passed on: the default answer
    });
}
