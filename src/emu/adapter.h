// A VGA adapter in memory: planes, latches, sequencer, graphics controller,
// CRTC, DAC and the beam. Registers are plain data; what they do to memory
// and to the picture is written once, here and in adapter.cpp.
#pragma once
#include <cstdint>

#include "emu/picture.h"
#include "pc/ports.h"

namespace host {

constexpr uint32_t plane_bytes = 65536;
// Processor writes are marked per this many window addresses, for the
// picture capture (one mark covers 64 pixels of a Mode X row).
constexpr uint32_t mark_span = 16;

// Timing of the beam, derived from the CRTC and Miscellaneous Output
// registers. Positions are counted in dots from the start of the frame.
struct BeamTiming {
    uint32_t dot_clock_khz;
    uint32_t line_dots;                   // horizontal total
    uint32_t display_dots;                // displayed dots per line
    uint32_t frame_lines;                 // vertical total
    uint32_t display_lines;               // lines with picture (vertical display end + 1)
    uint32_t retrace_start, retrace_end;  // vertical retrace, in lines
};

// What the program did to the adapter: port writes (a 16-bit OUT counts
// once), processor bytes written into video memory, and spans, the runs of
// consecutive bytes written within one row of the scan-out.
struct WriteCounts {
    uint64_t port_writes, bytes_written, spans;
};

struct Adapter {
    // Interleaved planes: byte (offset << 2) | plane, so that the four planes
    // of one offset are one 32-bit word and a Mode X row is a linear run.
    union {
        alignas(64) uint8_t memory[plane_bytes * 4];
        uint32_t words[plane_bytes];  // the four planes of each offset
    };
    // The planes each Map Mask value enables, one 0xFF byte per plane: a
    // table of constants, kept here so that a write reaches it from the
    // adapter's address, which it holds anyway, rather than from its own.
    uint32_t map_mask_lanes[256];
    uint32_t latch;           // the four latches, plane n in byte n
    uint32_t bit_mask_lanes;  // Bit Mask repeated in all four bytes
    uint32_t fast_end;        // 0x10000 while writes are fast, else 0: window addresses below it write fast
    bool plain_writes;        // unchained and Bit Mask 0xFF: a write stores the processor byte
    bool fast_writes;         // plain, and no watcher: the one test a block fill makes
    bool marked_writes;       // plain, and only the capture's marks watch: the store and its mark
    bool fast_map_mask;       // the index on the Map Mask, no port write counted: a Map Mask write only stores

    uint8_t seq_index, seq[8];
    uint8_t gc_index, gc[16];
    uint8_t crtc_index, crtc[32];
    uint8_t misc_output;
    bool timing_changed;  // a register the beam's timing derives from was written since it was last derived

    uint8_t dac[256][3];
    uint8_t dac_write_index, dac_write_phase, dac_pending[3];
    uint8_t dac_read_index, dac_read_phase;
    uint32_t dac_version;  // counts completed DAC writes, for lookup-table caches

    uint32_t dac_entry_writes[256];  // completed writes of each entry

    uint16_t shown_start;  // start address taken over at the last retrace
    bool start_written;    // the start address was written since the last retrace

    uint64_t frames;               // written start addresses taken over: frames shown
    WriteCounts written;           // since power-on
    WriteCounts frame_written;     // from the take-over of one written start address to the next
    WriteCounts written_at_frame;  // the totals at the last such take-over
    // The counts are kept only for a watcher (count_writes): they cost a
    // throw half its time, and a count in memory raised at every port write
    // makes each write wait for the last one's.
    bool counting_writes;
    uint32_t next_write;           // the window address a continuing span would write next
    uint32_t span_row_end;         // where the row of the span being written ends
    bool graphics;                 // false once text mode is set again
    uint8_t display_code;          // what INT 10h AX=1A00h reports in BL (0: function missing)

    // Which video memory was written, for a capture that copies only what
    // changed: a write sets every bit of the mark of its span of addresses,
    // and each picture the capture keeps clears its own bit in the marks it
    // has copied. Off until a capture asks (mark_writes).
    bool marking_writes;
    uint32_t memory_generation;  // changes when memory changes past the marks (a reset, a mode set)
    uint8_t write_marks[plane_bytes / mark_span];
};

extern Adapter adapter;

// The watchers of processor writes: the study view's counts (of port writes
// too) and the capture's marks. Set through these, so that the write path
// knows at once what a write must do.
void count_writes(bool on);
void mark_writes(bool on);

// Brings the adapter to its power-on state: text mode, everything zero.
void reset_adapter(uint8_t display_code);

// Mode 13h as the BIOS sets it: registers, default palette, memory cleared.
void set_mode_13h();

// At a retrace: the start address written goes to the screen; when one was
// written, the frame it shows is complete and its counts are closed.
void take_over_start_address();

BeamTiming beam_timing();
// Chain 4: the 256-colour mode spreads consecutive addresses over the planes.
inline bool chain4() { return (adapter.seq[memory_mode_register] & 0x08) != 0; }
// Input Status 1 at a position of the beam (dots since the frame started).
uint8_t input_status_at(const BeamTiming& timing, uint64_t frame_dot);

// Reads a pixel's byte from plane memory, for tests and tools.
inline uint8_t plane_byte(int plane, uint16_t offset) {
    return adapter.memory[(static_cast<uint32_t>(offset) << 2) | (plane & 3)];
}

}  // namespace host
