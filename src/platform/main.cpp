// The process entry: the host takes its options, sets the machine up, runs
// the program's main and puts everything back on every way out.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/main.h"
#include "emu/machine.h"
#include "pc/runtime.h"
#include "platform/display/run_identity.h"
#include "platform/options.h"
#include "platform/quote.h"
#include "platform/record/hash/frame_hash.h"
#include "platform/record/output_file.h"
#include "platform/record/stats/stats.h"
#include "platform/study/study_output.h"
#include "platform/study/study_view.h"
#if DIEROLL_HAVE_GIF
#include "platform/record/gif/gif_recorder.h"
#endif
#if DIEROLL_HAVE_PNG
#include "platform/record/png/png_dump.h"
#endif

namespace {

// The signal that is ending the run, 0 while none is.
volatile sig_atomic_t stopping_signal = 0;

// Ends the process by signal n with its default action, so that the shell
// sees the status it expects (128 + n).
[[noreturn]] void end_by_signal(int n) {
    std::signal(n, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, n);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(n);
    _exit(128 + n);
}

// At the machine's next safe point: every output finished, the terminal and
// the display put back, then the signal takes its course.
void stop_at_safe_point() {
    const int n = stopping_signal;
    host::machine_finish(128 + n);
    end_by_signal(n);
}

// The handler only notes the signal; a second one ends the run at once,
// with the terminal put back.
void on_stop_signal(int n) {
    if (stopping_signal != 0) {
        host::machine_emergency_restore();
        end_by_signal(n);
    }
    stopping_signal = n;
    host::machine_request_stop();
}

// An abort (a failed assertion) can finish nothing safely; it puts the
// terminal back and goes on as it would.
void on_abort(int n) {
    host::machine_emergency_restore();
    end_by_signal(n);
}

void install_signal_handlers() {
    host::machine_set_stop_action(stop_at_safe_point);
    for (int n : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction action {};
        // A signal ignored from the start (nohup) stays ignored.
        if (sigaction(n, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        sigaction(n, &action, nullptr);
    }
    std::signal(SIGABRT, on_abort);
}

// With 0, 1 or 2 closed, the next file opened would take its number and
// messages would land in a recording; they are opened on /dev/null.
void ensure_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// --help and --version: a write that fails is an error, as for any output.
int print_and_exit(const std::string& text, const char* what) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "dieroll: cannot write %s: %s\n", what, std::strerror(errno));
    return 1;
}

// Outputs made before the run starts. A refusal after they were made
// removes them again, so that a refused run leaves everything as it was.
struct Outputs {
    std::vector<std::unique_ptr<host::FrameListener>> listeners;

    int refuse(const std::string& message) {
        for (auto& listener : listeners) listener->abandon();
        std::fprintf(stderr, "dieroll: %s\n", message.c_str());
        return 2;
    }
};

// The options that name files: two of them naming one file is refused.
std::string same_file_named_twice(const host::HostOptions& o) {
    const std::pair<const char*, const std::string*> named[] = {{"--record", &o.record_file},
                                                                {"--hash-frames", &o.hash_file},
                                                                {"--study-log", &o.study_log},
                                                                {"--dump", &o.dump_dir}};
    for (size_t i = 0; i < std::size(named); ++i)
        for (size_t j = i + 1; j < std::size(named); ++j)
            if (!named[i].second->empty() && !named[j].second->empty() &&
                host::same_output(*named[i].second, *named[j].second))
                return std::string(named[i].first) + " and " + named[j].first + " both name " +
                       host::quoted(*named[i].second);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    ensure_standard_descriptors();
    install_signal_handlers();
    host::HostOptions options;
    std::string error;
    if (!host::parse_host_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "dieroll: %s\n", error.c_str());
        return 2;
    }
    if (options.help) return print_and_exit(host::host_help_text(), "the help");
    if (options.version)
        return print_and_exit(std::string("dieroll ") + DIEROLL_VERSION_TEXT + "\n" + host::built_parts_text(),
                              "the version");

