// The animation renderer: its play rules, its frame clock, its clip files,
// keying and the capture of the control's own drawing, on tiny clips the
// tests write themselves (avi_clip.h).
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "avi_clip.h"
#include "glass/controls/aeroanim.h"
#include "renderer_support.h"

using namespace renderer;

namespace {

std::set<std::string> TempClipFiles()
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((TempFolder() + "aer*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A copy of this program carrying clips as "AVI" resources 1 and 2, loaded as data.
class ClipModule {
public:
    ClipModule(const std::vector<BYTE>& first, const std::vector<BYTE>& second)
    {
        // Any small module of the system does as a carrier.
        char carrier[MAX_PATH] = {};
        GetSystemDirectoryA(carrier, MAX_PATH);
        std::strcat(carrier, "\\msimg32.dll");
        m_path = TempFolder() + "glass-clips.dll";
        if (!CopyFileA(carrier, m_path.c_str(), FALSE))
            return;
        HANDLE update = BeginUpdateResourceA(m_path.c_str(), FALSE);
        if (!update)
            return;
        const std::vector<BYTE>* clips[] = {&first, &second};
        for (WORD id = 1; id <= 2; ++id)
            UpdateResourceA(update, "AVI", MAKEINTRESOURCEA(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                            const_cast<BYTE*>(clips[id - 1]->data()), static_cast<DWORD>(clips[id - 1]->size()));
        if (EndUpdateResourceA(update, FALSE))
            m_module = LoadLibraryExA(m_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    ~ClipModule()
    {
        if (m_module)
            FreeLibrary(m_module);
        DeleteFileA(m_path.c_str());
    }
    HMODULE Get() const { return m_module; }

private:
    std::string m_path;
    HMODULE m_module = nullptr;
};

HWND AddAnimate(Host& host, DWORD style, int width = 40, int height = 30)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_ANIMATE_CLASS};
    InitCommonControlsEx(&controls);
    return host.Add(ANIMATE_CLASSA, "", style, 20, 20, width, height);
}

AeroAnimateClip* ClipOf(HWND control)
{
    AeroSubclassRecord* record = AeroGetRecord(control);
    return record ? static_cast<AeroAnimateClip*>(record->controlData) : nullptr;
}

// A duplicate of the clip's clock thread, to see it end.
HANDLE ClockOf(HWND control)
{
    AeroAnimateClip* clip = ClipOf(control);
    HANDLE copy = nullptr;
    if (clip && clip->clockThread)
        DuplicateHandle(GetCurrentProcess(), clip->clockThread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
    return copy;
}

bool Ended(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

// The frame a finished buffer shows, from its top-left marker; -1 for none.
int FrameShown(const standin::FinishedBuffer& buffer)
{
    DWORD pixel = buffer.At(0, 0);
    for (int f = 0; f < kClipMarkers; ++f) {
        COLORREF c = ClipMarkerColor(f);
        if (pixel == (0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)))
            return f;
    }
    return -1;
}

// Handles the thread's messages until the renderer's clock has stopped; the
// limit only keeps a broken clock from hanging the test.
bool RunUntilClockStops(HWND control)
{
    DWORD start = GetTickCount();
    while (ClipOf(control) && ClipOf(control)->clockThread) {
        if (GetTickCount() - start > 20000)
            return false;
        MSG msg;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    return true;
}

}  // namespace

class AnimateRenderer : public RendererTest {};

TEST_F(AnimateRenderer, PlayRangesAndFrameSteps)
{
    struct Case {
        const char* what;
        UINT frameCount;
        WPARAM repeat;
        LPARAM range;
        std::vector<UINT> frames;  // drawn by successive next-frame steps until the play ends
        UINT currentAfter;
    } cases[] = {
        {"the first frame once, as after an open", 10, 0, MAKELPARAM(0, 0), {0}, 0},
        {"frames 2 to 4 once", 10, 0, MAKELPARAM(2, 4), {2, 3, 4}, 2},
        {"frames 2 to 4 twice", 10, 1, MAKELPARAM(2, 4), {2, 3, 4, 2, 3, 4}, 2},
        {"three passes", 3, 2, MAKELPARAM(0, 0xFFFF), {0, 1, 2, 0, 1, 2, 0, 1, 2}, 0},
        {"a last frame beyond the clip wraps at its end", 5, 0, MAKELPARAM(3, 9), {3, 4}, 3},
    };
    for (const Case& c : cases) {
        AeroAnimatePlay play = {};
        play.frameCount = c.frameCount;
        AeroAnimateStartPlay(&play, c.repeat, c.range);
        std::vector<UINT> drawn;
        UINT frame = 0;
        while (drawn.size() < 100 && AeroAnimateFrameStep(&play, TRUE, &frame))
            drawn.push_back(frame);
        EXPECT_EQ(c.frames, drawn) << c.what;
        EXPECT_EQ(c.currentAfter, play.currentFrame) << c.what;
        EXPECT_EQ(0u, play.loopsDone) << c.what;
    }

    AeroAnimatePlay play = {};
    play.frameCount = 10;
    AeroAnimateStartPlay(&play, static_cast<WPARAM>(-1), MAKELPARAM(0xFFFF, 0xFFFF));
    EXPECT_EQ(65535u, play.fromFrame) << "zero-extended";
    EXPECT_EQ(65535u, play.toFrame);
    EXPECT_EQ(0xFFFFFFFFu, play.repeatCount);

    AeroAnimateStartPlay(&play, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    UINT frame = 0;
    for (UINT i = 0; i < 35; ++i) {  // for ever: never ends
        ASSERT_TRUE(AeroAnimateFrameStep(&play, TRUE, &frame));
        EXPECT_EQ(i % 10, frame);
    }
    UINT current = play.currentFrame;
    ASSERT_TRUE(AeroAnimateFrameStep(&play, FALSE, &frame));
    EXPECT_EQ(current, frame);
    EXPECT_EQ(current, play.currentFrame) << "the current-frame step does not advance";
}

TEST_F(AnimateRenderer, TimingPositionKeyAndCapture)
{
    struct Timing {
        LONG length, end;
        BOOL read;
        UINT frameCount;
        LONG frameMs;
    } timings[] = {
        {15, 1000, TRUE, 15, 66},
        {10, 200, TRUE, 10, 20},
        {-1, 1000, FALSE, 7, 99},
        {15, -1, FALSE, 7, 99},
        {0, 0, FALSE, 7, 99},
    };
    for (const Timing& t : timings) {
        UINT count = 7;
        LONG ms = 99;
        EXPECT_EQ(t.read, AeroAnimateTiming(t.length, t.end, &count, &ms)) << t.length << " " << t.end;
        EXPECT_EQ(t.frameCount, count);
        EXPECT_EQ(t.frameMs, ms);
    }

    struct Position {
        DWORD style;
        SIZE client, frame;
        POINT at;
    } positions[] = {
        {ACS_CENTER, {101, 50}, {40, 30}, {30, 10}},
        {ACS_CENTER, {41, 30}, {60, 30}, {-9, 0}},
        {0, {101, 50}, {40, 30}, {0, 0}},
    };
    for (const Position& p : positions) {
        POINT at = AeroAnimateFramePosition(p.style, p.client, p.frame);
        EXPECT_EQ(p.at.x, at.x);
        EXPECT_EQ(p.at.y, at.y);
    }

    // A packed frame as the stream hands it out: the clip's format, then bits.
    std::vector<BYTE> clip = Clip(1, 10);
    const BYTE* strf = clip.data();
    while (std::memcmp(strf, "strf", 4) != 0)
        ++strf;
    DWORD formatSize = 0;
    std::memcpy(&formatSize, strf + 4, 4);
    std::vector<BYTE> packed(strf + 8, strf + 8 + formatSize);
    packed.insert(packed.end(), kClipWidth * kClipHeight, 2);
    packed[formatSize] = 0;  // the first stored pixel: palette entry 0
    COLORREF key = 0;
    ASSERT_TRUE(AeroAnimateKeyColor(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()), &key));
    EXPECT_EQ(RGB(255, 0, 255), key) << "the palette colour of the first stored pixel";
    DWORD pixels[] = {0xFFFF00FF, 0xFFFE00FF, 0xFF008000, 0x00FF00FF};
    AeroAnimateKeyPixels(pixels, 4, key);
    EXPECT_EQ(0u, pixels[0]);
    EXPECT_EQ(0xFFFE00FFu, pixels[1]) << "only the exact colour";
    EXPECT_EQ(0xFF008000u, pixels[2]);
    EXPECT_EQ(0u, pixels[3]);

    DWORD onBlack[] = {0xFF000000, 0x00123456, 0x00000000};
    DWORD onWhite[] = {0xFFFFFFFF, 0x00123456, 0x00FFFFFF};
    DWORD out[3];
    AeroAnimateCaptureMerge(onBlack, onWhite, out, 3);
    EXPECT_EQ(0u, out[0]) << "background";
    EXPECT_EQ(0xFF123456u, out[1]) << "drawn the same on both";
    EXPECT_EQ(0u, out[2]);
}

TEST_F(AnimateRenderer, AClipPlayedThreeTimesStopsAfterThreePasses)
{
    std::string path = WriteClip("glass-three.avi", Clip(3, 50));
    Host host;
    HWND control = AddAnimate(host, 0);
    ASSERT_TRUE(host.HandOver());
    ASSERT_TRUE(SendMessageA(control, ACM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str())))
        << "the control opens the clip beside the renderer";
    AeroAnimateClip* clip = ClipOf(control);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(20, clip->frameMs);
    EXPECT_EQ(3u, clip->play.frameCount);
    EXPECT_EQ(RGB(255, 0, 255), clip->transparentColor);
    ASSERT_TRUE(RunUntilClockStops(control)) << "the first frame, shown once, ends the open's play";
    Pump();

    standin::Current().finished.clear();
    SendMessageA(control, ACM_PLAY, 2, MAKELPARAM(0, 0xFFFF));
    EXPECT_TRUE(AeroGetRecord(control)->flags & ASF_PLAYING);
    HANDLE clock = ClockOf(control);
    ASSERT_NE(nullptr, clock);
    ASSERT_TRUE(RunUntilClockStops(control));
    // A repaint of the control draws the current frame again in between:
    // only changes of the frame shown count.
    std::vector<int> shown;
    for (const standin::FinishedBuffer& buffer : standin::Current().finished) {
        if (buffer.window == control && (shown.empty() || shown.back() != FrameShown(buffer)))
            shown.push_back(FrameShown(buffer));
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}), shown);
    EXPECT_FALSE(AeroGetRecord(control)->flags & ASF_PLAYING) << "stopped through ACM_STOP";
    EXPECT_TRUE(Ended(clock));
    EXPECT_EQ(nullptr, clip->stopEvent);
    EXPECT_EQ(0u, clip->play.currentFrame);

    // On a busy machine the clock may have posted one more tick before it
    // was stopped: that tick draws nothing and advances nothing.
    size_t drawn = standin::Current().finished.size();
    PostMessageA(control, AeroGetRecord(control)->redrawMessage, ANIMREDRAW_NEXTFRAME, 0);
    Pump();
    EXPECT_EQ(drawn, standin::Current().finished.size());
    EXPECT_EQ(0u, clip->play.currentFrame);
    CloseHandle(clock);
    DestroyWindow(control);
    DeleteFileA(path.c_str());
}

TEST_F(AnimateRenderer, StopEndsTheClockBeforeItReturnsAlsoWithCompositionOff)
{
    std::string path = WriteClip("glass-stop.avi", Clip(10, 50));
    for (bool composed : {true, false}) {
        standin::Reset();
        Host host;
        HWND control = AddAnimate(host, 0);
        ASSERT_TRUE(host.HandOver());
        ASSERT_TRUE(SendMessageA(control, ACM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str())));
        standin::SetComposition(composed);
        SendMessageA(control, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
        EXPECT_TRUE(AeroGetRecord(control)->flags & ASF_PLAYING) << composed;
        HANDLE clock = ClockOf(control);
        ASSERT_NE(nullptr, clock) << composed;
        SendMessageA(control, ACM_STOP, 0, 0);
        EXPECT_TRUE(Ended(clock)) << composed;
        EXPECT_EQ(nullptr, ClipOf(control)->clockThread);
        EXPECT_EQ(nullptr, ClipOf(control)->stopEvent);
        EXPECT_FALSE(AeroGetRecord(control)->flags & ASF_PLAYING) << composed;
        CloseHandle(clock);

        SendMessageA(control, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
        clock = ClockOf(control);
        ASSERT_NE(nullptr, clock);
        DestroyWindow(control);  // nothing left running
        EXPECT_TRUE(Ended(clock)) << composed;
        CloseHandle(clock);
        Pump();
    }
    DeleteFileA(path.c_str());
}

TEST_F(AnimateRenderer, WithoutTimingNoClockRuns)
{
    Host host;
    HWND control = AddAnimate(host, 0);
    ASSERT_TRUE(host.HandOver());
    std::string missing = TempFolder() + "glass-no-such-clip.avi";
    SendMessageA(control, ACM_OPENA, 0, reinterpret_cast<LPARAM>(missing.c_str()));
    AeroAnimateClip* clip = ClipOf(control);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(nullptr, clip->stream);
    EXPECT_EQ(0, clip->frameMs);
    SendMessageA(control, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    EXPECT_TRUE(AeroGetRecord(control)->flags & ASF_PLAYING);
    EXPECT_EQ(nullptr, clip->clockThread) << "a clock without a period would flood the queue";
    EXPECT_EQ(nullptr, clip->stopEvent);
}

TEST_F(AnimateRenderer, AClipFromAResourceLeavesNoTemporaryFile)
{
    ClipModule module(Clip(3, 50), Clip(4, 50));
    ASSERT_NE(nullptr, module.Get());
    std::set<std::string> before = TempClipFiles();
    Host host;
    HWND control = AddAnimate(host, 0);
    ASSERT_TRUE(host.HandOver());

    SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(module.Get()), 1);
    ASSERT_NE(nullptr, ClipOf(control));
    std::string first = ClipOf(control)->tempFileName;
    EXPECT_NE(nullptr, ClipOf(control)->stream) << "opened from " << first;
    EXPECT_EQ(3u, ClipOf(control)->play.frameCount);
    std::set<std::string> during = TempClipFiles();
    EXPECT_EQ(before.size() + 1, during.size());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(first.c_str()));

    SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(module.Get()), 2);  // the next open closes the first
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(first.c_str()));
    EXPECT_EQ(4u, ClipOf(control)->play.frameCount);
    std::string second = ClipOf(control)->tempFileName;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(second.c_str()));

    SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(module.Get()), 1);
    std::string third = ClipOf(control)->tempFileName;
    SendMessageA(control, WM_CLOSE, 0, 0);
    DestroyWindow(control);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(second.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(third.c_str()));
    EXPECT_EQ(before, TempClipFiles());
    Pump();
}

