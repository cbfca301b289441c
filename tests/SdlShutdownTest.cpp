// The real back end going away while its worker is making an image: the worker finishes (or drops) that image
// before SDL and SDL_image, which it reads the file through, are shut down.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/backends/sdl/SdlRaster.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/render/Camera.h"

TEST(SdlShutdownTest, TheWorkerIsStoppedBeforeTheLibrariesItUsesQuit) {
    engine::Log::SetEcho(false);
    const auto dir = std::filesystem::temp_directory_path() / ("haymaw-test-shutdown-" + std::to_string(::getpid()));
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    std::atomic<bool> held{false}, videoUp{false}, imagesUp{false};
    // Holds the worker inside its first image until the platform asks it to stop, then looks at the libraries.
    engine::RasterWorker::beforeRaster = [&](const engine::RasterWorker& worker) {
        if (held.exchange(true)) return;
        {
            std::lock_guard lock(mutex);
            inside = true;
        }
        changed.notify_all();
        while (!worker.StopAsked()) std::this_thread::yield();
        videoUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
        imagesUp = (IMG_Init(0) & IMG_INIT_PNG) != 0;
    };
    {
        engine::SdlOptions options;
        options.forceOffscreen = true;
        options.fixedStep = true;
        options.width = 270;
        options.height = 480;
        std::string error;
        auto platform = engine::SdlPlatform::Create(options, error);
        ASSERT_TRUE(platform) << error;
        {
            engine::Engine engine(*platform, engine::EngineOptions{HAYMAW_RESOURCE_DIR, (dir / "data").string(),
                                                                   uint64_t{1}, false, true, "haymaw-test", ""});
            engine.GetScene().CreateObject("camera")->AddComponent<engine::Camera>();
            engine.Step();  // the window's view is known
            const std::string art = std::string(HAYMAW_RESOURCE_DIR) + "/Art/UI/toggle_off.svg";
            engine::DrawItem item;
            item.image = art;
            item.size = {1.5f, 1.5f};
            engine::DrawList waiting{item};
            platform->Prepare(waiting, engine.MainCamera());
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return inside; });
        }
        platform.reset();  // with the image still being made
    }
    engine::RasterWorker::beforeRaster = nullptr;
    std::filesystem::remove_all(dir);
    engine::Log::SetEcho(true);
    EXPECT_TRUE(videoUp) << "SDL was shut down under the worker";
    EXPECT_TRUE(imagesUp) << "SDL_image was shut down under the worker";
}

// An image that throws while the worker makes it fails alone, told like a file that cannot be read; the worker
// goes on with the next.
TEST(SdlShutdownTest, AnImageThatThrowsOnTheWorkerFailsAloneAndIsLogged) {
    engine::Log::SetEcho(false);
    engine::LogCapture log;
    const std::string bad = std::string(HAYMAW_RESOURCE_DIR) + "/Art/UI/toggle_off.svg";
    const std::string good = std::string(HAYMAW_RESOURCE_DIR) + "/Art/UI/bar_fill.svg";
    engine::RasterWorker::beforeRaster = [](const engine::RasterWorker&) {
        static std::atomic<int> calls{0};
        if (calls++ == 0) throw std::runtime_error("out of pixels");
    };
    std::vector<engine::RasterPixels> done;
    {
        engine::RasterWorker worker;
        worker.Request(bad, 40, 40);
        worker.Request(good, 40, 40);
        while (done.size() < 2) {
            for (auto& p : worker.TakeFinished()) done.push_back(std::move(p));
            std::this_thread::yield();
        }
    }
    engine::RasterWorker::beforeRaster = nullptr;
    engine::Log::SetEcho(true);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].file, bad);
    EXPECT_EQ(done[0].surface, nullptr);
    EXPECT_FALSE(done[0].error.empty());
    EXPECT_EQ(done[1].file, good);
    EXPECT_NE(done[1].surface, nullptr) << done[1].error;
    EXPECT_TRUE(log.Contains("out of pixels", engine::LogLevel::Error));
}
