#pragma once
// The game's fourteen sounds, each with its own voice: music loops from the start, every other clip plays
// from its beginning when asked (a clip never overlaps itself), and music and sounds mute separately.
#include <map>
#include <memory>

#include "engine/Audio.h"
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

class SoundManager : public engine::Component {
public:
    using Clip = std::shared_ptr<const engine::SoundClip>;
    Clip background, nextLevel, eat, combine, move, addMoves, shakeNose, sniff, kwik3, kwik1, kwik2, kwik7, kwik8,
        button;

    void PlaySound(Clips clip);
    void PlayClickButton() { PlaySound(Clips::button); }
    void SwitchMusicState(bool mute);
    void SwitchSoundsState(bool mute);

protected:
    void Start() override;

private:
    struct Source {
        Clip clip;
        float volume = 1;
        bool loop = false;
        bool mute = false;
        engine::VoiceId voice = -1;
    };
    Clip ClipOf(Clips member) const;
    void Apply(Source& s);
    std::map<Clips, Source> audioSources;
};

}  // namespace Assets::Code
