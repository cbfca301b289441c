#pragma once
// The game's fourteen sounds, each with its own audio source: music loops from the start, every other clip
// plays from its beginning when asked (a clip never overlaps itself), and music and sounds mute separately.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/AudioSource.h"
#include "engine/Component.h"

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
};
// The member of that exact name (letter case counts), if there is one.
std::optional<Clips> ClipsFromName(const std::string& name);

class SoundManager : public engine::Component {
public:
    using Clip = std::shared_ptr<const engine::SoundClip>;
    Clip background, nextLevel, eat, combine, move, addMoves, shakeNose, sniff, kwik3, kwik1, kwik2, kwik7, kwik8,
        button;
    std::map<Clips, engine::AudioSource*> audioSources;

    void PlaySound(Clips clip);
    void PlayClickButton() { PlaySound(Clips::button); }
    void SwitchMusicState(bool mute);
    void SwitchSoundsState(bool mute);

protected:
    void Start() override;

private:
    Clip ClipOf(Clips member) const;
    engine::AudioSource* GetAudioSource(const Clip& clip, engine::Object& targetObject);
    void SetupBackgroundClip();
    void SetupAddMovesClip();
};

}  // namespace Assets::Code
