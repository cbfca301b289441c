// Effects, the critter's animations and the sounds, on the real scene.
#include <fstream>

#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/SoundManager.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"

using Assets::Code::CharacterAnimation;
using Assets::Code::Clips;
using Assets::Code::FXManager;
using Assets::Code::Sequence;
using Assets::Code::SoundManager;

namespace {
// Runs a step inside a frame's per-frame steps, once, at the given frame.
class AtFrame : public engine::Component {
public:
    // It is compared for equality with the clock's count, so it must name a step still to come; a
    // frame already past never matches and the action never runs.
    uint64_t frame = 0;
    std::function<void()> action;

protected:
    void Update() override {
        // The count has one value per step, which is what makes the action run once. The second
        // test skips a component with no action set, as calling an empty std::function throws.
        if (GetEngine().Clock().FrameCount() == frame && action) action();
    }
};
}  // namespace

class FeedbackTest : public GameTest {
protected:
    FXManager& Fx() { return *FXManager::Instance(S()); }
    SoundManager& Sound() { return *G().SManager; }
    CharacterAnimation& Critter() { return *G().CharAnimation; }
    engine::RecordingAudio& Audio() { return platform.Recorder(); }
    // The callers pass FrameCount() + 1 and then run two frames, so the chosen step is among them.
    // Their lambdas capture locals by reference, so those locals must outlive the frames that are
    // run.
    void OnFrame(uint64_t frame, std::function<void()> action) {
        auto* a = S().CreateObject("at")->AddComponent<AtFrame>();
        a->frame = frame;
        a->action = std::move(action);
    }
};

TEST_F(FeedbackTest, CollapseBurstsTakeTheFivePooledEmittersInTurn) {
    Start(kCalmBoard);
    ASSERT_EQ(Fx().collapseFXPool.size(), 5u);
    // This has to be a copy, because PlayCollapseFX reorders the pool: after each call the emitter
    // just used stands at the front. By their places in this copy, the six bursts use emitters 1,
    // 2, 3, 4, 0 and 1.
    std::vector<engine::ParticleEmitter*> initial = Fx().collapseFXPool;
    std::vector<engine::ParticleEmitter*> used;
    for (int i = 0; i < 6; ++i) {
        engine::Vec3 at = GameTest::At(i % 5, 1);
        Fx().PlayCollapseFX(at);
        used.push_back(Fx().collapseFXPool.front());
        engine::Vec3 p = used.back()->GetObject().Position();
        EXPECT_NEAR(p.x, at.x, 1e-4f);
        EXPECT_NEAR(p.y, at.y, 1e-4f);
        EXPECT_NEAR(p.z, at.z - 0.1f, 1e-4f) << "just in front of the crop";
    }
    EXPECT_EQ(used[0], initial[1]) << "the first burst takes the second emitter";
    EXPECT_EQ(used[5], used[0]) << "the sixth reuses the emitter of the first";
    // Played by the burst of i = 0 and again by that of i = 5, with no frame run between them.
    EXPECT_EQ(used[0]->TimesPlayed(), 2);
    EXPECT_GT(used[0]->ParticleCount(), 0);
    play->Frames(60);
    for (auto* e : Fx().collapseFXPool) EXPECT_EQ(e->ParticleCount(), 0) << "a burst lives well under a second";
}

TEST_F(FeedbackTest, TheAddedMovesSoundComesAtTheEndOfTheFrameOfTheBurst) {
    Start(kCalmBoard);
    play->Frames(60);  // past the second in which the burst moves onto the moves counter
    EXPECT_EQ(Fx().addedMovesFX->GetObject().Parent(), G().UI->MovePanel);
    EXPECT_EQ(Fx().addedMovesFX->GetObject().LocalPosition(), engine::Vec3(0, 0, 0));
    // The emitter may have played before this point, so the check at the end is for one more play
    // and not for a total.
    int playsBefore = Fx().addedMovesFX->TimesPlayed();
    uint64_t frame = E().Clock().FrameCount();
    // -1 is a count SoundsPlayed cannot give, so if the action never ran, the check for 0 below
    // would fail instead of passing by accident.
    int duringUpdate = -1;
    OnFrame(frame + 1, [&] {
        Fx().PlayAddedMovesFX();
        duringUpdate = SoundsPlayed("addMoves");
    });
    // The first frame holds the scheduled step and the end of that frame, where the sound is due;
    // the second shows that it is not played again.
    play->Frames(2);
    EXPECT_EQ(duringUpdate, 0) << "not yet while the frame is stepping";
    EXPECT_EQ(SoundsPlayed("addMoves"), 1);
    EXPECT_EQ(Fx().addedMovesFX->TimesPlayed(), playsBefore + 1);
}

