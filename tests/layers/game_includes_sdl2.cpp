// Nor reach SDL by its other spelling.
#include <SDL2/SDL_render.h>
