// Compiled with the scene library's include path: the emulated PC is not on it.
#include "emu/adapter.h"
