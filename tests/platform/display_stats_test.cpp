// --stats: the figures printed at the end of a run.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "platform/record/stats/stats.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Stats, OneLinePerFigureFromTheTimesOfThePictures) {
    host::machine_start(host::MachineSettings{}, nullptr);  // virtual time, text mode: no refreshes of its own
    auto stats = host::make_stats_reporter();
    auto picture = std::make_unique<host::Picture>();
    // 201 pictures a refresh apart, with one late by a third of a refresh
    // in the middle; a frame drawn every second refresh.
    int64_t now = 0;
    for (int i = 0; i <= 200; ++i) {
        now += i == 100 ? 22244289 : 16683217;
        host::machine_wait_until(now);
        stats->refresh(*picture, now);
        if (i % 2 == 0) stats->frame_shown(*picture, static_cast<uint64_t>(i / 2 + 1));
    }
    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_TRUE(stats->finish(&error));
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "refreshes shown: 201");
    EXPECT_EQ(lines[1], "frames drawn: 101");
    // 200 intervals: 199 x 16.683217 + 22.244289 ms = 3.342204 s.
    EXPECT_EQ(lines[2], "average rate: 30.22 frames/s over 3.34 s");
    EXPECT_EQ(lines[3], "worst interval between pictures: 22.244 ms");
    // The 99th percentile is a plain refresh, to the 10 us of its bin.
    EXPECT_EQ(lines[4], "99th-percentile interval between pictures: 16.690 ms");
    EXPECT_EQ(lines[5].rfind("processor time per frame: ", 0), 0u) << lines[5];
}

}  // namespace
