/*
 * Loads key-framed clips from XML and plays one at a time on an object. FromXml checks the clip
 * and sorts its keys, Sample relies on that order to blend two neighbours, and Update advances the
 * time and hands the sampled key to ApplyPose. Each pose is built from the stored rest pose, not
 * from the previous frame, so rounding errors do not pile up.
 */
#include "engine/Animation.h"

#include <pugixml.hpp>

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

// Without keys the result is the neutral key: no offset, no turn, scale 1. Times outside the keys
// hold the first or last one, so past these checks upper_bound has a key on both sides. With x = 0
// at time 0 and x = 10 at time 2, time 0.5 gives f = 0.25 and x = 2.5.
AnimationKey AnimationClip::Sample(float time) const {
    if (keys.empty()) return {};
    if (time <= keys.front().time) return keys.front();
    if (time >= keys.back().time) return keys.back();
    auto hi = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const AnimationKey& k) { return t < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    float f = span > 0 ? (time - lo->time) / span : 1;
    auto mix = [f](float a, float b) { return a + (b - a) * f; };
    return {time,
            {mix(lo->offset.x, hi->offset.x), mix(lo->offset.y, hi->offset.y)},
            mix(lo->rotation, hi->rotation),
            {mix(lo->scale.x, hi->scale.x), mix(lo->scale.y, hi->scale.y)}};
}

std::optional<AnimationClip> AnimationClip::FromXml(const std::string& text, std::string& error) {
    pugi::xml_document doc;
    auto parsed = doc.load_string(text.c_str());
    if (!parsed) {
        error = parsed.description();
        return std::nullopt;
    }
    auto root = doc.child("animation");
    if (!root) {
        error = "no <animation> element";
        return std::nullopt;
    }
    AnimationClip clip;
    clip.name = root.attribute("name").as_string();
    clip.duration = root.attribute("duration").as_float(1);
    clip.loop = root.attribute("loop").as_bool(false);
    for (auto k : root.children("key")) {
        AnimationKey key;
        key.time = k.attribute("time").as_float();
        key.offset = {k.attribute("x").as_float(), k.attribute("y").as_float()};
        key.rotation = k.attribute("rotation").as_float();
        key.scale = {k.attribute("scaleX").as_float(1), k.attribute("scaleY").as_float(1)};
        clip.keys.push_back(key);
    }
    // Stable, so keys sharing a time stay in file order: the blend runs up to the first of them
    // and leaves from the last, which makes a jump.
    std::stable_sort(clip.keys.begin(), clip.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    if (clip.name.empty() || clip.duration <= 0) {
        error = "a clip needs a name and a positive duration";
        return std::nullopt;
    }
    return clip;
}

void AnimationPlayer::Play() {
    if (defaultClip) Play(defaultClip, false);
}

void AnimationPlayer::Play(std::shared_ptr<const AnimationClip> clip, bool restart) {
    if (!clip) return;
    if (current_ == clip && !restart) return;
    // Only taken from idle. On a switch or restart midway the object is already displaced, and
    // that pose would become the new rest.
    if (!current_) {
        restPosition_ = GetObject().LocalPosition();
        restRotation_ = GetObject().LocalRotation();
        restScale_ = GetObject().LocalScale();
    }
    current_ = std::move(clip);
    time_ = 0;
    ApplyPose(current_->Sample(0));
}

void AnimationPlayer::Stop() {
    if (!current_) return;
    current_.reset();
    GetObject().SetLocalPosition(restPosition_);
    GetObject().SetLocalRotation(restRotation_);
    GetObject().SetLocalScale(restScale_);
}

void AnimationPlayer::Update() {
    if (!current_) return;
    time_ += GetEngine().Clock().DeltaTime();
    // A one-shot goes back to rest; a loop carries the surplus over, so with duration 0.5 a time
    // of 1.2 becomes 0.2. The subtraction needs a duration above zero to end, which FromXml
    // enforces.
    if (time_ >= current_->duration) {
        if (!current_->loop) {
            Stop();
            return;
        }
        while (time_ >= current_->duration) time_ -= current_->duration;
    }
    ApplyPose(current_->Sample(time_));
}

void AnimationPlayer::ApplyPose(const AnimationKey& key) {
    Object& o = GetObject();
    o.SetLocalPosition(restPosition_ + Vec3(key.offset.x, key.offset.y, 0));
    o.SetLocalRotation(restRotation_ + key.rotation);
    o.SetLocalScale({restScale_.x * key.scale.x, restScale_.y * key.scale.y, restScale_.z});
}

}  // namespace engine
