#include "aeroanim.h"

#include <commctrl.h>
#include <process.h>

#include "glass/aerorndr.h"
#include "glass/aeroavi.h"

namespace {

// A 32-bit top-down DIB selected into a memory context: pixels the renderer
// reads and writes as 0xAARRGGBB.
class ArgbSurface {
public:
    ArgbSurface(HDC like, int width, int height) : m_width(width), m_height(height)
    {
        if (width <= 0 || height <= 0)
            return;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(like);
        if (!m_dc)
            return;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!m_bitmap)
            return;
        m_bits = static_cast<DWORD*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~ArgbSurface()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_dc)
            DeleteDC(m_dc);
    }
    ArgbSurface(const ArgbSurface&) = delete;
    ArgbSurface& operator=(const ArgbSurface&) = delete;
    HDC Dc() const { return m_bits ? m_dc : nullptr; }
    DWORD* Bits() const { return m_bits; }
    size_t Count() const { return static_cast<size_t>(m_width) * m_height; }
    // GDI leaves the alpha byte alone: what it drew counts as opaque.
    void MakeOpaque()
    {
        GdiFlush();
        for (size_t i = 0; i < Count(); ++i)
            m_bits[i] |= 0xFF000000;
    }
    // Composes the surface with its alpha onto a paint buffer.
    void DrawOn(HDC target, POINT at) const
    {
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(target, at.x, at.y, m_width, m_height, m_dc, 0, 0, m_width, m_height, blend);
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

AeroAnimateClip* ClipOf(const AeroSubclassRecord* record) { return static_cast<AeroAnimateClip*>(record->controlData); }

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

UINT ColorTableEntries(const BITMAPINFOHEADER* header)
{
    if (header->biClrUsed)
        return header->biClrUsed;
    if (header->biBitCount <= 8)
        return 1u << header->biBitCount;
    return header->biCompression == BI_BITFIELDS ? 3 : 0;
}

const BYTE* PixelBits(const BITMAPINFOHEADER* header)
{
    return reinterpret_cast<const BYTE*>(header) + header->biSize + ColorTableEntries(header) * sizeof(RGBQUAD);
}

// One frame of the renderer's clip onto the control.
void DrawFrame(HWND window, AeroSubclassRecord* record, AeroAnimateClip* clip, UINT index)
{
    RECT client;
    GetClientRect(window, &client);
    AeroWindowDc dc(window);
    if (!dc.Dc())
        return;
    const BITMAPINFOHEADER* frame =
        clip->frameSource ? static_cast<const BITMAPINFOHEADER*>(AeroAvi::AVIStreamGetFrame(clip->frameSource, index))
                          : nullptr;
    if (!frame)
        return;
    SIZE size = clip->frameSize;
    ArgbSurface surface(dc.Dc(), size.cx, size.cy);
    if (!surface.Dc())
        return;
    LONG rows = frame->biHeight < 0 ? -frame->biHeight : frame->biHeight;
    StretchDIBits(surface.Dc(), 0, 0, size.cx, size.cy, 0, 0, frame->biWidth, rows, PixelBits(frame),
                  reinterpret_cast<const BITMAPINFO*>(frame), DIB_RGB_COLORS, SRCCOPY);
    surface.MakeOpaque();
    DWORD style = StyleOf(window);
    if (style & ACS_TRANSPARENT)
        AeroAnimateKeyPixels(surface.Bits(), surface.Count(), clip->transparentColor);
    SIZE clientSize = {client.right - client.left, client.bottom - client.top};
    POINT at = AeroAnimateFramePosition(style, clientSize, size);
    {
        AeroPaintBuffer buffer(record->themeApi, dc.Dc(), client, TRUE, BPPF_ERASE);
        if (buffer.Dc())
            surface.DrawOn(buffer.Dc(), at);
    }
    AeroDrawClientEdge(window, record);
}

// The control's own drawing, captured on black and on white.
LRESULT Capture(HWND window, UINT message, WPARAM wParam, LPARAM lParam, AeroSubclassRecord* record)
{
    RECT client;
    GetClientRect(window, &client);
    AeroWindowDc dc(window);
    if (!dc.Dc())
        return 1;
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    ArgbSurface onBlack(dc.Dc(), width, height);
    ArgbSurface onWhite(dc.Dc(), width, height);
    ArgbSurface picture(dc.Dc(), width, height);
    bool captured = onBlack.Dc() && onWhite.Dc() && picture.Dc();
    if (captured) {
        // Each pass starts on its own colour, so what the control leaves
        // unpainted counts as background too.
        PatBlt(onBlack.Dc(), 0, 0, width, height, BLACKNESS);
        record->flags |= ASF_BLACKBACKGROUND;
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(onBlack.Dc()), PRF_CLIENT);
        record->flags &= ~ASF_BLACKBACKGROUND;
        PatBlt(onWhite.Dc(), 0, 0, width, height, WHITENESS);
        record->flags |= ASF_WHITEBACKGROUND;
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(onWhite.Dc()), PRF_CLIENT);
        record->flags &= ~ASF_WHITEBACKGROUND;
        GdiFlush();
        AeroAnimateCaptureMerge(onBlack.Bits(), onWhite.Bits(), picture.Bits(), picture.Count());
    }
    LRESULT result = CallWindowProcA(record->prevWndProc, window, message, wParam, lParam);
    AeroPaintBuffer buffer(record->themeApi, dc.Dc(), client, TRUE, BPPF_ERASE);
    if (buffer.Dc() && captured)
        picture.DrawOn(buffer.Dc(), {0, 0});
    return result;
}

