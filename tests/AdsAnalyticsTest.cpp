// The ad rotation and the analytics events, with scripted ad networks and a recording analytics service.
#include <fstream>
#include <map>
#include <set>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/FlurryManager.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/io/Resources.h"
#include "engine/web/Network.h"
#include "engine/web/WebRequest.h"
#include "services/JsonLinesAnalytics.h"
#include "services/SimulatedAds.h"

using Assets::Code::AdvPlugManager;

// Helpers for ad weights, for steering the rotation to a chosen network and for reading recorded
// events. Weights has to come before Start, so that the file is there when the game is built.
class AdsTest : public GameTest {
protected:
    // The built-in rules with these ad weights.
    void Weights(const std::string& unity, const std::string& vungleWeight) {
        std::filesystem::create_directories(dataDir);
        std::string config = *E().GetResources().LoadText("Config/GameConfig");
        auto set = [&](const std::string& key, const std::string& value) {
            // Matches the key only where its entry follows directly, then steps over the 7
            // characters of chars=" and replaces everything up to the closing quote, so old and
            // new values may differ in length. A failed assert here leaves only the lambda.
            auto at = config.find("\"" + key + "\"><entry chars=\"");
            ASSERT_NE(at, std::string::npos);
            at = config.find("chars=\"", at) + 7;
            config.replace(at, config.find('"', at) - at, value);
        };
        set("UnityAds", unity);
        set("Vungle", vungleWeight);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the game starts.
        std::ofstream(dataDir / "GameConfig_1.0.xml") << config;
    }
    AdvPlugManager& Ads() { return *G().AdvlManager; }
    // Draws until the next ad is due from `network`.
    void DrawUntil(const std::string& network) {
        // The limit turns a network that is never drawn into a failed assert instead of an endless
        // loop.
        for (int i = 0; i < 200 && Ads().nextPlug != network; ++i) Ads().PlayAd();
        ASSERT_EQ(Ads().nextPlug, network);
    }
    std::vector<std::string> Events() { return analytics->Names(); }
    std::map<std::string, std::string> Last(const std::string& name) {
        // Searches from the newest event back. A missing name records a failure and yields an
        // empty map, so the test goes on to its remaining checks.
        for (auto it = analytics->events.rbegin(); it != analytics->events.rend(); ++it)
            if (it->name == name) return it->parameters;
        ADD_FAILURE() << "no " << name;
        return {};
    }
};

TEST_F(AdsTest, TheRotationTableAndItsDraws) {
    Start(kCalmBoard);  // UnityAds 70, Vungle 30
    EXPECT_EQ(Ads().totalPluginPersent, 100);
    // Weights 70 and 30 split the numbers 0 to 99 into 0 to 69 and 70 to 99; both ends of each
    // range are checked to catch a boundary that is off by one.
    EXPECT_EQ(Ads().PluginAt(0), "UnityAds");
    EXPECT_EQ(Ads().PluginAt(69), "UnityAds");
    EXPECT_EQ(Ads().PluginAt(70), "Vungle");
    EXPECT_EQ(Ads().PluginAt(99), "Vungle");
    EXPECT_EQ(AdsShown(), 0) << "the first PlayAd of the run only draws";
    EXPECT_FALSE(Ads().nextPlug.empty());
    EXPECT_EQ(vungle->appId, "haymaw-vungle-app");
    EXPECT_EQ(unityAds->gameId, "haymaw-unityads-game");
}

TEST_F(AdsTest, StartingTheRotationAgainDrawsWithTheSameWeights) {
    Start(kCalmBoard);  // UnityAds 70, Vungle 30
    // Copied before the restart. A StartManager that added to the old table instead of rebuilding
    // it would give a total of 200 and a different table.
    const auto table = Ads().plugins;
    for (int again = 1; again <= 2; ++again) {
        SCOPED_TRACE(again);
        Ads().StartManager();
        EXPECT_EQ(Ads().totalPluginPersent, 100);
        EXPECT_EQ(Ads().plugins, table);
        int vungleDraws = 0;
        for (int i = 0; i < 2000; ++i) {
            Ads().PlayAd();
            vungleDraws += Ads().nextPlug == "Vungle";
        }
        // 2000 draws at 30 in 100 average 600. For independent draws the standard deviation is
        // about 20, so a margin of 90 leaves room for chance and still catches wrong weights.
        EXPECT_NEAR(vungleDraws, 600, 90) << "three draws in ten";
    }
}

