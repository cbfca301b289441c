// Nor climb out of its folder to a header its include roots do not hold.
#include "../../engine/backends/sdl/SdlPlatform.h"
