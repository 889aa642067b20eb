// The window's pixels in memory shared with a local X server (MIT-SHM),
// sent without waiting for the server: a put asks to be told when the
// server has read the image, and the image is written again only after
// that answer, which normally came long before and costs nothing to read.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>

#include "platform/display/picture_rgba.h"

namespace host {

class SharedImage {
public:
    // Whether an X error is the server's refusal to share the memory (the
    // display's error handler asks).
    static bool take_error(const XErrorEvent& event);

    // Nothing when the server shares no memory with this process (it is
    // remote, or lacks the extension) or the window's pixels are not 32-bit
    // 0xRRGGBB words.
    static std::unique_ptr<SharedImage> open(::Display* display, ::Window window);

    // Only the memory: the connection may be gone. close() takes the image
    // off the server first.
    ~SharedImage();
    void close();

    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // An image of width x height, free to be written (its last put read by
    // the server); pitch in pixels. Nothing when it cannot be made.
    uint32_t* pixels(int width, int height, int* pitch);

    // Areas of the image to the window, each at (left + to_x, top + to_y);
    // they go with the next flush of the connection.
    void put(const ChangedArea* areas, int count, int to_x, int to_y);

    // Black over a rectangle of the window (its borders around the picture).
    void clear(int x, int y, int w, int h);

    // Whether the server's answer to the last put has not been read yet.
    bool answer_due() const;
    // Reads what the server has sent, without waiting; the answer to a put
    // leaves the event queue.
    void read_answers();

private:
    SharedImage(::Display* display, ::Window window, XVisualInfo visual);
    bool make(int width, int height);
    void release();

    ::Display* display_;
    ::Window window_;
    XVisualInfo visual_;
    GC gc_ = nullptr;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
    unsigned long last_put_ = 0;  // the request number of the last put, 0 before the first
};

}  // namespace host
