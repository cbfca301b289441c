#pragma once
// The social login's place in the scene. There is no login service behind it.
#include "engine/core/Component.h"

namespace Assets::Code {

class FacebookManager : public engine::Component {};

}  // namespace Assets::Code