void FrameStep(HWND window, AeroSubclassRecord* record, AeroAnimateClip* clip, BOOL advance)
{
    UINT frame = 0;
    if (!AeroAnimateFrameStep(&clip->play, advance, &frame)) {
        SendMessageA(window, ACM_STOP, 0, 0);
        return;
    }
    DrawFrame(window, record, clip, frame);
}

// The renderer's own copy of the clip. Everything that fails leaves the open
// to the control alone.
void Open(HWND window, WPARAM wParam, LPARAM lParam, AeroSubclassRecord* record)
{
    if (!(record->flags & ASF_AVIFILEINIT) && AeroAviStart())
        record->flags |= ASF_AVIFILEINIT;
    AeroAnimateClip* clip = ClipOf(record);
    if (!clip) {
        clip = static_cast<AeroAnimateClip*>(LocalAlloc(LPTR, sizeof *clip));
        if (!clip)
            return;
        record->controlData = clip;
    } else {
        AeroAnimateStopPlayback(clip);
        AeroAnimateCloseClip(clip);
    }
    clip->control = window;
    clip->redrawId = record->redrawMessage;

    const char* file = reinterpret_cast<const char*>(lParam);
    if (IS_INTRESOURCE(lParam)) {
        HMODULE module = reinterpret_cast<HMODULE>(wParam);
        HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(LOWORD(lParam)), "AVI");
        HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
        DWORD size = resource ? SizeofResource(module, resource) : 0;
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (!bytes || !size)
            return;
        HANDLE temp = AeroCreateTempFile("aer", clip->tempFileName);
        if (!temp) {
            clip->tempFileName[0] = '\0';
            return;
        }
        DWORD written = 0;
        BOOL wrote = WriteFile(temp, bytes, size, &written, nullptr) && written == size;
        // Closed before the stream opens it: a writer still holding the file
        // would make the stream's open fail for sharing.
        CloseHandle(temp);
        if (!wrote) {
            DeleteFileA(clip->tempFileName);
            clip->tempFileName[0] = '\0';
            return;
        }
        file = clip->tempFileName;
    }
    // Denying writers only: the control opens the same file for reading after us.
    if (AeroAvi::AVIStreamOpenFromFileA(&clip->stream, file, streamtypeVIDEO, 0, OF_SHARE_DENY_WRITE, nullptr) < 0) {
        clip->stream = nullptr;
        return;
    }
    clip->frameSource = AeroAvi::AVIStreamGetFrameOpen(clip->stream, nullptr);
    LONG length = AeroAvi::AVIStreamLength(clip->stream);
    LONG end = AeroAvi::AVIStreamSampleToTime(clip->stream, AeroAvi::AVIStreamStart(clip->stream) + length);
    AeroAnimateTiming(length, end, &clip->play.frameCount, &clip->frameMs);
    AVISTREAMINFOA info = {};
    if (AeroAvi::AVIStreamInfoA(clip->stream, &info, sizeof info) == 0)
        clip->frameSize = {info.rcFrame.right - info.rcFrame.left, info.rcFrame.bottom - info.rcFrame.top};
    if (clip->frameSource) {
        const BITMAPINFOHEADER* first =
            static_cast<const BITMAPINFOHEADER*>(AeroAvi::AVIStreamGetFrame(clip->frameSource, 0));
        if (first)
            AeroAnimateKeyColor(first, &clip->transparentColor);
    }
    if (StyleOf(window) & ACS_AUTOPLAY)
        SendMessageA(window, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    else
        SendMessageA(window, ACM_PLAY, 0, 0);  // shows the first frame once
}

