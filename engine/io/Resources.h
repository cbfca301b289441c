#pragma once
// What the game loads by path ("Config/GameConfig", "Prefabs/Tiles/Tile23", "Animations/Idle3"), from the
// resource folder or from templates the scene code registered. A missing resource is an empty result.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/SoundClip.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

struct AnimationClip;

class Resources {
public:
    explicit Resources(std::string rootFolder);
    const std::string& Root() const { return root_; }

    // Text resources may be stored with .xml or .txt; the path names them without it.
    std::optional<std::string> LoadText(const std::string& path) const;
    // Full file name of an image (.svg or .png), or empty; the text stays valid as long as these resources.
    const std::string& ImageFile(const std::string& path) const;
    // The image's own size in pixels (an SVG's width and height, a PNG's header), if it can be read.
    std::optional<Vec2> ImageSize(const std::string& path) const;
    std::shared_ptr<const SoundClip> LoadSoundClip(const std::string& path) const;
    std::shared_ptr<const AnimationClip> LoadAnimationClip(const std::string& path) const;

    void RegisterTemplate(const std::string& path, Template tmpl);
    const Template* LoadTemplate(const std::string& path) const;

private:
    std::string Find(const std::string& path, std::initializer_list<const char*> extensions) const;

    std::string root_;
    std::map<std::string, Template> templates_;
    mutable std::map<std::string, std::string> found_;
    mutable std::map<std::string, std::shared_ptr<const AnimationClip>> clips_;
    mutable std::map<std::string, std::shared_ptr<const SoundClip>> sounds_;
};

}  // namespace engine