TEST_F(AdsTest, WeightsOfZero) {
    struct Case {
        const char* unity;
        const char* vungle;
        std::set<std::string> drawn;
    };
    const Case cases[] = {{"0", "30", {"Vungle"}},
                          {"70", "0", {"UnityAds"}},
                          {"0", "0", {""}},
                          {"-5", "20", {"UnityAds", "Vungle"}}};  // -5: none, the built-in 70 is used
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unity) + "/" + c.vungle);
        // The test framework has already run SetUp once, so each case first takes that game down;
        // the last game is left for the framework's own TearDown.
        TearDown();
        SetUp();
        Weights(c.unity, c.vungle);
        Start(kCalmBoard);
        SetAdsReady(true);
        std::set<std::string> drawn;
        for (int i = 0; i < 100; ++i) {
            // Recorded before PlayAd, so the draw made during Start counts too.
            drawn.insert(Ads().nextPlug);
            Ads().PlayAd();
            // The fake video does not end by itself; ending it keeps the freeze from lasting into
            // the next pass.
            if (!vungle->played.empty()) vungle->Finish();
        }
        EXPECT_EQ(drawn, c.drawn);
        // With both weights at zero the draw gives an empty name.
        if (c.drawn == std::set<std::string>{""}) {
            EXPECT_FALSE(Ads().PlugsCondition()) << "no network: never an offer";
            EXPECT_EQ(AdsShown(), 0);
        }
    }
}

TEST_F(AdsTest, AVungleAdFreezesAndSilencesTheGameThenPutsEverythingBack) {
    Start(kCalmBoard);
    SetAdsReady(true);
    // A volume other than full, so that putting back a fixed 1.0 instead of the saved value would
    // fail the last check.
    E().Audio().SetMasterVolume(0.8f);
    DrawUntil("Vungle");
    Ads().PlayAd();
    ASSERT_EQ(vungle->played.size(), 1u);
    EXPECT_EQ(E().Clock().TimeScale(), 0.0f);
    EXPECT_TRUE(E().Audio().Paused());
    EXPECT_EQ(E().Audio().MasterVolume(), 0.0f);
    play->Frames(30);
    vungle->Finish();
    EXPECT_EQ(E().Clock().TimeScale(), 1.0f);
    EXPECT_FALSE(E().Audio().Paused());
    EXPECT_EQ(E().Audio().MasterVolume(), 0.8f) << "exactly the volume it had";
}

TEST_F(AdsTest, EveryUnityAdsResultEndsInAddMovesAndTheOfferRewardsOnce) {
    // The reward does not depend on the outcome: even Failed and Skipped must add the moves.
    for (auto result : {services::UnityAdsSdk::ShowResult::Failed, services::UnityAdsSdk::ShowResult::Skipped,
                        services::UnityAdsSdk::ShowResult::Finished}) {
        TearDown();
        SetUp();
        Start(kCalmBoard);
        SetAdsReady(true);
        unityAds->result = result;
        DrawUntil("UnityAds");
        // Brings the moves down to the number at which the offer appears; without the offer on
        // screen the check after the ad would prove nothing.
        L().Moves(L().GetConfig<int>("minMovesToOffer"));
        ASSERT_TRUE(G().UI->getMoves->GetObject().ActiveSelf());
        Ads().PlayAd();
        // The fake reports inside Show, so the reward is already in place. A reward given twice
        // would add addedMoves two times and miss this exact sum.
        EXPECT_EQ(L().moves, L().GetConfig<int>("minMovesToOffer") + L().GetConfig<int>("addedMoves"));
        EXPECT_FALSE(G().UI->getMoves->GetObject().ActiveSelf());
        EXPECT_FALSE(L().IsAddMoves && G().UI->getMoves->GetObject().ActiveSelf());
    }
}

TEST_F(AdsTest, PlugsConditionAnswersForTheNetworkDrawnNext) {
    Start(kCalmBoard);
    // One network ready and the other not, so the answer has to follow nextPlug. A condition
    // satisfied by just any ready network would be true on every pass and fail when Vungle is
    // next.
    vungle->available = false;
    unityAds->ready = true;
    for (int i = 0; i < 20; ++i) {
        Ads().PlayAd();
        EXPECT_EQ(Ads().PlugsCondition(), Ads().nextPlug == "UnityAds") << Ads().nextPlug;
    }
}

