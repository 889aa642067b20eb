// Given to the freestanding check: a container is refused.
#include <cstdint>
#include <vector>
