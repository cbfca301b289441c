// After ten seconds without a drag the game shows one that scores; never where it would be in the way.
#include <algorithm>
#include <cmath>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/Hint.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"

using Assets::Code::Hint;
namespace Rules = Assets::Code::Rules;

class HintTest : public GameTest {
protected:
    Hint& H() { return *S().FindObjectOfType<Hint>(true); }
    Assets::Code::UIManager& UI() { return *G().UI; }
    int ScorePerTile() { return L().GetConfig<int>("ScorePerTile"); }
    // Every tile of the board exactly at its cell.
    bool TilesInTheirCells() {
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) {
                engine::Vec3 want = G().GetPosition(static_cast<float>(x), static_cast<float>(y));
                engine::Vec3 at = Tile(x, y)->GetObject().LocalPosition();
                if (std::fabs(at.x - want.x) > 1e-4f || std::fabs(at.y - want.y) > 1e-4f) return false;
            }
        return true;
    }
    // The wait counts from the last touch (the play button, at the latest): at most a couple of seconds ago.
    void WaitForTheHint() {
        play->WaitSeconds(Hint::IdleSeconds - 2.5);
        ASSERT_FALSE(H().Shown()) << "not before ten seconds";
        for (int i = 0; i < 60 * 3 && !H().Shown(); ++i) play->Frames(1);
        ASSERT_TRUE(H().Shown());
    }
    // Row 3 right by one lines up column 2 (three small crops).
    const BoardRows scoring = DrawBoard({"..a..", ".a...", "..a..", ".....", "....."});
};

TEST_F(HintTest, TheHintShowsTheDragThatScoresMostAndItReallyScores) {
    const std::vector<std::pair<const char*, BoardRows>> boards = {
        {"a row to the right", DrawBoard({"..a..", ".a...", "..a..", ".....", "....."})},
        {"a column up, grown crops", DrawBoard({"r....", ".....", ".....", "r....", "r...."})},
        {"the bigger of two", DrawBoard({"..a..", ".a...", "..a..", "....r", ".rr.."})},
        {"a row to the left, across the edge", DrawBoard({"b....", "....b", "b....", ".....", "....."})},
    };
    for (const auto& [name, board] : boards) {
        SCOPED_TRACE(name);
        play.reset();
        MakeEngine();
        Start(board);
        WaitForTheHint();
        const Rules::Drag shown = *H().Shown();
        auto best = Rules::BestDrag(Rules::FromRows(board), ScorePerTile());
        ASSERT_TRUE(best);
        EXPECT_EQ(shown, best->drag);
        EXPECT_GT(best->points, 0);

        engine::Object* arrow = UI().ArrowPopUp;
        EXPECT_TRUE(arrow->ActiveInHierarchy());
        const float want = shown.direction == Directions::horizontal ? (shown.cells > 0 ? 90.0f : -90.0f)
                                                                     : (shown.cells > 0 ? 180.0f : 0.0f);
        EXPECT_EQ(arrow->LocalRotation(), want) << "the arrow points the way to pull";
        const Rules::Cell mid = Rules::LineCells(shown.direction, shown.line)[2];
        play->Frames(20);
        const engine::Vec3 d = arrow->Position() - Tile(mid.x, mid.y)->GetObject().Position();
        EXPECT_LE(std::hypot(d.x, d.y), play->CellWorld())
            << "over the line, at " << arrow->Position().x << ", " << arrow->Position().y;
        // The line wiggles, a little, along its own axis; the other crops stay put.
        float most = 0;
        for (int f = 0; f < 40; ++f) {
            play->Frames(1);
            for (Rules::Cell c : Rules::LineCells(shown.direction, shown.line)) {
                engine::Vec3 off = Tile(c.x, c.y)->GetObject().LocalPosition() -
                                   G().GetPosition(static_cast<float>(c.x), static_cast<float>(c.y));
                most = std::max(most, std::fabs(shown.direction == Directions::horizontal ? off.x : off.y));
                EXPECT_EQ(shown.direction == Directions::horizontal ? off.y : off.x, 0.0f);
            }
        }
        EXPECT_GT(most, Hint::WiggleAmplitude * 0.5f);
        EXPECT_LE(most, Hint::WiggleAmplitude + 1e-6f);
        EXPECT_EQ(play->Fault(), "") << "the crops stay in their cells";

        ASSERT_TRUE(play->Drag(shown.direction, shown.line, shown.cells)) << "any touch hides it";
        EXPECT_FALSE(H().Shown());
        EXPECT_FALSE(arrow->ActiveSelf());
        EXPECT_TRUE(TilesInTheirCells());
        EXPECT_GE(L().score, best->points);
    }
}

