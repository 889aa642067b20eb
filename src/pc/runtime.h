// The console and run-time library as the program sees it. The program calls
// these under their usual names; they come from the host so that every
// platform gives the same results (the generator above all).
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

int kbhit();  // nonzero while a keystroke byte is waiting
int getch();  // next keystroke byte; extended keys give 0, then the scan code
void delay(unsigned milliseconds);
long time(long* seconds);  // calendar time in whole seconds
void srand(uint32_t seed);
int rand();                   // 0..32767, the same sequence on every platform
long atol(const char* text);  // saturates instead of overflowing
int printf(const char* format, ...);
void error_message(const char* text);  // text on standard error
[[noreturn]] void exit(int status);
double sin(double radians);
double sqrt(double value);
void* malloc(size_t bytes);  // nullptr when the heap cannot give the block
void free(void* block);
// What the processor does on a failed DIV/IDIV: the program ends with
// "Divide error" and exit code 3.
[[noreturn]] void divide_error();

}  // namespace host

namespace dieroll {
using host::atol;
using host::delay;
using host::divide_error;
using host::error_message;
using host::exit;
using host::free;
using host::getch;
using host::kbhit;
using host::malloc;
using host::printf;
using host::rand;
using host::sin;
using host::sqrt;
using host::srand;
using host::time;
}  // namespace dieroll
