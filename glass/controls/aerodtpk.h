// Glass for the window class "SysDateTimePick32". The date-time picker is not
// restyled: at every paint it draws itself into a buffer that is then made
// fully opaque, so on glass it looks as it does without glass and its text
// does not turn transparent. While composition is off it paints itself.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassDateTimePick installs.
LRESULT CALLBACK AeroDateTimePickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
