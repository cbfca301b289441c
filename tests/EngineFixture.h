#pragma once
// A headless engine for tests, with its own empty data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Assets/Scene/GameScene.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/core/Log.h"
#include "engine/host/Engine.h"
#include "engine/web/WebRequest.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetEcho(false);
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dataDir = std::filesystem::temp_directory_path() / ("haymaw-test-" + std::string(info->test_suite_name()) +
                                                            "-" + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dataDir);
        MakeEngine();
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dataDir);
        engine::Log::SetEcho(true);
    }
    // A new engine on the same data folder, as at the next launch.
    void MakeEngine() {
        engine_.reset();
        // Offline unless a test asks: the game's own tests send nothing to the configuration server.
        engine_ = std::make_unique<engine::Engine>(
            platform, engine::EngineOptions{resourceDir, dataDir.string(), uint64_t{42}, true, !online,
                                            haymaw::kAppName, haymaw::kAppTitle});
        // Online means a device with a network route, whatever the routes of the machine running the test.
        if (online) engine_->Web().SetRouteCheck([] { return true; });
    }
    engine::Engine& E() { return *engine_; }
    engine::Scene& S() { return engine_->GetScene(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->Step();
    }

    engine::HeadlessPlatform platform;
    std::string resourceDir = HAYMAW_RESOURCE_DIR;
    bool online = false;
    std::filesystem::path dataDir;
    std::unique_ptr<engine::Engine> engine_;
};
