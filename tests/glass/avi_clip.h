// Tiny uncompressed AVI clips that tests and tools write themselves: 8-bit
// frames of kClipWidth x kClipHeight in the key colour, with one near-key and
// one green pixel in the bottom rows and the frame's marker top left.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

const int kClipWidth = 8;
const int kClipHeight = 4;
const int kClipMarkers = 12;  // frames 0-11 have markers of their own, then they repeat

// The colour of a frame's top-left pixel.
COLORREF ClipMarkerColor(int frame);

// A clip of the given number of frames.
std::vector<BYTE> Clip(int frames, int framesPerSecond);

// The temporary folder, with its final backslash.
std::string TempFolder();

// Writes a clip into the temporary folder; returns its path.
std::string WriteClip(const char* name, const std::vector<BYTE>& clip);
