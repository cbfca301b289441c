// The whole turn as a pure function of the board, the drag, the configuration and the random source: it is the
// turn the scene plays, pass by pass, crop by crop, drawing the same random values in the same order.
#include <string>
#include <vector>

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/Rules/Turn.h"
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/TweenRestartDelay.h"
#include "GameFixture.h"
#include "engine/time/Tweener.h"

namespace Rules = Assets::Code::Rules;
using Rules::Cell;

namespace {

Rules::Board Draw(const std::vector<std::string>& rows) { return Rules::FromRows(DrawBoard(rows)); }

// Gives the values of a list in turn.
struct ListRandom {
    std::vector<int> values;
    size_t next = 0;
    int Range(int, int) { return values.at(next++); }
};

}  // namespace

// A collapsed tile next to an eaten one is back with its new crop before the block grows, and grows from it; the
// eaten tile's own crop is drawn last, after every collapsed one, and nothing grows it afterwards.
TEST(TurnRules, APassDrawsCollapsedCropsThenEatenOnesAndGrowsInBetween) {
    const Rules::Board board = Draw({".....", ".....", ".rrr.", ".....", "....."});
    // NewTile draws the size, then the kind: 11 for (1, 2), 21 for (3, 2), 21 for the eaten (2, 2).
    ListRandom random{{1, 1, 1, 2, 1, 2}};
    Rules::Turn turn = Rules::PlayTurn(board, Directions::unknown, 0, 0, {10, 450, 3}, {100, 7, 1}, random);
    ASSERT_EQ(turn.passes.size(), 2u);
    const Rules::Pass& pass = turn.passes[0];
    EXPECT_EQ(pass.collapses, (std::vector<Cell>{{1, 2}, {3, 2}}));
    EXPECT_EQ(pass.collapseInto, (std::vector<Cell>{{2, 2}, {2, 2}}));
    EXPECT_EQ(pass.eaten, (std::vector<Cell>{{2, 2}}));
    EXPECT_EQ(pass.newValues, (std::vector<int>{11, 21, 21}));
    EXPECT_EQ(pass.now[(Cell{1, 2})], 12) << "its new crop grown by the block";
    EXPECT_EQ(pass.now[(Cell{3, 2})], 22);
    EXPECT_EQ(pass.now[(Cell{2, 2})], 21) << "the eaten tile's crop, not grown";
    const int fillerBelow = board[Cell{2, 1}];
    EXPECT_EQ(pass.now[(Cell{2, 1})], Rules::Grown(fillerBelow));
    EXPECT_EQ(turn.points, 90);
    EXPECT_EQ(turn.round, (Rules::RoundState{190, 7, 1})) << "no drag, no move";
    EXPECT_EQ(random.next, 6u);
    EXPECT_TRUE(turn.passes.back().Quiet());
    EXPECT_EQ(turn.Final(), pass.now);
}

TEST(TurnRules, ADragThatChangesTheLineCostsAMoveAndTheLastMoveEndsTheRound) {
    const Rules::Board board = Draw({".....", ".....", "aa..a", ".....", "....."});
    engine::Random random(5);
    // Pulling the row one cell right brings the run together.
    Rules::Turn turn =
        Rules::PlayTurn(board, Directions::horizontal, 2, Rules::CounterOfPull(1), {10, 450, 3}, {0, 1, 1}, random);
    EXPECT_TRUE(turn.charged);
    EXPECT_EQ(turn.round.moves, 0);
    EXPECT_TRUE(turn.over);
    EXPECT_EQ(turn.dragged, Rules::RotateLine(board, Directions::horizontal, 2, turn.counter));
    ASSERT_GE(turn.passes.size(), 2u);
    EXPECT_EQ(turn.passes[0].line, 2);
    EXPECT_EQ(turn.passes[1].line, -1);
    EXPECT_GE(turn.passes[0].points.size(), 1u);
    EXPECT_GE(turn.points, 30);
    EXPECT_EQ(turn.round.score, turn.points);

    // The points that reach the level's target add its moves, in the group that reaches it; the round goes on.
    engine::Random again(5);
    Rules::Turn levelled =
        Rules::PlayTurn(board, Directions::horizontal, 2, Rules::CounterOfPull(1), {10, 40, 3}, {20, 1, 1}, again);
    EXPECT_GE(levelled.round.level, 2);
    EXPECT_EQ(levelled.round.moves, 3 * (levelled.round.level - 1));
    EXPECT_FALSE(levelled.over);

    ListRandom none{{}};
    Rules::Turn whole = Rules::PlayTurn(board, Directions::vertical, 1, 5, {10, 450, 3}, {0, 3, 1}, none);
    EXPECT_FALSE(whole.charged) << "a whole line pulled round is no change";
    EXPECT_EQ(whole.round.moves, 3);
    EXPECT_FALSE(whole.over);
    EXPECT_EQ(whole.Final(), board);
}

