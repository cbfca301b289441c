#pragma once
// Animation clips and the two components that play them.
//
// A clip holds tracks of key frames (a local offset, a rotation, a scale and an opacity); each track names the
// part it moves, a child found by name under the animated object, or the object itself for the unnamed track.
// Poses are relative to the rest pose the part had when it was first animated, and a part goes back to rest
// when its clip ends.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/io/AnimationClip.h"

namespace engine {

class SpriteRenderer;

// The rest pose of one animated part, and how to put a key frame on it.
class PartPose {
public:
    explicit PartPose(Object& part);
    void Apply(const AnimationKey& key) const;
    void Restore() const;
    Object& Part() const { return *part_; }

private:
    Object* part_;
    SpriteRenderer* sprite_;
    Vec3 position_;
    float rotation_;
    Vec3 scale_;
    float alpha_;
};

// Plays one clip on its object: the tiles' wiggle.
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
    std::shared_ptr<const AnimationClip> current_;
    std::optional<PartPose> pose_;
    float time_ = 0;
};

// A small state machine over clips: a resting state, states entered by a trigger of the same name while
// resting, or by a cross-fade at any time, and the way back to rest when a one-shot state ends. A trigger set
// while another state plays waits until the animator rests again.
class Animator : public Component {
public:
    static constexpr const char* Rest = "Rest";

    void AddState(std::shared_ptr<const AnimationClip> clip);
    bool HasState(const std::string& name) const { return states_.count(name) > 0; }
    void SetTrigger(const std::string& name);
    // Switches to the state now, starting it at `normalizedTime` of its length (0: from its beginning), even when
    // it is already playing. The transition length is accepted for the caller's sake; switches are immediate.
    void CrossFade(const std::string& state, float transitionDuration, int layer = 0, float normalizedTime = 0);

    const std::string& CurrentState() const { return current_; }
    float StateTime() const { return time_; }
    // How many times a state has been entered since the start (a restart counts).
    int TimesEntered(const std::string& state) const;

protected:
    void Update() override;

private:
    void Enter(const std::string& state, float time);
    void ApplyPose();
    void RestoreParts();
    PartPose* PoseOf(const std::string& part);

    std::map<std::string, std::shared_ptr<const AnimationClip>> states_;
    std::map<std::string, PartPose> poses_;
    std::map<std::string, int> entered_;
    std::vector<std::string> pendingTriggers_;
    std::string current_ = Rest;
    float time_ = 0;
    uint64_t enteredFrame_ = UINT64_MAX;
    bool fresh_ = false;
};

}  // namespace engine
