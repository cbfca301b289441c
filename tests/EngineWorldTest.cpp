// Transforms, picking, input, randomness, resources and the persistent store.
#include <climits>
#include <fstream>
#include <set>
#include <thread>

#include "EngineFixture.h"
#include "engine/core/Convert.h"
#include "engine/core/Scene.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Physics.h"

using namespace engine;

// Checks the parts of the engine around the frame loop: transforms, ray tests, input, random
// numbers, resources, draw order, number parsing and the saved store. The scene tests build
// objects with the helpers here, and the input and drawing tests go through the headless platform,
// feeding it events or reading its last draw list. The store tests share one pattern: put a file
// into dataDir, or save one, then call MakeEngine, which closes the old engine and loads the
// folder again as a new launch would. File faults are injected for a single operation, so each
// must be set right before the step it is meant to hit.
class WorldTest : public EngineTest {
protected:
    Camera* MakeCamera() {
        Object* o = S().CreateObject("Main Camera");
        o->SetPosition({0, 0, -10});
        return o->AddComponent<Camera>();
    }
    // The box is 0.1 deep, so its near face lies 0.05 in front of the given z, seen from the
    // camera at z -10.
    BoxCollider* MakeBox(const char* name, Vec3 at, float side = 0.2f) {
        Object* o = S().CreateObject(name);
        o->SetPosition(at);
        auto* box = o->AddComponent<BoxCollider>();
        box->size = {side, side, 0.1f};
        return box;
    }
};

TEST_F(WorldTest, WorldAndLocalTransformsRoundTripThroughScaledRotatedParents) {
    Object* root = S().CreateObject("ui");
    // Makes 1280 virtual pixels 2 world units wide. A local x of 640 is then 1 world unit, and
    // with the root at 0.5 the panel lands at 1.5.
    root->SetLocalScale({2.0f / 1280, 2.0f / 1280, 1});
    root->SetPosition({0.5f, -0.25f, 0});
    Object* panel = S().CreateObject("panel", root);
    panel->SetLocalPosition({640, 0, 0});  // virtual pixels
    EXPECT_NEAR(panel->Position().x, 1.5f, 1e-5);
    EXPECT_NEAR(panel->Position().y, -0.25f, 1e-6);

    // After a quarter turn the panel's x axis points up: the child's 100 pixels add 100 * 2 / 1280
    // = 0.15625 to y and leave x alone. Depth is unchanged because the root's z scale is 1.
    panel->SetLocalRotation(90);
    Object* child = S().CreateObject("child", panel);
    child->SetLocalPosition({100, 0, -1});
    EXPECT_NEAR(child->Position().x, 1.5f, 1e-5);
    EXPECT_NEAR(child->Position().y, -0.25f + 100 * 2.0f / 1280, 1e-5);
    EXPECT_NEAR(child->Position().z, -1, 1e-6);

    Vec3 world{0.3f, 0.7f, 2};
    child->SetPosition(world);
    EXPECT_NEAR(child->Position().x, world.x, 1e-5);
    EXPECT_NEAR(child->Position().y, world.y, 1e-5);

    // Re-parenting keeps the world position unless told not to.
    child->SetParent(nullptr);
    EXPECT_NEAR(child->Position().x, world.x, 1e-5);
    EXPECT_NEAR(child->LossyScale().x, 2.0f / 1280, 1e-9);
    // With false the local values are kept instead. A local x of 0.3 under the root becomes about
    // 0.5005 in the world, so the object jumps.
    child->SetParent(root, false);
    EXPECT_NE(child->Position().x, world.x);
}

