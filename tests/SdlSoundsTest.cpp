// Every clip the game plays, as the desktop finds and decodes it: compressed files (they are most of what the
// browser build downloads), found by the names the game asks for, decoded whole by SDL_mixer, and as long as the
// headless back end takes them to be.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    uintmax_t bytes = 0, musicBytes = 0;
    for (const auto& slot : Assets::Code::kClipTable) {
        SCOPED_TRACE(slot.file);
        auto clip = resources.LoadSoundClip(std::string("Sounds/") + slot.file);
        ASSERT_TRUE(clip) << "the game's name for the clip finds its file";
        EXPECT_EQ(std::filesystem::path(clip->file).extension(), ".ogg");
        (slot.loop ? musicBytes : bytes) += std::filesystem::file_size(clip->file);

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
    EXPECT_LT(bytes, 150000u) << "all the effects together";
    EXPECT_LT(musicBytes, 1000000u) << "minutes of stereo music";
    EXPECT_LT(std::filesystem::file_size(std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/Page/background.ogg"), 90000u)
        << "the page's music is packed into the page's start";
}

namespace {

// A clip as the desktop hears it: decoded whole by SDL_mixer into the device's 16-bit frames.
struct Decoded {
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
    int16_t At(size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

Decoded Decode(const std::string& file) {
    Decoded d;
    int rate = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &d.channels);
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk || format != AUDIO_S16SYS) return {};
    d.samples.resize(chunk->alen / sizeof(int16_t));
    std::memcpy(d.samples.data(), chunk->abuf, d.samples.size() * sizeof(int16_t));
    Mix_FreeChunk(chunk);
    return d;
}

// The RMS of the loudest 100 ms, in dB under full scale: how loud a short clip sounds.
double LoudestDb(const Decoded& d, int rate) {
    const size_t window = static_cast<size_t>(rate) / 10;
    std::vector<double> power(d.Frames());
    for (size_t i = 0; i < power.size(); ++i)
        for (int c = 0; c < d.channels; ++c) power[i] += std::pow(d.At(i, c) / 32768.0, 2) / d.channels;
    double sum = 0, best = 0;
    for (size_t i = 0; i < power.size(); ++i) {
        sum += power[i] - (i >= window ? power[i - window] : 0.0);
        best = std::max(best, sum);
    }
    return 10 * std::log10(std::max(best, 1e-12) / static_cast<double>(window));
}

bool Clips(const Decoded& d) {
    return std::any_of(d.samples.begin(), d.samples.end(), [](int16_t v) { return v >= 32767 || v <= -32767; });
}

// Channels and rate from the Vorbis identification header, which opens the file's first page.
std::pair<int, long> VorbisFormat(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[44] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || head[26] != 1 || head[28] != 1 || std::memcmp(head + 29, "vorbis", 6) != 0) return {0, 0};
    return {head[39], head[40] | head[41] << 8 | head[42] << 16 | static_cast<long>(head[43]) << 24};
}

}  // namespace

TEST(SdlSoundsTest, TheMusicRunsForMinutesInStereoAndItsLoopHasNoClick) {
    engine::SdlOptions options;
    options.forceOffscreen = true;
    std::string error;
    auto platform = engine::SdlPlatform::Create(options, error);
    ASSERT_TRUE(platform) << error;
    int rate = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, nullptr, nullptr), 0);

    const std::string desktop = std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/background.ogg";
    EXPECT_EQ(VorbisFormat(desktop), std::make_pair(2, 44100L)) << "stereo, 44.1 kHz";
    auto length = engine::SoundDuration(desktop);
    ASSERT_TRUE(length);
    EXPECT_GE(*length, 120 * 1000000LL) << "a soundtrack of minutes, not one phrase";
    EXPECT_LE(*length, 240 * 1000000LL);
    auto page = engine::SoundDuration(std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/Page/background.ogg");
    ASSERT_TRUE(page);
    EXPECT_GE(*page, 30 * 1000000LL);

    // The page's loop is at half the device's rate: decoded whole here, its ends go through the resampler on
    // their own, which is not how a looping stream hears them (the sound script checks its seam at its own rate).
    EXPECT_FALSE(Clips(Decode(std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/Page/background.ogg")));
    const Decoded d = Decode(desktop);
    ASSERT_GT(d.Frames(), static_cast<size_t>(rate));
    EXPECT_FALSE(Clips(d));
    for (int c = 0; c < d.channels; ++c) {
        // Where the end meets the start, the wave goes on as it does anywhere else in the music: its step there is
        // no bigger than the steps the music takes from one frame to the next on most of its length.
        std::vector<int> steps;
        for (size_t i = 1; i < d.Frames(); ++i) steps.push_back(std::abs(d.At(i, c) - d.At(i - 1, c)));
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 9 / 10, steps.end());
        const int usual = std::max(steps[steps.size() * 9 / 10], 16);
        const int seam = std::abs(d.At(0, c) - d.At(d.Frames() - 1, c));
        EXPECT_LE(seam, usual) << "channel " << c << ": the loop steps by " << seam << " at its seam";
    }
}

TEST(SdlSoundsTest, ThePlayersRewardsSoundOverTheCrittersIdleSoundsAndNoClipClips) {
    engine::SdlOptions options;
    options.forceOffscreen = true;
    std::string error;
    auto platform = engine::SdlPlatform::Create(options, error);
    ASSERT_TRUE(platform) << error;
    int rate = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, nullptr, nullptr), 0);

    // The loudest 100 ms of each clip at the volume the game plays it.
    const std::set<std::string> rewards = {"eat", "combine", "nextLevel"};
    double quietestReward = 0;
    std::map<std::string, double> background;  // the critter's idle sounds, a slide, a button
    for (const auto& slot : Assets::Code::kClipTable) {
        if (slot.loop) continue;
        SCOPED_TRACE(slot.file);
        const Decoded d = Decode(std::string(HAYMAW_RESOURCE_DIR) + "/Sounds/" + slot.file + ".ogg");
        ASSERT_GT(d.Frames(), 0u);
        EXPECT_FALSE(Clips(d));
        const double heard = LoudestDb(d, rate) + 20 * std::log10(slot.volume);
        const std::string name = slot.name;
        if (rewards.count(name)) quietestReward = std::min(quietestReward, heard);
        if (name.rfind("Idle", 0) == 0 || name == "move" || name == "button") background[slot.file] = heard;
    }
    ASSERT_EQ(background.size(), 9u);
    for (const auto& [file, level] : background)
        EXPECT_LE(level, quietestReward - 3.0)
            << file << " is as loud as a reward (" << level << " against " << quietestReward << " dB)";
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
