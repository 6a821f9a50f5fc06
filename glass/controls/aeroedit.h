// Glass for the window class "Edit". An edit field draws itself at many
// moments besides WM_PAINT, and each such drawing lands on glass with its
// text transparent; the renderer lets it draw and repairs afterwards. Each
// time the field asks its parent for colours, the parent marks the field's
// record pending and posts the registered redraw message to it; when that
// arrives the whole field is repainted opaque from its own drawing. Besides,
// the caret of a multi-line field is hidden while keys go down, a changed
// selection repaints the field, and a field with a client edge gets a flat
// one-pixel border in the theme's edit border colour.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassEdit installs.
LRESULT CALLBACK AeroEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The system colour the deferred repaint lays under the field's drawing:
// the button face for a read-only or disabled field, else the window colour.
int AeroEditBackground(DWORD style);

// Whether the caret and selection handling applies: multi-line or vertically
// scrolling fields.
BOOL AeroEditFollowsCaret(DWORD style);
