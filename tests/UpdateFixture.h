#pragma once
// What the configuration update's end-to-end tests share: the real configuration server on 127.0.0.1 publishing a
// folder of the test's own, the lines it logs, the game's built-in files turned towards it, and the game started
// again on the same data folder with every request it sends answered.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "apps/haymaw-config-server/ConfigServer.h"
#include "engine/time/Jobs.h"
#include "engine/web/WebRequest.h"

namespace update_test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The built-in files are the templates of the tests' own: a change there must not quietly leave the game talking
// to the built-in address.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "the text no longer holds " << from;
    else
        text.replace(at, from.size(), to);
    return text;
}

inline std::string Base(int port) { return "http://127.0.0.1:" + std::to_string(port); }

inline constexpr engine::WebTimeouts kGenerous{engine::SecondsToMicros(5), engine::SecondsToMicros(10)};

}  // namespace update_test

class UpdateTest : public GameTest {
protected:
    void SetUp() override {
        online = true;  // against servers of the test's own on loopback
        GameTest::SetUp();
        root = dataDir.string() + "-published";
        std::filesystem::create_directories(root);
    }
    void TearDown() override {
        GameTest::TearDown();
        StopOtherServers();
        server.reset();
        std::filesystem::remove_all(root);
    }
    // The test's other servers, stopped once the game is gone and before the real one.
    virtual void StopOtherServers() {}

    // The real server's options for ROOT, its log lines kept; on a port of its own unless given one.
    haymaw::ConfigServerOptions ServerOptions(int port = 0) {
        return {root.string(), "127.0.0.1", port, [this](const std::string& line) {
                    std::lock_guard lock(logMutex);
                    serverLog.push_back(line);
                }};
    }
    // Starts the real server afresh, with an empty log.
    void StartServer(const haymaw::ConfigServerOptions& options) {
        server.reset();
        {
            std::lock_guard lock(logMutex);
            serverLog.clear();
        }
        server = std::make_unique<haymaw::ConfigServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    std::string Real() const { return update_test::Base(server->Port()); }

    // The built-in game configuration asking `digestBase` for digests and `filesBase` for files, with a start of
    // its own.
    std::string Config(const std::string& digestBase, const std::string& filesBase, int startMoves) const {
        using update_test::Replace;
        std::string text = update_test::ReadFile(std::filesystem::path(HAYMAW_RESOURCE_DIR) / "Config/GameConfig.xml");
        text = Replace(text, "http://127.0.0.1:8642/hash", digestBase + "/hash");
        text = Replace(text, "http://127.0.0.1:8642/files/", filesBase + "/files/");
        return Replace(text, "key=\"startMoves\"><entry chars=\"25\"",
                       "key=\"startMoves\"><entry chars=\"" + std::to_string(startMoves) + "\"");
    }
    std::string Texts(const std::string& level) const {
        return update_test::Replace(
            update_test::ReadFile(std::filesystem::path(HAYMAW_RESOURCE_DIR) / "Config/Localize.xml"),
            "locale=\"en\" chars=\"Level \"", "locale=\"en\" chars=\"" + level + "\"");
    }
    // The game starts on the same data folder, as at the next launch, and every request it sends is answered.
    void Launch(bool offline = false, engine::WebTimeouts timeouts = update_test::kGenerous) {
        play.reset();
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>(
            platform, engine::EngineOptions{resourceDir, dataDir.string(), uint64_t{42}, true, offline,
                                            haymaw::kAppName, haymaw::kAppTitle});
        E().Web().SetRouteCheck([] { return true; });
        E().Web().SetTimeouts(timeouts);
        Build(kCalmBoard);
        Frames(1);
        while (E().Web().Pending() > 0) {
            E().Jobs().WaitAll();
            Frames(1);
        }
    }
    // Temporary downloads left in the data folder.
    std::vector<std::string> LeftOvers() const {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dataDir)) {
            std::string name = entry.path().filename().string();
            if (name.find("_new") != std::string::npos || name.find(".tmp") != std::string::npos) names.push_back(name);
        }
        return names;
    }
    // The requests the real server logged with `fragment` in their line.
    int ServerRequests(const std::string& fragment) {
        std::lock_guard lock(logMutex);
        return static_cast<int>(std::count_if(serverLog.begin(), serverLog.end(), [&](const std::string& l) {
            return l.find(fragment) != std::string::npos;
        }));
    }

    std::filesystem::path root;
    std::unique_ptr<haymaw::ConfigServer> server;
    std::mutex logMutex;
    std::vector<std::string> serverLog;
};
