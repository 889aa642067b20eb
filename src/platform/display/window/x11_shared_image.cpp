#include "platform/display/window/x11_shared_image.h"

#include <X11/Xlib-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace host {

namespace {

int extension_opcode = -1;
// The extension's minor codes: X_ShmAttach, X_ShmCreatePixmap.
constexpr int attach_request = 1, create_pixmap_request = 5;
bool sharing_failed = false, pixmap_failed = false;
constexpr uint32_t count_mask = 0xFFFFFF;  // the bits of the count a pixmap of depth 24 keeps

}  // namespace

bool SharedImage::take_error(const XErrorEvent& event) {
    if (event.request_code != extension_opcode) return false;
    if (event.minor_code == attach_request) sharing_failed = true;
    else if (event.minor_code == create_pixmap_request) pixmap_failed = true;
    else return false;
    return true;
}

std::unique_ptr<SharedImage> SharedImage::open(::Display* display, ::Window window) {
    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "MIT-SHM", &opcode, &first_event, &first_error) || !XShmQueryExtension(display))
        return nullptr;
    extension_opcode = opcode;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int found = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &found);
    if (!info) return nullptr;
    const XVisualInfo visual = *info;
    XFree(info);
    // SDL gives a window of a DirectColor visual a straight ramp, as
    // SDL's own surface takes for granted: its pixels are then TrueColor's.
    const bool true_colour = visual.c_class == TrueColor || visual.c_class == DirectColor;
    if (!true_colour || visual.red_mask != 0xFF0000u || visual.green_mask != 0xFF00u || visual.blue_mask != 0xFFu)
        return nullptr;
    int major = 0, minor = 0;
    Bool shared_pixmaps = False;
    XShmQueryVersion(display, &major, &minor, &shared_pixmaps);
    return std::unique_ptr<SharedImage>(
        new SharedImage(display, window, visual, shared_pixmaps && XShmPixmapFormat(display) == ZPixmap));
}

SharedImage::SharedImage(::Display* display, ::Window window, XVisualInfo visual, bool shared_pixmaps)
    : display_(display),
      window_(window),
      visual_(visual),
      connection_(XGetXCBConnection(display)),
      shared_pixmaps_(shared_pixmaps) {
    XGCValues values{};
    values.foreground = BlackPixel(display, DefaultScreen(display));
    values.graphics_exposures = False;
    gc_ = XCreateGC(display, window, GCForeground | GCGraphicsExposures, &values);
}

SharedImage::~SharedImage() {
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
}

void SharedImage::close() {
    wait_for_answer();
    release();
    if (gc_) XFreeGC(display_, gc_);
    gc_ = nullptr;
}

void SharedImage::release() {
    if (count_pixmap_) xcb_free_pixmap(connection_, count_pixmap_);
    count_pixmap_ = 0;
    count_ = nullptr;
    count_sent_ = 0;
    if (attached_) XShmDetach(display_, &segment_);
    attached_ = false;
    if (image_) XDestroyImage(image_);  // the image record only: the pixels are the segment's
    image_ = nullptr;
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
    segment_ = XShmSegmentInfo{};
}

bool SharedImage::make(int width, int height) {
    image_ = XShmCreateImage(display_, visual_.visual, visual_.depth, ZPixmap, nullptr, &segment_, width, height);
    if (!image_ || image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) return false;
    // The count on a cache line of its own after the image, where the
    // server's write of it does not meet the image's rows.
    const size_t count_offset = (static_cast<size_t>(image_->bytes_per_line) * height + 63) / 64 * 64;
    segment_.shmid = shmget(IPC_PRIVATE, count_offset + 64, IPC_CREAT | 0600);
    if (segment_.shmid < 0) return false;
    void* memory = shmat(segment_.shmid, nullptr, 0);
    // Marked for removal at once: it goes when both sides have let it go.
    if (memory != reinterpret_cast<void*>(-1)) segment_.shmaddr = image_->data = static_cast<char*>(memory);
    // The server writes the count: it refuses a pixmap in memory it may
    // only read.
    segment_.readOnly = shared_pixmaps_ ? False : True;
    sharing_failed = pixmap_failed = false;
    if (segment_.shmaddr) {
        XShmAttach(display_, &segment_);
        if (shared_pixmaps_) make_count_pixmap(count_offset);
        // Once per size: the server's refusal of either comes back as an
        // error, in the one round trip.
        XSync(display_, False);
    }
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    attached_ = segment_.shmaddr && !sharing_failed;
    if (count_pixmap_ && (pixmap_failed || !attached_)) {
        // Refused (the server may still refuse it where it has shared
        // pixmaps): the replies say that the server has read the puts.
        count_pixmap_ = 0;
        count_ = nullptr;
        shared_pixmaps_ = false;
    }
    return attached_;
}

