// The console and run-time facilities the program takes from its platform.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "emu/machine.h"
#include "pc/runtime.h"

namespace host {

namespace {
uint32_t generator_state = 1;
std::optional<uint32_t> fixed_seed;
ConsoleActivity activity;
}  // namespace

void console_start(std::optional<uint32_t> seed) {
    generator_state = 1;
    fixed_seed = seed;
    activity = ConsoleActivity{};
}

ConsoleActivity console_activity() { return activity; }

int kbhit() { return machine_key_waiting() ? 1 : 0; }

int getch() {
    for (;;) {
        int byte = machine_pop_key();
        if (byte >= 0) {
            activity.keys_read++;
            return byte;
        }
        // With no keyboard behind the display nothing can ever arrive.
        if (!machine_takes_input()) return 0;
        // Popping a key does not take in the display's input; this wait does, so it must stay in
        // the loop. It goes in steps of 10 ms of machine time.
        machine_wait_until(machine_now_ns() + 10000000);
    }
}

void delay(unsigned milliseconds) {
    // Nonzero only while the wait below runs, so a listener called from within it can tell a delay
    // is in progress.
    activity.delay_ms = milliseconds;
    machine_wait_until(machine_now_ns() + static_cast<int64_t>(milliseconds) * 1000000);
    activity.delay_ms = 0;
}

long time(long* seconds) {
    long now = static_cast<long>(std::time(nullptr));
    if (seconds) *seconds = now;
    return now;
}

void srand(uint32_t seed) {
    // A seed fixed at the start wins over the program's own, which makes the rolls repeatable.
    generator_state = fixed_seed.value_or(seed);
    activity.seed = generator_state;
    activity.seeded = true;
}

int rand() {
    generator_state = generator_state * 1103515245u + 12345u;
    // The state wraps at 32 bits and bits 16 to 30 are the result, 0 to 32767: from state 1 the
    // first call returns 16838.
    return static_cast<int>((generator_state >> 16) & 0x7FFF);
}

long atol(const char* text) {
    // Saturates at the 32-bit range, so that every platform clamps alike.
    constexpr long long most = 2147483647LL;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Held one above the positive limit, since the negative range reaches one further:
        // -2147483650 gives -2147483648, while 2147483650 gives 2147483647. Capping at each digit
        // also keeps long input from overflowing value.
        if (value > most + 1) value = most + 1;
    }
    if (negative) return static_cast<long>(-value);
    return static_cast<long>(value > most ? most : value);
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return written;
}

void error_message(const char* text) { std::fputs(text, stderr); }

void exit(int status) {
    std::fflush(stdout);
    // A listener that fails to finish turns a successful exit into status 1; a status that is
    // already nonzero is kept.
    if (!machine_finish(status) && status == 0) status = 1;
    std::exit(status);
}

double sin(double radians) { return std::sin(radians); }
double sqrt(double value) { return std::sqrt(value); }

void* malloc(size_t bytes) { return machine_allocate(bytes); }

void free(void* block) { machine_release(block); }

void divide_error() {
    // Finishing comes first because it restores the display, so the message is written after the
    // screen is given back.
    machine_finish(3);
    std::fputs("Divide error\n", stderr);
    std::exit(3);
}

}  // namespace host