TEST_F(WorldTest, RayTestReturnsTheNearestEnabledColliderOnAnActiveObject) {
    Camera* cam = MakeCamera();
    Frames(1);
    BoxCollider* back = MakeBox("back", {0, 0, 0});
    BoxCollider* front = MakeBox("front", {0, 0, -1});
    BoxCollider* nearest = MakeBox("nearest", {0, 0, -2});
    // Closest to the camera of all four, but half a unit to the side with a half width of 0.1, so
    // the centre ray must pass it.
    MakeBox("aside", {0.5f, 0, -3});
    Ray ray = cam->ScreenPointToRay({270, 480});  // centre of a 540 x 960 screen

    auto hit = Physics::Raycast(S(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name, "nearest");
    EXPECT_NEAR(hit->distance, 10 - 2 - 0.05f, 1e-5);
    EXPECT_NEAR(hit->point.z, -2.05f, 1e-5);

    // Takes colliders out from front to back, first by disabling the component, then by
    // deactivating objects. Both ways must let the ray through to the next box.
    nearest->SetEnabled(false);
    EXPECT_EQ(Physics::Raycast(S(), ray)->object->name, "front");
    front->GetObject().SetActive(false);
    EXPECT_EQ(Physics::Raycast(S(), ray)->object->name, "back");
    back->GetObject().SetActive(false);
    EXPECT_FALSE(Physics::Raycast(S(), ray));
    // The edge of the screen is the edge of the world view: 2 units high, 2 * 540 / 960 wide.
    auto edge = Physics::Raycast(S(), cam->ScreenPointToRay({270 + 0.5f / 1.125f * 540, 480}));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->object->name, "aside");
}

TEST_F(WorldTest, PointerPressIsSeenForOneFrameAndHeldUntilRelease) {
    MakeCamera();
    platform.PointerDown({10, 20});
    Frames(1);
    const Input& in = E().GetInput();
    EXPECT_TRUE(in.PointerHeld());
    EXPECT_TRUE(in.PointerPressed());
    EXPECT_EQ(in.PointerPosition(), Vec2(10, 20));
    platform.PointerMove({30, 40});
    Frames(1);
    EXPECT_TRUE(in.PointerHeld());
    EXPECT_FALSE(in.PointerPressed());
    EXPECT_EQ(in.PointerPosition(), Vec2(30, 40));
    // The release carries a position of its own, and the pointer must end up there without a move
    // event. The world origin is in the middle of the view, hence (270, 480).
    platform.PointerUp(E().MainCamera()->WorldToScreenPoint({0, 0, 0}));
    Frames(1);
    EXPECT_FALSE(in.PointerHeld());
    EXPECT_TRUE(in.PointerReleased());
    EXPECT_EQ(in.PointerPosition(), Vec2(270, 480));
    // Down and up between two frames: the press is still seen.
    platform.PointerDown({1, 1});
    platform.PointerUp({1, 1});
    platform.PressKey(Key::Escape);
    Frames(1);
    EXPECT_TRUE(in.PointerPressed());
    EXPECT_FALSE(in.PointerHeld());
    EXPECT_TRUE(in.KeyPressed(Key::Escape));
    Frames(1);
    EXPECT_FALSE(in.KeyPressed(Key::Escape));
}

TEST_F(WorldTest, RandomRangesKeepTheirBoundsAndSeedsRepeat) {
    Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = r.Range(1, 3);
        ASSERT_TRUE(v == 1 || v == 2);
        // The upper bound of a whole-number range is left out, so 0 to 5 gives 0 to 4. With 2000
        // draws from a fixed seed, every value turns up and the result is the same in each run.
        seen.insert(r.Range(0, 5));
        float f = r.Range(0.95f, 1.05f);
        ASSERT_GE(f, 0.95f);
        ASSERT_LE(f, 1.05f);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
    // An empty range gives its lower bound.
    EXPECT_EQ(r.Range(5, 5), 5);
    Random a(99), b(99);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
}

