#include "platform/display/window/x11_shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace host {

namespace {

int extension_opcode = -1;
constexpr int attach_request = 1;  // X_ShmAttach, the extension's minor code
int completion_event = -1;
bool sharing_failed = false;

Bool is_completion(::Display*, XEvent* event, XPointer) { return event->type == completion_event; }

}  // namespace

bool SharedImage::take_error(const XErrorEvent& event) {
    if (event.request_code != extension_opcode || event.minor_code != attach_request) return false;
    sharing_failed = true;
    return true;
}

std::unique_ptr<SharedImage> SharedImage::open(::Display* display, ::Window window) {
    int opcode = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "MIT-SHM", &opcode, &first_event, &first_error) || !XShmQueryExtension(display))
        return nullptr;
    extension_opcode = opcode;
    completion_event = XShmGetEventBase(display) + ShmCompletion;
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
    const bool direct = visual.c_class == TrueColor || visual.c_class == DirectColor;
    if (!direct || visual.red_mask != 0xFF0000u || visual.green_mask != 0xFF00u ||
        visual.blue_mask != 0xFFu)
        return nullptr;
    std::unique_ptr<SharedImage> image(new SharedImage(display, window, visual));
    // A first image tells whether the server can map the memory at all.
    int pitch = 0;
    if (!image->pixels(1, 1, &pitch)) {
        image->close();
        return nullptr;
    }
    return image;
}

SharedImage::SharedImage(::Display* display, ::Window window, XVisualInfo visual)
    : display_(display), window_(window), visual_(visual) {
    XGCValues values{};
    values.foreground = BlackPixel(display, DefaultScreen(display));
    values.graphics_exposures = False;
    gc_ = XCreateGC(display, window, GCForeground | GCGraphicsExposures, &values);
}

SharedImage::~SharedImage() {
    if (segment_.shmaddr) shmdt(segment_.shmaddr);
}

void SharedImage::close() {
    release();
    if (gc_) XFreeGC(display_, gc_);
    gc_ = nullptr;
}

void SharedImage::release() {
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
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    if (segment_.shmid < 0) return false;
    void* memory = shmat(segment_.shmid, nullptr, 0);
    // Marked for removal at once: it goes when both sides have let it go.
    if (memory != reinterpret_cast<void*>(-1)) segment_.shmaddr = image_->data = static_cast<char*>(memory);
    segment_.readOnly = True;
    sharing_failed = false;
    if (segment_.shmaddr) {
        XShmAttach(display_, &segment_);
        XSync(display_, False);  // once per size: the server's refusal comes back as an error
    }
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    attached_ = segment_.shmaddr && !sharing_failed;
    return attached_;
}

uint32_t* SharedImage::pixels(int width, int height, int* pitch) {
    if (!image_ || image_->width != width || image_->height != height) {
        if (answer_due()) XSync(display_, False);
        release();
        if (!make(width, height)) {
            release();
            return nullptr;
        }
        last_put_ = 0;
    } else if (answer_due()) {
        read_answers();
        // The server is behind: the image may still be being read.
        if (answer_due()) XSync(display_, False);
    }
    *pitch = image_->bytes_per_line / 4;
    return reinterpret_cast<uint32_t*>(image_->data);
}

void SharedImage::put(const ChangedArea* areas, int count, int to_x, int to_y) {
    if (!image_ || count == 0) return;
    for (int i = 0; i < count; ++i) {
        const ChangedArea& a = areas[i];
        const bool last = i + 1 == count;
        if (last) last_put_ = NextRequest(display_);
        XShmPutImage(display_, window_, gc_, image_, a.left, a.top, a.left + to_x, a.top + to_y,
                     static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), last ? True : False);
    }
}

void SharedImage::clear(int x, int y, int w, int h) {
    if (w > 0 && h > 0) XFillRectangle(display_, window_, gc_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

bool SharedImage::answer_due() const { return last_put_ != 0 && LastKnownRequestProcessed(display_) < last_put_; }

void SharedImage::read_answers() {
    // Taken out of the queue here, it never reaches SDL's. One look: a
    // look that finds nothing reads the connection three times.
    XEvent event;
    XCheckIfEvent(display_, &event, is_completion, nullptr);
}

}  // namespace host
