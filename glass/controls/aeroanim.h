// Glass for the window class "SysAnimate32". The control plays a silent AVI
// clip by drawing opaque frames; the renderer opens the same clip a second
// time, runs a frame clock of its own on a thread that only posts, and draws
// each frame on the user-interface thread into a paint buffer, with the
// clip's key colour made transparent for ACS_TRANSPARENT. Without a clip of
// its own (opened before subclassing, opened as a wide name, or not
// openable) it captures the control's own drawing twice, on black and on
// white, and keeps the pixels that did not change.
#pragma once
#include <windows.h>
#include <vfw.h>

#include <cstddef>

#include "glass/aerosubc.h"

// Renderer codes in the wParam of the redraw message the control gets.
#define ANIMREDRAW_STOP 2          // stop the frame clock
#define ANIMREDRAW_NEXTFRAME 4     // draw the current frame, then advance
#define ANIMREDRAW_CURRENTFRAME 8  // draw the current frame
#define ANIMREDRAW_CLOSE 16        // close the clip

// Where a play stands: the range shown repeatCount + 1 times, frames
// counted from 0.
struct AeroAnimatePlay {
    UINT frameCount;
    UINT currentFrame;  // the frame the next step draws
    UINT loopsDone;
    UINT fromFrame;
    UINT toFrame;       // inclusive; 65535 means up to the clip's end
    UINT repeatCount;   // 0xFFFFFFFF: for ever
};

// The renderer's clip, one per control (the record's controlData), from its
// first open to its destruction. The frame clock reads only stopEvent,
// frameMs, control and redrawId, which change only while no clock runs.
struct AeroAnimateClip {
    PAVISTREAM stream;
    PGETFRAME frameSource;
    LONG frameMs;             // the clock's period; 0 until a clip's timing was read
    SIZE frameSize;
    COLORREF transparentColor;
    HANDLE clockThread;
    HANDLE stopEvent;
    HWND control;
    UINT redrawId;
    AeroAnimatePlay play;
    char tempFileName[MAX_PATH];  // the file of a clip from a resource; empty when none
};

// The window procedure AeroSubclassAnimate installs, and the frame clock.
LRESULT CALLBACK AeroAnimateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
unsigned __stdcall AeroAnimatePlaybackThread(void* clip);

// The play ACM_PLAY asks for: count in wParam, first frame in the low word
// of lParam, last frame in the high word.
void AeroAnimateStartPlay(AeroAnimatePlay* play, WPARAM wParam, LPARAM lParam);

// One frame step. TRUE: draw *frame (the play has moved on if advance is
// set). FALSE: the last pass is over, the play stands at its first frame
// again and the control is to stop.
BOOL AeroAnimateFrameStep(AeroAnimatePlay* play, BOOL advance, UINT* frame);

// Frame count and period from a stream's length and the time at its end;
// FALSE and nothing changed when either is unknown or the clip is empty.
BOOL AeroAnimateTiming(LONG length, LONG endTime, UINT* frameCount, LONG* frameMs);

// Where a frame lies in the control: the origin, or centred with ACS_CENTER.
POINT AeroAnimateFramePosition(DWORD style, SIZE client, SIZE frame);

// The key colour of a frame (a packed DIB): the colour of its first stored
// pixel. FALSE for a layout it cannot read.
BOOL AeroAnimateKeyColor(const BITMAPINFOHEADER* frame, COLORREF* key);

// Makes every pixel (0xAARRGGBB) of the key colour fully transparent.
void AeroAnimateKeyPixels(DWORD* pixels, size_t count, COLORREF key);

// The capture's picture: a pixel the control drew the same on black and on
// white keeps that colour, opaque; any other is fully transparent.
void AeroAnimateCaptureMerge(const DWORD* onBlack, const DWORD* onWhite, DWORD* out, size_t count);

// Stops a running frame clock and waits for its thread to end.
void AeroAnimateStopPlayback(AeroAnimateClip* clip);

// Closes the clip's stream and deletes its temporary file; timing and key
// colour stay.
void AeroAnimateCloseClip(AeroAnimateClip* clip);

// A new empty temporary file with the prefix, open for writing; null on failure.
HANDLE AeroCreateTempFile(const char* prefix, char name[MAX_PATH]);
