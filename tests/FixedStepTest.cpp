// The game advances in steps of 1/60 s whatever the display's pace: the same touches give the same game.
#include <sstream>

#include "GameFixture.h"
#include "engine/render/Camera.h"

namespace {

using engine::Micros;

// Steps run by `frames` frames of the given lengths, after `warm` frames of them that settle the pace.
uint64_t StepsIn(engine::Engine& e, engine::HeadlessPlatform& platform, std::vector<Micros> lengths, int warm,
                 int frames) {
    // The list is repeated for as long as frames are run: a single length is enough for a hundred
    // frames.
    platform.SetFrameTimes(std::move(lengths));
    for (int i = 0; i < warm; ++i) e.Step();
    // FrameCount counts game steps, not calls to Step(), so the difference may be smaller or
    // larger than `frames`.
    const uint64_t before = e.Clock().FrameCount();
    for (int i = 0; i < frames; ++i) e.Step();
    return e.Clock().FrameCount() - before;
}

}  // namespace

TEST_F(EngineTest, FramesRunTheStepsTheirTimeHoldsNoneWhenEarlyAndAtMostTheCapAfterAStall) {
    // Ten rounds of three lengths make 30 × 1/30 s = 1 s, which is 60 steps. In the same way 144
    // frames of about 6944.5 µs make one second on the next line. The warm frames are whole rounds
    // of the list.
    EXPECT_EQ(StepsIn(E(), platform, {33333, 33334, 33333}, 3, 30), 60u) << "1/30 s: two steps a frame";
    EXPECT_EQ(StepsIn(E(), platform, {6944, 6945}, 2, 144), 60u) << "1/144 s: a step every 2.4 frames";
    // 100 frames of 2 ms are 0.2 s, or 12 steps. With no warm frames, time left over from the
    // lengths before can shift the count by one.
    EXPECT_NEAR(static_cast<double>(StepsIn(E(), platform, {2000}, 0, 100)), 12, 1) << "frames of 2 ms";

    // The result is not used: the long frame is only run here, and its length is spent by the
    // frame after it, which is the one counted next.
    StepsIn(E(), platform, {1000000}, 1, 0);
    const Micros before = E().Clock().Now();
    EXPECT_EQ(StepsIn(E(), platform, {16667}, 0, 1), 5u)
        << "a stall of a second is made up for by the cap of five only";
    EXPECT_EQ(StepsIn(E(), platform, {16667}, 0, 1), 1u) << "and the game goes on from there, not racing";
    // Only the 5 + 1 steps counted above move the clock, 0.1 s in all. The rest of the stalled
    // second is dropped and never reaches game time.
    EXPECT_EQ(E().Clock().Now() - before, engine::SecondsToMicros((1 + 5) / 60.0));
}

namespace {
// Writes what each game step saw of the pointer: P pressed, H held, R released, - nothing.
class PointerProbe : public engine::Component {
public:
    std::string* seen = nullptr;

protected:
    void Update() override {
        // Press and release are asked before held, so a step in which the pointer goes down is
        // written as P even if it also counts as held.
        const engine::Input& in = GetEngine().GetInput();
        *seen += in.PointerPressed() ? 'P' : in.PointerReleased() ? 'R' : in.PointerHeld() ? 'H' : '-';
    }
};
}  // namespace

TEST_F(EngineTest, InputOfAFrameIsAppliedAtItsFirstStepAndWaitsThroughFramesThatRunNone) {
    std::string seen;
    S().CreateObject("probe")->AddComponent<PointerProbe>()->seen = &seen;
    platform.SetFrameTimes({50000});  // three steps a frame
    // This frame still runs a single step, as the new length counts from the next one on. It gives
    // the leading "-" in the trace; the two frames after it give "PHH" and "R--".
    E().Step();
    platform.PointerDown({10, 10});
    E().Step();
    platform.PointerUp({10, 10});
    E().Step();
    EXPECT_EQ(seen, "-PHHR--") << "the later steps of a frame see the finger held, never a second press";

    seen.clear();
    platform.SetFrameTimes({5000});  // a step every three or four frames
    // These frames use up the last 50 ms one and settle the new pace; what the probe writes
    // meanwhile is thrown away.
    for (int i = 0; i < 8; ++i) E().Step();
    seen.clear();
    platform.PointerDown({10, 10});
    // Four frames hold 20 ms, more than one step of 16.7 ms, so at least one step falls among them
    // to take the press.
    for (int i = 0; i < 4; ++i) E().Step();
    EXPECT_EQ(seen, "P") << "a press in a frame without a step reaches the next step";
}

