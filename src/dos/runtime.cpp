// The console and run-time facilities from the BIOS, DOS and the x87.
#include "pc/runtime.h"
#include "dos/dos.h"

extern "C" char __bss_end[];  // from the linker script: the heap starts here

namespace {

uint32_t generator_state = 1;
int pending_scan_code = -1;  // the second byte of an extended key

uint16_t heap_next, heap_end;
void* last_block;

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int32_t days_since_1970(int32_t year, int32_t month, int32_t day) {
    year -= month <= 2;
    const int32_t era = year / 400;
    const int32_t year_of_era = year - era * 400;
    const int32_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int32_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

}  // namespace

namespace dos {

void start_heap(uint16_t stack_limit) {
    heap_next = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end));
    heap_end = stack_limit;
}

}  // namespace dos

namespace host {

int kbhit() {
    if (dos::scripted_key_waiting() || pending_scan_code >= 0) return 1;
    bool waiting;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccnz"(waiting), "+a"(ax));
    return waiting;
}

int getch() {
    if (dos::scripted_key_waiting()) return dos::take_scripted_key();
    if (pending_scan_code >= 0) {
        const int scan = pending_scan_code;
        pending_scan_code = -1;
        return scan;
    }
    uint16_t key = 0x0000;
    asm volatile("int $0x16" : "+a"(key) : : "cc");
    const uint8_t ascii = static_cast<uint8_t>(key);
    if (ascii == 0x00 || ascii == 0xE0) {
        pending_scan_code = key >> 8;
        return 0;
    }
    return ascii;
}

void delay(unsigned milliseconds) {
    // The BIOS wait (int 15h, AH = 86h) takes microseconds in CX:DX.
    const uint32_t microseconds = static_cast<uint32_t>(milliseconds) * 1000;
    uint16_t ax = 0x8600;
    asm volatile("int $0x15"
                 : "+a"(ax)
                 : "c"(static_cast<uint16_t>(microseconds >> 16)), "d"(static_cast<uint16_t>(microseconds))
                 : "cc", "memory");
}

long time(long* seconds) {
    // DOS keeps local time without a zone; it is taken as it comes.
    uint16_t year, month_day, hour_minute, second, ax = 0x2A00;
    asm volatile("int $0x21" : "=c"(year), "=d"(month_day), "+a"(ax) : : "cc");
    ax = 0x2C00;
    asm volatile("int $0x21" : "=c"(hour_minute), "=d"(second), "+a"(ax) : : "cc");
    const long days = days_since_1970(year, month_day >> 8, month_day & 0xFF);
    const long now = ((days * 24 + (hour_minute >> 8)) * 60 + (hour_minute & 0xFF)) * 60 + (second >> 8);
    if (seconds) *seconds = now;
    return now;
}

void srand(uint32_t seed) {
    uint32_t fixed;
    generator_state = dos::fixed_seed(&fixed) ? fixed : seed;
}

int rand() {
    // The same generator as every other platform of the program.
    generator_state = generator_state * 1103515245u + 12345u;
    return static_cast<int>((generator_state >> 16) & 0x7FFF);
}

long atol(const char* text) {
    // Saturates at the 32-bit range, as on every other platform.
    constexpr uint32_t most = 2147483647u;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint32_t digit = static_cast<uint32_t>(*text - '0');
        value = value > (most + 1 - digit) / 10 ? most + 1 : value * 10 + digit;
    }
    if (negative) return static_cast<long>(0u - value);
    return static_cast<long>(value > most ? most : value);
}

int printf(const char* format, ...) {
    // The program prints plain text only: the format is the text.
    dos::write_text(dos::standard_output, format);
    int length = 0;
    while (format[length]) ++length;
    return length;
}

void error_message(const char* text) { dos::write_text(dos::standard_error, text); }

void exit(int status) {
    if (!dos::finish_run() && status == 0) status = 1;
    dos::terminate(static_cast<uint8_t>(status));
}

double sin(double radians) {
    asm("fsin" : "+t"(radians));
    return radians;
}

double sqrt(double value) {
    asm("fsqrt" : "+t"(value));
    return value;
}

void* malloc(size_t bytes) {
    // One segment holds everything: the heap is what lies between the BSS
    // and the stack's reserve.
    const size_t rounded = (bytes + 1) & ~static_cast<size_t>(1);
    if (heap_next > heap_end || rounded > static_cast<size_t>(heap_end - heap_next)) return nullptr;
    last_block = reinterpret_cast<void*>(static_cast<uintptr_t>(heap_next));
    heap_next = static_cast<uint16_t>(heap_next + rounded);
    return last_block;
}

void free(void* block) {
    // Only the last block can go back; the program has one.
    if (block && block == last_block) {
        heap_next = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block));
        last_block = nullptr;
    }
}

void divide_error() {
    // The processor's own fault: a division by zero raises interrupt 0, and
    // what DOS does with it is what any program gets.
    asm volatile("xorw %%cx, %%cx\n\tdivw %%cx" : : : "ax", "cx", "dx");
    dos::terminate(3);
}

}  // namespace host
