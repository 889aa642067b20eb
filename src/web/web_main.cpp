// The entry of the web build: the native command line, which the page makes
// from its address. In the page the program shows itself on the canvas in
// real time; under Node (no page) it runs nowhere, in virtual time, as the
// native build does with --display=none.
#include <cstdio>
#include <string>
#include <vector>

#include "app/main.h"
#include "emu/machine.h"
#include "pc/runtime.h"
#include "platform/display/host_keys.h"
#include "platform/options.h"
#include "platform/record/hash/frame_hash.h"
#include "web/page.h"

namespace host {
// The page keeps no keys of its own: the combinations with Ctrl, Alt or
// Meta, and F5, F11 and F12, stay the browser's; all others are the program's.
std::span<const HostKeyRow> host_key_rows() { return {}; }
}  // namespace host

namespace {

// What this build cannot do, or nullptr.
const char* unsupported(const host::HostOptions& options, bool page) {
    if (!options.dump_dir.empty() || !options.record_file.empty())
        return "the web build writes no pictures (--dump, --record): use the native build";
    if (options.stats) return "the web build has no --stats: use the native build";
    // Only the page can wait without holding the processor.
    if (!page && options.clock_given && options.clock == host::ClockMode::real)
        return "without its page the web build runs in virtual time only";
    return nullptr;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "dieroll: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    if (!host::parse_host_options(argc, argv, &options, &error)) return fail(error);
    if (options.help || options.version) {
        std::fputs(options.help ? host::host_help_text().c_str() : "dieroll " DIEROLL_VERSION_TEXT " (web)\n", stdout);
        return 0;
    }
    if (!options.display.row) options.display.row = &host::automatic_display();
    const bool page = options.display.row->clock == host::ClockMode::real;
    if (const char* why = unsupported(options, page)) return fail(why);
    std::unique_ptr<host::FrameListener> hasher;
    if (!options.hash_file.empty() && !(hasher = host::make_frame_hasher(options.hash_file, &error)))
        return fail(error);
    auto display = host::open_display(options.display, &error);
    if (!display) return fail(error);

    host::MachineSettings settings;
    settings.display_code = options.display_code;
    settings.press_after = options.press_after;
    settings.heap_limit = options.heap_limit;
    if (options.seed_given) settings.fixed_seed = options.seed;
    settings.count_writes = true;  // the study view can be shown at any moment
    const host::ClockMode clock = options.clock_given ? options.clock : options.display.row->clock;
    host::machine_start(settings, std::move(display),
                        clock == host::ClockMode::real ? web::make_page_clock() : host::make_clock(clock));
    if (hasher) host::machine_add_listener(std::move(hasher));

    std::vector<char*> program_argv{argv[0]};
    for (auto& arg : options.program_args) program_argv.push_back(arg.data());
    program_argv.push_back(nullptr);
    const int status = dieroll::main(static_cast<int>(program_argv.size() - 1), program_argv.data());
    if (!page) host::exit(status);
    // The page's run has waited, so main has no caller left to take an exit
    // status: the page is told instead.
    const bool finished = host::machine_finish(status);
    web::page_run_ended(finished ? status : 1);
    return status;
}
