// Host options: what the program is left with, and how bad options are refused.
#include "platform/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/host_keys.h"
#include "platform/manual.h"

namespace {

// Outcome of one parse. The tests read options only after asserting ok, and error only matters for
// a refusal.
struct Parsed {
    bool ok;
    host::HostOptions options;
    std::string error;
};

// Runs the parser on args as main would get them. args is taken by value because the name is put
// in front and the parser is given writable pointers into the strings.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "dieroll");
    // The pointers are taken only after the insert above, which moves the strings and would leave
    // earlier pointers stale.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = host::parse_host_options(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

// A value after a space and one after an equals sign are both taken out, before or after the
// program's own 16, and the leading program name is not in program_args either.
TEST(HostOptions, HostArgumentsAreRemovedWhereverTheyStand) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--seed", "7", "16"}, {"16", "--seed", "7"}, {"--seed=7", "16"}}) {
        Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.program_args, std::vector<std::string>{"16"});
        EXPECT_TRUE(p.options.seed_given);
        EXPECT_EQ(p.options.seed, 7u);
    }
}

// The double dash itself is dropped, and what follows goes to the program untouched, even where it
// is spelled like a host option.
TEST(HostOptions, ALoneDoubleDashEndsTheHostOptions) {
    Parsed p = parse({"--display=none", "--", "--seed", "12"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.display.row, host::find_display("none"));
    EXPECT_FALSE(p.options.seed_given);
    EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"--seed", "12"}));
}

// A repeated --press-after collects its values in order, the .GIF ending is accepted in capitals
// with the name kept as typed, and -7 with its single dash is left to the program.
TEST(HostOptions, ValuesAreParsed) {
    Parsed p = parse({"--press-after", "5", "--press-after=9", "--dump", "out", "--vga=mono", "--clock=real",
                      "--heap-limit=100", "--record=Run.GIF", "--record-scale=3", "--colours=mono", "-7"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.press_after, (std::vector<uint64_t>{5, 9}));
    EXPECT_EQ(p.options.dump_dir, "out");
    EXPECT_EQ(p.options.display_code, 0x07);
    EXPECT_TRUE(p.options.clock_given);
    EXPECT_EQ(p.options.clock, host::ClockMode::real);
    EXPECT_EQ(p.options.heap_limit, 100u);
    EXPECT_EQ(p.options.record_file, "Run.GIF");
    EXPECT_EQ(p.options.record_scale, 3);
    EXPECT_EQ(p.options.display.terminal_colours, host::TerminalColours::mono);
    EXPECT_EQ(p.options.program_args, std::vector<std::string>{"-7"});
}

struct BadCase {
    std::vector<std::string> args;
    const char* named;  // the message must name this
};

class BadOptionTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptionTest, IsRefusedWithAMessageNamingIt) {
    Parsed p = parse(GetParam().args);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(GetParam().named), std::string::npos) << p.error;
    // Even a newline at the end of the message fails here.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line";
}

// 4294967296 is 2^32, one more than 32 bits hold. The --record cases must name the ending .gif,
// which a bare ".gif" with nothing before it does not satisfy.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptionTest,
    ::testing::Values(BadCase{{"--bogus"}, "--bogus"}, BadCase{{"--seed"}, "--seed"},
                      BadCase{{"--seed", "x1"}, "--seed"}, BadCase{{"--seed=4294967296"}, "--seed"},
                      BadCase{{"--seed=-1"}, "--seed"}, BadCase{{"--press-after=0"}, "--press-after"},
                      BadCase{{"--display=vga"}, "--display"}, BadCase{{"--clock=fast"}, "--clock"},
                      BadCase{{"--vga=ega"}, "--vga"}, BadCase{{"--help=yes"}, "--help"},
                      BadCase{{"--dump="}, "--dump"}, BadCase{{"--record=run.png"}, ".gif"},
                      BadCase{{"--record=run"}, ".gif"}, BadCase{{"--record=.gif"}, ".gif"},
                      BadCase{{"--record-scale=0"}, "--record-scale"}, BadCase{{"--record-scale=9"}, "--record-scale"},
                      BadCase{{"--colours=16"}, "--colours"}));

