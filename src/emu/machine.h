// The machine around the adapter: the clock and the beam, the keyboard
// queue, the display backend, and what the host does at each refresh and at
// each retrace the program waits for (scripted keys, frame dumps).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/clock.h"
#include "emu/display.h"

namespace host {

// Someone who wants to see every refresh (a recording) or every frame the
// program waited for (the dumps).
class FrameListener {
public:
    virtual ~FrameListener() = default;
    // A retrace started and the adapter now shows picture; time_ns is the
    // moment of that retrace on the machine's clock.
    virtual void refresh(const Picture& picture, int64_t time_ns) { (void)picture, (void)time_ns; }
    // The program saw the start of a retrace (show_page returned); frame
    // counts these from 1.
    virtual void frame_shown(const Picture& picture, uint64_t frame) { (void)picture, (void)frame; }
    // The run ends; write out what is pending. Returns false with a message
    // on failure.
    virtual bool finish(std::string* error) {
        (void)error;
        return true;
    }
    // Whether refresh() and frame_shown() look at their picture. A picture
    // that no one looks at is not captured: the listener is then handed the
    // last one captured, which it must not read.
    virtual bool reads_refresh_pictures() const { return true; }
    virtual bool reads_frame_pictures() const { return true; }
    // Whether frame_shown() can take the picture in place instead, for one
    // that keeps no copy: when no capture of the moment was taken for
    // anyone, frame_rows_shown() is called instead, with the rows where
    // they lie in video memory.
    virtual bool reads_frame_rows() const { return false; }
    virtual void frame_rows_shown(const ShownRows& rows, uint64_t frame) { (void)rows, (void)frame; }
    // Whether the coming refresh() looks at its picture, for one that reads
    // only some of them (a recording that keeps one refresh in two).
    virtual bool reads_next_refresh() const { return reads_refresh_pictures(); }
    // The run was refused before it showed anything: drop what was written,
    // so that earlier files stay as they were.
    virtual void abandon() {}
};

struct MachineSettings {
    uint8_t display_code = 0x08;         // BL of INT 10h AX=1A00h; 0: no VGA BIOS
    std::vector<uint64_t> press_after;   // frames after which a space enters the queue
    uint64_t heap_limit = UINT64_MAX;    // bytes the heap can give
    std::optional<uint32_t> fixed_seed;  // --seed: the program's srand takes this instead
    bool count_writes = false;           // count the port writes, bytes and spans of each frame (the study view)
};

// A new run on a machine just switched on: the adapter, the console, the
// keyboard queue, the clock and the heap as at power-on, and the program
// loaded afresh. Without a clock it runs in virtual time.
void machine_start(const MachineSettings& settings, std::unique_ptr<Display> display,
                   std::unique_ptr<Clock> clock = nullptr);
void machine_add_listener(std::unique_ptr<FrameListener> listener);
// Ends the run: the display is restored and listeners finish, or abandon
// their work when the run was refused (a failure status before any frame
// was shown). Returns false if a listener failed (its message is printed on
// standard error).
bool machine_finish(int status = 0);
// For a signal handler: puts the user's screen back, nothing else.
void machine_emergency_restore();
// For a signal handler: only notes that the run is to stop. At its next
// safe point (the program waits, or looks for a key) the machine calls the
// stop action, which finishes the run and ends the process.
void machine_request_stop();
void machine_set_stop_action(void (*action)());

// The machine's clock in nanoseconds since the run started.
int64_t machine_now_ns();
// Advances the clock to at least time_ns, through the clock's waits.
// Refreshes that fall due are made on the way.
void machine_wait_until(int64_t time_ns);

// Adapter hooks.
uint8_t machine_input_status();
void machine_before_start_address_write();
void machine_mode_changed();

// Alt+Pause: the machine stops at the next moment the program looks at it
// (a port, the keyboard, a wait) and stays there, its clock standing still,
// until this is called again.
void machine_toggle_pause();
// While paused: runs until the program has shown its next frame, then
// pauses again. Otherwise nothing.
void machine_step_frame();
// Slow motion: the next of 1/2, 1/4, 1/8 of the real pace, then the real
// pace again. Only real time has a pace to slow.
void machine_next_slow_motion();
bool machine_paused();   // or stepping to the next frame
int machine_slowdown();  // 1, 2, 4 or 8

// Keyboard.
void machine_push_key(uint8_t byte);
bool machine_key_waiting();
int machine_pop_key();  // -1 when empty
bool machine_takes_input();

// The console as at power-on, with this run's seed override; also clears
// its activity (console.cpp).
void console_start(std::optional<uint32_t> fixed_seed);

// What the program has asked of the console so far in this run.
struct ConsoleActivity {
    unsigned delay_ms = 0;   // the delay the program waits in now; 0 outside delay
    uint64_t keys_read = 0;  // keystroke bytes taken with getch
    uint32_t seed = 0;       // what srand took
    bool seeded = false;
};
ConsoleActivity console_activity();

// The program's heap: nullptr beyond the heap limit. What the program does
// not give back is freed when the next run starts.
void* machine_allocate(size_t bytes);
void machine_release(void* block);

// The frames the program has shown so far (show_page returns).
uint64_t machine_frames_shown();

}  // namespace host
