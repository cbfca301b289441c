// The engine's base may not call SDL either.
#include <SDL2/SDL.h>
