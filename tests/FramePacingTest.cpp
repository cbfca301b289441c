// Frames of a window at 60 Hz each show a new game step: the pacer keeps the frames on a 1/60 s grid whatever its
// sleeps overshoot, and the engine runs one step for each frame of about 1/60 s however unevenly it is measured.
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/Random.h"
#include "engine/time/FramePacer.h"

using engine::Micros;

namespace {

// A counter that moves only when asked: reading it costs a little, and a sleep lasts what was asked and a
// little more (as a system's sleeps do), never less.
struct FakeCounter {
    // Ticks per second. Clock() hands it over at the moment it is called, so it has to be set
    // before that.
    uint64_t frequency = 0;
    Micros minOvershoot = 0, maxOvershoot = 0;
    uint64_t now = 1234567;
    // A fixed seed gives the same work and sleep lengths on every run.
    engine::Random random{7};

    // Multiplying first keeps the fraction until the end: at 3579545 ticks a second, 16667 µs
    // become 59660 ticks. Even the longest stall here, 5 s at a billion ticks, is 5e15 before the
    // division and fits in 64 bits.
    uint64_t Ticks(Micros us) const { return static_cast<uint64_t>(us) * frequency / 1000000; }
    // The functions hold `this`, so the counter must stay in place and outlive the pacer. Each
    // reading costs a quarter of a microsecond, 250 ticks at a billion a second, but at least one
    // tick where that rounds to zero, so a loop that waits by reading the counter comes to an end.
    engine::PacerClock Clock() {
        return {[this] { return now += std::max<uint64_t>(1, Ticks(1) / 4); },
                [this](uint64_t ticks) {
                    now +=
                        ticks + Ticks(random.Range(static_cast<int>(minOvershoot), static_cast<int>(maxOvershoot) + 1));
                },
                frequency};
    }
    void Work(Micros us) { now += Ticks(us); }
};

// Steps each of `frames` frames ran, in the engine, for frames of these lengths.
std::vector<uint64_t> StepsOfFrames(engine::Engine& e, engine::HeadlessPlatform& platform,
                                    const std::vector<Micros>& lengths) {
    platform.SetFrameTimes(lengths);
    std::vector<uint64_t> steps;
    // Each length is used for one frame, so the result has one entry per length and can be trimmed
    // by the same index.
    for (size_t i = 0; i < lengths.size(); ++i) {
        const uint64_t before = e.Clock().FrameCount();
        e.Step();
        steps.push_back(e.Clock().FrameCount() - before);
    }
    return steps;
}

// The counts go into a text so that a failed comparison shows both of them. Steps of 1, 0, 2, 1
// give "1 frame(s) without a step, 1 with more than one".
std::string Counts(const std::vector<uint64_t>& steps) {
    int none = 0, more = 0;
    for (uint64_t s : steps) {
        none += s == 0;
        more += s > 1;
    }
    return std::to_string(none) + " frame(s) without a step, " + std::to_string(more) + " with more than one";
}

// Compared as text with the result of Counts, so the wording of the two must stay the same.
const std::string kEveryFrameOneStep = "0 frame(s) without a step, 0 with more than one";

}  // namespace

