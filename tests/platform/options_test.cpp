// Host options: what the program is left with, and how bad options are refused.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Parsed {
    bool ok;
    host::HostOptions options;
    std::string error;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "dieroll");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = host::parse_host_options(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

TEST(HostOptions, HostArgumentsAreRemovedWhereverTheyStand) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--seed", "7", "16"}, {"16", "--seed", "7"}, {"--seed=7", "16"}}) {
        Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.program_args, std::vector<std::string>{"16"});
        EXPECT_TRUE(p.options.seed_given);
        EXPECT_EQ(p.options.seed, 7u);
    }
}

TEST(HostOptions, ALoneDoubleDashEndsTheHostOptions) {
    Parsed p = parse({"--display=none", "--", "--seed", "12"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.display.row, host::find_display("none"));
    EXPECT_FALSE(p.options.seed_given);
    EXPECT_EQ(p.options.program_args, (std::vector<std::string>{"--seed", "12"}));
}

TEST(HostOptions, ValuesAreParsed) {
    Parsed p = parse({"--press-after", "5", "--press-after=9", "--dump", "out", "--vga=mono", "--clock=real",
                      "--heap-limit=100", "-7"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.press_after, (std::vector<uint64_t>{5, 9}));
    EXPECT_EQ(p.options.dump_dir, "out");
    EXPECT_EQ(p.options.display_code, 0x07);
    EXPECT_TRUE(p.options.clock_given);
    EXPECT_EQ(p.options.clock, host::ClockMode::real);
    EXPECT_EQ(p.options.heap_limit, 100u);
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
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptionTest,
    ::testing::Values(BadCase{{"--bogus"}, "--bogus"}, BadCase{{"--seed"}, "--seed"},
                      BadCase{{"--seed", "x1"}, "--seed"}, BadCase{{"--seed=4294967296"}, "--seed"},
                      BadCase{{"--seed=-1"}, "--seed"}, BadCase{{"--press-after=0"}, "--press-after"},
                      BadCase{{"--display=vga"}, "--display"}, BadCase{{"--clock=fast"}, "--clock"},
                      BadCase{{"--vga=ega"}, "--vga"}, BadCase{{"--help=yes"}, "--help"},
                      BadCase{{"--dump="}, "--dump"}));

TEST(HostOptions, HelpListsEveryOption) {
    const std::string help = host::host_help_text();
    for (const char* name : {"--display", "--clock", "--seed", "--press-after", "--dump", "--vga", "--help",
                             "--version", "--heap-limit"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace

namespace {

// The README's table of options must name every option --help lists.
TEST(HostOptions, TheReadmeListsEveryOption) {
    std::ifstream readme(DIEROLL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    std::istringstream help(host::host_help_text());
    int options = 0;
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  --", 0) != 0) continue;
        const std::string name = line.substr(2, line.find_first_of(" =", 2) - 2);
        EXPECT_NE(text.find("| `" + name), std::string::npos) << name << " is missing from the README";
        options++;
    }
    EXPECT_GT(options, 0);
}

// The README's table of displays is the display table, row for row.
TEST(HostOptions, TheReadmeListsEveryDisplayAsTheTableHasIt) {
    std::ifstream readme(DIEROLL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    const std::string help = host::host_help_text();
    for (const auto& row : host::display_rows()) {
        EXPECT_NE(text.find("| `" + std::string(row.name) + "` | " + row.help + " |"), std::string::npos)
            << row.name << " is missing from the README, or its help differs";
        EXPECT_NE(help.find(std::string("  ") + row.name + " "), std::string::npos) << row.name << " not in --help";
    }
}

}  // namespace
