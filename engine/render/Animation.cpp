/*
 * Moves objects by sampling clips at a running time and applying each sample to a stored rest
 * pose, so that frames never build on one another. AnimationPlayer holds one pose, for its own
 * object; Animator holds one for each part its clips name and chooses the clip by state. In both,
 * Update advances the time, then wraps it, ends the clip or applies the next sample. Whatever
 * leaves a clip must restore the rest pose.
 */
#include "engine/render/Animation.h"

#include <algorithm>
#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/render/Rendering.h"
#include "engine/time/Clock.h"

namespace engine {

PartPose::PartPose(Object& part)
    : part_(&part),
      sprite_(part.GetComponentInChildren<SpriteRenderer>(true)),
      position_(part.LocalPosition()),
      rotation_(part.LocalRotation()),
      scale_(part.LocalScale()),
      alpha_(sprite_ ? sprite_->color.a : 1) {}

// Offset and rotation are added to the rest pose and scale multiplies it, but the key's alpha
// replaces the sprite's own: a sprite resting at 0.5 shows at 1 under a key of 1, until Restore.
void PartPose::Apply(const AnimationKey& key) const {
    part_->SetLocalPosition(position_ + Vec3(key.offset.x, key.offset.y, 0));
    part_->SetLocalRotation(rotation_ + key.rotation);
    part_->SetLocalScale({scale_.x * key.scale.x, scale_.y * key.scale.y, scale_.z});
    if (sprite_) sprite_->color.a = key.alpha;
}

void PartPose::Restore() const {
    part_->SetLocalPosition(position_);
    part_->SetLocalRotation(rotation_);
    part_->SetLocalScale(scale_);
    if (sprite_) sprite_->color.a = alpha_;
}

void AnimationPlayer::Play() {
    if (defaultClip) Play(defaultClip, false);
}

void AnimationPlayer::Play(std::shared_ptr<const AnimationClip> clip, bool restart) {
    if (!clip) return;
    if (current_ == clip && !restart) return;
    // The rest pose is taken only while nothing plays. Taken during a switch between clips, it
    // would record the half-animated object as its rest.
    if (!current_) pose_.emplace(GetObject());
    current_ = std::move(clip);
    time_ = 0;
    pose_->Apply(current_->Sample(0));
}

void AnimationPlayer::Stop() {
    if (!current_) return;
    current_.reset();
    pose_->Restore();
}

void AnimationPlayer::Update() {
    if (!current_) return;
    time_ += GetRuntime().Clock().DeltaTime();
    if (time_ >= current_->duration) {
        if (!current_->loop) {
            Stop();
            return;
        }
        while (time_ >= current_->duration) time_ -= current_->duration;
    }
    pose_->Apply(current_->Sample(time_));
}

void Animator::AddState(std::shared_ptr<const AnimationClip> clip) {
    if (!clip) return;
    for (const AnimationTrack& t : clip->tracks) PoseOf(t.part);  // rest poses are taken before anything moves
    // std::move only casts here, so the name can still be read as the key before the pointer is
    // handed over. A later clip of the same name replaces the earlier one.
    states_[clip->name] = std::move(clip);
}

// Searches depth first, a child's whole subtree before its next sibling, so the first match in
// that order wins. The rest pose is recorded on the first call and reused afterwards. Callers must
// expect null for a part that is not there.
PartPose* Animator::PoseOf(const std::string& part) {
    auto it = poses_.find(part);
    if (it != poses_.end()) return &it->second;
    Object* target = &GetObject();
    if (!part.empty()) {
        std::function<Object*(Object*)> find = [&](Object* o) -> Object* {
            for (Object* c : o->Children()) {
                if (c->name == part) return c;
                if (Object* deeper = find(c)) return deeper;
            }
            return nullptr;
        };
        target = find(target);
    }
    if (!target) {
        Log::Error("The animator has no part named " + part, ToString());
        return nullptr;
    }
    return &poses_.emplace(part, PartPose(*target)).first->second;
}

// Unknown names are dropped without a message. Known ones queue in order, and a name set twice
// plays twice.
void Animator::SetTrigger(const std::string& name) {
    if (states_.count(name) == 0) return;
    pendingTriggers_.push_back(name);
}

void Animator::CrossFade(const std::string& state, float transitionDuration, int layer, float normalizedTime) {
    (void)transitionDuration;
    (void)layer;
    auto it = states_.find(state);
    if (it == states_.end()) {
        Log::Error("The animator has no state " + state, ToString());
        return;
    }
    Enter(state, normalizedTime * it->second->duration);
}

int Animator::TimesEntered(const std::string& state) const {
    auto it = entered_.find(state);
    return it == entered_.end() ? 0 : it->second;
}

void Animator::Enter(const std::string& state, float time) {
    // Once in a frame is enough: asking for the same state again in that frame starts nothing new.
    const uint64_t frame = GetRuntime().Clock().FrameCount();
    if (enteredFrame_ == frame && current_ == state && time == 0) return;
    // Must come before current_ changes, since the old state's tracks tell which parts to reset. A
    // part the new clip does not move would otherwise stay in its last pose.
    RestoreParts();
    current_ = state;
    time_ = time;
    enteredFrame_ = frame;
    fresh_ = true;
    ++entered_[state];
    ApplyPose();
}

void Animator::RestoreParts() {
    auto it = states_.find(current_);
    if (it == states_.end()) return;
    for (const AnimationTrack& t : it->second->tracks)
        if (PartPose* p = PoseOf(t.part)) p->Restore();
}

void Animator::ApplyPose() {
    auto it = states_.find(current_);
    if (it == states_.end()) return;
    for (const AnimationTrack& t : it->second->tracks)
        if (PartPose* p = PoseOf(t.part)) p->Apply(t.Sample(time_));
}

void Animator::Update() {
    // A state entered since the last step starts its clock now.
    bool fresh = fresh_;
    fresh_ = false;
    if (current_ == Rest) {
        if (pendingTriggers_.empty()) return;
        // A copy, because the erase destroys the queued string.
        std::string next = pendingTriggers_.front();
        pendingTriggers_.erase(pendingTriggers_.begin());
        Enter(next, 0);
        // Enter has set this, but its first pose belongs to this very step, so the next one must
        // already advance the time.
        fresh_ = false;
        return;
    }
    if (!fresh) time_ += GetRuntime().Clock().DeltaTime();
    // Names reach Enter only after a lookup in states_, and no state is ever removed, so at()
    // finds the clip.
    const AnimationClip& clip = *states_.at(current_);
    if (time_ >= clip.duration) {
        if (!clip.loop) {
            RestoreParts();
            current_ = Rest;
            time_ = 0;
            return;
        }
        while (time_ >= clip.duration) time_ -= clip.duration;
    }
    ApplyPose();
}

}  // namespace engine
