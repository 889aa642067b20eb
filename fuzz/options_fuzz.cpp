// The host's option parser and the program's size argument on any command
// line: no crash, a refusal says why in one line of printable text, and the
// size is always 4..24.
#include <cstdint>
#include <string>
#include <vector>

#include "app/main.h"
#include "fuzz_support.h"
#include "platform/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The arguments are the input's pieces between zero bytes.
    std::vector<std::string> words = {"dieroll"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) words.push_back(word), word.clear();
        else word += static_cast<char>(data[i]);
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    host::HostOptions options;
    std::string error;
    if (!host::parse_host_options(static_cast<int>(words.size()), argv.data(), &options, &error)) {
        fuzz::check(!error.empty(), "a refusal says why");
        // No control character, nor U+0080..U+009F in UTF-8.
        for (size_t i = 0; i < error.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(error[i]);
            fuzz::check(b >= 0x20 && b != 0x7F, "a refusal is one line without control characters");
            if (b == 0xC2 && i + 1 < error.size())
                fuzz::check(static_cast<uint8_t>(error[i + 1]) >= 0xA0, "a refusal has no C1 control characters");
        }
        return 0;
    }
    const char* size_argument = options.program_args.empty() ? nullptr : options.program_args[0].c_str();
    const int16_t die_size = dieroll::die_size_from_argument(size_argument);
    fuzz::check(die_size >= 4 && die_size <= 24, "the die size is 4..24");
    return 0;
}
