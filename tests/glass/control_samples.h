// Sample controls for the tests of the list box, header, tree view, list
// view, date-time picker, up-down and progress-bar renderers: each with the
// content it shows, so that two of a kind look alike.
#pragma once
#include <windows.h>

#include <vector>

#include "renderer_support.h"

struct Sample {
    const char* what;
    const char* className;
    DWORD style;
    DWORD exStyle;
    int width;
    int height;
    void (*fill)(HWND control);  // may be null
};

// One of each kind the renderers meet.
const std::vector<Sample>& Samples();

// The sample of that description.
const Sample& SampleOf(const char* what);

// The sample created on the host at (x, y) and filled.
HWND AddSample(renderer::Host& host, const Sample& sample, int x, int y);

// The client size of a window.
SIZE ClientSize(HWND window);

// The window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);
