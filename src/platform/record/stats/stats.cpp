#include "platform/record/stats/stats.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace host {

namespace {

int64_t process_cpu_ns() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Intervals go into 10 us bins up to a second; the worst is kept exactly.
constexpr int64_t bin_ns = 10000;
constexpr size_t bins = 100000;

class StatsReporter final : public FrameListener {
public:
    StatsReporter() : histogram_(bins + 1, 0), cpu_start_ns_(process_cpu_ns()) {}

    // The moment the picture went to the display, on the machine's clock:
    // real time includes how late the host was, virtual time does not.
    void refresh(const Picture&, int64_t) override {
        const int64_t now = machine_now_ns();
        if (refreshes_ == 0) first_ns_ = now;
        else record_interval(now - last_ns_);
        last_ns_ = now;
        refreshes_++;
    }

    void frame_shown(const Picture&, uint64_t frame) override { frames_ = frame; }
    // Times and counts only.
    bool reads_refresh_pictures() const override { return false; }
    bool reads_frame_pictures() const override { return false; }

    bool finish(std::string*) override {
        const double cpu_ms = static_cast<double>(process_cpu_ns() - cpu_start_ns_) / 1e6;
        const double seconds = static_cast<double>(last_ns_ - first_ns_) / 1e9;
        std::fprintf(stderr, "refreshes shown: %llu\n", static_cast<unsigned long long>(refreshes_));
        std::fprintf(stderr, "frames drawn: %llu\n", static_cast<unsigned long long>(frames_));
        std::fprintf(stderr, "average rate: %.2f frames/s over %.2f s\n",
                     seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0, seconds);
        std::fprintf(stderr, "worst interval between pictures: %.3f ms\n", static_cast<double>(worst_ns_) / 1e6);
        std::fprintf(stderr, "99th-percentile interval between pictures: %.3f ms\n",
                     static_cast<double>(percentile_ns(0.99)) / 1e6);
        std::fprintf(stderr, "processor time per frame: %.3f ms\n",
                     frames_ ? cpu_ms / static_cast<double>(frames_) : 0.0);
        return true;
    }

private:
    void record_interval(int64_t interval_ns) {
        worst_ns_ = std::max(worst_ns_, interval_ns);
        histogram_[std::min(static_cast<size_t>(std::max<int64_t>(interval_ns, 0) / bin_ns), bins)]++;
        intervals_++;
    }

    // The upper edge of the bin that holds the given share of the
    // intervals (the worst interval, if it lies beyond the bins).
    int64_t percentile_ns(double share) const {
        if (intervals_ == 0) return 0;
        const uint64_t wanted = static_cast<uint64_t>(share * static_cast<double>(intervals_) + 0.999999);
        uint64_t seen = 0;
        for (size_t i = 0; i < bins; ++i) {
            seen += histogram_[i];
            if (seen >= wanted) return std::min(static_cast<int64_t>(i + 1) * bin_ns, worst_ns_);
        }
        return worst_ns_;
    }

    std::vector<uint64_t> histogram_;
    const int64_t cpu_start_ns_;
    uint64_t refreshes_ = 0, frames_ = 0, intervals_ = 0;
    int64_t first_ns_ = 0, last_ns_ = 0, worst_ns_ = 0;
};

}  // namespace

std::unique_ptr<FrameListener> make_stats_reporter() { return std::make_unique<StatsReporter>(); }

}  // namespace host