void Play(AeroAnimateClip* clip, WPARAM wParam, LPARAM lParam)
{
    AeroAnimateStopPlayback(clip);
    AeroAnimateStartPlay(&clip->play, wParam, lParam);
    // Without a period there is nothing to time: a clock waiting 0 ms would
    // flood the control's queue.
    if (clip->frameMs <= 0)
        return;
    clip->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (clip->stopEvent)
        clip->clockThread =
            reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, AeroAnimatePlaybackThread, clip, 0, nullptr));
}

LRESULT Destroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam, AeroSubclassRecord* record)
{
    if (AeroAnimateClip* clip = ClipOf(record)) {
        AeroAnimateStopPlayback(clip);
        AeroAnimateCloseClip(clip);
        LocalFree(clip);
        record->controlData = nullptr;
    }
    if (record->flags & ASF_AVIFILEINIT) {
        AeroAviEnd();
        record->flags &= ~ASF_AVIFILEINIT;
    }
    return AeroEndRenderer(window, AeroAnimateProc, message, wParam, lParam, record);
}

LRESULT Paint(HWND window, AeroSubclassRecord* record)
{
    DWORD style = StyleOf(window);
    AeroPaintScope paint(window);
    if (ClipOf(record))
        PostMessageA(window, record->redrawMessage, ANIMREDRAW_CURRENTFRAME, 0);  // drawn after EndPaint
    else if (!(style & ACS_AUTOPLAY) && !(record->flags & ASF_PLAYING))
        SendMessageA(window, record->redrawMessage, 0, 0);
    return 1;
}

}  // namespace

void AeroAnimateStartPlay(AeroAnimatePlay* play, WPARAM wParam, LPARAM lParam)
{
    play->fromFrame = LOWORD(lParam);
    play->currentFrame = LOWORD(lParam);
    play->toFrame = HIWORD(lParam);
    play->repeatCount = static_cast<UINT>(wParam);
    play->loopsDone = 0;
}

BOOL AeroAnimateFrameStep(AeroAnimatePlay* play, BOOL advance, UINT* frame)
{
    if (play->currentFrame == play->frameCount || play->currentFrame > play->toFrame) {
        play->currentFrame = play->fromFrame;
        ++play->loopsDone;
    }
    if (play->loopsDone > play->repeatCount) {
        play->loopsDone = 0;
        play->currentFrame = play->fromFrame;
        return FALSE;
    }
    *frame = play->currentFrame;
    if (advance)
        ++play->currentFrame;
    return TRUE;
}

BOOL AeroAnimateTiming(LONG length, LONG endTime, UINT* frameCount, LONG* frameMs)
{
    if (length == -1 || endTime == -1 || length == 0)
        return FALSE;
    *frameCount = static_cast<UINT>(length);
    *frameMs = endTime / length;
    return TRUE;
}

POINT AeroAnimateFramePosition(DWORD style, SIZE client, SIZE frame)
{
    if (!(style & ACS_CENTER))
        return {0, 0};
    return {(client.cx - frame.cx) / 2, (client.cy - frame.cy) / 2};
}

BOOL AeroAnimateKeyColor(const BITMAPINFOHEADER* frame, COLORREF* key)
{
    if (frame->biSize < sizeof(BITMAPINFOHEADER))
        return FALSE;
    const BYTE* bits = PixelBits(frame);
    if (frame->biCompression == BI_RGB && frame->biBitCount <= 8) {
        const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(frame) + frame->biSize);
        BYTE index = frame->biBitCount == 8 ? bits[0] : static_cast<BYTE>(bits[0] >> (8 - frame->biBitCount));
        if (index >= ColorTableEntries(frame))
            return FALSE;
        *key = RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
        return TRUE;
    }
    if (frame->biCompression == BI_RGB && (frame->biBitCount == 24 || frame->biBitCount == 32)) {
        *key = RGB(bits[2], bits[1], bits[0]);  // stored blue, green, red
        return TRUE;
    }
    return FALSE;
}

