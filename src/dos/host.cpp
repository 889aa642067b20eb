// The DOS host: it takes its own options from the command tail, runs the
// program's main with the rest, counts the frames the program shows, types
// scripted keys and, when asked, writes shown frames to files.
#include "app/main.h"
#include "dos/dos.h"
#include "pc/ports.h"
#include "pc/runtime.h"
#include "platform/record/hash/frame_hash_words.h"

extern "C" const uint8_t __command_tail[];  // in the PSP, from the linker script

namespace dos {

namespace {

constexpr uint16_t stack_reserve = 0x2000;
constexpr int most_presses = 8, most_frames = 16, most_arguments = 16;

struct HostOptions {
    bool seed_given;
    uint32_t seed;
    uint32_t presses[most_presses];  // frames after which the space bar is pressed
    int press_count;
    const char* capture_dir;           // where the host's files go, or null
    bool hash_frames;                  // a hash of every frame shown in FRAMES.TXT
    uint32_t raw_frames[most_frames];  // frames written whole as Fnnnnnnn.RAW
    int raw_count;
};

HostOptions options;
char tail[128];
char* program_argv[most_arguments + 2];
char program_name[] = "DIEROLL";

uint32_t frames_shown;
bool start_pending;  // a start address was written and no retrace seen since
uint32_t first_tick, last_tick;
int scripted_keys;  // space bars typed and not yet read
int hash_file = -1;
bool capture_failed;

const char usage[] =
    "Usage: DIEROLL [/option]... [SIZE]\n"
    "A die thrown onto a floor again and again; press a key to end.\n"
    "SIZE is the die size, 4..24 (default 12).\n\n"
    "  /seed=N       seed the generator with N instead of the time of day\n"
    "  /press=N      press the space bar after the N-th frame shown (repeatable)\n"
    "  /capture=DIR  at the end, write DIR\\RUN.TXT: frames shown, timer ticks\n"
    "  /hash         with /capture: DIR\\FRAMES.TXT, a hash of every frame shown\n"
    "  /frames=N,..  with /capture: these frames whole as DIR\\Fnnnnnnn.RAW\n"
    "                (the page at the start address, then the 256 DAC entries)\n"
    "  /?            show this help\n";

[[noreturn]] void fail(const char* what, const char* detail) {
    write_text(standard_error, "dieroll: ");
    write_text(standard_error, what);
    write_text(standard_error, detail);
    write_text(standard_error, "\n");
    terminate(2);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The option's value when the word names it ("/seed=5" for "SEED"), else null.
const char* value_of(const char* word, const char* name) {
    ++word;  // the slash
    while (*name && upper(*word) == *name) ++word, ++name;
    if (*name) return nullptr;
    if (*word == '=') return word + 1;
    return *word == '\0' ? word : nullptr;
}

// A whole decimal number from 1 (0 with allow_zero) up to 32 bits, ending at
// end (',' or the end of the word); null when it is not one.
const char* read_number(const char* text, uint32_t* out, bool allow_zero) {
    uint32_t value = 0;
    const char* start = text;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint32_t digit = static_cast<uint32_t>(*text - '0');
        if (value > (0xFFFFFFFFu - digit) / 10) return nullptr;
        value = value * 10 + digit;
    }
    if (text == start || (value == 0 && !allow_zero)) return nullptr;
    *out = value;
    return text;
}

void apply_option(const char* word) {
    const char* v;
    uint32_t number;
    if (word[1] == '?' && word[2] == '\0') {
        write_text(standard_output, usage);
        terminate(0);
    } else if ((v = value_of(word, "SEED"))) {
        const char* end = read_number(v, &number, true);
        if (!end || *end) fail("/seed needs a whole number: ", word);
        options.seed = number;
        options.seed_given = true;
    } else if ((v = value_of(word, "PRESS"))) {
        const char* end = read_number(v, &number, false);
        if (!end || *end) fail("/press needs a frame number from 1: ", word);
        if (options.press_count == most_presses) fail("too many /press options: ", word);
        options.presses[options.press_count++] = number;
    } else if ((v = value_of(word, "CAPTURE"))) {
        if (!*v) fail("/capture needs a folder: ", word);
        options.capture_dir = v;
    } else if ((v = value_of(word, "HASH")) && !*v) {
        options.hash_frames = true;
    } else if ((v = value_of(word, "FRAMES"))) {
        for (;;) {
            const char* end = read_number(v, &number, false);
            if (!end || (*end && *end != ',')) fail("/frames needs frame numbers from 1, comma-separated: ", word);
            if (options.raw_count == most_frames) fail("too many frames in /frames: ", word);
            options.raw_frames[options.raw_count++] = number;
            if (!*end) break;
            v = end + 1;
        }
    } else {
        fail("unknown option (see /?): ", word);
    }
}

// The command tail (PSP offset 80h: its length, then the text) split into
// words: the host's options start with a slash, the rest go to the program.
int parse_command_tail() {
    const uint8_t length = __command_tail[0];
    for (uint8_t i = 0; i < length && i < sizeof tail - 1; ++i) tail[i] = static_cast<char>(__command_tail[1 + i]);
    int argc = 0;
    program_argv[argc++] = program_name;
    for (char* at = tail; *at;) {
        while (*at == ' ' || *at == '\t' || *at == '\r') *at++ = '\0';
        if (!*at) break;
        char* word = at;
        while (*at && *at != ' ' && *at != '\t' && *at != '\r') ++at;
        if (*at) *at++ = '\0';
        if (*word == '/') apply_option(word);
        else if (argc <= most_arguments) program_argv[argc++] = word;
    }
    program_argv[argc] = nullptr;
    if ((options.hash_frames || options.raw_count) && !options.capture_dir)
        fail("/hash and /frames need /capture=DIR", "");
    return argc;
}

// DIR\NAME into path.
void capture_path(char* path, const char* name) {
    const char* dir = options.capture_dir;
    int n = 0;
    while (dir[n] && n < 96) path[n] = dir[n], ++n;
    if (n > 0 && path[n - 1] != '\\' && path[n - 1] != ':') path[n++] = '\\';
    while (*name) path[n++] = *name++;
    path[n] = '\0';
}

char* decimal(char* out, uint32_t value, int digits) {
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value || n < digits);
    while (n) *out++ = reversed[--n];
    *out = '\0';
    return out;
}

// The shown picture as the native host hashes it: 320 x 240 bytes of the
// page at the CRTC start address, row by row, then the 256 DAC entries.
struct FrameHash {
    uint64_t sum = 0, next_word = 0;
    void add(const uint8_t* bytes, uint16_t count) {
        sum += frame_hash::share(bytes, count, next_word);
        next_word += frame_hash::row_words(count);
    }
};

using host::crtc_index;
using host::graphics_data;
using host::graphics_index;
constexpr uint8_t read_map_select = 4;
constexpr int picture_width = 320, picture_height = 240;

uint8_t read_register(uint16_t index_port, uint8_t index) {
    out_byte(index_port, index);
    return in_byte(static_cast<uint16_t>(index_port + 1));
}

uint8_t row[picture_width];
uint8_t dac[256 * 3];

void capture_frame(uint32_t frame, bool write_raw) {
    int raw = -1;
    if (write_raw) {
        char name[16], path[112];
        name[0] = 'F';
        char* end = decimal(name + 1, frame, 7);
        end[0] = '.', end[1] = 'R', end[2] = 'A', end[3] = 'W', end[4] = '\0';
        capture_path(path, name);
        if ((raw = create_file(path)) < 0) capture_failed = true;
    }
    // What the adapter shows, read back from it; its index registers are
    // put back as they were, so the program finds them unchanged.
    const uint8_t saved_graphics_index = in_byte(graphics_index);
    const uint8_t saved_crtc_index = in_byte(crtc_index);
    const uint8_t saved_read_map = read_register(graphics_index, read_map_select);
    const uint16_t start =
        static_cast<uint16_t>(read_register(crtc_index, 0x0C) << 8 | read_register(crtc_index, 0x0D));
    const uint16_t pitch = static_cast<uint16_t>(read_register(crtc_index, 0x13) * 2);
    FrameHash hash;
    for (int y = 0; y < picture_height; ++y) {
        const uint16_t offset = static_cast<uint16_t>(start + y * pitch);
        for (uint8_t plane = 0; plane < 4; ++plane) {
            out_byte(graphics_index, read_map_select);
            out_byte(graphics_data, plane);
            for (int x = plane; x < picture_width; x += 4)
                row[x] = far_byte(0xA000, static_cast<uint16_t>(offset + x / 4));
        }
        hash.add(row, picture_width);
        if (raw >= 0 && !write_file(raw, row, picture_width)) capture_failed = true;
    }
    out_byte(graphics_index, read_map_select);
    out_byte(graphics_data, saved_read_map);
    out_byte(graphics_index, saved_graphics_index);
    out_byte(crtc_index, saved_crtc_index);

    out_byte(0x3C7, 0);
    for (uint16_t i = 0; i < sizeof dac; ++i) dac[i] = in_byte(0x3C9);
    hash.add(dac, sizeof dac);
    if (raw >= 0) {
        if (!write_file(raw, dac, sizeof dac) || !close_file(raw)) capture_failed = true;
    }
    if (hash_file >= 0) {
        char line[17];
        const uint64_t value = frame_hash::finish(hash.sum, picture_width, picture_height);
        for (int i = 0; i < 16; ++i) line[i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
        line[16] = '\n';
        if (!write_file(hash_file, line, sizeof line)) capture_failed = true;
    }
}

void frame_shown() {
    ++frames_shown;
    last_tick = bios_ticks();
    if (frames_shown == 1) first_tick = last_tick;
    bool write_raw = false;
    for (int i = 0; i < options.raw_count; ++i) write_raw |= options.raw_frames[i] == frames_shown;
    if (options.hash_frames || write_raw) capture_frame(frames_shown, write_raw);
    for (int i = 0; i < options.press_count; ++i) scripted_keys += options.presses[i] == frames_shown;
}

}  // namespace

void start_address_written() { start_pending = true; }

void input_status_read(uint8_t value) {
    // A frame is shown at the first vertical retrace the program sees after
    // it gave the adapter a new start address.
    if ((value & 0x08) && start_pending) {
        start_pending = false;
        frame_shown();
    }
}

bool scripted_key_waiting() { return scripted_keys > 0; }

int take_scripted_key() {
    --scripted_keys;
    return ' ';
}

bool fixed_seed(uint32_t* seed) {
    *seed = options.seed;
    return options.seed_given;
}

bool finish_run() {
    if (!options.capture_dir) return true;
    bool ok = !capture_failed;
    if (hash_file >= 0) ok &= close_file(hash_file);
    hash_file = -1;
    // Ticks from the first frame shown to the last; the count starts again
    // at midnight after 1800B0h ticks.
    uint32_t ticks = last_tick - first_tick;
    if (last_tick < first_tick) ticks += 0x1800B0;
    char text[64], path[112];
    char* at = text;
    for (const char* s = "frames "; *s;) *at++ = *s++;
    at = decimal(at, frames_shown, 1);
    for (const char* s = "\r\nticks "; *s;) *at++ = *s++;
    at = decimal(at, ticks, 1);
    *at++ = '\r', *at++ = '\n';
    capture_path(path, "RUN.TXT");
    const int file = create_file(path);
    ok &= file >= 0 && write_file(file, text, static_cast<uint16_t>(at - text)) && close_file(file);
    if (!ok) {
        set_text_mode();
        write_text(standard_error, "dieroll: cannot write the capture files in ");
        write_text(standard_error, options.capture_dir);
        write_text(standard_error, "\n");
    }
    return ok;
}

}  // namespace dos

extern "C" [[noreturn]] void dos_start() {
    uint16_t stack_pointer;
    asm volatile("movw %%sp, %0" : "=r"(stack_pointer));
    dos::start_heap(static_cast<uint16_t>(stack_pointer - dos::stack_reserve));
    const int argc = dos::parse_command_tail();
    if (dos::options.hash_frames) {
        char path[112];
        dos::capture_path(path, "FRAMES.TXT");
        if ((dos::hash_file = dos::create_file(path)) < 0) dos::fail("cannot create ", path);
    }
    host::exit(dieroll::main(argc, dos::program_argv));
}
