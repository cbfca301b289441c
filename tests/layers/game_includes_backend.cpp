// The game may not pick a back end: apps do.
#include "engine/backends/sdl/SdlPlatform.h"
