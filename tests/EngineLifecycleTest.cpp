// The order in which the scene runs component steps, routines and destruction.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/io/Resources.h"
#include "engine/time/Routine.h"
#include "engine/time/Tweener.h"

using namespace engine;

namespace {

// Steps a headless engine by hand and checks in which order component callbacks, routines, tweens
// and destruction happen. Probe components write each callback through Note into one shared list,
// and the tests compare that list, or counts in it, with the order they expect. The list belongs
// to the running fixture: gTrace points at it between SetUp and TearDown and is null otherwise,
// when Note drops its text. Frame numbers count from 0, so after Frames(3) the last entries carry
// @2.
std::vector<std::string>* gTrace = nullptr;
void Note(const std::string& s) {
    if (gTrace) gTrace->push_back(s);
}

class Probe : public Component {
public:
    // A name passed here is in place for the awake entry. Tests that set id only after
    // AddComponent either hold a batch open until then or leave the awake entry out of their
    // checks.
    explicit Probe(std::string name = "") : id(std::move(name)) {}
    std::string id;
    Component* sibling = nullptr;  // set after AddComponent, must be there by Awake
    bool sawSiblingInAwake = false;
    // Runs after the update entry is noted, so whatever it does or throws comes later in the trace
    // than that entry.
    std::function<void(Probe&)> onUpdate;

protected:
    void Awake() override {
        sawSiblingInAwake = sibling != nullptr;
        Note(id + ".awake");
    }
    // Start and update entries carry the frame number because the tests pin them to a frame; awake
    // can also come between frames, as on activation, and has none.
    void Start() override { Note(id + ".start@" + std::to_string(GetEngine().Clock().FrameCount())); }
    void Update() override {
        Note(id + ".update@" + std::to_string(GetEngine().Clock().FrameCount()));
        if (onUpdate) onUpdate(*this);
    }
    void OnDestroy() override { Note(id + ".destroy"); }
};

// Waits before it counts, so starting it adds nothing to ticks. The loop has no end of its own:
// the routine lasts until it is stopped or its owner goes, and ticks must live that long.
Routine Ticker(int* ticks) {
    while (true) {
        co_await WaitForNextFrame();
        ++*ticks;
    }
}

}  // namespace

class LifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gTrace = &trace;
    }
    // The pointer is cleared before the engine goes, so callbacks during its teardown are not
    // recorded and no pointer to this fixture's list outlives it.
    void TearDown() override {
        gTrace = nullptr;
        EngineTest::TearDown();
    }
    std::vector<std::string> trace;
};

// Component b is added during a's update in frame 1. It wakes in that frame, but its start and
// first update wait for frame 2, where b.start@2 comes even before a.update@2: a frame's starts
// precede its updates.
TEST_F(LifecycleTest, StartRunsBeforeTheFirstUpdateEvenWhenAddedMidFrame) {
    Object* o = S().CreateObject("a");
    auto* a = o->AddComponent<Probe>("a");
    a->onUpdate = [](Probe& self) {
        if (self.GetEngine().Clock().FrameCount() == 1) {
            self.GetObject().AddComponent<Probe>("b");
        }
    };
    Frames(3);
    std::vector<std::string> expected{"a.awake", "a.start@0", "a.update@0", "a.update@1",
                                      "b.awake", "b.start@2", "a.update@2", "b.update@2"};
    EXPECT_EQ(trace, expected);
}

TEST_F(LifecycleTest, AwakeWaitsForTheBatchAndForActivation) {
    S().BeginBatch();
    Object* o = S().CreateObject("a");
    auto* a = o->AddComponent<Probe>();
    a->id = "a";
    // The sibling can only be linked once the first probe exists. The open batch holds back both
    // awakes, so a finds the link although it was added first.
    a->sibling = o->AddComponent<Probe>();
    static_cast<Probe*>(a->sibling)->id = "s";
    Object* hidden = S().CreateObject("hidden");
    hidden->SetActive(false);
    hidden->AddComponent<Probe>()->id = "h";
    EXPECT_TRUE(trace.empty());
    S().EndBatch();
    EXPECT_TRUE(a->sawSiblingInAwake);
    EXPECT_EQ(trace, (std::vector<std::string>{"a.awake", "s.awake"}));

    Frames(1);
    trace.clear();
    // Activation alone wakes the probe, with no frame step between. One frame has passed by now,
    // so its start follows as @1, ahead of that frame's updates and thus second in the trace.
    hidden->SetActive(true);
    EXPECT_EQ(trace, std::vector<std::string>{"h.awake"});
    Frames(1);
    EXPECT_EQ(trace[1], "h.start@1");
}

