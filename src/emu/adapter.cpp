#include "emu/adapter.h"

#include <cstring>

#include "emu/machine.h"
#include "pc/pc.h"
#include "pc/ports.h"

namespace host {

Adapter adapter;

namespace {

// Map Mask value to lanes: one 0xFF byte per enabled plane. Indexed by the
// whole byte written (the high bits select nothing), so that the lookup
// takes it as it is. A reset copies it into the adapter's map_mask_lanes.
struct LaneTable {
    uint32_t lanes[256];
};
constexpr LaneTable make_lane_table() {
    LaneTable t{};
    for (int v = 0; v < 256; ++v) {
        for (int plane = 0; plane < 4; ++plane) {
            if (v & (1 << plane)) t.lanes[v] |= 0xFFu << (plane * 8);
        }
    }
    return t;
}
constexpr LaneTable lane_table = make_lane_table();

// The planes a write stores to, looked up where a write needs them: the Map
// Mask is written before nearly every write, so a write of it only stores.
inline uint32_t write_lanes() { return adapter.map_mask_lanes[size_t{adapter.seq[map_mask_register]}]; }

// The four planes of a byte address, as one word of the words array.
uint8_t* planes_at(uint32_t offset) { return &adapter.memory[size_t{offset} * 4]; }

uint32_t load_word(uint32_t offset) { return adapter.words[offset]; }

void store_word(uint32_t offset, uint32_t word) { adapter.words[offset] = word; }

inline bool map_mask_writes_only_store() { return adapter.seq_index == map_mask_register && !adapter.counting_writes; }

// The registers or the watchers that shape a write changed: decide once
// whether writes are plain stores of the processor byte (unchained, Bit Mask
// 0xFF) that no one watches, and whether a Map Mask write is only the
// register's store, so that each write need not ask again.
void update_write_path() {
    adapter.bit_mask_lanes = adapter.gc[bit_mask_register] * 0x01010101u;
    adapter.plain_writes = !chain4() && adapter.gc[bit_mask_register] == 0xFF;
    adapter.fast_writes = adapter.plain_writes && !adapter.counting_writes && !adapter.marking_writes;
    adapter.fast_end = adapter.fast_writes ? 0x10000u : 0u;
    adapter.marked_writes = adapter.plain_writes && !adapter.counting_writes && adapter.marking_writes;
    adapter.fast_map_mask = map_mask_writes_only_store();
}

// A processor write in write mode 0 (no rotation, set/reset disabled): the
// Bit Mask picks each bit from the processor byte or from the latches, the
// Map Mask picks the planes that take the result.
[[gnu::noinline]] void write_video_general(uint32_t address, uint8_t value) {
    uint32_t offset = address;
    uint32_t lanes = write_lanes();
    if (chain4()) {
        offset = address & ~3u;
        lanes &= 0xFFu << ((address & 3) * 8);
    }
    const uint32_t data = ((value * 0x01010101u) & adapter.bit_mask_lanes) | (adapter.latch & ~adapter.bit_mask_lanes);
    store_word(offset, (load_word(offset) & ~lanes) | (data & lanes));
}

// A plain write: a masked store of the processor byte.
inline void write_plain(uint32_t address, uint8_t value) {
    const uint32_t lanes = write_lanes();
    store_word(address, (load_word(address) & ~lanes) | (value * 0x01010101u & lanes));
}

// One more run of count processor writes from window address first. A
// division only where a span starts or a run crosses into the next row.
void count_run(uint32_t first, uint32_t count) {
    const uint32_t pitch = adapter.crtc[0x13] ? adapter.crtc[0x13] * 2u : 80u;
    const uint32_t end = first + count;
    adapter.written.bytes_written += count;
    if (first != adapter.next_write || first >= adapter.span_row_end) {
        adapter.span_row_end = first - first % pitch + pitch;
        adapter.written.spans++;
    }
    if (end > adapter.span_row_end) {
        const uint32_t rows = (end - adapter.span_row_end + pitch - 1) / pitch;
        adapter.written.spans += rows;
        adapter.span_row_end += rows * pitch;
    }
    adapter.next_write = end;
}

// The marks of the addresses [first, last), for a capture.
void mark_run(uint32_t first, uint32_t last) {
    uint8_t* mark = &adapter.write_marks[first / mark_span];
    const uint32_t count = (last - 1) / mark_span - first / mark_span + 1;
    if (count > 2) return (void)std::memset(mark, 0xFF, count);
    mark[0] = mark[count - 1] = 0xFF;  // the usual: a run within a row of a box
}

// The writes to [first, last) for their watchers: the study view's counts,
// the capture's marks. Only the slow ways of writing, themselves out of
// line, come here.
inline void watch_writes(uint32_t first, uint32_t last) {
    if (adapter.counting_writes) count_run(first, last - first);
    if (adapter.marking_writes && first != last) mark_run(first, last);
}

// A write that is not plain or that someone watches. Out of line, so that a
// plain write stays small enough to be made where the program calls it.
[[gnu::noinline]] void write_video_slowly(uint32_t address, uint8_t value) {
    if (adapter.marked_writes) {  // a capture watching: the one slow write most runs make
        write_plain(address, value);
        adapter.write_marks[address / mark_span] = 0xFF;
        return;
    }
    if (adapter.plain_writes) write_plain(address, value);
    else write_video_general(address, value);
    watch_writes(address, address + 1);
}

// Memory changed past the marks: no earlier capture can be brought up to date.
void memory_replaced() {
    static uint32_t generations = 0;
    adapter.memory_generation = ++generations;
}

uint8_t read_video(uint32_t address) {
    uint32_t offset = address;
    int plane = adapter.gc[4] & 3;
    if (chain4()) {
        offset = address & ~3u;
        plane = address & 3;
    }
    adapter.latch = load_word(offset);
    return static_cast<uint8_t>(adapter.latch >> (plane * 8));
}

// The address within the 64 KB window, or -1 outside it.
int32_t window_address(uint16_t segment, uint16_t offset) {
    uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    if (linear < 0xA0000u || linear > 0xAFFFFu) return -1;
    return static_cast<int32_t>(linear - 0xA0000u);
}

void write_crtc(uint8_t index, uint8_t value) {
    if (index >= sizeof adapter.crtc) return;
    if (index <= 7 && (adapter.crtc[0x11] & 0x80)) {
        // Registers 0..7 are write-protected; only the line compare bit of
        // the Overflow register stays writable.
        if (index != 7) return;
        value = static_cast<uint8_t>((adapter.crtc[7] & ~0x10) | (value & 0x10));
    }
    const bool start = index == 0x0C || index == 0x0D;
    if (start) machine_before_start_address_write();
    adapter.crtc[index] = value;
    adapter.start_written = adapter.start_written || start;
    adapter.timing_changed = adapter.timing_changed || !start;
}

void write_dac_data(uint8_t value) {
    adapter.dac_pending[adapter.dac_write_phase++] = value & 63;
    if (adapter.dac_write_phase == 3) {
        std::memcpy(adapter.dac[adapter.dac_write_index], adapter.dac_pending, 3);
        adapter.dac_entry_writes[adapter.dac_write_index]++;
        adapter.dac_write_index++;
        adapter.dac_write_phase = 0;
        adapter.dac_version++;
    }
}

uint8_t read_dac_data() {
    uint8_t value = adapter.dac[adapter.dac_read_index][adapter.dac_read_phase++];
    if (adapter.dac_read_phase == 3) {
        adapter.dac_read_index++;
        adapter.dac_read_phase = 0;
    }
    return value;
}

// The BIOS default palette of the 256-colour mode: the 16 EGA colours, a
// grey ramp of 16, then 9 blocks of 24 hues (three intensities times three
// saturations), then 8 black entries.
void load_default_palette() {
    static const uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // For each block: the five levels one hue component steps through.
    static const uint8_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                         {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                         {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    int index = 0;
    for (auto& c : ega) std::memcpy(adapter.dac[index++], c, 3);
    for (uint8_t g : greys) adapter.dac[index][0] = adapter.dac[index][1] = adapter.dac[index][2] = g, index++;
    for (const auto& l : levels) {
        const uint8_t lo = l[0], hi = l[4];
        for (int h = 0; h < 24; ++h) {
            // The wheel: blue to magenta to red to yellow to green to cyan.
            int sector = h / 4, step = h % 4;
            uint8_t up = l[step], down = l[4 - step];
            uint8_t r = 0, g = 0, b = 0;
            switch (sector) {
                case 0: r = up, g = lo, b = hi; break;
                case 1: r = hi, g = lo, b = down; break;
                case 2: r = hi, g = up, b = lo; break;
                case 3: r = down, g = hi, b = lo; break;
                case 4: r = lo, g = hi, b = up; break;
                default: r = lo, g = down, b = hi; break;
            }
            adapter.dac[index][0] = r, adapter.dac[index][1] = g, adapter.dac[index][2] = b;
            index++;
        }
    }
    while (index < 256) std::memset(adapter.dac[index++], 0, 3);
    adapter.dac_version++;
}

}  // namespace

void reset_adapter(uint8_t display_code) {
    std::memset(&adapter, 0, sizeof adapter);
    std::memcpy(adapter.map_mask_lanes, lane_table.lanes, sizeof adapter.map_mask_lanes);
    adapter.display_code = display_code;
    adapter.gc[bit_mask_register] = 0xFF;
    adapter.timing_changed = true;
    update_write_path();
    memory_replaced();
}

void set_mode_13h() {
    static const uint8_t seq13[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    static const uint8_t crtc13[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    static const uint8_t gc13[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
    std::memset(adapter.seq, 0, sizeof adapter.seq);
    std::memcpy(adapter.seq, seq13, sizeof seq13);
    std::memset(adapter.crtc, 0, sizeof adapter.crtc);
    std::memcpy(adapter.crtc, crtc13, sizeof crtc13);
    std::memset(adapter.gc, 0, sizeof adapter.gc);
    std::memcpy(adapter.gc, gc13, sizeof gc13);
    adapter.misc_output = 0x63;
    adapter.timing_changed = true;
    update_write_path();
    adapter.latch = 0;
    std::memset(adapter.memory, 0, sizeof adapter.memory);
    memory_replaced();
    load_default_palette();
    adapter.dac_write_index = adapter.dac_read_index = 0;
    adapter.dac_write_phase = adapter.dac_read_phase = 0;
    adapter.shown_start = 0;
    adapter.graphics = true;
}

void take_over_start_address() {
    adapter.shown_start = static_cast<uint16_t>((adapter.crtc[0x0C] << 8) | adapter.crtc[0x0D]);
    if (!adapter.start_written) return;
    adapter.start_written = false;
    adapter.frames++;
    const WriteCounts& now = adapter.written;
    const WriteCounts& then = adapter.written_at_frame;
    adapter.frame_written = {now.port_writes - then.port_writes, now.bytes_written - then.bytes_written,
                             now.spans - then.spans};
    adapter.written_at_frame = now;
}

namespace {

BeamTiming derive_beam_timing() {
    const uint8_t* c = adapter.crtc;
    const uint8_t overflow = c[7];
    BeamTiming t{};
    t.dot_clock_khz = ((adapter.misc_output >> 2) & 3) == 1 ? 28322u : 25175u;
    t.line_dots = (c[0] + 5u) * 8u;
    t.display_dots = (c[1] + 1u) * 8u;
    t.frame_lines = (c[6] | ((overflow & 0x01u) << 8) | ((overflow & 0x20u) << 4)) + 2u;
    t.display_lines = (c[0x12] | ((overflow & 0x02u) << 7) | ((overflow & 0x40u) << 3)) + 1u;
    t.retrace_start = c[0x10] | ((overflow & 0x04u) << 6) | ((overflow & 0x80u) << 2);
    // The end registers hold only the low bits of the line that ends the interval.
    t.retrace_end = (t.retrace_start & ~0x0Fu) | (c[0x11] & 0x0Fu);
    if (t.retrace_end <= t.retrace_start) t.retrace_end += 0x10;
    // Text mode leaves the registers zero; keep the beam running all the same.
    if (t.display_dots >= t.line_dots) t.display_dots = t.line_dots - 8;
    if (t.frame_lines < 4) t.frame_lines = 4;
    return t;
}

BeamTiming derived_timing;

}  // namespace

void count_writes(bool on) {
    adapter.counting_writes = on;
    update_write_path();
}

void mark_writes(bool on) {
    adapter.marking_writes = on;
    update_write_path();
}

// The machine asks at every poll of the status; the registers change only
// when a mode is set.
BeamTiming beam_timing() {
    if (adapter.timing_changed) {
        derived_timing = derive_beam_timing();
        adapter.timing_changed = false;
    }
    return derived_timing;
}

uint8_t input_status_at(const BeamTiming& t, uint64_t frame_dot) {
    const uint32_t line = static_cast<uint32_t>(frame_dot / t.line_dots);
    const uint32_t dot = static_cast<uint32_t>(frame_dot % t.line_dots);
    uint8_t status = 0;
    // Bit 0 is the inverted display enable: set outside the displayed area.
    if (line >= t.display_lines || dot >= t.display_dots) status |= 0x01;
    if (line >= t.retrace_start && line < t.retrace_end) status |= 0x08;
    return status;
}

namespace {

// The span filler selects the Map Mask for each polygon.
inline void select_sequencer_register(uint8_t value) {
    adapter.seq_index = value & 7;
    adapter.fast_map_mask = map_mask_writes_only_store();
}

[[gnu::noinline]] void write_port(uint16_t port, uint8_t value) {
    switch (port) {
        case misc_output:
            adapter.misc_output = value;
            adapter.timing_changed = true;
            break;
        case sequencer_index: select_sequencer_register(value); break;
        case sequencer_data:
            adapter.seq[adapter.seq_index] = value;
            if (adapter.seq_index == memory_mode_register) update_write_path();
            break;
        case graphics_index: adapter.gc_index = value & 15; break;
        case graphics_data:
            adapter.gc[adapter.gc_index] = value;
            if (adapter.gc_index == bit_mask_register) update_write_path();
            break;
        case crtc_index: adapter.crtc_index = value & 0x1F; break;
        case crtc_data: write_crtc(adapter.crtc_index, value); break;
        case dac_read_index: adapter.dac_read_index = value, adapter.dac_read_phase = 0; break;
        case dac_write_index: adapter.dac_write_index = value, adapter.dac_write_phase = 0; break;
        case dac_data: write_dac_data(value); break;
        default: break;
    }
}

}  // namespace

namespace {

[[gnu::noinline]] void outp_slowly(uint16_t port, uint8_t value) {
    if (adapter.counting_writes) adapter.written.port_writes++;
    write_port(port, value);
}

}  // namespace

void outp(uint16_t port, uint8_t value) {
    // The Map Mask, written before nearly every span: only its store.
    if (port == sequencer_data && adapter.fast_map_mask) [[likely]] {
        adapter.seq[map_mask_register] = value;
        return;
    }
    if (port == sequencer_index && !adapter.counting_writes) return select_sequencer_register(value);
    outp_slowly(port, value);
}

void outpw(uint16_t port, uint16_t value) {
    if (adapter.counting_writes) adapter.written.port_writes++;
    const uint16_t data_port = static_cast<uint16_t>(port + 1);
    const uint8_t data = static_cast<uint8_t>(value >> 8);
    write_port(port, static_cast<uint8_t>(value & 0xFF));
    write_port(data_port, data);
}

uint8_t inp(uint16_t port) {
    switch (port) {
        case misc_output_read: return adapter.misc_output;
        case sequencer_index: return adapter.seq_index;
        case sequencer_data: return adapter.seq[adapter.seq_index];
        case graphics_index: return adapter.gc_index;
        case graphics_data: return adapter.gc[adapter.gc_index];
        case crtc_index: return adapter.crtc_index;
        case crtc_data: return adapter.crtc[adapter.crtc_index];
        case dac_data: return read_dac_data();
        case input_status_1: return machine_input_status();
        default: return 0xFF;
    }
}

uint8_t peekb(uint16_t segment, uint16_t offset) {
    int32_t address = window_address(segment, offset);
    if (address < 0) return 0xFF;
    return read_video(static_cast<uint32_t>(address));
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    // Below the window the address wraps to far above it; one comparison
    // asks both whether the write is in the window and whether it is fast.
    const uint32_t address = (static_cast<uint32_t>(segment) << 4) + offset - 0xA0000u;
    if (address < adapter.fast_end) [[likely]] return write_plain(address, value);
    if (address < 0x10000u) write_video_slowly(address, value);
}

namespace {

using Words4 = uint32_t __attribute__((vector_size(16)));
// Aligned as its words: the alias form of this attribute keeps 16 in clang.
typedef Words4 UnalignedWords4 __attribute__((aligned(4)));

// Stores typed as words, not bytes: the compiler then knows that they leave
// the adapter's registers and flags alone.
void store_words4(uint8_t* to, Words4 pattern) { *reinterpret_cast<UnalignedWords4*>(to) = pattern; }
void store_word4(uint8_t* to, uint32_t word) { *reinterpret_cast<uint32_t*>(to) = word; }

using Words8 = uint32_t __attribute__((vector_size(32)));

// The rows of a wide box (more than 128 bytes): 32-byte stores, four at the
// start and four at the end overlapping as the length needs, and a loop
// between them for rows of more than 256 bytes. Where the processor has
// 32-byte stores this takes half the instructions of memset, which spends
// most of them choosing its way; elsewhere the same in 16-byte halves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
[[gnu::noinline]] void fill_long(uint8_t* to, uint32_t bytes, Words4 half) {
    const Words8 pattern = {half[0], half[1], half[2], half[3], half[0], half[1], half[2], half[3]};
    const auto store = [&pattern](uint8_t* at) { std::memcpy(at, &pattern, 32); };
    uint8_t* const end = to + bytes;
    store(to), store(to + 32), store(to + 64), store(to + 96);
    store(end - 128), store(end - 96), store(end - 64), store(end - 32);
    if (bytes > 256) [[unlikely]] {
        for (uint8_t* at = to + 128; at < end - 128; at += 32) store(at);
    }
}

// The byte in every lane of bytes (a multiple of four) of plane memory. The
// middle of a span is a few words: four stores, overlapping as the length
// needs, cost less than a call; and a fixed number of stores leaves no
// branch on the span's width to be guessed. The row of a box up to 128
// bytes, eight stores, costs less than the call and the registers it saves.
inline void fill_lanes(uint8_t* to, uint32_t bytes, uint8_t value) {
    // In a register, from the word a plain write stores, not built on the
    // stack at every run.
    const uint32_t word = value * 0x01010101u;
    const Words4 pattern = Words4{} + word;
    if (bytes > 64) [[unlikely]] {
        if (bytes > 128) return fill_long(to, bytes, pattern);
        uint8_t* const end = to + bytes;
        store_words4(to, pattern), store_words4(to + 16, pattern);
        store_words4(to + 32, pattern), store_words4(to + 48, pattern);
        store_words4(end - 64, pattern), store_words4(end - 48, pattern);
        store_words4(end - 32, pattern), store_words4(end - 16, pattern);
        return;
    }
    if (bytes >= 16) [[likely]] {
        const uint32_t last = bytes - 16;
        store_words4(to, pattern);
        store_words4(to + (last < 16 ? last : 16), pattern);
        store_words4(to + (last < 32 ? last : 32), pattern);
        store_words4(to + last, pattern);
    } else if (bytes != 0) {
        const uint32_t last = bytes - 4;
        store_word4(to, word);
        store_word4(to + (last < 4 ? last : 4), word);
        store_word4(to + last, word);
    }
}

// A run of plain writes: the byte in every lane the Map Mask enables.
[[gnu::always_inline]] inline void fill_plain(uint32_t first, uint32_t last, uint8_t value) {
    const uint32_t lanes = write_lanes();
    if (lanes == 0xFFFFFFFFu) [[likely]] {
        fill_lanes(planes_at(first), (last - first) << 2, value);
        return;
    }
    const uint32_t data = value * 0x01010101u & lanes;
    for (uint32_t a = first; a < last; ++a) store_word(a, (load_word(a) & ~lanes) | data);
}

// A run of writes that are not plain or that someone watches; a watched
// run of plain writes is still stored a run at a time (a recording, the
// frame hash and the dumps watch every write).
[[gnu::noinline]] void fill_window_generally(uint32_t first, uint32_t last, uint8_t value) {
    watch_writes(first, last);
    if (adapter.plain_writes) return fill_plain(first, last, value);
    for (uint32_t a = first; a < last; ++a) write_video_general(a, value);
}

// The same, with the usual run that a capture watches (within a row of a
// box: two marks at most) taken first and kept free of calls but the last,
// which would make it save registers.
[[gnu::noinline]] void fill_window_slowly(uint32_t first, uint32_t last, uint8_t value) {
    const uint32_t m0 = first / mark_span, m1 = (last - 1) / mark_span;
    if (!adapter.marked_writes || first == last || m1 - m0 > 1) return fill_window_generally(first, last, value);
    adapter.write_marks[m0] = adapter.write_marks[m1] = 0xFF;
    fill_plain(first, last, value);
}

// A run of processor writes within the window, as linear window addresses.
[[gnu::always_inline]] inline void fill_window(uint32_t first, uint32_t last, uint8_t value) {
    if (!adapter.fast_writes) [[unlikely]] return fill_window_slowly(first, last, value);
    fill_plain(first, last, value);
}

// A run within one segment; its linear addresses are clipped to the window.
void fill_run(uint16_t segment, uint32_t offset, uint32_t count, uint8_t value) {
    uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    uint32_t end = linear + count;
    if (linear < 0xA0000u) linear = 0xA0000u;
    if (end > 0xB0000u) end = 0xB0000u;
    if (linear < end) fill_window(linear - 0xA0000u, end - 0xA0000u, value);
}

// A run that starts below the window's segment or leaves the window.
[[gnu::noinline]] void fill_bytes_generally(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
    const uint32_t address = (static_cast<uint32_t>(segment) << 4) + offset - 0xA0000u;
    // Below the window the address wraps to far above it.
    if (address <= 0x10000u - count && offset + count <= 0x10000u) return fill_window(address, address + count, value);
    // The offset wraps within the segment, as DI does under REP STOSB.
    uint32_t first_part = 0x10000u - offset;
    if (count <= first_part) {
        fill_run(segment, offset, count, value);
    } else {
        fill_run(segment, offset, first_part, value);
        fill_run(segment, 0, count - first_part, value);
    }
}

}  // namespace

void fill_bytes(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
    const uint32_t address = (static_cast<uint32_t>(segment) << 4) + offset - 0xA0000u;
    if (segment >= 0xA000u) [[likely]] {
        // From a segment at or above the window's, an offset that wraps
        // leaves the window too, and the address cannot wrap around 32 bits:
        // the run lies inside the window when it ends by 0x10000. The common
        // case, writes fast too, is one comparison with fast_end (a run of no
        // bytes at address 0 takes the next one, as when writes are slow).
        const uint32_t end = address + count;
        if (end - 1 < adapter.fast_end) [[likely]] return fill_plain(address, end, value);
        if (end <= 0x10000u) return fill_window_slowly(address, end, value);
    }
    fill_bytes_generally(segment, offset, value, count);
}

}  // namespace host
