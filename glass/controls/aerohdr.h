// Glass for the window class "SysHeader32", the column header: it draws
// itself into a buffer on white that is made fully opaque. Both the class
// dispatch and the list view renderer (for the header inside a list view)
// hand headers to it. While composition is off the header paints itself.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassHeader installs.
LRESULT CALLBACK AeroHeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
