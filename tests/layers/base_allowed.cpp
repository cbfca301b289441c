// What the base and a subsystem may include, so that their refusals are the roots' doing.
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/time/Tween.h"
