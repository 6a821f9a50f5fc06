// Glass for the window class "SysIPAddress32". The control is a frame around
// four "Edit" fields: the fields get the Edit renderer, the frame paints
// itself and is then covered by an opaque white buffer carrying one small
// black separator dot right of every field but the rightmost. The fields ask
// the control, not the dialog, for their colours, so the control passes each
// such request on to the field as a deferred redraw.
#pragma once
#include <windows.h>

#include "glass/aerosubc.h"

// The window procedure AeroSubclassIPAddress installs.
LRESULT CALLBACK AeroIPAddressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One field as the dots need it: its rectangle in the control's client
// coordinates and the metrics of its font (hasFont FALSE: no font).
struct AeroIPAddressField {
    RECT rect;
    BOOL hasFont;
    LONG ascent;
    LONG internalLeading;
};

// The separator dot right of a field: two pixels wide and high, its bottom
// on the font's internal-leading line below the field's top (the field's
// bottom without a font).
RECT AeroIPAddressDotRect(const AeroIPAddressField& field);

// The dots of a set of fields, in the order given, leaving out the rightmost
// field whatever its place in the list. Returns how many were written (at
// most count - 1).
int AeroIPAddressDots(const AeroIPAddressField* fields, int count, RECT* dots);

// The most fields a control is looked at for.
#define AERO_IPADDRESS_MAXFIELDS 8

// EnumChildWindows callback (lParam: AeroIPAddressFieldList*): gathers every
// "Edit" descendant with its font metrics measured on the list's context.
struct AeroIPAddressFieldList {
    HWND control;
    HDC measure;
    int count;
    AeroIPAddressField fields[AERO_IPADDRESS_MAXFIELDS];
};
BOOL CALLBACK AeroIPAddressDotProc(HWND field, LPARAM list);