class TurnSceneTest : public GameTest {
protected:
    // Nothing else of the game draws from the random source while a turn plays (the critter's idle moves, the
    // sparkle, the drifting clouds): the turn's draws are all there is to compare.
    void QuietOtherDraws() {
        for (auto* c : S().FindObjectsOfType<Assets::Code::CharacterAnimation>(true)) c->StopAllRoutines();
        for (auto* f : S().FindObjectsOfType<Assets::Code::FXManager>(true)) {
            f->IsPlayParticleStar = false;
            f->StopAllRoutines();
        }
        for (auto* d : S().FindObjectsOfType<Assets::Code::TweenRestartDelay>(true)) {
            d->StopAllRoutines();
            if (d->TargetTweener) d->TargetTweener->onFinished.clear();
        }
    }
    Rules::TurnConfig Config() {
        return {L().GetConfig<int>("ScorePerTile"), L().GetConfig<int>("increaseLevel"),
                L().GetConfig<int>("movesByLevel")};
    }
    Rules::RoundState Round() { return {L().score, L().moves, L().CurrentLevel}; }

    // The scene's scans since `first` are the passes of `turn`, and the board, score, moves and random source it
    // left are the turn's. The number of passes that ate a tile.
    int ExpectSceneTurn(const Rules::Turn& turn, size_t first, const engine::Random& expectedRandom) {
        int eaten = 0;
        EXPECT_EQ(play->scans.size() - first, turn.passes.size());
        for (size_t i = 0; i < turn.passes.size() && first + i < play->scans.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i));
            const haymaw::ScanRecord& s = play->scans[first + i];
            const Rules::Pass& p = turn.passes[i];
            EXPECT_EQ(s.board, Rules::ToRows(p.scanned));
            EXPECT_EQ(s.line, p.line);
            EXPECT_EQ(s.groups.size(), p.scan.groups.size());
            for (size_t g = 0; g < s.groups.size() && g < p.scan.groups.size(); ++g) {
                std::vector<haymaw::Cell> tiles;
                for (Cell c : p.scan.groups[g].tiles) tiles.emplace_back(c.x, c.y);
                EXPECT_EQ(s.groups[g].tiles, tiles);
                EXPECT_EQ(s.groups[g].score, p.points[g]);
            }
            eaten += !p.eaten.empty();
        }
        EXPECT_EQ(play->Board(), Rules::ToRows(turn.Final()));
        EXPECT_EQ(Round(), turn.round);
        engine::Random scene = E().GetRandom(), expected = expectedRandom;
        EXPECT_EQ(scene.Next(), expected.Next()) << "the scene drew as many random values as the turn";
        return eaten;
    }
};

// Drags as a good player makes them (cascades, crops grown and eaten), each turn first played by the rules on the
// board and random source the scene has at the release.
TEST_F(TurnSceneTest, EveryDragPlaysTheTurnTheRulesReturn) {
    Start();
    QuietOtherDraws();
    int eaten = 0, cascades = 0, turns = 0;
    for (int i = 0; i < 24 && !play->RoundOver(); ++i) {
        SCOPED_TRACE("drag " + std::to_string(i));
        const Rules::Board board = Rules::FromRows(play->Board());
        auto best = Rules::BestDrag(board, Config().scorePerTile);
        const Rules::Drag d = best ? best->drag : Rules::AllDrags()[static_cast<size_t>(i * 7 % 40)];
        engine::Random random = E().GetRandom();
        const Rules::Turn turn =
            Rules::PlayTurn(board, d.direction, d.line, Rules::CounterOfPull(d.cells), Config(), Round(), random);
        const size_t first = play->scans.size();
        ASSERT_TRUE(play->Drag(d.direction, d.line, d.cells));
        ASSERT_FALSE(play->drags.empty());
        EXPECT_EQ(play->drags.back().counter, turn.counter);
        EXPECT_EQ(play->drags.back().after, Rules::ToRows(turn.dragged));
        EXPECT_EQ(play->RoundOver(), turn.over);
        eaten += ExpectSceneTurn(turn, first, random);
        cascades += turn.passes.size() > 2;
        ++turns;
        if (HasFailure()) break;
    }
    EXPECT_GE(turns, 10);
    EXPECT_GT(eaten, 0) << "some turn ate a crop";
    EXPECT_GT(cascades, 0) << "some turn cascaded";
}

// Boards where the order of the moves decides: a tile in two groups (its second slide replaces the first), two
// eaten tiles whose blocks overlap, an eaten corner group.
TEST_F(TurnSceneTest, TheSceneResolvesCraftedBoardsAsTheRulesDo) {
    const std::vector<std::vector<std::string>> boards = {
        {".....", ".....", "aaa..", ".a...", "aaa.."}, {".....", ".....", "aaaa.", ".a...", "aaa.."},
        {".....", "rrr..", ".....", "rrr..", "....."}, {".....", ".r...", ".r...", ".rrr.", "....."},
        {"..b..", "..b..", "bbbbb", "..b..", "....."},
    };
    Start();
    QuietOtherDraws();
    for (const auto& rows : boards) {
        SCOPED_TRACE(rows[0] + "/" + rows[1] + "/" + rows[2] + "/" + rows[3] + "/" + rows[4]);
        const Rules::Board board = Draw(rows);
        for (int x = 0; x < GameManager::FieldSize; ++x)
            for (int y = 0; y < GameManager::FieldSize; ++y) Tile(x, y)->SetSprite(board[Cell{x, y}]);
        engine::Random random = E().GetRandom();
        const Rules::Turn turn = Rules::PlayTurn(board, Directions::unknown, 0, 0, Config(), Round(), random);
        const size_t first = play->scans.size();
        G().direction = Directions::unknown;
        G().SetState<Assets::Code::States::ReviewShuffleState>();
        ASSERT_TRUE(play->Quiet());
        ExpectSceneTurn(turn, first, random);
        ExpectBoardSound();
    }
}