void AeroAnimateKeyPixels(DWORD* pixels, size_t count, COLORREF key)
{
    DWORD rgb = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    for (size_t i = 0; i < count; ++i) {
        if ((pixels[i] & 0x00FFFFFF) == rgb)
            pixels[i] = 0;  // premultiplied: transparent is black with alpha 0
    }
}

void AeroAnimateCaptureMerge(const DWORD* onBlack, const DWORD* onWhite, DWORD* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        bool same = (onBlack[i] & 0x00FFFFFF) == (onWhite[i] & 0x00FFFFFF);
        out[i] = same ? (onBlack[i] | 0xFF000000) : 0;
    }
}

unsigned __stdcall AeroAnimatePlaybackThread(void* param)
{
    AeroAnimateClip* clip = static_cast<AeroAnimateClip*>(param);
    if (!clip->stopEvent)
        return ERROR_INVALID_PARAMETER;
    while (WaitForSingleObject(clip->stopEvent, static_cast<DWORD>(clip->frameMs)) == WAIT_TIMEOUT)
        PostMessageA(clip->control, clip->redrawId, ANIMREDRAW_NEXTFRAME, 0);
    return 0;
}

void AeroAnimateStopPlayback(AeroAnimateClip* clip)
{
    if (clip->stopEvent)
        SetEvent(clip->stopEvent);
    if (clip->clockThread) {
        WaitForSingleObject(clip->clockThread, INFINITE);
        CloseHandle(clip->clockThread);
        clip->clockThread = nullptr;
    }
    if (clip->stopEvent) {
        CloseHandle(clip->stopEvent);
        clip->stopEvent = nullptr;
    }
}

void AeroAnimateCloseClip(AeroAnimateClip* clip)
{
    if (clip->frameSource) {
        AeroAvi::AVIStreamGetFrameClose(clip->frameSource);
        clip->frameSource = nullptr;
    }
    if (clip->stream) {
        AeroAvi::AVIStreamRelease(clip->stream);
        clip->stream = nullptr;
    }
    if (clip->tempFileName[0]) {
        DeleteFileA(clip->tempFileName);
        clip->tempFileName[0] = '\0';
    }
}

HANDLE AeroCreateTempFile(const char* prefix, char name[MAX_PATH])
{
    char folder[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    if (!GetTempFileNameA(folder, prefix, 0, name))
        return nullptr;
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);  // GetTempFileNameA made it
        return nullptr;
    }
    return file;
}

BOOL AeroSubclassAnimate(HWND control) { return AeroSubclassWindow(control, AeroAnimateProc, 0); }

LRESULT CALLBACK AeroAnimateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Play and stop always: the flag and the frame clock follow the control
    // whether or not composition is on.
    LRESULT passed = 0;
    AeroSubclassRecord* record =
        AeroRendererTakes(window, message, wParam, lParam, &passed, message == ACM_PLAY || message == ACM_STOP);
    if (!record)
        return passed;
    WNDPROC previous = record->prevWndProc;

    AeroAnimateClip* clip = ClipOf(record);
    if (message == record->redrawMessage || message == WM_TIMER) {
        if (message == record->redrawMessage && clip) {
            switch (wParam) {
            case ANIMREDRAW_STOP:
                AeroAnimateStopPlayback(clip);
                break;
            case ANIMREDRAW_NEXTFRAME:
                // A tick the clock posted just before it was stopped arrives
                // after the play ended: it must not start the clip again.
                if (clip->stopEvent)
                    FrameStep(window, record, clip, TRUE);
                break;
            case ANIMREDRAW_CURRENTFRAME:
                FrameStep(window, record, clip, FALSE);
                break;
            case ANIMREDRAW_CLOSE:
                AeroAnimateCloseClip(clip);
                break;
            }
        }
        if (clip && clip->frameMs != 0)  // the renderer's clock draws: the control's own is silenced
            return 1;
        return Capture(window, message, wParam, lParam, record);
    }

    switch (message) {
    case WM_PAINT:
        return Paint(window, record);

    case WM_NCPAINT:
        return 1;

    case WM_DESTROY:
    case WM_NCDESTROY:
        return Destroy(window, message, wParam, lParam, record);

    case ACM_OPENA:
        Open(window, wParam, lParam, record);
        break;

    case ACM_PLAY:
        if (clip)
            Play(clip, wParam, lParam);
        record->flags |= ASF_PLAYING;
        break;

    case ACM_STOP:
        if (clip)
            AeroAnimateStopPlayback(clip);
        record->flags &= ~ASF_PLAYING;
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
