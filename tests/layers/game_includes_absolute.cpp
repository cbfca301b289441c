// Nor name a header by where it lies on this machine.
#include "/usr/include/SDL2/SDL.h"
