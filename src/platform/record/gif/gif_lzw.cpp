#include "platform/record/gif/gif_lzw.h"

#include <algorithm>
#include <cstring>

#include "platform/record/bytes.h"

namespace host {

namespace {

uint32_t slot_of(uint32_t key, int bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

}  // namespace

LzwEncoder::LzwEncoder() {
    std::memset(keys_, 0, sizeof keys_);
    for (int i = 0; i < 256; ++i) run_index_[i] = static_cast<int16_t>(i), run_length_[i] = 1;
}

void LzwEncoder::clear_table() {
    bits_ = 9, next_ = first_free;
    for (auto& runs : runs_) runs.clear();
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
    emit(clear_code);
}

// Made where it is called: once for every code.
[[gnu::always_inline]] inline void LzwEncoder::emit(int code) {
    pending_ |= static_cast<uint64_t>(code) << pending_bits_;
    pending_bits_ += bits_;
    if (pending_bits_ >= 32) {
        if (size_ + 4 > out_.size()) out_.resize(out_.size() * 2 + 4096);
        uint8_t word[4];
        for (int k = 0; k < 4; ++k) word[k] = static_cast<uint8_t>(pending_ >> (8 * k));
        std::memcpy(&out_[size_], word, 4);  // one store, not four that might change this coder
        size_ += 4, pending_ >>= 32, pending_bits_ -= 32;
    }
    // A decoder widens its codes once the next code it would make needs
    // another bit.
    if (next_ >= 1 << bits_ && bits_ < 12) ++bits_;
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

// Made where it is called, as the coder's steps are: once for every code.
[[gnu::always_inline]] inline void LzwEncoder::miss(uint8_t pixel) {
    emit(current_);
    if (next_ >= last_code) {
        // The table is full: start it again, as the decoder will.
        emit(clear_code);
        clear_table();
    } else {
        const int code = next_++;
        child_code_[code] = 0;
        if (run_index_[current_] == pixel) {
            const int length = run_length_[current_] + 1;
            run_index_[code] = pixel, run_length_[code] = static_cast<uint16_t>(length);
            runs_[pixel].push_back(static_cast<uint16_t>(code));  // at length - 2
        } else {
            run_index_[code] = -1;
            if (!child_code_[current_]) {
                child_code_[current_] = static_cast<uint16_t>(code), child_pixel_[current_] = pixel;
                current_ = pixel;
                return;
            }
            const uint32_t key = static_cast<uint32_t>(current_) << 8 | pixel;
            const uint32_t mask = (1u << hash_bits) - 1;
            uint32_t slot = slot_of(key, hash_bits);
            while (keys_[slot] >> 20 == generation_) slot = (slot + 1) & mask;
            keys_[slot] = generation_ << 20 | key;
            codes_[slot] = static_cast<uint16_t>(code);
        }
    }
    current_ = pixel;
}

void LzwEncoder::add(const uint8_t* pixels, int count, int readable) {
    int i = 0;
    if (current_ < 0 && count > 0) current_ = pixels[i++];
    while (i < count) {
        const uint8_t pixel = pixels[i];
        if (run_index_[current_] == pixel) {
            // A run goes on: as far as the table's strings of this index go,
            // so the run is looked at no further than one pixel past that.
            const int have = run_length_[current_];
            const std::vector<uint16_t>& runs = runs_[pixel];
            const int longest = 1 + static_cast<int>(runs.size());
            const int ahead = run_length(pixels + i, pixel, std::min(count - i, longest - have + 1),
                                                readable - i);
            const int length = std::min(have + ahead, longest);
            current_ = length == 1 ? pixel : runs[length - 2];
            i += length - have;
            if (length < longest || have + ahead == longest) continue;
            miss(pixel);
            ++i;
            continue;
        }
        const int found = find(current_, pixel);
        if (found >= 0) {
            current_ = found;
        } else {
            miss(pixel);
        }
        ++i;
    }
}

size_t LzwEncoder::finish() {
    if (current_ >= 0) emit(current_);
    emit(end_code);
    if (size_ + 4 > out_.size()) out_.resize(out_.size() + 4);
    for (; pending_bits_ > 0; pending_bits_ -= 8, pending_ >>= 8) out_[size_++] = static_cast<uint8_t>(pending_);
    pending_ = 0, pending_bits_ = 0;
    return size_;
}

}  // namespace host