    // Every check that can refuse the run comes before anything is written.
    Outputs outputs;
    if (!options.display.row) options.display.row = &host::automatic_display();
    const std::string display_name = options.display.row->name;
    if (options.study && display_name != "window" && display_name != "none")
        return outputs.refuse("--study needs the window, or --display=none with --dump");
    if (const std::string twice = same_file_named_twice(options); !twice.empty())
        return outputs.refuse(twice + ": give each its own file");
#if !DIEROLL_HAVE_PNG
    if (!options.dump_dir.empty())
        return outputs.refuse("this dieroll was built without frame dumps: install libpng-dev and rebuild");
#endif
#if !DIEROLL_HAVE_GIF
    if (!options.record_file.empty())
        return outputs.refuse("this dieroll was built without recording: install libgif-dev and rebuild");
#endif
    // The seed is always the host's, so that the title can name it and
    // --seed can give the same run again.
    const uint32_t seed = options.seed_given ? options.seed : static_cast<uint32_t>(std::time(nullptr));
    host::set_run_identity(seed, dieroll::die_size_from_argument(
                                     options.program_args.empty() ? nullptr : options.program_args[0].c_str()));
    if (options.study && display_name == "window") options.display.composer = host::make_study_composer();
    auto display = host::open_display(options.display, &error);
    if (!display) return outputs.refuse(error);
    const host::ClockMode clock = options.clock_given ? options.clock : options.display.row->clock;
    // Without a key to come, only the program's own refusal (no colour VGA)
    // ends a run.
    if (clock == host::ClockMode::virtual_time && !display->takes_input() && options.press_after.empty() &&
        options.display_code == host::MachineSettings{}.display_code && options.heap_limit == UINT64_MAX)
        return outputs.refuse(
            "this run would never end: in virtual time with no keyboard nothing can press a "
            "key; give --press-after=N, or a display (--display=terminal or window)");

        // Now the files, each under a temporary name until it is complete.
#if DIEROLL_HAVE_PNG
    if (!options.dump_dir.empty()) {
        bool created = false;
        if (!host::prepare_dump_directory(options.dump_dir, &created, &error)) return outputs.refuse(error);
        outputs.listeners.push_back(host::make_frame_dumper(options.dump_dir, created));
        if (options.study) outputs.listeners.push_back(host::make_study_dumper(options.dump_dir));
    }
#endif
#if DIEROLL_HAVE_GIF
    if (!options.record_file.empty()) {
        auto recorder =
            host::make_gif_recorder(options.record_file, options.record_every, options.record_scale, &error);
        if (!recorder) return outputs.refuse(error);
        outputs.listeners.push_back(std::move(recorder));
    }
#endif
    if (!options.hash_file.empty()) {
        auto hasher = host::make_frame_hasher(options.hash_file, &error);
        if (!hasher) return outputs.refuse(error);
        outputs.listeners.push_back(std::move(hasher));
    }
    if (!options.study_log.empty()) {
        auto study_log = host::make_study_log(options.study_log, &error);
        if (!study_log) return outputs.refuse(error);
        outputs.listeners.push_back(std::move(study_log));
    }
    if (options.stats) outputs.listeners.push_back(host::make_stats_reporter());

    // Headless, the title goes to standard error, where a seed from the
    // clock would otherwise be lost.
    if (display_name == "none" && !options.seed_given) std::fprintf(stderr, "%s\n", host::run_title().c_str());

    host::MachineSettings settings;
    settings.display_code = options.display_code;
    settings.press_after = options.press_after;
    settings.heap_limit = options.heap_limit;
    settings.fixed_seed = seed;
    settings.count_writes = options.study || !options.study_log.empty();
    host::machine_start(settings, std::move(display), host::make_clock(clock));
    for (auto& listener : outputs.listeners) host::machine_add_listener(std::move(listener));

    // The program sees its own name and the arguments the host left.
    std::vector<char*> program_argv{argv[0]};
    for (auto& arg : options.program_args) program_argv.push_back(arg.data());
    program_argv.push_back(nullptr);
    int status = dieroll::main(static_cast<int>(program_argv.size() - 1), program_argv.data());
    host::exit(status);
}
