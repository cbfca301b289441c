// What a subsystem may include: the base and the other subsystems.
#include "engine/audio/Audio.h"
#include "engine/core/Scene.h"
#include "engine/io/Files.h"
#include "engine/render/Rendering.h"
