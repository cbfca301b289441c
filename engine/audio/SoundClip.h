#pragma once
// A sound the game can play: its resource name and the file it comes from.
#include <string>

namespace engine {

struct SoundClip {
    std::string name;
    std::string file;
};

}  // namespace engine