TEST_F(EngineTest, PacedFramesAreOneGameStepEachWhateverTheSleepsOvershoot) {
    struct Case {
        const char* name;
        uint64_t frequency;
        Micros minOvershoot, maxOvershoot;
        Micros minWork, maxWork;
    };
    // In each case the longest work and the latest sleep together stay below a frame of 16.67 ms;
    // the tightest is 14 ms + 2.5 ms = 16.5 ms. A frame can therefore still end on the grid.
    const Case cases[] = {
        {"nanosecond counter, light frames", 1000000000, 50, 400, 1000, 4000},
        {"nanosecond counter, busy frames, late sleeps", 1000000000, 100, 2500, 6000, 14000},
        {"a counter of another rate", 3579545, 20, 900, 2000, 12000},
        {"a microsecond counter, sleeps of whole milliseconds", 1000000, 0, 999, 500, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCounter counter;
        counter.frequency = c.frequency;
        counter.minOvershoot = c.minOvershoot;
        counter.maxOvershoot = c.maxOvershoot;
        engine::FramePacer pacer(counter.Clock());
        std::vector<Micros> lengths;
        Micros total = 0;
        // 60 frames to settle and 600 that are judged. The first 60 are left out of the total here
        // and out of the steps below.
        for (int i = 0; i < 660; ++i) {
            counter.Work(counter.random.Range(static_cast<int>(c.minWork), static_cast<int>(c.maxWork) + 1));
            lengths.push_back(pacer.EndFrame(60));
            if (i >= 60) total += lengths.back();
        }
        // A new game for each case, fed the frames as the window measured them.
        MakeEngine();
        std::vector<uint64_t> steps = StepsOfFrames(E(), platform, lengths);
        steps.erase(steps.begin(), steps.begin() + 60);
        EXPECT_EQ(Counts(steps), kEveryFrameOneStep);
        EXPECT_NEAR(static_cast<double>(total), 10e6, 16667) << "600 frames are 10 s of the counter's time";
    }
}

TEST_F(EngineTest, APacedFrameThatRanLateIsFollowedByFramesBackOnTheGrid) {
    FakeCounter counter;
    counter.frequency = 1000000000;
    counter.maxOvershoot = 200;
    engine::FramePacer pacer(counter.Clock());
    // Ten ordinary frames put the pacer on its grid before the late one.
    for (int i = 0; i < 10; ++i) pacer.EndFrame(60);
    counter.Work(40000);  // this frame's work took more than two frames
    const Micros late = pacer.EndFrame(60);
    EXPECT_GE(late, 40000);
    Micros after = 0;
    for (int i = 0; i < 10; ++i) after += pacer.EndFrame(60);
    // Counted from the last grid moment, the late frame ends at about 40 ms, the next one at the
    // grid moment of 50 ms, and nine more at 200 ms, which is 12 intervals. The frame after the
    // late one is thus short, about 10 ms.
    EXPECT_NEAR(static_cast<double>(late + after), 12 * 16666.7, 400)
        << "the moment passed over is dropped, and the next frames keep the old grid: no burst to catch up";

    counter.Work(5000000);  // a stall (a debugger, a dragged window)
    // Only the reported length is held to the limit; the counter itself has moved on by the whole
    // five seconds.
    EXPECT_EQ(pacer.EndFrame(60), engine::FramePacer::kMaxFrame);
    // Measured on the counter and not by adding up reported lengths, since those can be capped. At
    // this frequency 1e9 ticks are one second, and the tolerance of 17e6 is about one frame.
    const uint64_t start = counter.now;
    for (int i = 0; i < 60; ++i) pacer.EndFrame(60);
    EXPECT_NEAR(static_cast<double>(counter.now - start), 1e9, 17e6) << "one second for 60 frames after it";
}

TEST_F(EngineTest, FramesOfAboutOneSixtiethRunOneStepEachHoweverUnevenlyMeasured) {
    struct Case {
        const char* name;
        std::vector<Micros> lengths;  // repeated for 600 frames
    };
    // The patterns average about 16667 µs. Only 59.94 Hz runs slower, by some 16 µs a frame, which
    // adds up to about 10 ms over 600 frames and so never costs a whole step.
    const Case cases[] = {
        {"a little early, then a little late", {16600, 16734}},
        {"the other way round", {16734, 16600}},
        {"jitter of two milliseconds", {14667, 18667, 16000, 17334, 18000, 15334}},
        {"a display at 59.94 Hz", {16683}},
        {"whole milliseconds", {17000, 17000, 16000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, as its clock is compared below with the lengths of this case
        // alone.
        MakeEngine();
        std::vector<Micros> lengths;
        while (lengths.size() < 600) lengths.insert(lengths.end(), c.lengths.begin(), c.lengths.end());
        EXPECT_EQ(Counts(StepsOfFrames(E(), platform, lengths)), kEveryFrameOneStep);
        const Micros shown = std::accumulate(lengths.begin(), lengths.end(), Micros{0});
        EXPECT_LE(std::llabs(E().Clock().Now() - shown), 2 * 16667) << "game time keeps to display time";
    }
}

TEST(VsyncRate, ADisplayKeepsTheRateWhenMostOfItsFramesDo) {
    struct Case {
        const char* name;
        std::vector<Micros> lengths;
        bool keeps;
    };
    // Repeats the pattern in whole rounds until there are at least 30 frames; the pattern must not
    // be empty or the loop would not end.
    auto many = [](std::vector<Micros> pattern) {
        std::vector<Micros> out;
        while (out.size() < 30) out.insert(out.end(), pattern.begin(), pattern.end());
        return out;
    };
    // The slowed case has 24 of 30 frames on time and is kept, although its mean of about 21.3 ms
    // would look like 47 Hz. The pretended sync misses by only about 0.8 to 1.1 ms, but does so in
    // every frame, and is refused. An empty list is refused too.
    const Case cases[] = {
        {"60 Hz", many({16667, 16666}), true},
        {"59.94 Hz", many({16683}), true},
        {"60 Hz with a few frames slowed by work", many({16667, 16667, 16667, 16667, 40000}), true},
        {"a virtual display's pretended sync", many({15750, 15900, 15600}), false},
        {"120 Hz", many({8333}), false},
        {"75 Hz", many({13333}), false},
        {"50 Hz", many({20000}), false},
        {"nothing measured", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::KeepsRate(c.lengths, 60), c.keeps) << c.name;
}
