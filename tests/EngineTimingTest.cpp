// Routines, the game clock and tweens: when things happen, in game time and in frames.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/time/Jobs.h"
#include "engine/time/Routine.h"
#include "engine/time/Tweener.h"

using namespace engine;

namespace {

class Host : public Component {
public:
    std::function<void()> onUpdate;

protected:
    void Update() override {
        if (onUpdate) onUpdate();
    }
};

Routine WaitThenMark(double seconds, const GameClock* clock, uint64_t* frame) {
    co_await WaitForSeconds(seconds);
    *frame = clock->FrameCount();
}

Routine MarkAtEndOfFrame(std::vector<std::string>* trace) {
    co_await WaitForEndOfFrame();
    trace->push_back("end-of-frame");
}

Routine StartAnotherAtEndOfFrame(Component* host, std::vector<std::string>* trace) {
    co_await WaitForEndOfFrame();
    trace->push_back("first end-of-frame");
    host->StartRoutine(MarkAtEndOfFrame(trace));
}

Routine WaitForFlag(const bool* flag, int* resumed) {
    co_await WaitUntil([flag] { return *flag; });
    ++*resumed;
}

Routine WaitForTheJob(std::shared_ptr<const BackgroundJob> job, int* resumed) {
    co_await WaitForJob(std::move(job));
    ++*resumed;
}

}  // namespace

class TimingTest : public EngineTest {
protected:
    Host* MakeHost() { return S().CreateObject("host")->AddComponent<Host>(); }
};

TEST_F(TimingTest, HalfASecondWaitEndsOnFrameThirty) {
    Host* host = MakeHost();
    uint64_t frame = 0;
    host->StartRoutine(WaitThenMark(0.5, &E().Clock(), &frame));
    Frames(30);
    EXPECT_EQ(frame, 0u) << "frames 0..29 are before 0.5 s";
    Frames(1);
    EXPECT_EQ(frame, 30u);
    EXPECT_EQ(E().Clock().Now(), 31 * 1000000 / 60);
}

TEST_F(TimingTest, ZeroSecondWaitEndsInTheNextFrameNotTheSameOne) {
    Host* host = MakeHost();
    uint64_t frame = 999;
    host->onUpdate = [&] {
        if (E().Clock().FrameCount() == 2) host->StartRoutine(WaitThenMark(0, &E().Clock(), &frame));
    };
    Frames(3);
    EXPECT_EQ(frame, 999u);
    Frames(1);
    EXPECT_EQ(frame, 3u);
}

TEST_F(TimingTest, EndOfFrameWaitsRunAfterEveryUpdateOfThatFrame) {
    std::vector<std::string> trace;
    Host* first = MakeHost();
    Host* second = MakeHost();
    first->onUpdate = [&] {
        trace.push_back("first");
        if (E().Clock().FrameCount() == 1) first->StartRoutine(MarkAtEndOfFrame(&trace));
    };
    second->onUpdate = [&] { trace.push_back("second"); };
    Frames(3);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"first", "second", "first", "second", "end-of-frame", "first", "second"}));
}

// A routine started at the end of a frame that waits for the end of a frame waits for the next one, not this.
TEST_F(TimingTest, AnEndOfFrameWaitBegunAtTheEndOfAFrameEndsAtTheNextOne) {
    std::vector<std::string> trace;
    Host* host = MakeHost();
    host->onUpdate = [&] { trace.push_back("update"); };
    host->StartRoutine(StartAnotherAtEndOfFrame(host, &trace));
    Frames(3);
    EXPECT_EQ(trace, (std::vector<std::string>{"update", "first end-of-frame", "update", "end-of-frame", "update"}));
}

