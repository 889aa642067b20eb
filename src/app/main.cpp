/*
 * Checks the display, sets the die size and graphics mode, then runs the roll, the credits and the
 * fade, restoring text mode at the end.
 */
#include "app/main.h"

#include "app/credits.h"
#include "app/director.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "raster/polygon.h"
#include "vga/mode.h"

namespace dieroll {

int is_vga_present() {
    Registers regs = {0x1A00, 0, 0, 0};
    video_bios(&regs);
    return (regs.ax & 0xFF) == 0x1A && (regs.bx & 0xFF) == 0x08;
}

// Text without a leading number makes atol return 0, so it gives 4, not the default 12. Clamping
// before the narrowing makes 70000 give 24.
int16_t die_size_from_argument(const char* argument) {
    if (!argument) return 12;
    long size = atol(argument);
    if (size < 4) return 4;
    if (size > 24) return 24;
    return static_cast<int16_t>(size);
}

namespace {

void set_text_mode() {
    Registers regs = {0x0003, 0, 0, 0};
    video_bios(&regs);
}

}  // namespace

int main(int argc, char** argv) {
    if (!is_vga_present()) {
        printf("\nVGA required!\n");
        exit(1);
    }
    die_size = die_size_from_argument(argc > 1 ? argv[1] : nullptr);
    set_mode_x();
    alloc_span_buffer();
    if (!span_list.entries) {
        // Without the span buffer nothing can be drawn: leave cleanly.
        set_text_mode();
        error_message("dieroll: not enough memory for the span buffer\n");
        return 4;
    }
    srand(static_cast<uint32_t>(time(nullptr)));
    roll_die();
    // The key is taken now because show_credits ends its wait as soon as kbhit reports one.
    if (kbhit()) {
        if (getch() == 0) getch();  // an extended key: take its scan code too
    }
    show_credits();
    fade_out();
    set_text_mode();
    return 0;
}

}  // namespace dieroll
