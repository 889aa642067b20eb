#include "app/director.h"

#include "host/runtime.h"
#include "vga/mode.h"

namespace dieroll {

// Until the throws are built: set the pages up and flip them until a key
// is waiting.
int roll_die() {
    draw_page = 1;
    shown_page = 0;
    draw_segment = page_set.segment[1];
    show_page(page_set.start_address[0]);
    while (!kbhit()) flip_pages();
    return 1;
}

}  // namespace dieroll