TEST_F(TimingTest, TimeScaleZeroFreezesWaitsAndTweensWhichThenGoOnWhereTheyWere) {
    Host* host = MakeHost();
    uint64_t frame = 0;
    host->StartRoutine(WaitThenMark(0.5, &E().Clock(), &frame));
    Object* mover = S().CreateObject("mover");
    bool arrived = false;
    S().Tweens().MoveTo(*mover, {1, 0, 0}, {1.0, Ease::Linear, 0, [&] { arrived = true; }});

    Frames(15);  // a quarter of a second
    E().Clock().SetTimeScale(0);
    Frames(1);
    float frozenAt = mover->Position().x;
    EXPECT_NEAR(frozenAt, 0.25f, 1e-4);
    Frames(120);
    EXPECT_EQ(frame, 0u);
    EXPECT_FALSE(arrived);
    EXPECT_FLOAT_EQ(mover->Position().x, frozenAt);

    E().Clock().SetTimeScale(1);
    Frames(15);
    EXPECT_EQ(frame, 0u);
    Frames(1);
    EXPECT_EQ(frame, 15u + 1 + 120 + 15) << "the wait needed 15 more frames of game time";
    Frames(29);
    EXPECT_FALSE(arrived);
    Frames(1);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(mover->Position(), Vec3(1, 0, 0));
}

TEST_F(TimingTest, TweenCompletesOnceAtItsEndTimeExactlyOnTarget) {
    Object* mover = S().CreateObject("mover");
    mover->SetPosition({0.1f, 0.2f, 0});
    const Vec3 target{0.73f, -0.41f, -1};
    int completions = 0;
    uint64_t completedOn = 0;
    Frames(1);
    S().Tweens().MoveTo(*mover, target, {0.15, Ease::EaseInOutSine, 0, [&] {
                                             ++completions;
                                             completedOn = E().Clock().FrameCount();
                                         }});
    Frames(9);  // frames 1..9: frame 10 is the first at 0.15 s after frame 1
    EXPECT_EQ(completions, 0);
    EXPECT_NE(mover->Position(), target);
    Frames(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completedOn, 10u);
    EXPECT_EQ(mover->Position(), target);
    Frames(30);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(S().Tweens().ActiveCount(), 0u);
}

// A delayed move runs on its own timeline: it begins at the end of its delay to the microsecond, even when that falls
// between two frames, and from wherever the object is by then (something else may have moved it meanwhile).
TEST_F(TimingTest, ADelayedMoveBeginsAtTheEndOfItsDelayFromWhereTheObjectIsThen) {
    Object* mover = S().CreateObject("mover");
    Frames(1);
    const Micros created = E().Clock().Now();
    S().Tweens().MoveTo(*mover, {1, 0, 0}, {0.1, Ease::Linear, 0.025, {}});
    Frames(1);
    EXPECT_EQ(mover->Position(), Vec3(0, 0, 0)) << "still in its delay";
    mover->SetPosition({0, 2, 0});
    int moving = 0;
    for (int i = 0; i < 12 && S().Tweens().IsMoving(*mover); ++i) {
        const Micros now = E().Clock().Now();  // the frame's time, as its moves see it
        Frames(1);
        const double t = MicrosToSeconds(now - created - 25000) / 0.1;
        if (t <= 0 || t >= 1) continue;
        ++moving;
        EXPECT_NEAR(mover->Position().x, t, 1e-5) << "at " << now << " us";
        EXPECT_NEAR(mover->Position().y, 2 * (1 - t), 1e-5) << "from where the object was when the move began";
    }
    EXPECT_GE(moving, 5);
    EXPECT_EQ(mover->Position(), Vec3(1, 0, 0));
}

