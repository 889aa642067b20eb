// The display table: the automatic choice takes the first row that is built
// and can show itself here, and says why the rows before it were passed over.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display/table.h"

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DisplayTable, AutomaticTakesTheFirstRowThatCanShowItselfHere) {
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal; the test needs it not to be";
    ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_STREQ(host::automatic_display().name, "none");
    const std::string why = host::describe_automatic_display();
    EXPECT_EQ(why.rfind("none (", 0), 0u) << why;
    EXPECT_NE(why.find("not terminal: it needs standard output to be a terminal"), std::string::npos) << why;
    EXPECT_EQ(host::automatic_display().clock, host::ClockMode::virtual_time);

    ScopedEnv desktop("DISPLAY", ":99");
    const host::DisplayRow* window = host::find_display("window");
    ASSERT_NE(window, nullptr);
    if (window->open) {
        EXPECT_EQ(&host::automatic_display(), window);
        EXPECT_EQ(window->clock, host::ClockMode::real);
    } else {
        EXPECT_STREQ(host::automatic_display().name, "none");
        EXPECT_NE(host::describe_automatic_display().find("built without it (install libsdl2-dev"), std::string::npos);
    }
}

TEST(DisplayTable, ADisplayNotBuiltIsRefusedNamingItsPackage) {
    for (const auto& row : host::display_rows()) {
        if (row.open) continue;
        host::DisplaySettings settings;
        settings.row = &row;
        std::string error;
        EXPECT_EQ(host::open_display(settings, &error), nullptr);
        EXPECT_NE(error.find(row.package), std::string::npos) << error;
    }
}

}  // namespace