TEST_F(LifecycleTest, InactiveSubtreeGetsNoUpdates) {
    Object* parent = S().CreateObject("parent");
    Object* child = S().CreateObject("child", parent);
    child->AddComponent<Probe>()->id = "c";
    Frames(1);
    parent->SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy());
    trace.clear();
    Frames(2);
    EXPECT_TRUE(trace.empty());
    parent->SetActive(true);
    Frames(1);
    // Comparing the whole trace also shows that coming back brings no second awake or start.
    // Frames 1 and 2 passed in silence, and the clock went on to 3.
    EXPECT_EQ(trace, std::vector<std::string>{"c.update@3"});
}

TEST_F(LifecycleTest, DestroyedComponentGetsNoFurtherStepAndItsRoutinesEnd) {
    Object* o = S().CreateObject("a");
    auto* victim = o->AddComponent<Probe>();
    victim->id = "v";
    int ticks = 0;
    Frames(1);
    victim->StartRoutine(Ticker(&ticks));
    Weak<Probe> handle(victim);
    auto* killer = S().CreateObject("k")->AddComponent<Probe>();
    killer->id = "k";
    killer->onUpdate = [&](Probe& self) {
        // Marks the victim in the update phase of frame 3, before waiting routines go on. A ticker
        // still alive then would have brought ticks to 2.
        if (self.GetEngine().Clock().FrameCount() == 3) self.GetScene().Destroy(victim);
    };
    Frames(3);  // frames 1, 2, 3: the victim is marked during frame 3's update
    int ticksAtDestroy = ticks;
    EXPECT_EQ(ticks, 1) << "ticked in frame 2 only: not in its own first frame, not once marked";
    EXPECT_FALSE(handle) << "destroyed at the end of the frame it was marked in";
    trace.clear();
    Frames(3);
    EXPECT_EQ(ticks, ticksAtDestroy);
    // rfind with position 0 can match only at the very start, so this asks whether an entry begins
    // with "v.".
    for (auto& t : trace) EXPECT_EQ(t.rfind("v.", 0), std::string::npos) << t;
    EXPECT_EQ(S().Routines().ActiveCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingAnObjectTakesItsChildrenAndCallsOnDestroyOnce) {
    Object* parent = S().CreateObject("parent");
    Object* child = S().CreateObject("child", parent);
    child->AddComponent<Probe>()->id = "c";
    Weak<Object> childHandle(child);
    Frames(1);
    S().Destroy(parent);
    // Marking the same object twice must not bring a second OnDestroy to the child; the count
    // below expects exactly one.
    S().Destroy(parent);
    EXPECT_TRUE(childHandle) << "still there until the end of the frame";
    Frames(1);
    EXPECT_FALSE(childHandle);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "c.destroy"), 1);
    EXPECT_EQ(S().FindObject("child"), nullptr);
}

// The bad probe is created first, so the good one's update shows that the throw does not cut the
// frame short. Two frames give two log entries: a component that throws is still updated in the
// next frame.
TEST_F(LifecycleTest, AFaultInOneComponentIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    auto* bad = S().CreateObject("bad")->AddComponent<Probe>();
    bad->id = "bad";
    bad->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    S().CreateObject("good")->AddComponent<Probe>()->id = "good";
    Frames(2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "good.update@1"), 1);
    EXPECT_EQ(log.Count("Update failed: boom", LogLevel::Error), 2);
}

