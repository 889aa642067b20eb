#include "platform/record/gif/gif_lzw.h"

#include <algorithm>
#include <cstring>

#include "platform/record/bytes.h"

namespace host {

namespace {

uint32_t slot_of(uint32_t key, int bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

}  // namespace

// Local copies of the members: a store of the codes' bytes might change any
// member, as far as the compiler knows, and each would be read again after
// every code.
struct LzwEncoder::Stream {
    uint8_t* out;  // where the next whole byte goes; there is room
    uint64_t pending;
    int pending_bits, bits, next, current;

    // The whole bytes go out at once, eight stored each time, so that no
    // test of how full the buffer is comes between.
    [[gnu::always_inline]] void emit(int code) {
        pending |= static_cast<uint64_t>(code) << pending_bits;
        pending_bits += bits;
        uint8_t word[8];
        for (int k = 0; k < 8; ++k) word[k] = static_cast<uint8_t>(pending >> (8 * k));
        std::memcpy(out, word, 8);  // one store, not eight
        out += pending_bits >> 3;
        pending >>= pending_bits & ~7;
        pending_bits &= 7;
    }

    // The next code of the table. A decoder widens its codes once the next
    // code it would make needs another bit: the code after the one that
    // made it, the first of 512, 1024 and 2048 (4096 is never made).
    [[gnu::always_inline]] int make_code() {
        const int code = next++;
        if ((code & (code - 1)) == 0) ++bits;
        return code;
    }
};

LzwEncoder::LzwEncoder() {
    std::memset(keys_, 0, sizeof keys_);
    for (int i = 0; i < 256; ++i) run_index_[i] = static_cast<int16_t>(i), run_length_[i] = 1;
}

LzwEncoder::Stream LzwEncoder::stream() {
    return Stream{&out_[size_], pending_, pending_bits_, bits_, next_, current_};
}

void LzwEncoder::keep(const Stream& s) {
    size_ = static_cast<size_t>(s.out - out_.data());
    pending_ = s.pending, pending_bits_ = s.pending_bits;
    bits_ = s.bits, next_ = s.next, current_ = s.current;
}

// Room for the codes of count more pixels: at most two codes a pixel (one
// and a clear), the end code, and the eight bytes that emit stores.
void LzwEncoder::make_room(int count) {
    const size_t need = size_ + 3 * static_cast<size_t>(count) + 16;
    if (need > out_.size()) out_.resize(std::max(need, out_.size() * 2));
}

void LzwEncoder::clear_table() {
    bits_ = 9, next_ = first_free;
    for (int k = 0; k < run_index_count_; ++k) runs_[run_indices_[k]].clear();
    run_index_count_ = 0;
    std::memset(child_code_, 0, 256 * sizeof child_code_[0]);
    if (++generation_ == 1u << 12) {
        std::memset(keys_, 0, sizeof keys_);
        generation_ = 1;
    }
}

void LzwEncoder::start() {
    size_ = 0;
    pending_ = 0, pending_bits_ = 0;
    current_ = -1;
    clear_table();
    make_room(0);
    Stream s = stream();
    s.emit(clear_code);
    keep(s);
}

int LzwEncoder::find(int prefix, uint8_t pixel) const {
    // A string's first follower is never in the hash table: one with none
    // has no others either.
    if (!child_code_[prefix]) return -1;
    if (child_pixel_[prefix] == pixel) return child_code_[prefix];
    const uint32_t key = static_cast<uint32_t>(prefix) << 8 | pixel;
    const uint32_t mask = (1u << hash_bits) - 1;
    for (uint32_t slot = slot_of(key, hash_bits); keys_[slot] >> 20 == generation_; slot = (slot + 1) & mask)
        if ((keys_[slot] & 0xFFFFF) == key) return codes_[slot];
    return -1;
}

// The table is full: it starts again, as the decoder's will.
[[gnu::always_inline]] inline void LzwEncoder::restart(Stream& s) {
    s.emit(clear_code);
    clear_table();
    s.bits = bits_, s.next = next_;
}

// Made where it is called, as the coder's steps are: once for every code
// but those of runs.
[[gnu::always_inline]] inline void LzwEncoder::miss(Stream& s, uint8_t pixel) {
    s.emit(s.current);
    if (s.next >= last_code) {
        restart(s);
    } else {
        const int code = s.make_code();
        child_code_[code] = 0;
        run_index_[code] = -1;
        if (!child_code_[s.current]) {
            child_code_[s.current] = static_cast<uint16_t>(code), child_pixel_[s.current] = pixel;
        } else {
            const uint32_t key = static_cast<uint32_t>(s.current) << 8 | pixel;
            const uint32_t mask = (1u << hash_bits) - 1;
            uint32_t slot = slot_of(key, hash_bits);
            while (keys_[slot] >> 20 == generation_) slot = (slot + 1) & mask;
            keys_[slot] = generation_ << 20 | key;
            codes_[slot] = static_cast<uint16_t>(code);
        }
    }
    s.current = pixel;
}

// While the run is longer than the longest string of its index, that
// string goes out, the table learns one a pixel longer, and the next
// pixel starts the next string: what a greedy coder does a pixel at a time.
[[gnu::always_inline]] inline void LzwEncoder::run(Stream& s, uint8_t pixel, int ahead) {
    std::vector<uint16_t>& runs = runs_[pixel];
    int left = run_length_[s.current] + ahead;  // the run's pixels not coded yet
    int longest = 1 + static_cast<int>(runs.size());
    while (left > longest) {
        s.emit(longest == 1 ? pixel : runs[longest - 2]);
        left -= longest;
        if (s.next >= last_code) {
            restart(s);
            longest = 1;
            continue;
        }
        const int code = s.make_code();
        child_code_[code] = 0;
        run_index_[code] = pixel, run_length_[code] = static_cast<uint16_t>(++longest);
        if (runs.empty()) run_indices_[run_index_count_++] = pixel;
        runs.push_back(static_cast<uint16_t>(code));  // at length - 2
    }
    s.current = left == 1 ? pixel : runs[left - 2];
}

void LzwEncoder::add(const uint8_t* pixels, int width, int rows, size_t stride, size_t readable) {
    if (width <= 0 || rows <= 0) return;
    make_room(width * rows);
    Stream s = stream();
    const uint8_t* at = pixels;
    if (s.current < 0) s.current = *at++;  // the image's first pixel
    for (int y = 0; y < rows; ++y, at = pixels + y * stride) {
        const uint8_t* end = pixels + y * stride + width;
        // How far a scan may look: into the next row, if there is one.
        const uint8_t* limit = pixels + std::min(readable, y * stride + width + 16);
        while (at < end) {
            const uint8_t pixel = *at;
            if (run_index_[s.current] == pixel) {
                // A run goes on, as far as one scan finds.
                const int ahead = run_length(at, pixel, static_cast<int>(end - at), static_cast<int>(limit - at));
                run(s, pixel, ahead);
                at += ahead;
                continue;
            }
            const int found = find(s.current, pixel);
            if (found >= 0) {
                s.current = found;
            } else {
                miss(s, pixel);
            }
            ++at;
        }
    }
    keep(s);
}

size_t LzwEncoder::finish() {
    make_room(1);
    Stream s = stream();
    if (s.current >= 0) s.emit(s.current);
    // The decoder takes the end after current as it would a code of its
    // own, one that may need another bit.
    if (s.next == 1 << s.bits && s.bits < 12) ++s.bits;
    s.emit(end_code);
    keep(s);
    if (pending_bits_ > 0) out_[size_++] = static_cast<uint8_t>(pending_);
    pending_ = 0, pending_bits_ = 0;
    return size_;
}

}  // namespace host