TEST_F(TimingTest, TweenDelayAndReplacementAndDestroyedTarget) {
    Object* a = S().CreateObject("a");
    int done = 0;
    S().Tweens().MoveTo(*a, {1, 0, 0}, {0.5, Ease::Linear, 0.5, [&] { ++done; }});
    Frames(30);
    EXPECT_EQ(a->Position(), Vec3(0, 0, 0)) << "still in its delay";
    Frames(15);
    EXPECT_GT(a->Position().x, 0.4f);
    // A new move of the same object replaces the running one, whose completion never comes.
    S().Tweens().MoveTo(*a, {0, 1, 0}, {0.1, Ease::Linear, 0, [&] { done += 10; }});
    Frames(10);
    EXPECT_EQ(done, 10);
    EXPECT_EQ(a->Position(), Vec3(0, 1, 0));

    Object* b = S().CreateObject("b");
    S().Tweens().MoveTo(*b, {5, 5, 0}, {0.2, Ease::Linear, 0, [&] { ++done; }});
    S().Destroy(b);
    Frames(30);
    EXPECT_EQ(done, 10);
}

TEST_F(TimingTest, EaseCurvesStartAndEndExactlyAndSpringOvershoots) {
    for (Ease e : {Ease::Linear, Ease::EaseInOutSine, Ease::Spring}) {
        EXPECT_EQ(EaseValue(e, 0), 0.0f);
        EXPECT_EQ(EaseValue(e, 1), 1.0f);
    }
    EXPECT_NEAR(EaseValue(Ease::EaseInOutSine, 0.5f), 0.5f, 1e-6);
    EXPECT_LT(EaseValue(Ease::EaseInOutSine, 0.1f), 0.1f) << "slow start";
    float peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, EaseValue(Ease::Spring, i / 100.0f));
    EXPECT_GT(peak, 1.02f);
    EXPECT_NEAR(EaseValue(Ease::Spring, 0.97f), 1.0f, 0.01f) << "settled before the end";
}

TEST_F(TimingTest, RoutinesWaitForConditionsAndBackgroundJobs) {
    Host* host = MakeHost();
    bool flag = false;
    int resumed = 0;
    host->StartRoutine(WaitForFlag(&flag, &resumed));
    Frames(3);
    EXPECT_EQ(resumed, 0);
    flag = true;
    Frames(1);
    EXPECT_EQ(resumed, 1);

    auto job = std::make_shared<BackgroundJob>();
    std::atomic<bool> release{false};
    E().Jobs().Run(job, [&release] {
        while (!release.load()) std::this_thread::yield();
    });
    host->StartRoutine(WaitForTheJob(job, &resumed));
    Frames(2);
    EXPECT_EQ(resumed, 1);
    release = true;
    E().Jobs().WaitAll();
    Frames(1);
    EXPECT_EQ(resumed, 2);

    // A job that is done before anyone waits for it is still taken up in a later frame, never at once.
    auto done = std::make_shared<BackgroundJob>();
    done->MarkDone();
    host->StartRoutine(WaitForTheJob(done, &resumed));
    EXPECT_EQ(resumed, 2);
    Frames(2);  // begun between frames, the wait counts as the coming frame's and ends in the one after
    EXPECT_EQ(resumed, 3);
}

TEST_F(TimingTest, PositionTweenerPingPongsAndOneShotFiresFinished) {
    Object* o = S().CreateObject("o");
    auto* tw = o->AddComponent<PositionTweener>();
    tw->from = {0, 0, 0};
    tw->to = {1, 0, 0};
    tw->duration = 0.5f;
    tw->style = TweenStyle::PingPong;
    Frames(1);   // first step takes the start time
    Frames(30);  // half a second: at the far end
    EXPECT_NEAR(o->LocalPosition().x, 1.0f, 1e-4);
    Frames(15);
    EXPECT_NEAR(o->LocalPosition().x, 0.5f, 1e-4) << "on its way back";

    auto* once = o->AddComponent<ScaleTweener>();
    once->from = {1, 1, 1};
    once->to = {2, 2, 1};
    once->duration = 0.25f;
    int finished = 0;
    once->onFinished.push_back([&] { ++finished; });
    tw->SetEnabled(false);
    Frames(40);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_EQ(o->LocalScale(), Vec3(2, 2, 1));
    once->ResetToBeginning();
    once->PlayForward();
    EXPECT_EQ(o->LocalScale(), Vec3(1, 1, 1));
    Frames(40);
    EXPECT_EQ(finished, 2);
}

