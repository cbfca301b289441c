#pragma once
// The game's sixteen sounds, each with its own audio source: music loops from the start, every other clip
// plays from its beginning when asked (a clip never overlaps itself), and music and sounds mute separately.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

namespace Assets::Code {

enum class Clips {
    background = 0,
    nextLevel = 1,
    eat = 2,
    combine = 3,
    move = 4,
    addMoves = 5,
    Idle2 = 6,
    Idle3 = 7,
    Idle4 = 8,
    Idle5 = 9,
    Idle6 = 10,
    Idle7 = 11,
    Idle8 = 12,
    button = 13,
    combine2 = 14,  // the collapse sound of a cascade's second pass, higher
    combine3 = 15,  // and of its third and later passes, higher still
};
// The member of that exact name (letter case counts), if there is one.
std::optional<Clips> ClipsFromName(const std::string& name);

class SoundManager : public engine::Component {
public:
    using Clip = std::shared_ptr<const engine::SoundClip>;
    Clip background, nextLevel, eat, combine, move, addMoves, shakeNose, sniff, kwik3, kwik1, kwik2, kwik7, kwik8,
        button, combine2, combine3;
    std::map<Clips, engine::AudioSource*> audioSources;

    void PlaySound(Clips clip);
    void PlayClickButton() { PlaySound(Clips::button); }
    void SwitchMusicState(bool mute);
    void SwitchSoundsState(bool mute);

protected:
    void Start() override;

private:
    engine::AudioSource* GetAudioSource(const Clip& clip, engine::Object& targetObject);
};

// The sixteen sounds, each once: its member and the member's name (idle animations name their sound so), the
// file under "Sounds/" that the scene loads into the clip field of the same name (tools/sounds/make_sounds.py
// reads this table to know which files to make), its volume and whether it loops. The idle members do not play
// the files of their names' order: Idle4 is kwik3, Idle5 kwik1, Idle6 kwik2.
struct ClipSlot {
    Clips member;
    const char* name;
    const char* file;
    SoundManager::Clip SoundManager::*field;
    float volume;
    bool loop;
};
inline constexpr ClipSlot kClipTable[] = {
    {Clips::background, "background", "background", &SoundManager::background, 0.5f, true},
    {Clips::nextLevel, "nextLevel", "nextLevel", &SoundManager::nextLevel, 1.0f, false},
    {Clips::eat, "eat", "eat", &SoundManager::eat, 1.0f, false},
    {Clips::combine, "combine", "combine", &SoundManager::combine, 1.0f, false},
    {Clips::move, "move", "move", &SoundManager::move, 1.0f, false},
    {Clips::addMoves, "addMoves", "addMoves", &SoundManager::addMoves, 0.5f, false},
    {Clips::Idle2, "Idle2", "shakeNose", &SoundManager::shakeNose, 1.0f, false},
    {Clips::Idle3, "Idle3", "sniff", &SoundManager::sniff, 1.0f, false},
    {Clips::Idle4, "Idle4", "kwik3", &SoundManager::kwik3, 1.0f, false},
    {Clips::Idle5, "Idle5", "kwik1", &SoundManager::kwik1, 1.0f, false},
    {Clips::Idle6, "Idle6", "kwik2", &SoundManager::kwik2, 1.0f, false},
    {Clips::Idle7, "Idle7", "kwik7", &SoundManager::kwik7, 1.0f, false},
    {Clips::Idle8, "Idle8", "kwik8", &SoundManager::kwik8, 1.0f, false},
    {Clips::button, "button", "button", &SoundManager::button, 1.0f, false},
    {Clips::combine2, "combine2", "combine2", &SoundManager::combine2, 1.0f, false},
    {Clips::combine3, "combine3", "combine3", &SoundManager::combine3, 1.0f, false},
};

}  // namespace Assets::Code
