// The window's pixels in memory shared with a local X server (MIT-SHM),
// sent without waiting for the server: the puts are followed by a request
// whose reply tells that the server has read the image, and the image is
// written again only after that reply, which normally came long before.
// The puts and the reply go through XCB, on Xlib's connection: Xlib would
// read the connection at each flush, and the reply never reaches its queue.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

#include "platform/display/picture_rgba.h"

namespace host {

class SharedImage {
public:
    // Whether an X error is the server's refusal to share the memory (the
    // display's error handler asks).
    static bool take_error(const XErrorEvent& event);

    // Nothing when the server lacks the extension or the window's pixels
    // are not 32-bit 0xRRGGBB words. Whether the server can map this
    // process's memory at all (it may be remote) the first image tells.
    static std::unique_ptr<SharedImage> open(::Display* display, ::Window window);

    // Only the memory: the connection may be gone. close() takes the image
    // off the server first.
    ~SharedImage();
    void close();

    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // An image of width x height, free to be written (its last put read by
    // the server); pitch in pixels. Nothing when it cannot be made or the
    // server cannot share it.
    uint32_t* pixels(int width, int height, int* pitch);

    // Areas of the image to the window, each at (left + to_x, top + to_y),
    // sent at once.
    void put(const ChangedArea* areas, int count, int to_x, int to_y);

    // Black over a rectangle of the window (its borders around the picture).
    void clear(int x, int y, int w, int h);

    // Whether the server's answer to the last put has not been read yet.
    bool answer_due() const { return answer_due_; }
    // Reads the answer if it came, without waiting.
    void read_answer();

private:
    SharedImage(::Display* display, ::Window window, XVisualInfo visual);
    bool make(int width, int height);
    void release();
    void wait_for_answer();

    ::Display* display_;
    ::Window window_;
    XVisualInfo visual_;
    GC gc_ = nullptr;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
    xcb_connection_t* connection_;
    xcb_get_input_focus_cookie_t answer_{};  // asked after the last put
    bool answer_due_ = false;
};

}  // namespace host