// A tweener shows its start value from its first step, and one stopped on the way goes on from where it stopped.
// A finished play's callbacks all run even when one of them replaces the list: the new ones are for the next play.
TEST_F(TimingTest, ATweenerStartsAtItsStartAndGoesOnWhereItStopped) {
    Object* o = S().CreateObject("o");
    o->SetLocalPosition({5, 5, 0});
    auto* tw = o->AddComponent<PositionTweener>();
    tw->from = {0, 0, 0};
    tw->to = {1, 0, 0};
    tw->duration = 1;
    std::vector<std::string> calls;
    tw->onFinished.push_back([&] {
        calls.push_back("first");
        auto next = [&] { calls.push_back("next play"); };
        tw->onFinished = {next, next, next};  // more than the list held: it moves
    });
    tw->onFinished.push_back([&] { calls.push_back("second"); });
    Frames(1);
    EXPECT_EQ(o->LocalPosition(), Vec3(0, 0, 0)) << "at its start from its first step";
    Frames(30);
    EXPECT_NEAR(o->LocalPosition().x, 0.5f, 1e-4);
    tw->SetEnabled(false);
    Frames(20);
    tw->PlayForward();
    Frames(1);
    EXPECT_NEAR(o->LocalPosition().x, 0.5f, 1e-4) << "on from where it stopped, not from the start";
    Frames(15);
    EXPECT_NEAR(o->LocalPosition().x, 0.75f, 1e-4);
    Frames(15);
    EXPECT_EQ(o->LocalPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    tw->ResetToBeginning();
    tw->PlayForward();
    Frames(62);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "next play", "next play", "next play"}));
}

// Under a time scale game time is the scaled wall time cut to whole microseconds, however the frames fall: the
// fractions a frame leaves are carried to the next, so slowed time neither loses nor gains over a long run.
TEST(GameClockTest, AScaledClockKeepsTheFractionsOfAMicrosecond) {
    const std::vector<Micros> frames = {16667, 16666, 16667, 33333, 1, 3, 7, 16667};
    for (const float scale : {0.5f, 0.25f, 0.75f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        GameClock clock;
        clock.SetTimeScale(scale);
        Micros game = 0;
        for (int i = 0; i < 600; ++i) {
            const Micros before = clock.Now();
            clock.Advance(frames[static_cast<size_t>(i) % frames.size()]);
            // Scales that binary holds exactly: the product has no rounding of its own.
            ASSERT_EQ(clock.Now(), static_cast<Micros>(std::floor(static_cast<double>(clock.RealNow()) * scale)))
                << "frame " << i;
            EXPECT_EQ(clock.DeltaTime(), static_cast<float>(MicrosToSeconds(clock.Now() - before)));
            game = clock.Now();
        }
        EXPECT_EQ(clock.FrameCount(), 600u);
        EXPECT_GT(game, 0);
    }
    {
        GameClock clock;  // a clock that went back gives a frame of no time, never time run twice
        clock.Advance(5000);
        clock.Advance(-3000);
        EXPECT_EQ(clock.RealNow(), 5000);
        EXPECT_EQ(clock.Now(), 5000);
        EXPECT_EQ(clock.DeltaTime(), 0.0f);
    }
    GameClock clock;  // a scale change keeps what was carried: a quarter, then half, of a one-microsecond frame
    clock.SetTimeScale(0.25f);
    for (int i = 0; i < 3; ++i) clock.Advance(1);
    EXPECT_EQ(clock.Now(), 0);
    clock.SetTimeScale(0.5f);
    clock.Advance(1);
    EXPECT_EQ(clock.Now(), 1) << "0.75 carried and 0.5 more";
}
