// Glass for the window class "SysTreeView32". The tree view paints itself as
// usual first; then its whole client area is drawn once more by its own
// procedure into a buffer that is made fully opaque, and a tree view with a
// client edge gets a flat one-pixel border in the theme's edit border colour.
// Its own painting always comes first, so a paint buffer that cannot be had
// leaves the tree view as it drew itself. While composition is off it paints
// itself.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassTreeView installs.
LRESULT CALLBACK AeroTreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
