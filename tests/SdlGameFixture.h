#pragma once
// The real game in an offscreen window of the SDL back end (its software renderer, frames of 1/60 s), played
// through the pointer like a player would, with a data folder of its own that goes with it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/time/Jobs.h"

struct SdlGame {
    // `platform` stays null (and `error` says why) when the window cannot be made.
    explicit SdlGame(const std::string& name, engine::SdlOptions options = {}, uint64_t seed = 5)
        : dir(std::filesystem::temp_directory_path() / ("haymaw-" + name + "-" + std::to_string(::getpid()))) {
        engine::Log::SetEcho(false);
        std::filesystem::remove_all(dir);
        options.forceOffscreen = true;
        options.fixedStep = true;
        platform = engine::SdlPlatform::Create(options, error);
        if (!platform) return;
        game = std::make_unique<engine::Engine>(
            *platform, engine::EngineOptions{HAYMAW_RESOURCE_DIR, dir.string(), seed, true, true, haymaw::kAppName,
                                             haymaw::kAppTitle});
        haymaw::BuildGameScene(*game);
        play = std::make_unique<haymaw::Playback>(*game, *platform);
        play->Attach();
    }
    ~SdlGame() {
        if (game) game->Jobs().WaitAll();
        play.reset();
        game.reset();
        platform.reset();
        std::filesystem::remove_all(dir);
        engine::Log::SetEcho(true);
    }
    SdlGame(const SdlGame&) = delete;
    SdlGame& operator=(const SdlGame&) = delete;

    std::filesystem::path dir;
    std::string error;
    std::unique_ptr<engine::SdlPlatform> platform;
    std::unique_ptr<engine::Engine> game;
    std::unique_ptr<haymaw::Playback> play;
};