TEST_F(FeedbackTest, TheFirstSparkleComesFiveToNineSecondsInOnACrop) {
    Start(kCalmBoard);
    engine::ParticleEmitter* star = Fx().ParticleStar;
    // A negative time stands for "no sparkle yet". It ends the loop at the first play, and if none
    // comes within the 600 frames (ten seconds) it fails the lower bound below.
    double firstAt = -1;
    for (int f = 0; f < 60 * 10 && firstAt < 0; ++f) {
        play->Frames(1);
        if (star->TimesPlayed() > 0) firstAt = E().Clock().Seconds();
    }
    EXPECT_GE(firstAt, 5.0);
    // The extra 0.1 s is six frames of slack above the nine seconds.
    EXPECT_LE(firstAt, 9.1);
    auto* tile = star->GetObject().Parent()->GetComponent<GameTile>();
    ASSERT_NE(tile, nullptr) << "it sits on a crop and follows it";
}

TEST_F(FeedbackTest, IdleAnimationsAreFoundUpToTheFirstGap) {
    std::filesystem::path res = dataDir.parent_path() / (dataDir.filename().string() + "-res");
    std::filesystem::create_directories(res / "Animations");
    // Number 4 is left out to make the gap. Idle5 does exist on disk, so a search that merely
    // skipped missing numbers would list it and fail the comparison.
    for (int n : {1, 2, 3, 5})
        std::ofstream(res / "Animations" / ("Idle" + std::to_string(n) + ".anim"))
            << "<animation name=\"Idle" << n << "\" duration=\"0.5\"><key time=\"0\"/></animation>";
    // Set ahead of MakeEngine, so that the engine made there can find the folder just written.
    resourceDir = res.string();
    MakeEngine();
    engine::Object* critter = S().CreateObject("critter");
    critter->AddComponent<engine::Animator>();
    auto* anim = critter->AddComponent<CharacterAnimation>();
    Frames(1);
    // An EXPECT and not an ASSERT: a mismatch lets the test go on to remove its folder, where an
    // ASSERT would return and leave it behind.
    EXPECT_EQ(anim->idleAnimations, (std::vector<std::string>{"Idle1", "Idle2", "Idle3"}));
    std::filesystem::remove_all(res);
}

TEST_F(FeedbackTest, IdleSoundsOnlyForClipsMembersAndTheTriggerPlaysTheAnimation) {
    Start(kCalmBoard);
    ASSERT_EQ(Critter().idleAnimations.size(), 8u);
    Audio().ClearHistory();
    // With a single entry in the list, the idle that gets played is known, and the checks can name
    // its state and its sound.
    Critter().idleAnimations = {"Idle1"};
    Critter().PlayCharAnimation(Sequence::IDLE);
    EXPECT_TRUE(Audio().History().empty()) << "idle 1 has no sound";
    play->Frames(1);
    EXPECT_EQ(Critter().charAnimator->CurrentState(), "Idle1");
    // Forty frames are two thirds of a second, enough for Idle1 to run out without another
    // request.
    play->Frames(40);
    EXPECT_EQ(Critter().charAnimator->CurrentState(), engine::Animator::Rest) << "back to rest by itself";
    Critter().idleAnimations = {"Idle4"};
    Critter().PlayCharAnimation(Sequence::IDLE);
    // No frame is run before this check: an idle's sound is asked for within the call, unlike the
    // added moves sound, which waits for the end of the frame.
    EXPECT_EQ(SoundsPlayed("kwik3"), 1) << "Idle4 plays kwik3";
}

