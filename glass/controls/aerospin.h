// Glass for the window class "msctls_updown32", the spin buttons. The control
// draws its arrow buttons itself into a buffer that starts transparent, which
// keeps the alpha of its themed drawing, and then the one-pixel outer edge of
// the control is made transparent. It paints only while visual styles are
// active: classic drawing writes no alpha and would vanish on glass. While
// composition is off it paints itself.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassUpDown installs.
LRESULT CALLBACK AeroUpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The one-pixel strips of the client rectangle made transparent after the
// control has drawn itself, in painting order: left column, right column, top
// row, and the bottom row only for a vertical control (without UDS_HORZ).
// Writes them to `strips` and returns how many there are (3 or 4).
int AeroUpDownClearStrips(const RECT& client, DWORD style, RECT strips[4]);