TEST_F(AdsTest, RoundEventsInTheirOrder) {
    online = true;
    MakeEngine();
    Build(kCalmBoard);
    play->Frames(1);
    ASSERT_EQ(Events(), std::vector<std::string>{"RoundStarted"});
    EXPECT_EQ(analytics->sessions, 1);
    EXPECT_EQ(analytics->apiKey, "haymaw-analytics-key");
    // sessionsNumber starts at 0 and counts the rounds started before this one, which is why the
    // loop below expects 1 and then 2.
    EXPECT_EQ(Last("RoundStarted"),
              (std::map<std::string, std::string>{{"sessionsNumber", "0"}, {"internetConnection", "True"}}));
    ASSERT_TRUE(play->EnterGame());
    for (int round = 1; round <= 2; ++round) {
        // Leaves a single move, so the drag that follows ends the round.
        L().Moves(1);
        ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
        ASSERT_TRUE(play->RoundOver());
        auto finished = Last("RoundFinished");
        EXPECT_EQ(finished["score"], std::to_string(L().score));
        EXPECT_FALSE(finished["timeSpent"].empty());
        play->Frames(31);
        G().UI->ResetGameOverBotton();
        ASSERT_TRUE(play->Quiet());
        EXPECT_EQ(Last("RoundStarted")["sessionsNumber"], std::to_string(round));
    }
    G().UI->ResetGamePauseBotton();
    std::vector<std::string> names = Events();
    ASSERT_GE(names.size(), 2u);
    // A restart from the pause screen logs ReplayRound before the new RoundStarted. The restarts
    // after game over do not, as the first five names show.
    EXPECT_EQ(names[names.size() - 2], "ReplayRound");
    EXPECT_EQ(names.back(), "RoundStarted");
    EXPECT_EQ(
        (std::vector<std::string>(names.begin(), names.begin() + 5)),
        (std::vector<std::string>{"RoundStarted", "RoundFinished", "RoundStarted", "RoundFinished", "RoundStarted"}));
}

TEST_F(AdsTest, TimeInAVungleAdIsNotTimeSpent) {
    Start(kCalmBoard);
    SetAdsReady(true);
    // RoundDuration holds the clock at the start of the round in whole seconds. With the clock at
    // 12.4 it becomes 12, and before is the 0.4 already spent.
    G().FlManager->RoundDuration = static_cast<int>(E().Clock().Seconds());
    double before = E().Clock().Seconds() - G().FlManager->RoundDuration;
    DrawUntil("Vungle");
    Ads().PlayAd();
    play->Frames(600);  // ten seconds of a video
    vungle->Finish();
    G().FlManager->RoundFinishedEvent(0);
    // Had the video counted, the result would be about ten seconds higher, far outside the
    // tolerance.
    EXPECT_NEAR(std::stof(Last("RoundFinished")["timeSpent"]), before, 0.05);
}

TEST_F(AdsTest, InternetConnectionIsWhetherTheDeviceHasARoute) {
    struct Case {
        bool offline;
        bool route;
        const char* said;
    };
    // The third case has a route but the game is set offline, and offline wins.
    for (Case c : {Case{false, true, "True"}, Case{false, false, "False"}, Case{true, true, "False"}}) {
        SCOPED_TRACE(std::string(c.offline ? "offline" : "online") + (c.route ? ", a route" : ", no route"));
        TearDown();
        SetUp();
        online = !c.offline;
        MakeEngine();
        // Set after the engine exists and before the scene is built, so the first RoundStarted
        // already sees this answer.
        E().Web().SetRouteCheck([&c] { return c.route; });
        engine::LogCapture log;
        Build(kCalmBoard);
        play->Frames(1);
        EXPECT_EQ(Last("RoundStarted")["internetConnection"], c.said);
        EXPECT_EQ(log.Contains("No Internet connection! Cannot update config files!", engine::LogLevel::Info),
                  c.said == std::string("False"));
        // A pending web request is the sign that the config update was asked for.
        EXPECT_EQ(E().Web().Pending() > 0, c.said == std::string("True")) << "the update is asked for with a route";
    }
}

