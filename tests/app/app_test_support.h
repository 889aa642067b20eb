// Shared set-up for the roll animation's tests: a machine in virtual time
// with the 320 x 240 mode up, and read-back of palette and pages.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "vga/mode.h"

namespace app_test {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

inline Rgb entry(int index) {
    const uint8_t* c = host::adapter.dac[index];
    return {c[0], c[1], c[2]};
}

inline int largest(const Rgb& c) { return std::max({c.red, c.green, c.blue}); }

inline uint8_t page_pixel(uint16_t segment, int x, int y) {
    return host::plane_byte(x & 3, static_cast<uint16_t>((segment - 0xA000u) * 16u + y * 80u + x / 4u));
}

inline int64_t elapsed_ms(int64_t since_ns) { return (host::machine_now_ns() - since_ns) / 1000000; }

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void start(const host::MachineSettings& settings) {
        host::machine_start(settings, nullptr);
        dieroll::set_mode_x();
    }
};

}  // namespace app_test
