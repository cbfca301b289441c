// Every clip the game plays, as the desktop finds and decodes it: compressed files (they are most of what the
// browser build downloads), found by the names the game asks for, decoded whole by SDL_mixer, and as long as the
// headless back end takes them to be.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "Assets/Code/SoundManager.h"
#include "engine/audio/Audio.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/io/Resources.h"

TEST(SdlSoundsTest, EveryClipIsOggVorbisThatTheDesktopDecodesAtItsKnownLength) {
    engine::SdlOptions options;
    options.forceOffscreen = true;
    options.width = 200;
    options.height = 300;
    std::string error;
    auto platform = engine::SdlPlatform::Create(options, error);
    ASSERT_TRUE(platform) << error;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0) << "the dummy sound device of an offscreen run";
    const int frameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);

    engine::Resources resources(HAYMAW_RESOURCE_DIR);
    uintmax_t bytes = 0;
    for (const auto& slot : Assets::Code::kClipTable) {
        SCOPED_TRACE(slot.file);
        auto clip = resources.LoadSoundClip(std::string("Sounds/") + slot.file);
        ASSERT_TRUE(clip) << "the game's name for the clip finds its file";
        EXPECT_EQ(std::filesystem::path(clip->file).extension(), ".ogg");
        bytes += std::filesystem::file_size(clip->file);

        auto length = engine::SoundDuration(clip->file);
        ASSERT_TRUE(length) << "the headless back end knows how long the clip plays";
        EXPECT_GT(*length, 50000) << "every clip is heard for a moment at least";

        Mix_Chunk* chunk = Mix_LoadWAV(clip->file.c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        const double decoded = 1e6 * chunk->alen / frameBytes / rate;
        EXPECT_NEAR(decoded, static_cast<double>(*length), 25000) << "decoded whole, at the device's rate";
        Mix_FreeChunk(chunk);

        engine::VoiceId voice = platform->Audio().Play(*clip, 1, slot.loop);
        EXPECT_GE(voice, 0);
        platform->Audio().Stop(voice);
    }
    EXPECT_LT(bytes, 250000u) << "all the sounds together";
}

TEST(SdlSoundsTest, TheLengthOfAFileThatIsNotASoundIsUnknown) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "haymaw-sound-lengths";
    std::filesystem::create_directories(folder);
    std::ifstream in(std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/nextLevel.ogg", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(engine::OggVorbisDuration(std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/nextLevel.ogg"));
    const std::pair<const char*, std::string> files[] = {
        {"empty.ogg", ""},
        {"page-only.ogg", std::string("OggS\0\x02", 6) + std::string(40, '\0')},
        {"other.ogg", std::string("OggS", 4) + std::string(22, '\0') + std::string("\x01\x1e", 2) +
                          std::string("\x01opus__", 7) + std::string(40, '\0')},
        {"text.wav", "not a sound at all"},
        {"cut.ogg", whole.substr(0, whole.size() / 2)},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = folder / name;
        {
            std::ofstream out(file, std::ios::binary);
            out << content;
        }
        EXPECT_FALSE(engine::SoundDuration(file.string()));
    }
    std::filesystem::remove_all(folder);
}
