// The gallery: one dialog holding at least one control of every window class
// the glass framework serves, several kinds of buttons and statics among
// them, filled with sample content and handed to the framework with
// AAS_ALLCONTROLS at the end of its initialisation, as the product's dialogs
// do. For tests and previews only; it is built from a template in memory.
#pragma once
#include <windows.h>

// Control identifiers of the gallery.
enum GalleryControl {
    IDC_G_BUTTONS = 2001,  // group box
    IDC_G_PUSH,
    IDC_G_DEFAULT,
    IDC_G_CHECK,
    IDC_G_RADIO1,
    IDC_G_RADIO2,
    IDC_G_LABEL,
    IDC_G_BORDERED,
    IDC_G_ICON,
    IDC_G_GRAYRECT,
    IDC_G_FRAME,
    IDC_G_EDIT,
    IDC_G_DROPLIST,
    IDC_G_DROPDOWN,
    IDC_G_COMBOEX,
    IDC_G_IPADDRESS,
    IDC_G_LISTBOX,
    IDC_G_HEADER,
    IDC_G_TREEVIEW,
    IDC_G_DATETIME,
    IDC_G_PROGRESS,
    IDC_G_TRACKBAR,
    IDC_G_UPDOWN,
    IDC_G_UPDOWN_HORZ,
    IDC_G_ANIMATE,
    IDC_G_LISTVIEW,
};

// Sets a date-time picker to a fixed date (31 March 2009), so that every
// picture of it shows the same.
void SetSampleDate(HWND picker);

// Opens the gallery modeless and shown, without activating it, handed to the
// framework unless glass is FALSE. Null when the dialog could not be created.
// Destroy it with DestroyWindow.
HWND OpenGallery(HWND owner, BOOL glass = TRUE);