class FixedStepTest : public GameTest {
protected:
    struct Outcome {
        std::string trace;
        BoardRows board;
        int score = 0;
        int moves = 0;
    };

    // A new launch plays the same drags at the same moments of the display's time, in frames of `lengths`.
    Outcome PlayWithFrames(std::vector<Micros> lengths) {
        // The player of the previous launch is let go before MakeEngine replaces the engine it was
        // playing on.
        play.reset();
        MakeEngine();
        // Column 0 up by one lines up three grown crops (they are eaten); row 3 right by one lines up column 2.
        Start(DrawBoard({"r.a..", ".a...", "..a..", "r....", "r...."}));
        std::ostringstream trace;
        play->SetTrace(&trace);
        // Each entry is the direction, the row or column, and the cells to move; a negative count
        // drags against the axis.
        const std::vector<std::tuple<Directions, int, int>> drags = {
            {Directions::horizontal, 3, 1}, {Directions::vertical, 0, 1},   {Directions::horizontal, 1, -2},
            {Directions::vertical, 3, 2},   {Directions::horizontal, 0, 3}, {Directions::vertical, 4, -1}};
        platform.SetFrameTimes(lengths);
        // Display time is added up here from the frame lengths, apart from the game's clock, so
        // the touches are timed by the display and not by the steps that were run.
        Micros now = 0;
        size_t frame = 0;
        auto frameUntil = [&](double seconds) {
            while (now < engine::SecondsToMicros(seconds)) {
                E().Step();
                // This follows the platform's own cycling through the list, and an empty list
                // counts as frames of 1/60 s. A wait may end late by up to one frame.
                now += lengths.empty() ? 16667 : lengths[frame++ % lengths.size()];
            }
        };
        auto screen = [&](engine::Vec3 world) { return E().MainCamera()->WorldToScreenPoint(world); };
        double at = 0.5;
        for (auto [dir, line, cells] : drags) {
            frameUntil(at);
            bool row = dir == Directions::horizontal;
            // The finger takes the middle tile of the line. Its position is read only now, since
            // earlier drags have moved the tiles.
            engine::Vec3 start = (row ? Tile(2, line) : Tile(line, 2))->GetObject().Position();
            engine::Vec3 axis = row ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
            float sign = cells > 0 ? 1.0f : -1.0f;
            platform.PointerDown(screen(start));
            frameUntil(at + 0.1);
            // A small first move along the axis comes before the long one. The end point includes
            // the same 0.04, so for -2 cells the finger stops at -0.04 less two cell widths.
            platform.PointerMove(screen(start + axis * (0.04f * sign)));
            frameUntil(at + 0.2);
            engine::Vec3 end = start + axis * (0.04f * sign + play->CellWorld() * static_cast<float>(cells));
            platform.PointerMove(screen(end));
            frameUntil(at + 1.2);
            platform.PointerUp(screen(end));
            // The finger lifts 1.2 s into each turn, which leaves 3.8 s for the board to settle.
            // Six turns from 0.5 s end at 30.5 s.
            at += 5;
        }
        frameUntil(at);
        platform.SetFrameTimes({});
        EXPECT_TRUE(play->Quiet());
        return {trace.str(), play->Board(), L().score, L().moves};
    }
};

TEST_F(FixedStepTest, TheSameTouchesGiveTheSameGameAtAnyRefreshRateAndWithUnevenFrames) {
    const Outcome at60 = PlayWithFrames({});
    // Makes sure that each scripted touch became a drag; otherwise equal outcomes could come from
    // games in which little happened.
    ASSERT_EQ(play->drags.size(), 6u);
    EXPECT_GT(at60.score, 0) << "the drags score, and the grown crops are eaten";
    // The longest uneven frame, 70 ms, holds 4.2 steps. That stays within the cap of five, so no
    // time is dropped and the games remain comparable.
    const std::vector<std::pair<const char*, std::vector<Micros>>> displays = {
        {"1/30 s", {33333, 33334, 33333}},
        {"1/144 s", {6944, 6945}},
        {"uneven", {4000, 30000, 16000, 50000, 9000, 1000, 70000, 21000, 7000}},
    };
    for (const auto& [name, lengths] : displays) {
        SCOPED_TRACE(name);
        const Outcome o = PlayWithFrames(lengths);
        EXPECT_EQ(o.trace, at60.trace);
        EXPECT_EQ(o.board, at60.board);
        EXPECT_EQ(o.score, at60.score);
        EXPECT_EQ(o.moves, at60.moves);
    }
}
