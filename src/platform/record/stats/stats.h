// --stats: figures of the run, one line each on standard error at the end.
#pragma once
#include <memory>

#include "emu/machine.h"

namespace host {

std::unique_ptr<FrameListener> make_stats_reporter();

}  // namespace host