TEST_F(HintTest, TheHintNeverShowsWhereItWouldBeInTheWay) {
    struct Case {
        const char* name;
        std::function<void()> interrupt;
    };
    const std::vector<Case> cases = {
        {"a touch anywhere",
         [this] {
             play->Down({5, 5, 0});
         }},
        {"the pause popup", [this] { UI().PauseBotton(); }},
        {"back to the main menu", [this] { UI().ExitButtonUp(); }},
        {"an advertisement",
         [this] {
             vungle->available = true;  // the network that freezes the game while it plays
             for (int i = 0; i < 20 && AdsShown() == 0; ++i) G().AdvlManager->PlayAd();
             ASSERT_EQ(vungle->played.size(), 1u);
         }},
        {"the tutorial", [this] { UI().StartTutorialButton(); }},
        {"hints switched off", [this] { H().HintsButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play.reset();
        std::filesystem::remove_all(dataDir);
        MakeEngine();
        Start(scoring);
        WaitForTheHint();
        c.interrupt();
        play->Frames(1);
        EXPECT_FALSE(H().Shown());
        EXPECT_TRUE(TilesInTheirCells());
        const bool tutorial = G().tutorial->tutorialSteps == Assets::Code::TutorialSteps::first;
        EXPECT_EQ(UI().ArrowPopUp->ActiveSelf(), tutorial) << "the tutorial keeps its own arrow";
        for (int i = 0; i < 60 * 12; ++i) {
            play->Frames(1);
            ASSERT_FALSE(H().Shown()) << "frame " << i;
        }
        if (std::string(c.name) == "a touch anywhere") {
            play->Up();
            WaitForTheHint();  // and after the touch, the wait starts again
        }
    }
}

TEST_F(HintTest, NoHintWhenNoDragScores) {
    Start(kCalmBoard);
    play->WaitSeconds(3 * Hint::IdleSeconds);
    EXPECT_FALSE(H().Shown());
    EXPECT_FALSE(UI().ArrowPopUp->ActiveSelf());
}

TEST_F(HintTest, TheSwitchIsRememberedAtTheNextLaunch) {
    Start(scoring);
    auto caption = [&] { return H().hintsLabel->text; };
    EXPECT_EQ(caption(), "Hints: on");
    H().hintsButton->OnClick();
    EXPECT_EQ(caption(), "Hints: off");
    EXPECT_FALSE(H().HintsOn());

    play.reset();
    MakeEngine();
    Start(scoring);
    EXPECT_FALSE(H().HintsOn());
    EXPECT_EQ(caption(), "Hints: off");
    play->WaitSeconds(2 * Hint::IdleSeconds);
    EXPECT_FALSE(H().Shown());
    H().hintsButton->OnClick();
    EXPECT_EQ(caption(), "Hints: on");
    WaitForTheHint();
}

namespace {
// Made after the scene, so its step runs after the hint's: what it does in a frame the hint sees only in the next.
class TurnAfterTheHint : public engine::Component {
public:
    GameManager* game = nullptr;
    bool due = false;

protected:
    void Update() override {
        if (!due) return;
        due = false;
        game->SetState<Assets::Code::States::ShuffleState>();
    }
};
}  // namespace

TEST_F(HintTest, ANewTurnMadeWhereTheOldOneWasStillStartsTheWaitAgain) {
    Start(scoring);
    play->WaitSeconds(Hint::IdleSeconds - 1.5);
    ASSERT_FALSE(H().Shown());
    auto* turner = S().CreateObject("turner")->AddComponent<TurnAfterTheHint>();
    turner->game = &G();
    play->Frames(1);
    const void* watched = G().CurState;
    turner->due = true;
    play->Frames(1);  // the hint saw the old turn; the next one comes after it, and the old one is freed
    G().SetState<Assets::Code::States::ShuffleState>();
    SCOPED_TRACE(G().CurState == watched ? "the new turn is where the old one was" : "the new turn is elsewhere");
    for (int i = 0; i < 60 * (Hint::IdleSeconds - 2); ++i) {
        play->Frames(1);
        ASSERT_FALSE(H().Shown()) << "a new turn waits the whole time again, frame " << i;
    }
    for (int i = 0; i < 60 * 3 && !H().Shown(); ++i) play->Frames(1);
    EXPECT_TRUE(H().Shown());
}

// The arrow sweeps the whole drag: as many cells as the line is to be pulled, the way it is to be pulled.
TEST_F(HintTest, TheArrowSweepsAsManyCellsAsTheDragThatScores) {
    struct Case {
        const char* name;
        BoardRows board;
        int cells;  // of the drag that scores
    };
    const Case cases[] = {
        {"a row by one", DrawBoard({"..a..", ".a...", "..a..", ".....", "....."}), 1},
        // The calm board with three crops that only a pull of two lines up (no pull of one makes any run).
        {"a row by two",
         {{11, 33, 21, 22, 31}, {32, 13, 23, 33, 13}, {11, 33, 21, 22, 31}, {32, 13, 23, 33, 13}, {11, 12, 21, 22, 31}},
         2},
        {"a column by two",
         {{11, 32, 11, 32, 11}, {33, 13, 33, 13, 12}, {21, 23, 21, 23, 21}, {22, 33, 22, 33, 22}, {31, 13, 31, 13, 31}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play.reset();
        MakeEngine();
        Start(c.board);
        WaitForTheHint();
        const Rules::Drag shown = *H().Shown();
        ASSERT_EQ(std::abs(shown.cells), c.cells)
            << (shown.direction == Directions::horizontal ? "row " : "column ") << shown.line << " by " << shown.cells;
        const bool row = shown.direction == Directions::horizontal;
        auto along = [&] {
            const engine::Vec3 p = UI().ArrowPopUp->Position();
            return row ? p.x : p.y;
        };
        // Two whole sweeps there and back, from the moment it is shown.
        std::vector<float> path{along()};
        for (int f = 0; f < 2 * 2 * 72 + 10; ++f) {
            play->Frames(1);
            path.push_back(along());
        }
        const auto [low, high] = std::minmax_element(path.begin(), path.end());
        EXPECT_NEAR(*high - *low, static_cast<float>(c.cells) * play->CellWorld(), 0.02f * play->CellWorld());
        EXPECT_GT((path[20] - path[0]) * static_cast<float>(shown.cells), 0.0f) << "it sets off the way to pull";
        const Rules::Cell mid = Rules::LineCells(shown.direction, shown.line)[2];
        const engine::Vec3 middle = Tile(mid.x, mid.y)->GetObject().Position();
        EXPECT_NEAR((*high + *low) / 2, row ? middle.x : middle.y, 0.02f * play->CellWorld()) << "over the line";
    }
}

// The wait is ten seconds of game time from the touch's release, to the step: not a step sooner, not one later.
TEST_F(HintTest, TheHintComesTenSecondsAfterTheLastTouch) {
    Start(scoring);
    play->Down(At(0, 0));
    play->Frames(30);
    play->Up();
    const engine::Micros released = E().Clock().Now();
    for (int i = 1; i < 600; ++i) {
        play->Frames(1);
        ASSERT_FALSE(H().Shown()) << "after " << i << " of the 600 steps of ten seconds";
    }
    play->Frames(1);
    EXPECT_TRUE(H().Shown());
    EXPECT_EQ(E().Clock().Now() - released, 10000000);
}