// HasRouteIn works on the text of the two route tables, so these cases need no particular network
// on the machine running them.
TEST(NetworkRoute, ARouteThatIsUpOverAnInterfaceOtherThanLoopback) {
    const std::string v4Header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string v4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string v4Loopback = "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n";
    // Like the default route, it has an all-zero destination and a gateway, but its flags are 0002
    // instead of 0003: the bit for a route that is up is missing.
    const std::string v4Down = "wlan0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string v6Default =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
        "00000400 00000002 00000000 00000003     eth0\n";
    const std::string v6Loopback =
        "00000000000000000000000000000001 80 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "00000000 00000002 00000000 80200001       lo\n";
    const std::string v6Reject =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "ffffffff 00000001 00000000 00200201     eth0\n";
    struct Case {
        const char* name;
        std::string v4, v6;
        bool route;
    };
    // In the IPv6 case the loopback line comes first, so the search must go on past it. In the
    // last case the only line stands where the header belongs and must not count, even though it
    // names eth0.
    const Case cases[] = {
        {"an IPv4 default route", v4Header + v4Default, "", true},
        {"an IPv6 route only", v4Header, v6Loopback + v6Default, true},
        {"loopback only", v4Header + v4Loopback, v6Loopback, false},
        {"a route that is down", v4Header + v4Down, "", false},
        {"a reject route", v4Header, v6Reject, false},
        {"no tables", "", "", false},
        {"a header that looks like a route", "eth0 00000000 00000000 0001\n", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::Network::HasRouteIn(c.v4, c.v6), c.route) << c.name;
}

TEST_F(AdsTest, TimeSpentReadsBackAsTheSameFloat) {
    Build(kCalmBoard);
    play->Frames(1);
    struct Case {
        double clock;       // seconds since launch
        int roundDuration;  // seconds, at the start of the round
        const char* text;   // when the shortest text is known
    };
    // In the order of time: the clock only goes forward.
    for (Case c : {Case{0.1, 0, "0.1"}, Case{1000.016666, 0, nullptr}, Case{123456.789, 3, nullptr}}) {
        engine::Micros now = E().Clock().Now();
        // The clock is moved by the difference to the target; the frame already drawn has put it a
        // little past zero.
        E().Clock().Advance(engine::SecondsToMicros(c.clock) - now);
        ASSERT_EQ(E().Clock().Now(), engine::SecondsToMicros(c.clock));
        G().FlManager->RoundDuration = c.roundDuration;
        G().FlManager->RoundFinishedEvent(0);
        std::string text = Last("RoundFinished")["timeSpent"];
        // Both values become floats before the subtraction. Subtracting as doubles and rounding
        // once could give a neighbouring float and fail the exact comparison.
        float expected = static_cast<float>(E().Clock().Seconds()) - static_cast<float>(c.roundDuration);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), expected) << text;
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(AnalyticsFile, EveryEventIsOneJsonLineWithItsTime) {
    // The process id keeps test runs going on at the same time out of each other's file.
    auto file = std::filesystem::temp_directory_path() / ("haymaw-analytics-" + std::to_string(::getpid()) + ".jsonl");
    // The sink appends, so lines left from an earlier run would spoil the count.
    std::filesystem::remove(file);
    {
        // The inner block ends the sink before the file is read, because its destructor writes
        // whatever is still queued.
        services::JsonLinesAnalytics sink(file.string());
        sink.Init("secret-key");
        sink.StartSession();
        sink.LogEvent("RoundStarted", {{"sessionsNumber", "0"}, {"internetConnection", "True"}}, false);
        sink.LogEvent("Odd \"name\"\n");
    }
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Three calls were logged, one with a line break in its name; a break written unescaped would
    // make a fourth line.
    ASSERT_EQ(lines.size(), 3u);
    for (auto& l : lines) EXPECT_NE(l.find("\"time\":\"20"), std::string::npos) << l;
    EXPECT_EQ(lines[0].find("secret-key"), std::string::npos) << "the key is never written";
    // The parameters come out in key order because std::map sorts them, although sessionsNumber
    // was given first.
    EXPECT_NE(
        lines[1].find(
            "\"event\":\"RoundStarted\",\"parameters\":{\"internetConnection\":\"True\",\"sessionsNumber\":\"0\"}"),
        std::string::npos);
    EXPECT_NE(lines[2].find("\"event\":\"Odd \\\"name\\\"\\n\""), std::string::npos) << lines[2];
    std::filesystem::remove(file);
}

TEST_F(AdsTest, TheSimulatedVideoCountsDownOverTheGameAndEnds) {
    Start(kCalmBoard);
    auto screen = std::make_shared<services::SimulatedAdScreen>(E(), [] {
        return services::SimulatedAdLook{"Advertisement", "Reward in {0} s", "Thanks"};
    });
    services::SimulatedVungle sim(screen);
    sim.Init("app");
    EXPECT_FALSE(sim.IsAdvertAvailable("p")) << "a video needs a moment to load";
    // With the default delay of 2 seconds this is 121 frames, one more than the delay takes at 60
    // frames a second.
    play->Frames(static_cast<int>(screen->fillSeconds * 60) + 1);
    ASSERT_TRUE(sim.IsAdvertAvailable("p"));
    int ended = 0;
    sim.onAdEnd = [&](const std::string&, services::VungleSdk::FinishDetails) { ++ended; };
    sim.PlayAd("p");
    E().Clock().SetTimeScale(0);  // as the rotation does: the video runs on the wall clock
    play->Frames(2);
    engine::Object* ad = S().FindObject("SimulatedAd");
    ASSERT_NE(ad, nullptr);
    bool sawCountdown = false;
    // Only a few hundredths of a second have passed, and the remaining time is rounded up, so the
    // text still says 4.
    for (auto& item : platform.LastDrawList()) sawCountdown |= item.text == "Reward in 4 s";
    EXPECT_TRUE(sawCountdown);
    // 300 frames make five seconds, enough for the 4 of the video and the half second of thanks.
    play->Frames(static_cast<int>((screen->lengthSeconds + 1) * 60));
    // Exactly one notification, even though frames go on after the end.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(S().FindObject("SimulatedAd"), nullptr);
    E().Clock().SetTimeScale(1);
}