TEST_F(WorldTest, ResourcesLoadByPathAndMissingOnesAreEmpty) {
    auto& res = E().GetResources();
    EXPECT_FALSE(res.ImageFile("Art/Tiles/Tile23").empty());
    EXPECT_TRUE(res.ImageFile("Art/Tiles/Tile99").empty());
    // In a resource folder named Resources this path would lead back to the tile found above, so
    // the refusal is about the climb and not about a missing file.
    EXPECT_TRUE(res.ImageFile("../Resources/Art/Tiles/Tile23").empty()) << "no climbing out of the folder";
    EXPECT_FALSE(res.LoadText("Config/Nothing"));
    auto clip = res.LoadSoundClip("Sounds/combine");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, "combine");
    EXPECT_FALSE(res.LoadSoundClip("Sounds/nothing"));
    EXPECT_FALSE(res.LoadAnimationClip("Animations/Nothing"));
}

// The lower order is drawn first. Within order 0 the object at z 1 is farther from the camera at z
// -10 than the one at z -1, so it is drawn before it. The hidden object has the highest order and
// would show up last if it were not skipped.
TEST_F(WorldTest, DrawListIsInOrderThenFarToNearAndSkipsHiddenObjects) {
    MakeCamera();
    auto add = [&](const char* name, int order, float z) {
        Object* o = S().CreateObject(name);
        o->SetPosition({0, 0, z});
        o->AddComponent<SpriteRenderer>()->order = order;
        return o;
    };
    add("top", 5, 0);
    add("near", 0, -1);
    add("far", 0, 1);
    add("hidden", 9, 0)->SetActive(false);
    Frames(1);
    std::vector<std::string> names;
    for (auto& item : platform.LastDrawList()) names.push_back(item.object->name);
    EXPECT_EQ(names, (std::vector<std::string>{"far", "near", "top"}));
}

TEST_F(WorldTest, StoreSurvivesAReloadAndTheFileIsReplacedWhole) {
    E().Store().SetInt("BestScore", 1234);
    E().Store().SetInt("IsFirsrGame", 1);
    EXPECT_TRUE(E().Store().Save());
    MakeEngine();
    EXPECT_EQ(E().Store().GetInt("BestScore"), 1234);
    EXPECT_EQ(E().Store().GetInt("IsFirsrGame"), 1);
    EXPECT_EQ(E().Store().GetInt("Missing", -5), -5);
    EXPECT_FALSE(std::filesystem::exists(dataDir / "store.txt.tmp"));

    // The file separates key and value with "=", so a key containing it could not be read back and
    // is refused when set.
    E().Store().SetInt("bad=key", 3);
    EXPECT_FALSE(E().Store().HasKey("bad=key"));
    E().Store().SetInt("BestScore", 99);
    MakeEngine();
    EXPECT_EQ(E().Store().GetInt("BestScore"), 1234) << "nothing is written before Save";
}

