#pragma once
// Animation clips (key frames of a local offset, rotation and scale) and the player that plays them on an
// object. A clip moves the object relative to the pose it had when the clip started, and puts it back there
// when a one-shot clip ends or the player stops.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

struct AnimationKey {
    float time = 0;
    Vec2 offset;
    float rotation = 0;
    Vec2 scale{1, 1};
};

struct AnimationClip {
    std::string name;
    float duration = 1;
    bool loop = false;
    std::vector<AnimationKey> keys;  // in increasing time

    AnimationKey Sample(float time) const;
    // <animation name= duration= loop=> <key time= x= y= rotation= scaleX= scaleY=/>... </animation>
    static std::optional<AnimationClip> FromXml(const std::string& text, std::string& error);
};

class AnimationPlayer : public Component {
public:
    std::shared_ptr<const AnimationClip> defaultClip;

    // Plays the default clip from its start; a clip that is already playing goes on where it is.
    void Play();
    void Play(std::shared_ptr<const AnimationClip> clip, bool restart);
    void Stop();
    bool IsPlaying() const { return current_ != nullptr; }
    const AnimationClip* Current() const { return current_.get(); }

protected:
    void Update() override;
    void OnDisable() override { Stop(); }

private:
    void ApplyPose(const AnimationKey& key);
    std::shared_ptr<const AnimationClip> current_;
    float time_ = 0;
    Vec3 restPosition_;
    float restRotation_ = 0;
    Vec3 restScale_{1, 1, 1};
};

}  // namespace engine
