// Glass for the window classes "ComboBox" and "ComboBoxEx32". A combo box is
// drawn by its own procedure on white into a buffer made fully opaque, so its
// text and frame do not turn transparent; its edit field, if it has one, gets
// the Edit renderer and a deferred opaque repaint after each of its drawings.
// An extended combo box only looks after an edit field and hands its inner
// combo box to the "ComboBox" renderer. The list that drops down is a pop-up
// window of its own and stays as it is.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedures AeroSubclassComboBox and AeroSubclassComboBoxEx install.
LRESULT CALLBACK AeroComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK AeroComboBoxExProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// EnumChildWindows callbacks (lParam: BOOL* result). Each subclasses a
// descendant whose class name begins with "Edit" (AeroSubclassEdit) or with
// "ComboBox" (AeroSubclassComboBox), stores that outcome in the result, and
// always goes on.
BOOL CALLBACK AeroEditChildEnumProc(HWND child, LPARAM result);
BOOL CALLBACK AeroComboBoxChildEnumProc(HWND child, LPARAM result);
