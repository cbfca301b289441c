/*
 * Finds resources by a path below the root folder, mostly given without its extension, and loads
 * them. Lookups of files go through Find, which refuses paths that leave the folder. Image, sound
 * and animation results are kept by path, failures included, so a file that appears after a failed
 * lookup is not noticed. Texts and image sizes are read anew on each call, and templates come only
 * from RegisterTemplate.
 */
#include "engine/io/Resources.h"
#include "engine/io/AnimationClip.h"
#include "engine/io/Files.h"

#include <pugixml.hpp>

#include "engine/core/Log.h"

namespace engine {

namespace {
// Resource paths come from our own code and data, but a path that climbs out of the folder is refused anyway.
bool SafePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // The loop also runs when start equals the size, so that the empty piece after a trailing
    // slash is seen: "a/" is refused, while "a/b" ends after "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        start = end + 1;
    }
    return true;
}
}  // namespace

Resources::Resources(std::string rootFolder) : root_(std::move(rootFolder)) {}

// The order of the extensions is the order of preference: with ".svg" before ".png", the SVG wins
// when both exist. An empty result means a refused path or no file.
std::string Resources::Find(const std::string& path, std::initializer_list<const char*> extensions) const {
    if (!SafePath(path)) return {};
    for (const char* ext : extensions) {
        std::string file = root_ + "/" + path + ext;
        if (Files::Exists(file)) return file;
    }
    return {};
}

std::optional<std::string> Resources::LoadText(const std::string& path) const {
    // The empty extension comes last and lets a path carry its own, as in "notes.md".
    std::string file = Find(path, {".xml", ".txt", ""});
    if (file.empty()) return std::nullopt;
    return Files::ReadAllText(file);
}

const std::string& Resources::ImageFile(const std::string& path) const {
    auto it = found_.find(path);
    if (it != found_.end()) return it->second;
    return found_[path] = Find(path, {".svg", ".png"});
}

std::optional<Vec2> Resources::ImageSize(const std::string& path) const {
    std::string file = ImageFile(path);
    if (file.empty()) return std::nullopt;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
        auto bytes = Files::ReadAllBytes(file);
        // A PNG holds its width at byte 16 and its height at byte 20, each as four bytes with the
        // highest first, so 24 bytes are enough. The bytes 0, 0, 2, 28 give 2 * 256 + 28 = 540.
        if (!bytes || bytes->size() < 24) return std::nullopt;
        auto be32 = [&](size_t at) {
            return static_cast<float>((uint32_t{(*bytes)[at]} << 24) | (uint32_t{(*bytes)[at + 1]} << 16) |
                                      (uint32_t{(*bytes)[at + 2]} << 8) | uint32_t{(*bytes)[at + 3]});
        };
        return Vec2{be32(16), be32(20)};
    }
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) return std::nullopt;
    pugi::xml_node svg = doc.child("svg");
    float w = svg.attribute("width").as_float(), h = svg.attribute("height").as_float();
    // A missing svg element or attribute reads as 0 and so ends here too.
    if (w <= 0 || h <= 0) return std::nullopt;
    return Vec2{w, h};
}

std::shared_ptr<const SoundClip> Resources::LoadSoundClip(const std::string& path) const {
    auto it = sounds_.find(path);
    if (it != sounds_.end()) return it->second;
    std::string file = Find(path, {".wav", ".ogg"});
    std::shared_ptr<const SoundClip> clip;
    if (!file.empty()) {
        auto slash = path.rfind('/');
        // The clip is given the last part of the path, "hit" for "sfx/hit", along with the file
        // found.
        clip = std::make_shared<SoundClip>(SoundClip{slash == std::string::npos ? path : path.substr(slash + 1), file});
    }
    sounds_[path] = clip;
    return clip;
}

std::shared_ptr<const AnimationClip> Resources::LoadAnimationClip(const std::string& path) const {
    auto it = clips_.find(path);
    if (it != clips_.end()) return it->second;
    std::shared_ptr<const AnimationClip> clip;
    std::string file = Find(path, {".anim"});
    if (!file.empty()) {
        std::string error;
        auto text = Files::ReadAllText(file);
        auto parsed = text ? AnimationClip::FromXml(*text, error) : std::nullopt;
        if (parsed)
            clip = std::make_shared<AnimationClip>(std::move(*parsed));
        else
            Log::Error("The animation " + file + " cannot be read: " + (text ? error : "unreadable file"));
    }
    // A null clip is stored as well, so a broken animation is read and logged once, not at each
    // request.
    clips_[path] = clip;
    return clip;
}

void Resources::RegisterTemplate(const std::string& path, Template tmpl) { templates_[path] = std::move(tmpl); }

const Template* Resources::LoadTemplate(const std::string& path) const {
    auto it = templates_.find(path);
    // A template registered empty counts as absent. The pointer leads into the map, so registering
    // the same path again changes what it points to.
    return it == templates_.end() || !it->second ? nullptr : &it->second;
}

}  // namespace engine