TEST_F(FeedbackTest, TwoEatsInOneFrameStartEatingOnceAndOneEatSound) {
    Start(kCalmBoard);
    engine::Animator& animator = *Critter().charAnimator;
    // Both requests are made inside one step, so the animator cannot advance between them and has
    // to treat them as a single start.
    OnFrame(E().Clock().FrameCount() + 1, [&] {
        Critter().PlayCharAnimation(Sequence::EATING);
        Critter().PlayCharAnimation(Sequence::EATING);
    });
    play->Frames(2);
    EXPECT_EQ(animator.CurrentState(), "Eating");
    EXPECT_EQ(animator.TimesEntered("Eating"), 1);
    EXPECT_EQ(Audio().PlayingVoices("eat"), 1);
    play->Frames(10);
    // Read before the next request, which sets the state's time back to zero. Ten frames at 1/60 s
    // are about 0.17 s, hence the bound of 0.1 below.
    float into = animator.StateTime();
    Critter().PlayCharAnimation(Sequence::EATING);
    // No frame has run since the request, so the restart has to take effect within the call
    // itself.
    EXPECT_EQ(animator.StateTime(), 0.0f) << "a later eat starts the sequence again from its beginning";
    EXPECT_GT(into, 0.1f);
    EXPECT_EQ(animator.TimesEntered("Eating"), 2);
}

TEST_F(FeedbackTest, MusicAndSoundsMuteSeparatelyAndAClipNeverOverlapsItself) {
    Start(kCalmBoard);
    EXPECT_EQ(Audio().AudibleVoices("background"), 1) << "the music starts with the scene";
    EXPECT_FLOAT_EQ(Sound().audioSources[Clips::background]->Volume(), 0.5f);
    EXPECT_FLOAT_EQ(Sound().audioSources[Clips::addMoves]->Volume(), 0.5f);
    // No step runs between the requests, so they all fall in the same frame.
    for (int i = 0; i < 3; ++i) Sound().PlaySound(Clips::combine);
    EXPECT_EQ(Audio().PlayingVoices("combine"), 1) << "three requests in a frame are heard as one";

    // True means muted. Playing voices count a clip that is running, audible ones a clip that can
    // also be heard, so the pair of checks tells a mute from a stop.
    Sound().SwitchSoundsState(true);
    EXPECT_EQ(Audio().AudibleVoices("combine"), 0);
    EXPECT_EQ(Audio().PlayingVoices("combine"), 1) << "a muted clip goes on silently";
    EXPECT_EQ(Audio().AudibleVoices("background"), 1);
    Sound().SwitchSoundsState(false);
    EXPECT_EQ(Audio().AudibleVoices("combine"), 1) << "unmuted, the rest is heard";

    Sound().SwitchMusicState(true);
    EXPECT_EQ(Audio().AudibleVoices("background"), 0);
    EXPECT_EQ(Audio().PlayingVoices("background"), 1);
    // Started while the music is muted, to show that the music's switch does not reach the other
    // sounds.
    Sound().PlaySound(Clips::move);
    EXPECT_EQ(Audio().AudibleVoices("move"), 1);
    play->Frames(60);
    EXPECT_EQ(Audio().PlayingVoices("move"), 0) << "a one-shot ends with its clip";
    EXPECT_EQ(Audio().PlayingVoices("background"), 1) << "the music loops";
}

// A sound file that is missing or misnamed would only be silent: every sound is loaded, and each member, asked
// for by its name too, plays its own file.
TEST_F(FeedbackTest, EverySoundIsLoadedAndEachMemberPlaysItsFile) {
    Start(kCalmBoard);
    ASSERT_EQ(Sound().audioSources.size(), std::size(Assets::Code::kClipTable));
    for (const Assets::Code::ClipSlot& slot : Assets::Code::kClipTable) {
        SCOPED_TRACE(slot.name);
        // The table holds a pointer to a member for each slot, so this reads the clip field of the
        // manager that belongs to the slot.
        EXPECT_NE(Sound().*slot.field, nullptr) << "Sounds/" << slot.file;
        EXPECT_EQ(Assets::Code::ClipsFromName(slot.name), slot.member);
        // Cleared for each slot, so the count of one belongs to this request alone and not to an
        // earlier slot or to the scene's start.
        Audio().ClearHistory();
        Sound().PlaySound(slot.member);
        EXPECT_EQ(SoundsPlayed(slot.file), 1);
    }
}

TEST_F(FeedbackTest, AMissingClipIsSilentAndHarmless) {
    // The clip is taken away through the function given to Build, not after the scene is running,
    // so the game comes up without it.
    Build(kCalmBoard, [](GameManager& gm) { gm.SManager->nextLevel = nullptr; });
    ASSERT_TRUE(play->Quiet());
    Sound().PlaySound(Clips::nextLevel);
    EXPECT_FALSE(Sound().audioSources[Clips::nextLevel]->IsPlaying());
}
