#include "aerocmbo.h"

#include <cstring>

#include "glass/aerorndr.h"

namespace {

// Subclasses a descendant whose class name begins with `prefix`: the name is
// read into a buffer with room for the prefix alone, so only that much of it
// is compared.
void SubclassByPrefix(HWND child, const char* prefix, AeroSubclassEntry entry, LPARAM result)
{
    char name[16] = {};
    int room = static_cast<int>(std::strlen(prefix)) + 1;
    if (GetClassNameA(child, name, room) && std::strcmp(name, prefix) == 0)
        *reinterpret_cast<BOOL*>(result) = entry(child);
}

}  // namespace

BOOL CALLBACK AeroEditChildEnumProc(HWND child, LPARAM result)
{
    SubclassByPrefix(child, "Edit", AeroSubclassEdit, result);
    return TRUE;
}

BOOL CALLBACK AeroComboBoxChildEnumProc(HWND child, LPARAM result)
{
    SubclassByPrefix(child, "ComboBox", AeroSubclassComboBox, result);
    return TRUE;
}

BOOL AeroSubclassComboBox(HWND control)
{
    return AeroSubclassWithChildren(control, AeroComboBoxProc, ASF_REDRAWPENDING, AeroEditChildEnumProc);
}

BOOL AeroSubclassComboBoxEx(HWND control)
{
    return AeroSubclassWithChildren(control, AeroComboBoxExProc, 0, AeroComboBoxChildEnumProc);
}

LRESULT CALLBACK AeroComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroComboBoxProc, message, wParam, lParam, record);

    case WM_PAINT:
        AeroPaintUpdatePrinted(window, (record->flags & ASF_FRAMED) != 0);
        return 1;

    case WM_CTLCOLOREDIT:
        AeroRequestRedraw(reinterpret_cast<HWND>(lParam), record->redrawMessage);
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

LRESULT CALLBACK AeroComboBoxExProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT passed = 0;
    AeroSubclassRecord* record = AeroRendererTakes(window, message, wParam, lParam, &passed);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        return AeroEndRenderer(window, AeroComboBoxExProc, message, wParam, lParam, record);

    case WM_CTLCOLOREDIT:  // the inner combo box paints itself through its own renderer
        AeroRequestRedraw(reinterpret_cast<HWND>(lParam), record->redrawMessage);
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
