#include "emu/machine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "emu/program.h"

namespace host {

namespace {

struct Machine {
    MachineSettings settings;
    std::unique_ptr<Display> display;
    std::unique_ptr<Clock> clock;
    std::vector<std::unique_ptr<FrameListener>> listeners;
    bool running = false;

    int64_t next_retrace = 0;  // time of the next retrace start, after the last sync
    int64_t ahead = 0;         // the machine's time, where it ran ahead of the clock
    uint64_t refreshes = 0;    // counts the refreshes made

    uint8_t last_status = 0x08;  // nothing counts as a retrace start before a 0 was seen
    bool last_status_valid = false;
    uint64_t frames_shown = 0;
    size_t next_press = 0;

    std::deque<uint8_t> keys;
    bool paused = false;
    bool pause_at_next_frame = false;  // one frame forward, then paused again
    int slowdown = 1;
    uint64_t heap_used = 0;
    std::vector<void*> heap_blocks;  // what the program holds; given back at the next start
    std::unique_ptr<PictureCapture> pictures = std::make_unique<PictureCapture>();
    const Picture* picture = &pictures->last();  // what the listeners are handed
    uint64_t captures = 0;                       // counts captures of picture
    bool refresh_pictures = false;  // whether the display or a listener looks at refreshes
    bool frame_pictures = false;    // whether a listener looks at the frames shown in a capture
    bool frame_rows = false;        // whether a listener can look at them in place instead
};

Machine machine;
volatile sig_atomic_t stop_requested = 0;
void (*stop_action)() = nullptr;

// When no picture goes anywhere, no key can come and no listener takes the
// refreshes, nothing outside tells when a refresh happens: the machine's
// time may then run this far ahead of the clock, and the process wakes once
// for several refreshes instead of once for each.
constexpr int64_t unwatched_lead_ns = 100000000;

bool watched() {
    return machine.refresh_pictures || !machine.listeners.empty() ||
           (machine.display && machine.display->takes_input());
}

// Beam arithmetic: the dot clock counts from time 0 of the machine's clock.
uint64_t dots_at(const BeamTiming& t, int64_t time_ns) {
    return static_cast<uint64_t>(time_ns) * t.dot_clock_khz / 1000000u;
}

int64_t time_of_dot(const BeamTiming& t, uint64_t dot) {
    // The first nanosecond at which the dot count has reached dot.
    return static_cast<int64_t>((dot * 1000000u + t.dot_clock_khz - 1) / t.dot_clock_khz);
}

uint64_t frame_dots(const BeamTiming& t) { return static_cast<uint64_t>(t.line_dots) * t.frame_lines; }

// The start of the latest retrace at or before time_ns (0 before the first).
int64_t retrace_at_or_before(const BeamTiming& t, int64_t time_ns) {
    const uint64_t retrace_dot = static_cast<uint64_t>(t.retrace_start) * t.line_dots;
    const uint64_t now = dots_at(t, time_ns);
    if (now < retrace_dot) return 0;
    return time_of_dot(t, now - (now - retrace_dot) % frame_dots(t));
}

int64_t retrace_after(const BeamTiming& t, int64_t time_ns) {
    const uint64_t per_frame = frame_dots(t);
    const uint64_t retrace_dot = static_cast<uint64_t>(t.retrace_start) * t.line_dots;
    const uint64_t now = dots_at(t, time_ns);
    uint64_t frame_start = now - now % per_frame;
    uint64_t at = frame_start + retrace_dot;
    if (at <= now) at += per_frame;
    return time_of_dot(t, at);
}

void capture() {
    machine.picture = &machine.pictures->capture();
    machine.captures++;
}

// Whether the display or a listener looks at the coming refresh.
bool refresh_read() {
    if (machine.display && machine.display->wants_pictures()) return true;
    for (auto& listener : machine.listeners)
        if (listener->reads_next_refresh()) return true;
    return false;
}

// Makes the refreshes that fell due up to time_ns: the start address is
// taken over at the retrace and the picture goes out once, however many
// retraces passed since the last look.
void sync_to(int64_t time_ns) {
    if (time_ns < machine.next_retrace) return;
    const BeamTiming timing = beam_timing();
    const int64_t last_retrace = retrace_at_or_before(timing, time_ns);
    machine.next_retrace = retrace_after(timing, time_ns);
    if (!adapter.graphics) return;
    take_over_start_address();
    machine.refreshes++;
    if (machine.refresh_pictures && refresh_read()) capture();
    if (machine.display && machine.display->wants_pictures()) machine.display->present(*machine.picture);
    for (auto& listener : machine.listeners) listener->refresh(*machine.picture, last_retrace);
}

// The next moment after time_ns at which Input Status 1 can read other than
// status: the end of a horizontal blank inside the displayed lines, else the
// next line at which the vertical state changes.
int64_t next_status_change(const BeamTiming& t, int64_t time_ns) {
    const uint64_t per_frame = frame_dots(t);
    const uint64_t now = dots_at(t, time_ns);
    const uint64_t frame_start = now - now % per_frame;
    const uint32_t line = static_cast<uint32_t>((now - frame_start) / t.line_dots);
    if (line < t.display_lines) {
        const uint32_t dot = static_cast<uint32_t>((now - frame_start) % t.line_dots);
        if (dot >= t.display_dots && line + 1 < t.display_lines)
            return time_of_dot(t, frame_start + static_cast<uint64_t>(line + 1) * t.line_dots);
    }
    const uint32_t events[] = {t.display_lines, t.retrace_start, t.retrace_end, t.frame_lines};
    uint32_t next = t.frame_lines;
    for (uint32_t e : events)
        if (e > line && e < next) next = e;
    return time_of_dot(t, frame_start + static_cast<uint64_t>(next) * t.line_dots);
}

// The retrace that the program has just seen start; fresh tells that the
// picture was captured at it, with nothing drawn since.
void frame_shown(bool fresh) {
    machine.frames_shown++;
    if (machine.frame_pictures && !fresh) {
        capture();
        fresh = true;
    }
    // Where no capture of the moment was taken, the rows in place are read
    // instead by those who can: no copy, and no marks of the writes.
    const bool in_place = !fresh && machine.frame_rows;
    const ShownRows rows = in_place ? machine.pictures->shown_rows() : ShownRows{};
    for (auto& listener : machine.listeners) {
        if (in_place && listener->reads_frame_rows()) listener->frame_rows_shown(rows, machine.frames_shown);
        else listener->frame_shown(*machine.picture, machine.frames_shown);
    }
    auto& presses = machine.settings.press_after;
    while (machine.next_press < presses.size() && presses[machine.next_press] <= machine.frames_shown) {
        if (presses[machine.next_press] == machine.frames_shown) machine.keys.push_back(0x20);
        machine.next_press++;
    }
    if (machine.pause_at_next_frame) {
        machine.pause_at_next_frame = false;
        machine.paused = true;
    }
}

// Waits out a pause: the display keeps showing the last picture and
// reading keys until one resumes. No refresh is made and the clock stands
// still, so nothing the program sees moves; keys typed meanwhile are the
// host's, not the program's.
void hold_while_paused() {
    const int64_t start = monotonic_ns();
    const size_t keys_before = machine.keys.size();
    while (machine.paused && !stop_requested) {
        machine.display->idle_until(monotonic_ns() + 250000000);
        machine.display->pump_input();
        machine.keys.resize(keys_before);
    }
    machine.clock->take_out(monotonic_ns() - start);
}

// Takes the display's input; every way the program reaches the machine
// passes here, so this is also where a pause holds it.
void pump() {
    if (stop_requested && stop_action) stop_action();
    if (!machine.display) return;
    machine.display->pump_input();
    if (machine.paused) hold_while_paused();
}

}  // namespace

void machine_toggle_pause() {
    machine.paused = !machine.paused;
    machine.pause_at_next_frame = false;
}

void machine_step_frame() {
    if (!machine.paused) return;
    machine.paused = false;
    machine.pause_at_next_frame = true;
}

void machine_next_slow_motion() {
    machine.slowdown = machine.slowdown == 8 ? 1 : machine.slowdown * 2;
    if (machine.clock) machine.clock->slow_down(machine.slowdown);
}

bool machine_paused() { return machine.paused || machine.pause_at_next_frame; }
int machine_slowdown() { return machine.slowdown; }

void machine_start(const MachineSettings& settings, std::unique_ptr<Display> display, std::unique_ptr<Clock> clock) {
    // Switched on afresh: what the last run left goes, its memory too.
    for (void* block : machine.heap_blocks) std::free(block);
    machine = Machine{};
    machine.settings = settings;
    std::sort(machine.settings.press_after.begin(), machine.settings.press_after.end());
    machine.display = std::move(display);
    machine.running = true;
    machine.clock = clock ? std::move(clock) : make_clock(ClockMode::virtual_time);
    machine.refresh_pictures = machine.display && machine.display->wants_pictures();
    console_start(settings.fixed_seed);
    reset_adapter(settings.display_code);
    count_writes(settings.count_writes);
    load_program();
}

void machine_add_listener(std::unique_ptr<FrameListener> listener) {
    machine.refresh_pictures = machine.refresh_pictures || listener->reads_refresh_pictures();
    machine.frame_pictures = machine.frame_pictures || listener->reads_frame_pictures();
    machine.frame_rows = machine.frame_rows || listener->reads_frame_rows();
    machine.listeners.push_back(std::move(listener));
}

bool machine_finish(int status) {
    if (!machine.running) return true;
    machine.running = false;
    if (machine.display) machine.display->restore();
    const bool refused = status != 0 && machine.frames_shown == 0;
    bool ok = true;
    for (auto& listener : machine.listeners) {
        std::string error;
        if (refused) {
            listener->abandon();
        } else if (!listener->finish(&error)) {
            std::fprintf(stderr, "dieroll: %s\n", error.c_str());
            ok = false;
        }
    }
    machine.listeners.clear();
    machine.display.reset();
    return ok;
}

void machine_emergency_restore() {
    if (machine.display) machine.display->restore();
}

void machine_request_stop() { stop_requested = 1; }

void machine_set_stop_action(void (*action)()) { stop_action = action; }

int64_t machine_now_ns() { return std::max(machine.clock->now_ns(), machine.ahead); }

void machine_wait_until(int64_t time_ns) {
    const uint64_t refreshes = machine.refreshes;
    for (;;) {
        const int64_t now = machine_now_ns();
        sync_to(now);
        pump();
        if (now >= time_ns) return;
        if (time_ns < machine.next_retrace || (!watched() && time_ns <= machine.clock->now_ns() + unwatched_lead_ns)) {
            // Nothing can be seen before the next retrace (the program is
            // polling the status, or pausing briefly), or nothing is seen at
            // all: the machine's time runs ahead, and the clock is waited
            // for later.
            machine.ahead = time_ns;
            continue;
        }
        // The program does not run while it waits, so only the first
        // retrace can show something new; listeners take every refresh.
        const bool refresh_due =
            (machine.refresh_pictures && machine.refreshes == refreshes) || !machine.listeners.empty();
        machine.clock->wait_until(refresh_due ? machine.next_retrace : time_ns, machine.display.get());
    }
}

uint8_t machine_input_status() {
    const uint64_t captures = machine.captures;
    const BeamTiming timing = beam_timing();
    int64_t now = machine_now_ns();
    sync_to(now);
    uint8_t status = input_status_at(timing, dots_at(timing, now) % frame_dots(timing));
    if (machine.last_status_valid && status == machine.last_status) {
        // The program is polling: rather than let it spin, move the clock
        // to the next change and read there.
        const int64_t change = next_status_change(timing, now);
        machine_wait_until(change);
        status = input_status_at(timing, dots_at(timing, change) % frame_dots(timing));
    }
    if ((status & 0x08) && !(machine.last_status & 0x08)) frame_shown(machine.captures != captures);
    machine.last_status = status;
    machine.last_status_valid = true;
    return status;
}

void machine_before_start_address_write() {
    // A write that comes after a retrace the clock has not looked at yet
    // must not be taken over by that retrace.
    sync_to(machine_now_ns());
}

void machine_mode_changed() {
    if (!machine.display) return;
    if (adapter.graphics) machine.display->begin_graphics();
    else machine.display->end_graphics();
}

void machine_push_key(uint8_t byte) { machine.keys.push_back(byte); }

bool machine_key_waiting() {
    pump();
    return !machine.keys.empty();
}

int machine_pop_key() {
    if (machine.keys.empty()) return -1;
    int byte = machine.keys.front();
    machine.keys.pop_front();
    return byte;
}

bool machine_takes_input() { return machine.display && machine.display->takes_input(); }

void* machine_allocate(size_t bytes) {
    if (bytes > machine.settings.heap_limit - machine.heap_used) return nullptr;
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    machine.heap_used += bytes;
    machine.heap_blocks.push_back(block);
    return block;
}

void machine_release(void* block) {
    if (!block) return;
    auto& blocks = machine.heap_blocks;
    blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
    std::free(block);
}

uint64_t machine_frames_shown() { return machine.frames_shown; }

}  // namespace host
