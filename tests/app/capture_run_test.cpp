// Whole runs of the program, as it draws them: at every refresh and every
// frame shown that a listener reads, the picture the machine keeps up to
// date from the writes it saw equals a whole capture, and the hash kept row
// by row equals the hash read afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/main.h"
#include "emu/machine.h"
#include "platform/record/hash/frame_hash.h"

namespace {

struct Checks {
    uint64_t refreshes = 0, frames = 0, differing = 0, hashes_differing = 0;
};

class CaptureChecker final : public host::FrameListener {
public:
    // Reads one refresh in every, as a recording may: the others are not
    // captured at all.
    CaptureChecker(Checks* checks, uint64_t every) : checks_(checks), every_(every) {}
    bool reads_next_refresh() const override { return seen_ % every_ == 0; }
    void refresh(const host::Picture& picture, int64_t) override {
        if (seen_++ % every_ != 0) return;
        checks_->refreshes++;
        check(picture);
    }
    void frame_shown(const host::Picture& picture, uint64_t) override {
        checks_->frames++;
        check(picture);
        if (hasher_->hash(picture) != host::hash_picture(picture)) checks_->hashes_differing++;
    }

private:
    void check(const host::Picture& picture) {
        host::capture_picture(whole_.get());
        const size_t pixels = static_cast<size_t>(whole_->width) * whole_->height;
        if (picture.width != whole_->width || picture.height != whole_->height ||
            std::memcmp(picture.pixels, whole_->pixels, pixels) != 0 ||
            std::memcmp(picture.dac, whole_->dac, sizeof whole_->dac) != 0)
            checks_->differing++;
    }

    Checks* checks_;
    const uint64_t every_;
    uint64_t seen_ = 0;
    std::unique_ptr<host::Picture> whole_ = std::make_unique<host::Picture>();
    std::unique_ptr<host::PictureHasher> hasher_ = std::make_unique<host::PictureHasher>();
};

TEST(CaptureRun, EveryPictureOfWholeRunsEqualsAWholeCapture) {
    struct Run {
        uint32_t seed;
        uint64_t press_after;
        std::string size;
        uint64_t every;  // refreshes read
    };
    // The label and the credits of the one; the big die of the other, its
    // refreshes read one in three.
    for (const Run& run : {Run{2, 1200, "12", 1}, Run{7, 700, "20", 3}}) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        host::MachineSettings settings;
        settings.fixed_seed = run.seed;
        settings.press_after = {run.press_after};
        host::machine_start(settings, nullptr);
        Checks checks;
        host::machine_add_listener(std::make_unique<CaptureChecker>(&checks, run.every));
        std::string name = "dieroll", size = run.size;
        char* argv[] = {name.data(), size.data(), nullptr};
        EXPECT_EQ(dieroll::main(2, argv), 0);
        EXPECT_TRUE(host::machine_finish());
        EXPECT_GT(checks.frames, run.press_after);
        EXPECT_GE(checks.refreshes * run.every, checks.frames);
        EXPECT_EQ(checks.differing, 0u) << "of " << checks.refreshes + checks.frames << " pictures";
        EXPECT_EQ(checks.hashes_differing, 0u) << "of " << checks.frames << " frames";
    }
}

}  // namespace
