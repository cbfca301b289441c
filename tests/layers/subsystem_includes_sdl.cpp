// An engine subsystem may not call SDL: only a back end does.
#include <SDL.h>