TEST_F(AnimateRenderer, TheKeyColourIsTransparentOnGlass)
{
    std::string path = WriteClip("glass-key.avi", Clip(2, 50));
    // Centred, so the control keeps its size: the frame lies at (16, 13).
    const int x0 = (40 - kClipWidth) / 2;
    const int y0 = (30 - kClipHeight) / 2;
    struct Case {
        DWORD style;
        bool keyed;
    } cases[] = {{ACS_CENTER | ACS_TRANSPARENT, true}, {ACS_CENTER, false}};
    for (const Case& c : cases) {
        standin::Reset();
        Host host;
        HWND control = AddAnimate(host, c.style);
        ASSERT_TRUE(host.HandOver());
        ASSERT_TRUE(SendMessageA(control, ACM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str())));
        ASSERT_TRUE(RunUntilClockStops(control));
        Pump();
        // A frame step posted just before the clock stopped may have moved
        // past the range since; the keying is what is looked at here.
        ClipOf(control)->play.currentFrame = 0;
        ClipOf(control)->play.loopsDone = 0;
        standin::Current().finished.clear();
        SendMessageA(control, AeroGetRecord(control)->redrawMessage, ANIMREDRAW_CURRENTFRAME, 0);
        const standin::FinishedBuffer* buffer = LastBuffer(control);
        ASSERT_NE(nullptr, buffer);
        RECT client;
        GetClientRect(control, &client);
        ASSERT_TRUE(EqualRect(&client, &buffer->rect)) << Show(buffer->rect);
        // Display rows: the bottom one holds the key at x 0 and the near key at x 1.
        int bottom = y0 + kClipHeight - 1;
        EXPECT_EQ(c.keyed ? 0u : 0xFFFF00FFu, buffer->At(x0, bottom)) << c.style;
        EXPECT_EQ(c.keyed ? 0u : 0xFFFF00FFu, buffer->At(x0 + 5, y0 + 1)) << c.style;
        EXPECT_EQ(0xFFFE00FFu, buffer->At(x0 + 1, bottom)) << c.style << ": (254, 0, 255) stays";
        EXPECT_EQ(0xFF008000u, buffer->At(x0 + 2, bottom - 1)) << c.style;
        EXPECT_EQ(0u, buffer->At(0, 0)) << "outside the frame: untouched";
        EXPECT_EQ(0u, buffer->At(x0 + kClipWidth, y0));
        DestroyWindow(control);
    }
    DeleteFileA(path.c_str());
}