TEST_F(LifecycleTest, FindObjectOfTypeAndTemplates) {
    E().GetResources().RegisterTemplate("Prefabs/Thing", [](Scene& scene) {
        Object* root = scene.CreateObject("Thing");
        auto* p = root->AddComponent<Probe>();
        p->id = "t";
        // Linked only after the first AddComponent, so sawSiblingInAwake can be true only if
        // Instantiate holds awakes back until this function has returned.
        p->sibling = root->AddComponent<Probe>();
        static_cast<Probe*>(p->sibling)->id = "t2";
        return root;
    });
    EXPECT_EQ(S().FindObjectOfType<Probe>(), nullptr);
    EXPECT_EQ(E().GetResources().LoadTemplate("Prefabs/Missing"), nullptr);
    const Template* tmpl = E().GetResources().LoadTemplate("Prefabs/Thing");
    ASSERT_NE(tmpl, nullptr);
    Object* parent = S().CreateObject("parent");
    Object* a = S().Instantiate(*tmpl, parent);
    S().Instantiate(*tmpl);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Parent(), parent);
    EXPECT_TRUE(a->GetComponent<Probe>()->sawSiblingInAwake);
    EXPECT_EQ(S().FindObjectOfType<Probe>(), a->GetComponent<Probe>());
    // Two instances with two probes each make 4. Registering and loading the template add none.
    EXPECT_EQ(S().FindObjectsOfType<Probe>().size(), 4u);
}

TEST_F(LifecycleTest, AFaultInATweenCompletionOrAWaitConditionIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    Object* mover = S().CreateObject("mover");
    Object* other = S().CreateObject("other");
    auto* owner = mover->AddComponent<Probe>();
    owner->id = "owner";
    bool otherArrived = false, afterWait = false;
    // Both moves take 0.1 s, which is 6 frames of 1/60 s, and so end in the same frame. The
    // throwing completion belongs to the move made first, which puts the other one behind the
    // fault.
    S().Tweens().MoveTo(*mover, {1, 0, 0}, {0.1, Ease::Linear, 0, [] { throw std::runtime_error("bad landing"); }});
    S().Tweens().MoveTo(*other, {1, 0, 0}, {0.1, Ease::Linear, 0, [&] { otherArrived = true; }});
    int checks = 0;
    // The state comes in as parameters, not captures: a coroutine keeps its parameters, while the
    // captures of a temporary lambda are gone after this statement.
    owner->StartRoutine([](int& n, bool& after) -> Routine {
        co_await WaitUntil([&n] {
            // The first check gives false and the second throws. A routine that survived its fault
            // would be asked again and push checks past 2.
            if (++n == 2) throw std::runtime_error("bad condition");
            return false;
        });
        after = true;
    }(checks, afterWait));
    Frames(10);
    EXPECT_TRUE(otherArrived) << "the next completion of that frame still fires";
    EXPECT_EQ(log.Count("bad landing", LogLevel::Error), 1);
    EXPECT_EQ(log.Count("bad condition", LogLevel::Error), 1) << "logged once: the routine ends with its fault";
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(afterWait);
    EXPECT_EQ(S().Routines().ActiveCount(), 0u);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "owner.update@9"), 1) << "the frames went on";
}

TEST_F(LifecycleTest, AWaitConditionMayStopRoutinesItsOwnAndOthers) {
    auto* owner = S().CreateObject("owner")->AddComponent<Probe>();
    int ticks = 0, checks = 0;
    bool stopperWentOn = false;
    // One ticker stands on each side of the stopping routine, so the total tells which routines
    // ran before the stop: 2 ticks from this one and 1 from the later one make 3.
    owner->StartRoutine(Ticker(&ticks));
    // The condition stops every routine of its owner, itself included, while the scheduler is asking it.
    owner->StartRoutine([](Probe& self, int& n, bool& wentOn) -> Routine {
        co_await WaitUntil([&self, &n] {
            if (++n < 3) return false;  // asked at once, then in frames 1 and 2
            self.StopAllRoutines();
            return true;
        });
        wentOn = true;
    }(*owner, checks, stopperWentOn));
    owner->StartRoutine(Ticker(&ticks));
    Frames(6);
    EXPECT_EQ(checks, 3);
    EXPECT_FALSE(stopperWentOn) << "a stopped routine does not go on, even when its condition came true";
    EXPECT_EQ(ticks, 3) << "the ticker ahead of the condition ran in frames 1 and 2, the one after it in frame 1";
    EXPECT_EQ(S().Routines().ActiveCount(), 0u);

    // Stopping one routine by id from another's condition.
    RoutineId victim = owner->StartRoutine(Ticker(&ticks));
    owner->StartRoutine([](Probe& self, RoutineId id) -> Routine {
        co_await WaitUntil([&self, id] {
            // Called at each check, also when the victim is long gone; stopping an id that has
            // already ended must change nothing. The condition stays false, so this routine is the
            // one still active at the end.
            self.StopRoutine(id);
            return false;
        });
    }(*owner, victim));
    // Set back after both routines have started, because the first half of the test left 3 here.
    ticks = 0;
    Frames(3);
    EXPECT_EQ(ticks, 0) << "stopped when the condition was first asked";
    EXPECT_EQ(S().Routines().ActiveCount(), 1u);
}

