// Installing the program as a user would: `cmake --install` into a scratch
// prefix, and the Debian package from CPack unpacked into a scratch root;
// then the installed program runs headless and shows the same frames as
// the one in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "display/run_support.h"

namespace {

namespace fs = std::filesystem;
using display_test::have_program;
using display_test::output_of;
using display_test::png_header;
using display_test::slurp;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

#if DIEROLL_HAVE_PNG
const int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
#endif

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  (std::string("dieroll-install-") + info->name() + "-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs a command, bounded in time; its standard output and error and
    // status go to the test's log when it fails.
    bool run(const std::string& command, std::string* out = nullptr) {
        const fs::path log = scratch / "log";
        const int status = std::system(("timeout 120 " + command + " >" + quoted(log) + " 2>&1").c_str());
        if (out) *out = slurp(log);
        if (status != 0) ADD_FAILURE() << command << " failed (" << status << "):\n" << slurp(log);
        return status == 0;
    }

    // The frame hashes of a short headless run of the given program.
    std::string hashes_of(const fs::path& program) {
        const fs::path file = scratch / "hashes";
        fs::remove(file);
        if (!run(quoted(program) + " --display=none --seed=5 --press-after=40 --hash-frames=" + quoted(file) + " 14"))
            return "";
        return slurp(file);
    }

    // What every installation holds, under prefix (the usual /usr layout).
    void expect_installed_files(const fs::path& prefix) {
        EXPECT_TRUE(fs::is_regular_file(prefix / "bin/dieroll"));
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/applications/dieroll.desktop"));
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/dieroll/LICENSE"));
#if DIEROLL_HAVE_PNG
        for (int size : icon_sizes) {
            const std::string name = std::to_string(size) + "x" + std::to_string(size);
            EXPECT_EQ(png_header(prefix / "share/icons/hicolor" / name / "apps/dieroll.png"),
                      (display_test::PngHeader{size, size, 2}))
                << name;
        }
#endif
        const std::string built = hashes_of(DIEROLL_BINARY);
        EXPECT_NE(built, "");
        EXPECT_EQ(hashes_of(prefix / "bin/dieroll"), built);
        expect_manual_says_what_help_says(prefix);
    }

    // The installed manual, as man renders it, names every option the
    // installed program's --help lists.
    void expect_manual_says_what_help_says(const fs::path& prefix) {
        const fs::path page = prefix / "share/man/man6/dieroll.6";
        ASSERT_TRUE(fs::is_regular_file(page));
        std::string help, manual;
        ASSERT_TRUE(run(quoted(prefix / "bin/dieroll") + " --help", &help));
        if (!have_program("man")) return;  // the page is there; rendering it needs man-db
        ASSERT_TRUE(run("env MANWIDTH=80 man -l " + quoted(page), &manual));
        EXPECT_NE(manual.find("dieroll - a die thrown onto a floor"), std::string::npos) << manual;
        std::istringstream lines(help);
        int options = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  --", 0) != 0) continue;
            const std::string option = line.substr(2, line.find(' ', 2) - 2);  // --name or --name=VALUE
            // A tag of its own, at the start of an indented line.
            const size_t at = manual.find("\n       " + option);
            const char after = at == std::string::npos ? 'x' : manual[at + 8 + option.size()];
            EXPECT_TRUE(after == '\n' || after == ' ') << option << " is not in the manual";
            options++;
        }
        EXPECT_GT(options, 10);
    }

    fs::path scratch;
};

TEST_F(InstallTest, CmakeInstallPutsProgramDesktopEntryIconsAndLicenceInPlace) {
    ASSERT_TRUE(run(quoted(CMAKE_COMMAND) + " --install " + quoted(DIEROLL_BUILD_DIR) + " --prefix " +
                    quoted(scratch / "usr")));
    expect_installed_files(scratch / "usr");
    const std::string entry = slurp(scratch / "usr/share/applications/dieroll.desktop");
    EXPECT_NE(entry.find("\nExec=dieroll\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=dieroll\n"), std::string::npos) << entry;
    if (!have_program("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is missing (desktop-file-utils)";
    EXPECT_TRUE(run("desktop-file-validate " + quoted(scratch / "usr/share/applications/dieroll.desktop")));
}

// A fresh configuration says, part by part, what it found to build.
TEST_F(InstallTest, ConfiguringSaysWhichOptionalPartsItFound) {
    std::string said;
    ASSERT_TRUE(run(quoted(CMAKE_COMMAND) + " -S " + quoted(DIEROLL_SOURCE_DIR) + " -B " + quoted(scratch / "build") +
                        " -DDIEROLL_TESTS=OFF -DDIEROLL_BENCH=OFF",
                    &said));
    for (const char* part : {"window display", "frame dumps", "GIF recording", "DOS program", "browser page"}) {
        const size_t at = said.find(std::string("-- dieroll: ") + part);
        ASSERT_NE(at, std::string::npos) << part << " not reported:\n" << said;
        const std::string line = said.substr(at, said.find('\n', at) - at);
        EXPECT_TRUE(line.find(": yes") != std::string::npos || line.find(": no (") != std::string::npos) << line;
    }
}

TEST_F(InstallTest, DebianPackageNamesRuntimeLibrariesAndRunsFromScratchRoot) {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is missing (dpkg, dpkg-dev): no Debian package to build";
    const fs::path config = fs::path(DIEROLL_BUILD_DIR) / "CPackConfig.cmake";
    ASSERT_TRUE(run(quoted(CPACK_COMMAND) + " -G DEB --config " + quoted(config) + " -B " + quoted(scratch / "pack")));
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(scratch / "pack"))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << "cpack wrote no .deb";

    std::string depends;
    ASSERT_TRUE(run("dpkg-deb -f " + quoted(deb) + " Depends", &depends));
    std::vector<std::string> libraries;
#if DIEROLL_HAVE_PNG
    libraries.push_back("libpng16");
#endif
#if DIEROLL_HAVE_SDL2
    libraries.push_back("libsdl2");
#endif
#if DIEROLL_HAVE_GIF
    libraries.push_back("libgif");
#endif
    for (const auto& library : libraries)
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;

    ASSERT_TRUE(run("dpkg -x " + quoted(deb) + " " + quoted(scratch / "root")));
    expect_installed_files(scratch / "root/usr");
}

}  // namespace
