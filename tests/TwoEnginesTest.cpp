// Two games in one process, both alive and played in turn: neither reaches into the other's scene.
#include <gtest/gtest.h>

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/States/BaseState.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/render/Rendering.h"

using Assets::Code::CharacterAnimation;
using Assets::Code::FXManager;
using Assets::Code::LocalizedStrings;
using Assets::Code::Tutorial;
using Assets::Code::UIManager;

namespace {

// Every reference a manager or tile took from a lookup points into the scene it lives in.
void ExpectOwnScene(engine::Scene& scene, const char* which) {
    SCOPED_TRACE(which);
    GameManager* gm = scene.FindObjectOfType<GameManager>(true);
    FXManager* fx = scene.FindObjectOfType<FXManager>(true);
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(GameManager::Instance(scene), gm);
    EXPECT_EQ(FXManager::Instance(scene), fx);
    EXPECT_EQ(services::ServiceProvider::Find(scene), scene.FindObjectOfType<services::ServiceProvider>(true));
    EXPECT_EQ(gm->LManager->GManager, gm);
    EXPECT_EQ(gm->LManager->FxManager, fx);
    EXPECT_EQ(gm->UI->GManager, gm);
    EXPECT_EQ(gm->UI->localizedStrings, LocalizedStrings::Instance(scene));
    EXPECT_EQ(fx->GManager, gm);
    EXPECT_EQ(gm->tutorial->GManager, gm);
    EXPECT_EQ(gm->CharAnimation->GManager, gm);
    ASSERT_NE(gm->CurState, nullptr);
    EXPECT_EQ(gm->CurState->GManager, gm);
    EXPECT_EQ(gm->CurState->FxManager, fx);
    for (int x = 0; x < GameManager::FieldSize; ++x)
        for (int y = 0; y < GameManager::FieldSize; ++y) EXPECT_EQ(gm->tiles[x][y]->GManager, gm);
}

}  // namespace

class TwoEnginesTest : public GameTest {};

TEST_F(TwoEnginesTest, EachGameFindsOnlyItsOwnObjectsAndTexts) {
    Start(kCalmBoard);
    // The second game comes up while the first is in play, as a second window would.
    auto otherData = dataDir.string() + "-other";
    std::filesystem::remove_all(otherData);
    engine::HeadlessPlatform otherPlatform;
    auto other = std::make_unique<engine::Engine>(
        otherPlatform,
        engine::EngineOptions{resourceDir, otherData, uint64_t{7}, true, true, haymaw::kAppName, haymaw::kAppTitle});
    haymaw::BuildGameScene(*other);
    haymaw::Playback otherPlay(*other, otherPlatform);
    otherPlay.Attach();
    ASSERT_TRUE(otherPlay.EnterGame());

    // Both keep running, frame by frame in turn.
    for (int i = 0; i < 30; ++i) {
        E().Step();
        other->Step();
    }
    ExpectOwnScene(S(), "first");
    ExpectOwnScene(other->GetScene(), "second");
    EXPECT_NE(GameManager::Instance(S()), GameManager::Instance(other->GetScene()));

    // A language chosen and a text table loaded in one game stay in that game.
    LocalizedStrings& mine = *LocalizedStrings::Instance(S());
    LocalizedStrings& theirs = *LocalizedStrings::Instance(other->GetScene());
    ASSERT_NE(&mine, &theirs);
    const std::string theirMoves = theirs.GetString("Moves");
    ASSERT_FALSE(theirMoves.empty());
    ASSERT_TRUE(mine.InitFromXML(
        R"(<texts><string key="Moves"><entry locale="en" chars="Turns"/><entry locale="ru" chars="Ходы"/></string></texts>)"));
    mine.CurrentLocale(LocalizedStrings::ELocale::RU);
    Frames(2);
    other->Step();
    EXPECT_EQ(mine.GetString("Moves"), "Ходы");
    EXPECT_EQ(theirs.CurrentLocale(), LocalizedStrings::ELocale::EN);
    EXPECT_EQ(theirs.GetString("Moves"), theirMoves);
    // Labels take their text when they are shown again.
    auto caption = [](engine::Scene& scene) {
        engine::Object* label = scene.FindObject("MovePanel")->FindChild("MovesCaption");
        label->SetActive(false);
        label->SetActive(true);
        return label->GetComponent<engine::TextRenderer>()->text;
    };
    EXPECT_EQ(caption(S()), "Ходы");
    EXPECT_EQ(caption(other->GetScene()), theirMoves);

    // The second game goes first; the first plays on, its lookups still its own.
    other.reset();
    std::filesystem::remove_all(otherData);
    Frames(5);
    ExpectOwnScene(S(), "first, alone");
}