TEST_F(LifecycleTest, AnObjectPutUnderOneBeingDestroyedGoesWithIt) {
    Object* doomed = S().CreateObject("doomed");
    Object* stray = S().CreateObject("stray");
    stray->AddComponent<Probe>()->id = "stray";
    Frames(1);
    S().Destroy(doomed);
    // Made, or moved, under an object already marked in this frame.
    Object* made = S().CreateObject("made", doomed);
    made->AddComponent<Probe>()->id = "made";
    // The stray had its update in frame 0 as an independent object. Moving it under a marked
    // parent marks it too, so frame 1 brings its destruction and no update.
    stray->SetParent(doomed);
    Weak<Object> madeHandle(made), strayHandle(stray);
    trace.clear();
    Frames(1);
    EXPECT_FALSE(madeHandle);
    EXPECT_FALSE(strayHandle);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "stray.destroy"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "made.destroy"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "stray.update@1"), 0) << "marked at once: no further step";
    Frames(2);
    EXPECT_EQ(S().FindObject("made"), nullptr);
    EXPECT_EQ(S().FindObject("stray"), nullptr);
    EXPECT_EQ(S().Objects().size(), 0u);
}

TEST_F(LifecycleTest, FindCachedNeverAnswersWithOneMarkedForDestruction) {
    struct Case {
        const char* name;
        bool wholeObject;
    };
    for (const Case c : {Case{"the component", false}, Case{"its object", true}}) {
        SCOPED_TRACE(c.name);
        Object* first = S().CreateObject("first");
        auto* cached = first->AddComponent<Probe>();
        auto* other = S().CreateObject("other")->AddComponent<Probe>();
        Frames(1);
        // Fills the cache with the first probe, so that the lookup after Destroy has a stale
        // answer to avoid.
        ASSERT_EQ(S().FindCached<Probe>(), cached);
        if (c.wholeObject)
            S().Destroy(first);
        else
            S().Destroy(cached);
        EXPECT_EQ(S().FindCached<Probe>(), other) << "within the frame it was marked in";
        Frames(1);
        EXPECT_EQ(S().FindCached<Probe>(), other);
        S().Destroy(&other->GetObject());
        EXPECT_EQ(S().FindCached<Probe>(), nullptr) << "none left that gets a step";
        // Lets the marked object go before the next case. The first case leaves its object "first"
        // behind without a probe, which does not disturb the search by type.
        Frames(1);
    }
}

TEST_F(LifecycleTest, AWeakHandleReachedThroughAfterItsTargetIsGoneStopsTheProgram) {
    auto* victim = S().CreateObject("victim")->AddComponent<Probe>();
    victim->id = "v";
    Weak<Probe> handle(victim), none;
    EXPECT_EQ(handle->id, "v") << "a living target is reached as through a pointer";
    S().Destroy(victim);
    Frames(1);
    // The death checks below mean something only if the target is really gone, hence an assertion
    // that ends the test here.
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.Get(), nullptr) << "Get() is the way to ask";
    // This style runs the test program anew for each death check instead of only forking, since a
    // fork carries over just the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)handle.operator->(), "after its target was destroyed");
    EXPECT_DEATH((void)none.operator->(), "after its target was destroyed");
}