TEST(HostOptions, HelpListsEveryOptionAndHostKeyAndSaysWhatTheSizeArgumentIs) {
    const std::string help = host::host_help_text();
    for (const auto& row : host::option_rows())
        EXPECT_NE(help.find(std::string("  --") + row.name), std::string::npos) << row.name;
    for (const auto& row : host::host_key_rows()) EXPECT_NE(help.find(row.keys), std::string::npos) << row.keys;
    // The newline inside one phrase pins the line break, so wrapping the help text differently
    // fails this test.
    for (const char* said : {"clamped to 4..24", "not a number\ncounts as 4", "-h and -V", "COLORTERM", "NO_COLOR",
                             "--colours", "TERM unset or dumb"})
        EXPECT_NE(help.find(said), std::string::npos) << said;
}

// The manual is made from the same tables: every option, display and host
// key is in it, and roff takes it without a warning.
TEST(HostOptions, TheManualHasEveryOptionDisplayAndKey) {
    const std::string page = host::manual_page("9.9");
    // rfind from position 0 can match only at the very start, so the title must open the page.
    EXPECT_EQ(page.rfind(".TH DIEROLL 6 \"\" \"dieroll 9.9\"", 0), 0u) << page.substr(0, 80);
    for (const auto& row : host::option_rows()) {
        std::string name = row.name;
        // Roff hyphens are written with a backslash. In record-scale the dash at 6 moves to 7 when
        // the backslash goes in, and the search resumes at 8; a smaller step would find the same
        // dash forever.
        for (size_t at = 0; (at = name.find('-', at)) != std::string::npos; at += 2) name.insert(at, "\\");
        EXPECT_NE(page.find("\\fB\\-\\-" + name + "\\fR"), std::string::npos) << row.name;
    }
    for (const auto& row : host::display_rows())
        EXPECT_NE(page.find(std::string("\\fB") + row.name + "\\fR"), std::string::npos) << row.name;
    for (const auto& row : host::host_key_rows())
        EXPECT_NE(page.find(std::string("\\fB") + row.keys + "\\fR"), std::string::npos) << row.keys;
    // No line may start as a roff request by accident.
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
        // The line starts with a dot or a quote, so its first three characters can match only from
        // a dot in this list, and a quote always fails.
        EXPECT_NE(std::string(".TH.SH.TP.PP.B ").find(line.substr(0, 3)), std::string::npos) << line;
    }

    // The checks above have already run, so without groff only the rendering is skipped.
    if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is missing: not rendered";
    const std::string path = ::testing::TempDir() + "dieroll-manual-" + std::to_string(::getpid()) + ".6";
    // The temporary stream closes at the end of this statement, so the page is on disk before
    // groff opens it.
    std::ofstream(path) << page;
    // -z drops the rendered output and 2>&1 sends the warnings into the pipe, which carries only
    // standard output.
    FILE* warnings = popen(("groff -man -ww -z " + path + " 2>&1").c_str(), "r");
    ASSERT_NE(warnings, nullptr);
    std::string said;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, warnings)) said += buffer;
    EXPECT_EQ(pclose(warnings), 0);
    EXPECT_EQ(said, "");
    std::remove(path.c_str());
}

}  // namespace

namespace {

// The README's table of options must name every option --help lists.
TEST(HostOptions, TheReadmeListsEveryOption) {
    std::ifstream readme(DIEROLL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    // Without the parentheses around the first iterator this would declare a function.
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    std::istringstream help(host::host_help_text());
    int options = 0;
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  --", 0) != 0) continue;
        // For "  --seed=N" the search stops at 8, giving six characters from 2: "--seed". With no
        // space or equals sign the count is huge and substr takes the rest of the line.
        const std::string name = line.substr(2, line.find_first_of(" =", 2) - 2);
        EXPECT_NE(text.find("| `" + name), std::string::npos) << name << " is missing from the README";
        options++;
    }
    // If the help layout changed so that no line matched, the loop would check nothing and pass.
    EXPECT_GT(options, 0);
}

// The README's table of displays is the display table, row for row.
TEST(HostOptions, TheReadmeListsEveryDisplayAsTheTableHasIt) {
    std::ifstream readme(DIEROLL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    const std::string help = host::host_help_text();
    for (const auto& row : host::display_rows()) {
        // The help must match word for word, so rewording a display row means editing the README
        // too.
        EXPECT_NE(text.find("| `" + std::string(row.name) + "` | " + row.help + " |"), std::string::npos)
            << row.name << " is missing from the README, or its help differs";
        EXPECT_NE(help.find(std::string("  ") + row.name + " "), std::string::npos) << row.name << " not in --help";
    }
}

}  // namespace
