// The game may not call SDL.
#include <SDL.h>
