// The roll director: throw after throw until a key is waiting.
#pragma once

namespace dieroll {

// Returns nonzero once a keystroke is waiting; never reads it.
int roll_die();

}  // namespace dieroll