// Under the renderer: prints the client area on the colour the parent hands
// out for it and a red block on top, as a control that draws its picture does.
WNDPROC g_animateBelow;
const RECT kBlock = {4, 3, 14, 9};

LRESULT CALLBACK PrintsABlock(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PRINTCLIENT)
        return CallWindowProcA(g_animateBelow, window, message, wParam, lParam);
    HDC dc = reinterpret_cast<HDC>(wParam);
    HBRUSH background = reinterpret_cast<HBRUSH>(
        SendMessageA(GetParent(window), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(window)));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, background ? background : static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &kBlock, red);
    DeleteObject(red);
    return 0;
}

TEST_F(AnimateRenderer, AClipOpenedBeforeSubclassingTakesTheCapturePath)
{
    std::string path = WriteClip("glass-before.avi", Clip(2, 50));
    Host host;
    HWND control = AddAnimate(host, ACS_TRANSPARENT);
    ASSERT_TRUE(SendMessageA(control, ACM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str())));
    // Wine's control prints nothing for WM_PRINTCLIENT: a procedure below the
    // renderer prints a known picture instead.
    g_animateBelow = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PrintsABlock)));
    ASSERT_TRUE(host.HandOver());
    EXPECT_EQ(nullptr, ClipOf(control)) << "no clip of the renderer's own";
    Pump();
    PaintNow(control);
    const standin::FinishedBuffer* buffer = LastBuffer(control);
    ASSERT_NE(nullptr, buffer) << "the capture's buffer";
    RECT client;
    GetClientRect(control, &client);
    EXPECT_TRUE(EqualRect(&client, &buffer->rect));
    // What the control drew the same on black and on white stays, opaque; its
    // background is glass.
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            POINT p = {x, y};
            ASSERT_EQ(PtInRect(&kBlock, p) ? 0xFFFF0000u : 0u, buffer->At(x, y)) << x << ", " << y;
        }
    }
    EXPECT_FALSE(AeroGetRecord(control)->flags & (ASF_BLACKBACKGROUND | ASF_WHITEBACKGROUND));
    DestroyWindow(control);
    DeleteFileA(path.c_str());
}
