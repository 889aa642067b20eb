// The process entry: the host takes its options, sets the machine up, runs
// the program's main and puts everything back on every way out.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/main.h"
#include "platform/record/hash/frame_hash.h"
#include "emu/machine.h"
#include "platform/display/run_identity.h"
#include "platform/options.h"
#include "pc/runtime.h"
#include "platform/record/stats/stats.h"
#include "platform/study/study_output.h"
#if DIEROLL_HAVE_GIF
#include "platform/record/gif/gif_recorder.h"
#endif
#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif

namespace {

void on_signal(int signal_number) {
    host::machine_emergency_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    if (!host::parse_host_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "dieroll: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(host::host_help_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("dieroll %s\n%s", DIEROLL_VERSION_TEXT, host::built_parts_text().c_str());
        return 0;
    }
    if (!options.dump_dir.empty()) {
#if DIEROLL_HAVE_PNG
        const bool ready = host::prepare_dump_directory(options.dump_dir, &error);
#else
        const bool ready = false;
        error = "this dieroll was built without frame dumps: install libpng-dev and rebuild";
#endif
        if (!ready) {
            std::fprintf(stderr, "dieroll: %s\n", error.c_str());
            return 2;
        }
    }
    std::unique_ptr<host::FrameListener> recorder;
    if (!options.record_file.empty()) {
#if DIEROLL_HAVE_GIF
        recorder = host::make_gif_recorder(options.record_file, options.record_every, options.record_scale, &error);
#else
        error = "this dieroll was built without recording: install libgif-dev and rebuild";
#endif
        if (!recorder) {
            std::fprintf(stderr, "dieroll: %s\n", error.c_str());
            return 2;
        }
    }
    if (!options.display.row) options.display.row = &host::automatic_display();
    std::unique_ptr<host::FrameListener> hasher;
    if (!options.hash_file.empty() && !(hasher = host::make_frame_hasher(options.hash_file, &error))) {
        std::fprintf(stderr, "dieroll: %s\n", error.c_str());
        return 2;
    }
    // The seed is always the host's, so that the title can name it and
    // --seed can give the same run again.
    const uint32_t seed = options.seed_given ? options.seed : static_cast<uint32_t>(std::time(nullptr));
    host::set_run_identity(seed, dieroll::die_size_from_argument(
                                     options.program_args.empty() ? nullptr : options.program_args[0].c_str()));

    const std::string display_name = options.display.row->name;
    if (options.study && display_name != "window" && display_name != "none") {
        std::fprintf(stderr, "dieroll: --study needs the window, or --display=none with --dump\n");
        return 2;
    }
    std::unique_ptr<host::FrameListener> study_log;
    if (!options.study_log.empty() && !(study_log = host::make_study_log(options.study_log, &error))) {
        std::fprintf(stderr, "dieroll: %s\n", error.c_str());
        return 2;
    }
    auto display = host::open_display(options.display, &error);
    if (!display) {
        std::fprintf(stderr, "dieroll: %s\n", error.c_str());
        return 2;
    }
    // Headless, the title goes to standard error, where a seed from the
    // clock would otherwise be lost.
    if (std::strcmp(options.display.row->name, "none") == 0 && !options.seed_given)
        std::fprintf(stderr, "%s\n", host::run_title().c_str());

    host::MachineSettings settings;
    settings.display_code = options.display_code;
    settings.press_after = options.press_after;
    settings.heap_limit = options.heap_limit;
    settings.fixed_seed = seed;
    const host::ClockMode clock = options.clock_given ? options.clock : options.display.row->clock;
    host::machine_start(settings, std::move(display), host::make_clock(clock));
#if DIEROLL_HAVE_PNG
    if (!options.dump_dir.empty()) host::machine_add_listener(host::make_frame_dumper(options.dump_dir));
    if (options.study && !options.dump_dir.empty())
        host::machine_add_listener(host::make_study_dumper(options.dump_dir));
#endif
    if (hasher) host::machine_add_listener(std::move(hasher));
    if (recorder) host::machine_add_listener(std::move(recorder));
    if (options.stats) host::machine_add_listener(host::make_stats_reporter());
    if (study_log) host::machine_add_listener(std::move(study_log));

    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, on_signal);

    // The program sees its own name and the arguments the host left.
    std::vector<char*> program_argv{argv[0]};
    for (auto& arg : options.program_args) program_argv.push_back(arg.data());
    program_argv.push_back(nullptr);
    int status = dieroll::main(static_cast<int>(program_argv.size() - 1), program_argv.data());
    host::exit(status);
}
