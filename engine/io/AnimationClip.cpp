/*
 * Turns the XML text of a clip into tracks of time-ordered keys, and works out the pose at a given
 * time by blending the two keys around it. FromXml builds the tracks through ReadKeys, whose sort
 * gives the order that the binary search in AnimationTrack::Sample depends on. Sampling neither
 * wraps the time nor looks at the duration or loop flag, so that is left to the caller.
 */
#include "engine/io/AnimationClip.h"

#include <pugixml.hpp>

#include <algorithm>

namespace engine {

AnimationKey AnimationTrack::Sample(float time) const {
    if (keys.empty()) return {};
    if (time <= keys.front().time) return keys.front();
    if (time >= keys.back().time) return keys.back();
    // The early returns leave a time strictly between the first and last keys, so `hi` is never
    // begin() or end() and `hi - 1` exists. With keys at 0, 1 and 3, time 1.5 picks 1 and 3 and
    // gives f = 0.25.
    auto hi =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const AnimationKey& k) { return t < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    float f = span > 0 ? (time - lo->time) / span : 1;
    auto mix = [f](float a, float b) { return a + (b - a) * f; };
    return {time,
            {mix(lo->offset.x, hi->offset.x), mix(lo->offset.y, hi->offset.y)},
            mix(lo->rotation, hi->rotation),
            {mix(lo->scale.x, hi->scale.x), mix(lo->scale.y, hi->scale.y)},
            mix(lo->alpha, hi->alpha)};
}

const AnimationTrack* AnimationClip::MainTrack() const {
    for (auto& t : tracks)
        if (t.part.empty()) return &t;
    return tracks.empty() ? nullptr : &tracks.front();
}

AnimationKey AnimationClip::Sample(float time) const {
    const AnimationTrack* t = MainTrack();
    return t ? t->Sample(time) : AnimationKey{};
}

namespace {
std::vector<AnimationKey> ReadKeys(const pugi::xml_node& node) {
    std::vector<AnimationKey> keys;
    for (auto k : node.children("key")) {
        AnimationKey key;
        key.time = k.attribute("time").as_float();
        key.offset = {k.attribute("x").as_float(), k.attribute("y").as_float()};
        key.rotation = k.attribute("rotation").as_float();
        key.scale = {k.attribute("scaleX").as_float(1), k.attribute("scaleY").as_float(1)};
        key.alpha = k.attribute("alpha").as_float(1);
        keys.push_back(key);
    }
    // Stable, so keys of equal time keep their document order: between other keys, such a pair
    // makes a jump, and the later one wins at that exact time.
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    return keys;
}
}  // namespace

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
    // Pushed before the named tracks, so MainTrack finds it first even if a <track> lacks its part
    // attribute.
    if (root.child("key")) clip.tracks.push_back({"", ReadKeys(root)});
    for (auto t : root.children("track")) clip.tracks.push_back({t.attribute("part").as_string(), ReadKeys(t)});
    // A missing duration passes as 1; an explicit 0 is refused.
    if (clip.name.empty() || clip.duration <= 0) {
        error = "a clip needs a name and a positive duration";
        return std::nullopt;
    }
    return clip;
}

}  // namespace engine
