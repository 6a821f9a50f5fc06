// Glass for the window class "msctls_progress32". The progress bar draws
// itself into a buffer on white that is made fully opaque, and the four
// corner pixels of the control are then made transparent, so its rounded
// frame sits on glass. While composition is off it paints itself.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassProgress installs.
LRESULT CALLBACK AeroProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The four corner pixels of an area (the control's window rectangle in its
// client coordinates): top left, bottom left, top right, bottom right.
void AeroProgressCorners(const RECT& area, POINT corners[4]);
