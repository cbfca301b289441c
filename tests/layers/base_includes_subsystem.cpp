// The base of the engine (objects, components, scene, time) may not see the subsystems built on it.
#include "engine/render/Rendering.h"
