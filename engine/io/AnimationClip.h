#pragma once
// An animation clip as the resources load it: tracks of key frames (a local offset, a rotation, a scale and an
// opacity); each track names the part it moves, a child found by name under the animated object, or the object
// itself for the unnamed track. The components that play clips are in engine/render/Animation.h.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct AnimationKey {
    float time = 0;
    Vec2 offset;
    float rotation = 0;
    Vec2 scale{1, 1};
    float alpha = 1;
};

struct AnimationTrack {
    std::string part;                // empty: the animated object itself
    std::vector<AnimationKey> keys;  // in increasing time
    AnimationKey Sample(float time) const;
};

struct AnimationClip {
    std::string name;
    float duration = 1;
    bool loop = false;
    std::vector<AnimationTrack> tracks;

    // The unnamed track, or the first one.
    const AnimationTrack* MainTrack() const;
    AnimationKey Sample(float time) const;
    // <animation name= duration= loop=>
    //   <key time= x= y= rotation= scaleX= scaleY= alpha=/>...              (the object itself)
    //   <track part="ear_left"> <key .../>... </track>...                   (named parts)
    // </animation>
    static std::optional<AnimationClip> FromXml(const std::string& text, std::string& error);
};

}  // namespace engine
