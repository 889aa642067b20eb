// The terminal's key decoder on any bytes: what it gives the program is a
// stream it can read as PC keystrokes, every 0 followed by a scan code and
// every other byte plain ASCII; the host's own keys come at most one a
// sequence.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/display/terminal/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string keys;
    std::vector<host::HostKey> host_keys;
    host::decode_terminal_keys(data, size, &keys, &host_keys);
    fuzz::check(host_keys.size() * 2 <= size, "a host key takes a sequence of at least two bytes");
    fuzz::check(keys.size() <= 2 * size, "no more than two key bytes a byte read");
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint8_t key = static_cast<uint8_t>(keys[i]);
        if (key == 0) {
            fuzz::check(i + 1 < keys.size() && keys[i + 1] != 0, "an extended key has its scan code");
            ++i;
        } else {
            fuzz::check(key < 0x80, "a plain key is ASCII");
        }
    }
    return 0;
}