// The one reader of whole numbers: what it takes, and what it says about what it refuses.
TEST(Convert, WholeNumbersInTheirRangeAndWhyOthersAreNot) {
    struct Case {
        const char* text;
        long long min, max;
        std::optional<long long> value;
        const char* error;
    };
    // Both bounds are allowed values. Text that is not a number is quoted in the message, while a
    // number outside the range is shown bare. Digits too many for long long still count as a
    // number out of range, unless something else follows them, as in the case ending in x.
    const Case cases[] = {
        {"42", 0, 100, 42, ""},
        {"+7", -10, 10, 7, ""},
        {"-0", 0, 0, 0, ""},
        {"-9223372036854775808", LLONG_MIN, LLONG_MAX, LLONG_MIN, ""},
        {"9223372036854775807", LLONG_MIN, LLONG_MAX, LLONG_MAX, ""},
        {"0009", 0, 9, 9, ""},
        {"", 0, 9, std::nullopt, "nothing where a whole number belongs"},
        {"-", 0, 9, std::nullopt, "\"-\" is not a whole number"},
        {"12abc", 0, 100, std::nullopt, "\"12abc\" is not a whole number"},
        {" 5", 0, 9, std::nullopt, "\" 5\" is not a whole number"},
        {"5 ", 0, 9, std::nullopt, "\"5 \" is not a whole number"},
        {"0x10", 0, 100, std::nullopt, "\"0x10\" is not a whole number"},
        {"101", 0, 100, std::nullopt, "101 is outside 0 to 100"},
        {"-1", 0, 100, std::nullopt, "-1 is outside 0 to 100"},
        {"2147483648", INT_MIN, INT_MAX, std::nullopt, "2147483648 is outside -2147483648 to 2147483647"},
        {"9223372036854775808", LLONG_MIN, LLONG_MAX, std::nullopt,
         "9223372036854775808 is outside -9223372036854775808 to 9223372036854775807"},
        {"-99999999999999999999999999", LLONG_MIN, LLONG_MAX, std::nullopt,
         "-99999999999999999999999999 is outside -9223372036854775808 to 9223372036854775807"},
        {"99999999999999999999x", 0, 9, std::nullopt, "\"99999999999999999999x\" is not a whole number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ParseInteger(c.text, c.min, c.max, &error), c.value) << '"' << c.text << '"';
        EXPECT_EQ(error, c.error) << '"' << c.text << '"';
    }
    // Each byte gives two upper-case digits, with leading zeros kept. A length of 0 gives empty
    // text, whatever the pointer holds.
    const uint8_t bytes[] = {0x00, 0x09, 0xA0, 0xFF};
    EXPECT_EQ(ToHex(bytes, sizeof bytes), "0009A0FF");
    EXPECT_EQ(ToHex(bytes, 0), "");
}

TEST_F(WorldTest, StoresWrittenByOtherEditorsAreRead) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"windows line ends", "# haymaw store 1\r\nBestScore=1234\r\nIsFirsrGame=1\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF# haymaw store 1\nBestScore=1234\nIsFirsrGame=1\n"},
        {"spaces around keys and values", "# haymaw store 1  \n  BestScore = 1234 \n\tIsFirsrGame=\t1\n   \n"},
        {"no final line end", "# haymaw store 1\nIsFirsrGame=1\nBestScore=1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old engine is closed before its folder is emptied, so the new file is read by a
        // fresh engine alone.
        engine_.reset();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        // Binary mode writes the line ends and the byte-order mark exactly as given, which is what
        // these cases are about.
        std::ofstream(dataDir / "store.txt", std::ios::binary) << c.text;
        LogCapture log;
        MakeEngine();
        EXPECT_EQ(E().Store().GetInt("BestScore"), 1234);
        EXPECT_EQ(E().Store().GetInt("IsFirsrGame"), 0 + 1);
        EXPECT_FALSE(log.Contains("store", LogLevel::Error));
        EXPECT_FALSE(std::filesystem::exists(dataDir / "store.txt.damaged"));
    }
}

TEST_F(WorldTest, DamagedStoreGivesDefaultsKeepsTheFileAsideAndTheGameGoesOn) {
    // The first content begins with a zero byte and so needs its length given; without it the
    // string would end at once and repeat the empty case. The others break one rule each: a
    // malformed value, one beyond int, an empty key, a line without "=", no header line, no
    // content at all.
    const std::vector<std::string> damaged = {
        std::string("\x00\x01\x02garbage", 10),
        "# haymaw store 1\nBestScore=12x\n",
        "# haymaw store 1\nBestScore=99999999999\n",
        "# haymaw store 1\n=5\n",
        "# haymaw store 1\nBest Score\n",
        "BestScore=5\n",
        "",
    };
    for (const auto& content : damaged) {
        SCOPED_TRACE(content);
        engine_.reset();
        std::filesystem::create_directories(dataDir);
        std::ofstream(dataDir / "store.txt", std::ios::binary) << content;
        // Occupies the first name for a kept file, so the damaged store must go to .damaged.2 and
        // leave this earlier copy as it is.
        std::ofstream(dataDir / "store.txt.damaged", std::ios::binary) << "an earlier copy";
        LogCapture log;
        MakeEngine();
        EXPECT_EQ(E().Store().GetInt("BestScore"), 0);
        EXPECT_TRUE(log.Contains("is damaged", LogLevel::Error));
        EXPECT_TRUE(
            log.Contains("the old file is kept as " + (dataDir / "store.txt.damaged.2").string(), LogLevel::Error));
        EXPECT_EQ(*Files::ReadAllText((dataDir / "store.txt.damaged.2").string()), content);
        EXPECT_EQ(*Files::ReadAllText((dataDir / "store.txt.damaged").string()), "an earlier copy");
        // Once the damaged file is kept aside, saving works again and the next launch reads the
        // new value without trouble.
        E().Store().SetInt("BestScore", 7);
        EXPECT_TRUE(E().Store().Save());
        MakeEngine();
        EXPECT_EQ(E().Store().GetInt("BestScore"), 7);
        // Removes the kept copies too. The next content expects the name .damaged.2 to be free.
        std::filesystem::remove_all(dataDir);
    }
}

