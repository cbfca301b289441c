// The window's own events: losing focus counts as going away, like minimising, and sound stops while away.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/io/Resources.h"

namespace {

void Send(Uint8 windowEvent) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = windowEvent;
    SDL_PushEvent(&e);
}

// The looping music streams on the mixer's music track; the other clips play on its channels.
bool Quiet() { return Mix_PausedMusic() != 0 || Mix_Paused(-1) > 0; }
bool Heard() { return Mix_PausedMusic() == 0 && Mix_Paused(-1) == 0; }

}  // namespace

TEST(SdlAwayTest, FocusLossAndMinimisingAreAwayUntilBothAreOver) {
    engine::SdlOptions options;
    options.forceOffscreen = true;
    options.width = 200;
    options.height = 300;
    std::string error;
    auto platform = engine::SdlPlatform::Create(options, error);
    ASSERT_TRUE(platform) << error;
    engine::Input input;
    auto poll = [&] {
        input.BeginFrame();
        platform->PollInput(input);
        return input.WentAwayThisFrame();
    };
    ASSERT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "the dummy sound device of an offscreen run";
    EXPECT_FALSE(poll());
    engine::SoundClip music;
    music.file = std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/background.ogg";
    ASSERT_GE(platform->Audio().Play(music, 1, true), 0);

    Send(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(poll()) << "another window took the focus";
    EXPECT_TRUE(Quiet()) << "nothing is heard while away";
    EXPECT_FALSE(poll()) << "going away is told once";

    Send(SDL_WINDOWEVENT_MINIMIZED);
    Send(SDL_WINDOWEVENT_FOCUS_GAINED);  // a minimised window can get the focus back before it is shown
    EXPECT_FALSE(poll());
    EXPECT_TRUE(Quiet()) << "still away while minimised";
    Send(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(poll());
    EXPECT_TRUE(Heard()) << "back: the sound goes on";

    Send(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(poll()) << "away again";
}
