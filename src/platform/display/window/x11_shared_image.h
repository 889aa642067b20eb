// The window's pixels in memory shared with a local X server (MIT-SHM),
// sent without waiting for the server. The puts are followed by a count
// the server writes into the same memory (a one-pixel image into a pixmap
// there): requests are done in order, so once the count is there the
// server has read the puts, and the image may be written again. Nothing
// comes back on the connection, which the display's wait then watches for
// input alone. Where the server has no pixmaps in shared memory, the puts
// are followed by a request whose reply tells the same instead.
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

    // Whether the server's answer to the last put has not been read yet
    // (only where it writes no count).
    bool answer_due() const { return answer_due_; }
    // Reads the answer if it came, without waiting; events read with it go
    // to Xlib's queue.
    void read_answer();

private:
    SharedImage(::Display* display, ::Window window, XVisualInfo visual, bool shared_pixmaps);
    bool make(int width, int height);
    void make_count_pixmap(size_t offset);
    void release();
    void ask_answer();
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
    // The count: a pixel of a pixmap in the segment, after the image.
    bool shared_pixmaps_;
    xcb_pixmap_t count_pixmap_ = 0;
    const uint32_t* count_ = nullptr;
    uint32_t count_sent_ = 0;
};

}  // namespace host