// A store that may hold the player's data and cannot be kept elsewhere is never saved over.
TEST_F(WorldTest, AStoreThatCannotBeKeptIsNeverOverwritten) {
    struct Case {
        const char* name;
        bool unreadable;  // else damaged, and the copy aside fails to be written
        const char* logged;
    };
    for (Case c :
         {Case{"damaged, no copy", false, "no copy of it could be made"}, Case{"unreadable", true, "cannot be read"}}) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        // Damaged, because "4321 points" is not a whole number, yet a person could still read the
        // score in it. That is why losing it would matter.
        const std::string content = "# haymaw store 1\nBestScore=4321 points\n";
        std::ofstream(dataDir / "store.txt", std::ios::binary) << content;
        LogCapture log;
        // Set before the engine starts, so it strikes while the store is loaded: either reading
        // the file fails, or writing the copy aside does.
        Files::InjectFault(c.unreadable ? Files::Fault::Read : Files::Fault::Write);
        MakeEngine();
        EXPECT_TRUE(log.Contains(c.logged, LogLevel::Error));
        EXPECT_FALSE(log.Contains("kept as", LogLevel::Error)) << "no copy is claimed";
        E().Store().SetInt("BestScore", 7);
        // The injected fault was used up during loading, so this refusal comes from what the store
        // remembers of its load, not from a second failure.
        EXPECT_FALSE(E().Store().Save());
        EXPECT_EQ(*Files::ReadAllText((dataDir / "store.txt").string()), content);
    }
}

TEST_F(WorldTest, AFailedWriteOrRenameLeavesTheSavedStoreAsItWas) {
    E().Store().SetInt("BestScore", 10);
    ASSERT_TRUE(E().Store().Save());
    const std::string saved = *Files::ReadAllText((dataDir / "store.txt").string());
    for (Files::Fault fault : {Files::Fault::Write, Files::Fault::Rename}) {
        LogCapture log;
        E().Store().SetInt("BestScore", 20);
        Files::InjectFault(fault);
        EXPECT_FALSE(E().Store().Save());
        EXPECT_EQ(*Files::ReadAllText((dataDir / "store.txt").string()), saved);
        EXPECT_TRUE(
            log.Contains(fault == Files::Fault::Write ? "Could not write" : "Could not replace", LogLevel::Error));
        // After either fault the folder must hold the store and nothing else; a temporary file
        // left behind would be listed here.
        for (auto& entry : std::filesystem::directory_iterator(dataDir))
            EXPECT_EQ(entry.path().filename(), "store.txt") << "no temporary file is left";
        // The 20 was set in memory only. A new launch must find the 10 from the last successful
        // save.
        MakeEngine();
        EXPECT_EQ(E().Store().GetInt("BestScore"), 10);
    }
    EXPECT_TRUE(E().Store().Save()) << "a fault is injected once";
}

