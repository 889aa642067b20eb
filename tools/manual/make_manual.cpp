// Build-time tool: writes the manual page dieroll(6) from the program's own
// option tables, so that it says what --help says.
//
//   make_manual VERSION OUT.6
#include <cstdio>
#include <string>

#include "platform/manual.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_manual VERSION OUT.6\n");
        return 2;
    }
    const std::string page = host::manual_page(argv[1]);
    FILE* out = std::fopen(argv[2], "w");
    if (!out || std::fwrite(page.data(), 1, page.size(), out) != page.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
