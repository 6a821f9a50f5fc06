// Glass for the window class "msctls_trackbar32". The trackbar's own paint
// fills an opaque background, so the renderer draws the whole control itself
// into a buffer that starts transparent: channel and thumb from the theme
// class "TRACKBAR", ticks, selection and its end markers as flat shapes, all
// placed by the geometry the control reports through its own messages. A
// click, a key or a drag that moves the thumb repaints at once.
#pragma once
#include <windows.h>

#include <vector>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassTrackbar installs.
LRESULT CALLBACK AeroTrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The theme part of the thumb for a style (TKP_THUMB*), and its state
// (TUS_*): normal, then focused, hot, pressed and disabled, the last that
// applies winning.
int AeroTrackbarThumbPart(DWORD style);
int AeroTrackbarThumbState(BOOL focused, BOOL hot, BOOL pressed, BOOL disabled);

// The ARGB of the ticks, the selection markers' neighbours and the border.
DWORD AeroTrackbarTickColor(DWORD style);

// How far below (right of) the client's edge the thumb band starts: room for
// a tick side before the channel.
int AeroTrackbarBandOffset(DWORD style, SIZE tick);

// The selection over a channel given in horizontal form: the fill rectangle
// (already one pixel right of the end positions) and the end positions for
// the markers. Intermediate ticks snap the ends with TBS_AUTOTICKS: values[i]
// is the value of intermediate tick i, positions[i] its position (-1: none).
struct AeroTrackbarSelection {
    BOOL valid;
    RECT fill;
    LONG start;
    LONG end;
};
AeroTrackbarSelection AeroTrackbarSelectionOf(DWORD style, const RECT& channel, LONG clientLeft, LONG min, LONG max,
                                              LONG selStart, LONG selEnd, const std::vector<LONG>& values,
                                              const std::vector<LONG>& positions);

// The tick sides drawn: bit 0 the top (left) side, bit 1 the bottom (right).
int AeroTrackbarTickSides(DWORD style);

// One side's ticks (side 0 or 1) over the thumb band, in drawing order: the
// first, the last, then the intermediate ones at their positions. Each
// rectangle is filled with AeroFillRect, which leaves a one-pixel-wide tick.
// markerBase is the outer edge the selection markers hang from.
struct AeroTrackbarSide {
    std::vector<RECT> ticks;
    LONG markerBase;
};
AeroTrackbarSide AeroTrackbarSideTicks(DWORD style, int side, const RECT& band, SIZE tick, SIZE thumb,
                                       const std::vector<LONG>& positions);

// The six one-pixel lines (x1, y1, x2, y2) of the two selection markers on a side.
struct AeroTrackbarLine {
    LONG x1, y1, x2, y2;
};
std::vector<AeroTrackbarLine> AeroTrackbarMarkers(DWORD style, int side, LONG base, LONG start, LONG end);
