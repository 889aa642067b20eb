// Whole runs of the program, as it draws them: at every refresh and every
// frame shown, the picture the machine keeps up to date from the writes it
// saw equals a whole capture, and the hash kept row by row equals the hash
// read afresh.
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
    explicit CaptureChecker(Checks* checks) : checks_(checks) {}
    void refresh(const host::Picture& picture, int64_t) override {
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
    std::unique_ptr<host::Picture> whole_ = std::make_unique<host::Picture>();
    std::unique_ptr<host::PictureHasher> hasher_ = std::make_unique<host::PictureHasher>();
};

TEST(CaptureRun, EveryPictureOfWholeRunsEqualsAWholeCapture) {
    struct Run {
        uint32_t seed;
        uint64_t press_after;
        std::string size;
    };
    // The label and the credits of the one; the big die of the other.
    for (const Run& run : {Run{2, 1200, "12"}, Run{7, 700, "20"}}) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        host::MachineSettings settings;
        settings.fixed_seed = run.seed;
        settings.press_after = {run.press_after};
        host::machine_start(settings, nullptr);
        Checks checks;
        host::machine_add_listener(std::make_unique<CaptureChecker>(&checks));
        std::string name = "dieroll", size = run.size;
        char* argv[] = {name.data(), size.data(), nullptr};
        EXPECT_EQ(dieroll::main(2, argv), 0);
        EXPECT_TRUE(host::machine_finish());
        EXPECT_GT(checks.frames, run.press_after);
        EXPECT_GE(checks.refreshes, checks.frames);
        EXPECT_EQ(checks.differing, 0u) << "of " << checks.refreshes + checks.frames << " pictures";
        EXPECT_EQ(checks.hashes_differing, 0u) << "of " << checks.frames << " frames";
    }
}

}  // namespace