TEST_F(WorldTest, TheTemporaryFileIsAlwaysANewOneOfOurOwn) {
    std::filesystem::create_directories(dataDir);
    const std::string target = (dataDir / "store.txt").string();
    const std::string victim = (dataDir / "victim").string();
    ASSERT_TRUE(Files::WriteAllText(victim, "untouched"));
    // Links planted under the names a temporary file of this process may take next.
    std::filesystem::create_symlink(victim, target + ".tmp");
    // Covers many running numbers, because the one this process will use next depends on how many
    // temporary files it has made before. Opening such a link for writing would change the victim.
    for (int n = 0; n < 5000; ++n)
        std::filesystem::create_symlink(victim,
                                        target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(n));
    LogCapture log;
    // Both outcomes are accepted: finding an unused name, or giving up. What must hold is that the
    // victim stays untouched and that the target exists exactly when success is reported.
    bool saved = Files::WriteAtomically(target, "mine");
    EXPECT_EQ(*Files::ReadAllText(victim), "untouched");
    EXPECT_EQ(Files::Exists(target), saved);
    if (saved) {
        EXPECT_EQ(*Files::ReadAllText(target), "mine");
    }
}

// Two games saving into one folder at once: the file is always one whole save or the other.
TEST_F(WorldTest, WritersOnOneFileNeverMixTheirContent) {
    std::filesystem::create_directories(dataDir);
    const std::string target = (dataDir / "store.txt").string();
    // Each text repeats a single letter over 4096 bytes, so a file cut short or mixed from both
    // writers equals neither.
    const std::string a(4096, 'a'), b(4096, 'b');
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(Files::WriteAtomically(target, text));
    };
    std::thread first(writer, a), second(writer, b);
    for (int i = 0; i < 200; ++i) {
        auto now = Files::ReadAllText(target);
        // No file at all is allowed too, since the reader may look before the first save has
        // landed.
        EXPECT_TRUE(!now || *now == a || *now == b);
    }
    // Both writers must be finished before the folder is listed, or a temporary file still in use
    // would be taken for a leftover.
    first.join();
    second.join();
    for (auto& entry : std::filesystem::directory_iterator(dataDir))
        EXPECT_EQ(entry.path().filename(), "store.txt") << "no temporary file is left";
}

TEST_F(WorldTest, FileOperationsReportFailureInsteadOfThrowing) {
    LogCapture log;
    std::string a = (dataDir / "a.bin").string(), b = (dataDir / "b.bin").string();
    EXPECT_TRUE(Files::WriteAllBytes(a, {1, 2, 3}));
    EXPECT_TRUE(Files::WriteAllText(b, "old"));
    EXPECT_FALSE(Files::Copy(a, b, false)) << "no overwrite unless asked";
    EXPECT_EQ(*Files::ReadAllText(b), "old");
    EXPECT_TRUE(Files::Copy(a, b, true));
    EXPECT_EQ(*Files::ReadAllBytes(b), (Bytes{1, 2, 3}));
    EXPECT_TRUE(Files::WriteAtomically(a, "new"));
    // Unlike Copy without its flag, Rename replaces an existing target: b held the three bytes and
    // now reads "new".
    EXPECT_TRUE(Files::Rename(a, b));
    EXPECT_FALSE(Files::Exists(a));
    EXPECT_EQ(*Files::ReadAllText(b), "new");
    EXPECT_TRUE(Files::Delete(b));
    EXPECT_FALSE(Files::ReadAllBytes(b));
    // Both names are gone by now, so this is a rename with no source. It must answer false and not
    // throw.
    EXPECT_FALSE(Files::Rename(a, b));
    // Missing parent folders are not created; the write fails and leaves no temporary file.
    EXPECT_FALSE(Files::WriteAtomically((dataDir / "no/such/dir/x").string(), "x"));
    EXPECT_FALSE(Files::Exists((dataDir / "no/such/dir/x.tmp").string()));
    EXPECT_TRUE(log.Contains("Could not", LogLevel::Error));
}
