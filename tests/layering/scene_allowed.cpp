// Compiled with the scene library's include path: what scene may see.
#include <cstdint>

#include "fixed/matrix.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "raster/polygon.h"
#include "scene/model.h"
#include "vga/mode.h"
