// The display that shows nothing and takes no keys.
#include "platform/display/table.h"

namespace host {

namespace {

class NoDisplay final : public Display {
public:
    bool wants_pictures() const override { return false; }
    bool takes_input() const override { return false; }
    void present(const Picture&) override {}
};

}  // namespace

std::unique_ptr<Display> open_no_display(const DisplaySettings&, std::string*) { return std::make_unique<NoDisplay>(); }

}  // namespace host