void SharedImage::make_count_pixmap(size_t offset) {
    count_pixmap_ = xcb_generate_id(connection_);
    xcb_shm_create_pixmap(connection_, count_pixmap_, static_cast<xcb_drawable_t>(window_), 1, 1,
                          static_cast<uint8_t>(visual_.depth), static_cast<xcb_shm_seg_t>(segment_.shmseg),
                          static_cast<uint32_t>(offset));
    count_ = reinterpret_cast<const uint32_t*>(segment_.shmaddr + offset);
}

uint32_t* SharedImage::pixels(int width, int height, int* pitch) {
    if (answer_due_) read_answer();
    // The server is behind: the image may still be being read. Its count
    // is read with acquire order, so that this process's writes to the
    // image come after it.
    if (count_ && (__atomic_load_n(count_, __ATOMIC_ACQUIRE) & count_mask) != count_sent_) ask_answer();
    wait_for_answer();
    if (!image_ || image_->width != width || image_->height != height) {
        release();
        if (!make(width, height)) {
            release();
            return nullptr;
        }
    }
    *pitch = image_->bytes_per_line / 4;
    return reinterpret_cast<uint32_t*>(image_->data);
}

void SharedImage::put(const ChangedArea* areas, int count, int to_x, int to_y) {
    if (!image_ || count == 0) return;
    const xcb_gcontext_t gc = static_cast<xcb_gcontext_t>(XGContextFromGC(gc_));
    for (int i = 0; i < count; ++i) {
        const ChangedArea& a = areas[i];
        xcb_shm_put_image(connection_, static_cast<xcb_drawable_t>(window_), gc, static_cast<uint16_t>(image_->width),
                          static_cast<uint16_t>(image_->height), static_cast<uint16_t>(a.left),
                          static_cast<uint16_t>(a.top), static_cast<uint16_t>(a.width),
                          static_cast<uint16_t>(a.height), static_cast<int16_t>(a.left + to_x),
                          static_cast<int16_t>(a.top + to_y), static_cast<uint8_t>(visual_.depth),
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, static_cast<xcb_shm_seg_t>(segment_.shmseg), 0);
    }
    if (count_pixmap_) {
        // The pixel as the server's image order has it (least significant
        // byte first, as the image): its depth keeps 24 bits of it.
        count_sent_ = (count_sent_ + 1) & count_mask;
        const uint8_t pixel[4] = {static_cast<uint8_t>(count_sent_), static_cast<uint8_t>(count_sent_ >> 8),
                                  static_cast<uint8_t>(count_sent_ >> 16), 0};
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, count_pixmap_, gc, 1, 1, 0, 0, 0,
                      static_cast<uint8_t>(visual_.depth), sizeof pixel, pixel);
    } else {
        ask_answer();
    }
    xcb_flush(connection_);
}

// Requests are done in order: the reply to this one comes after the puts.
void SharedImage::ask_answer() {
    answer_ = xcb_get_input_focus(connection_);
    answer_due_ = true;
}

void SharedImage::clear(int x, int y, int w, int h) {
    if (w > 0 && h > 0) XFillRectangle(display_, window_, gc_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void SharedImage::read_answer() {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    const bool came = xcb_poll_for_reply(connection_, answer_.sequence, &reply, &error);
    // The poll may have read events along with whatever came: to Xlib's
    // queue, where the display's wait looks for them.
    XEventsQueued(display_, QueuedAfterReading);
    if (!came) return;
    std::free(reply);
    std::free(error);
    answer_due_ = false;
}

void SharedImage::wait_for_answer() {
    if (!answer_due_) return;
    std::free(xcb_get_input_focus_reply(connection_, answer_, nullptr));
    answer_due_ = false;
    XEventsQueued(display_, QueuedAfterReading);
}

}  // namespace host
