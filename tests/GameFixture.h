#pragma once
// The real game scene on the headless back end, played through the pointer like a player would.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Scene/GameScene.h"
#include "EngineFixture.h"
#include "apps/haymaw/Playback.h"
#include "services/Fakes.h"
#include "services/Services.h"

using Assets::Code::Directions;
using Assets::Code::GameManager;
using Assets::Code::LevelsManager;
using Assets::Code::Tiles::GameTile;
using haymaw::BoardRows;

// No row or column can ever hold a run after a single drag: neighbouring rows share no value, rows of a kind
// are identical and none holds three equal tiles, even around the wrap.
inline const BoardRows kCalmBoard = {
    {11, 12, 21, 22, 31}, {32, 13, 23, 33, 13}, {11, 12, 21, 22, 31}, {32, 13, 23, 33, 13}, {11, 12, 21, 22, 31},
};

// Top row first; 'a' is 11, 'b' is 12, 'r' is 13, '.' a filler that never lines up (31 and 32 in a
// checkerboard).
inline BoardRows DrawBoard(const std::vector<std::string>& rows) {
    BoardRows board;
    for (int i = 0; i < 5; ++i) {
        std::vector<int> row;
        for (int x = 0; x < 5; ++x) {
            char c = rows[static_cast<size_t>(i)][static_cast<size_t>(x)];
            int y = 4 - i;
            row.push_back(c == 'a' ? 11 : c == 'b' ? 12 : c == 'r' ? 13 : ((x + y) % 2 ? 31 : 32));
        }
        board.push_back(row);
    }
    return board;
}

class GameTest : public EngineTest {
protected:
    void TearDown() override {
        play.reset();
        EngineTest::TearDown();
    }

    // Builds the scene; `board` replaces the first board; `beforeFirstFrame` may set scene values.
    void Build(std::optional<BoardRows> board = std::nullopt,
               const std::function<void(GameManager&)>& beforeFirstFrame = {}) {
        haymaw::BuildGameScene(E());
        UseFakeServices();
        play = std::make_unique<haymaw::Playback>(E(), platform);
        play->Attach();
        if (board) play->SetStartBoard(Assets::Code::Rules::FromRows(*board));
        if (beforeFirstFrame) beforeFirstFrame(G());
    }
    // Builds, presses play in the main menu and plays up to the first moment a drag can start.
    void Start(std::optional<BoardRows> board = std::nullopt) {
        Build(std::move(board));
        ASSERT_TRUE(play->EnterGame());
    }

    // Ad networks that answer as told and an analytics service that remembers; no ad is ready until a test says.
    void UseFakeServices() {
        auto* provider = services::ServiceProvider::Find(S());
        ASSERT_NE(provider, nullptr);
        sceneVungle = provider->vungle;
        sceneUnityAds = provider->unityAds;
        vungle = std::make_shared<services::FakeVungle>();
        vungle->available = false;
        unityAds = std::make_shared<services::FakeUnityAds>();
        unityAds->ready = false;
        analytics = std::make_shared<services::FakeAnalytics>();
        provider->vungle = vungle;
        provider->unityAds = unityAds;
        provider->analytics = analytics;
    }
    void SetAdsReady(bool ready) {
        vungle->available = ready;
        unityAds->ready = ready;
    }
    int AdsShown() const { return static_cast<int>(vungle->played.size()) + unityAds->shown; }

    GameManager& G() { return play->Game(); }
    LevelsManager& L() { return *play->Game().LManager; }
    GameTile* Tile(int x, int y) { return G().tiles[x][y]; }
    engine::Vec3 At(int x, int y) { return Tile(x, y)->GetObject().Position(); }
    int SoundsPlayed(const std::string& clip) {
        int n = 0;
        for (auto& p : platform.Recorder().History()) n += p.clip == clip;
        return n;
    }

    // What must hold whenever the board is at rest.
    void ExpectBoardSound() {
        std::set<GameTile*> seen;
        for (int x = 0; x < GameManager::FieldSize; ++x) {
            for (int y = 0; y < GameManager::FieldSize; ++y) {
                GameTile* t = Tile(x, y);
                ASSERT_NE(t, nullptr);
                EXPECT_TRUE(seen.insert(t).second) << "a tile in two cells";
                EXPECT_EQ(t->X(), x);
                EXPECT_EQ(t->Y(), y);
                int v = t->Value();
                EXPECT_TRUE(Assets::Code::Rules::IsTileValue(v)) << v;
                engine::Vec3 cell = G().GetPosition(static_cast<float>(x), static_cast<float>(y));
                EXPECT_NEAR(t->GetObject().LocalPosition().x, cell.x, 1e-2f);
                EXPECT_NEAR(t->GetObject().LocalPosition().y, cell.y, 1e-2f);
            }
        }
    }

    std::unique_ptr<haymaw::Playback> play;
    std::shared_ptr<services::FakeVungle> vungle;
    std::shared_ptr<services::FakeUnityAds> unityAds;
    std::shared_ptr<services::FakeAnalytics> analytics;
    // The networks the scene itself set up (the simulated videos this build ships), for a test to put back.
    std::shared_ptr<services::VungleSdk> sceneVungle;
    std::shared_ptr<services::UnityAdsSdk> sceneUnityAds;
};
