// What keeps drawing cheap: the raster cache lets go of old sizes, sprites out of view are left out, and the
// engine's kept lists (cameras, the hierarchy's active flag, components still to start) stay right as the
// scene changes.
#include <algorithm>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/RasterCache.h"
#include "engine/render/Rendering.h"

using namespace engine;

namespace {

// Gathers the ids a cache hands to its release callback, in call order. Tests that care only about
// which textures went, not in what order, sort it before comparing.
struct Released {
    std::vector<int> ids;
};

TEST(RasterCacheTest, OldSizesAreReleasedButTheLastDrawnStaysAndALostSizeIsMadeAgain) {
    Released released;
    // The callback keeps a reference to `released`, which is declared first and so destroyed last:
    // it is still there however late the cache calls back.
    RasterCache<int> cache([&](int& id) { released.ids.push_back(id); });
    // A window resized through three sizes: each drawn for a while, then never again.
    cache.Add("a.svg", 100, 100, 1, 1);
    cache.Add("a.svg", 200, 200, 2, 50);
    cache.Add("a.svg", 300, 300, 3, 100);
    cache.Add("b.svg", 10, 10, 4, 1);  // not drawn since, but the only size of its image
    // The arguments are the current frame, how long an old size may go undrawn, the most sizes of
    // one image, and how long a whole image may. In frame 130 textures 1 and 2 were last drawn 129
    // and 80 frames ago, past 60, and texture 3 only 30. Texture 4 is 129 frames old too, but is
    // held to the 1000.
    cache.Trim(130, 60, 3, 1000);
    EXPECT_EQ(released.ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(cache.Find("a.svg", 100, 100, 130), nullptr) << "reloaded on demand, not kept";
    // A lookup counts as drawing: these two stamp textures 3 and 4 with frame 130, and the later
    // trims count from there.
    ASSERT_NE(cache.Find("a.svg", 300, 300, 130), nullptr);
    ASSERT_NE(cache.Find("b.svg", 10, 10, 130), nullptr);
    // The released size comes back when it is drawn again: the nearest one stands in until then.
    EXPECT_EQ(cache.Nearest("a.svg", 110, 90, 131)->texture, 3);
    cache.Add("a.svg", 100, 100, 5, 131);
    EXPECT_EQ(cache.Find("a.svg", 100, 100, 132)->texture, 5);

    // Never more than `perImage` sizes of one image, however recently drawn (a scale animation).
    released.ids.clear();
    // Textures 10 to 15, drawn in frames 200 to 205, so all are well within the 60 frames and only
    // the limit of three can release any.
    for (int i = 0; i < 6; ++i) cache.Add("c.svg", 20 + i, 20 + i, 10 + i, 200 + static_cast<uint64_t>(i));
    // Of c.svg the three newest stay, 13 to 15. Both sizes of a.svg are past 60 frames, 74 for
    // texture 3 and 73 for texture 5, and the newer is spared as the image's last drawn.
    cache.Trim(205, 60, 3, 1000);
    std::sort(released.ids.begin(), released.ids.end());
    EXPECT_EQ(released.ids, (std::vector<int>{3, 10, 11, 12})) << "a.svg keeps the size drawn last";
    EXPECT_EQ(cache.Count(), 1u + 1u + 3u);

    // An image nothing has drawn for `idle` frames (art beside a window shaped as the game no longer) goes whole.
    released.ids.clear();
    // a.svg is now 128 frames old and b.svg 130, both over 120, so being the last size no longer
    // spares them. The sizes of c.svg are 55 to 57 frames old, within both limits.
    cache.Trim(260, 60, 3, 120);
    std::sort(released.ids.begin(), released.ids.end());
    EXPECT_EQ(released.ids, (std::vector<int>{4, 5})) << "a.svg and b.svg, last drawn in frames 132 and 130";
    EXPECT_EQ(cache.Nearest("b.svg", 10, 10, 260), nullptr);
    EXPECT_EQ(cache.Count(), 3u) << "c.svg, drawn in frame 205, keeps its sizes";
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
}

// An image keeps its last raster for exactly `idle` frames after it was last drawn, and loses it in the next.
TEST(RasterCacheTest, TheLastRasterOfAnImageStaysForTheWholeIdleTime) {
    Released released;
    RasterCache<int> cache([&](int& id) { released.ids.push_back(id); });
    cache.Add("a.svg", 100, 100, 1, 1000);
    cache.Add("a.svg", 200, 200, 2, 1000);  // two sizes drawn in the same frame: both are the newest
    cache.Add("b.svg", 10, 10, 3, 1010);
    // The limit of 1000 for a single size is out of reach here, so only the idle time of 120 can
    // release anything. The last pass is frame 1120, exactly 120 after a.svg was drawn.
    for (uint64_t frame = 1001; frame <= 1120; ++frame) cache.Trim(frame, 1000, 3, 120);
    EXPECT_TRUE(released.ids.empty()) << "a.svg was drawn 120 frames ago";
    EXPECT_EQ(cache.Count(), 3u);
    cache.Trim(1121, 1000, 3, 120);
    std::sort(released.ids.begin(), released.ids.end());
    EXPECT_EQ(released.ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(cache.Nearest("a.svg", 100, 100, 1121), nullptr);
    // More than a check: the lookup stamps b.svg with frame 1121. Left at 1010 it would be gone
    // before frame 1241; now it stays through 1241, 120 frames on, and goes in 1242.
    ASSERT_NE(cache.Nearest("b.svg", 10, 10, 1121), nullptr);
    cache.Trim(1241, 1000, 3, 120);
    EXPECT_EQ(cache.Count(), 1u) << "b.svg was drawn again (looked up) in frame 1121";
    cache.Trim(1242, 1000, 3, 120);
    EXPECT_EQ(cache.Count(), 0u);
}

TEST(RasterCacheTest, AddingTheSameSizeReplacesAndReleasesTheOldTexture) {
    Released released;
    RasterCache<int> cache([&](int& id) { released.ids.push_back(id); });
    cache.Add("a.svg", 8, 8, 1, 1);
    // Image and size together identify an entry, so this one takes the other's place and texture 1
    // is released at once, without waiting for a trim.
    cache.Add("a.svg", 8, 8, 2, 2);
    EXPECT_EQ(released.ids, (std::vector<int>{1}));
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(CullTest, OnlySpritesWhollyOutsideTheViewAreLeftOut) {
    // A corner, then width and height: the view runs from -1 to 1 on both axes. A sprite 0.5 wide
    // at x 1.2 begins at 0.95 and shows; at 1.3 it begins at 1.05 and does not.
    const Rect view{-1, -1, 2, 2};
    auto sprite = [](Vec3 c, Vec2 size, float rotation = 0, float fill = 1) {
        DrawItem item;
        item.center = c;
        item.size = size;
        item.rotation = rotation;
        item.fill = fill;
        return item;
    };
    struct Case {
        const char* what;
        DrawItem item;
        bool shows;
    };
    // A width of 0 means not measured yet. Such text has to be let through even at (5, 5), since
    // nothing tells how far it reaches.
    DrawItem text = sprite({5, 5, 0}, {0, 0.1f});
    text.kind = DrawItem::Kind::Text;
    DrawItem boxed = text;  // left-aligned, so it reaches the whole box's width to the right of its centre
    boxed.align = TextAlign::Left;
    boxed.box = {2, 0.2f};
    DrawItem boxedNear = boxed;
    // From -2.5 a box 2 wide may reach -0.5, past the view's left edge at -1. Counted as half the
    // width to each side it would end at -1.5 and be dropped wrongly.
    boxedNear.center = {-2.5f, 0, 0};
    // Turned by 45 degrees, the 1.2 square reaches 0.85 from its centre instead of 0.6, so to 0.75
    // on each axis instead of 1.0. In the fill case the whole sprite spans -1.8 to -0.8, but the
    // tenth that is shown ends at -1.7.
    const Case cases[] = {
        {"inside", sprite({0, 0, 0}, {0.5f, 0.5f}), true},
        {"overlapping the right edge", sprite({1.2f, 0, 0}, {0.5f, 0.5f}), true},
        {"beyond the right edge", sprite({1.3f, 0, 0}, {0.5f, 0.5f}), false},
        {"far below", sprite({0, -5, 0}, {3, 3}), false},
        {"larger than the view around it", sprite({0, 0, 0}, {10, 10}), true},
        {"turned so that a corner reaches in", sprite({1.6f, 1.6f, 0}, {1.2f, 1.2f}, 45), true},
        {"unturned, the same one stays out", sprite({1.6f, 1.6f, 0}, {1.2f, 1.2f}), false},
        {"its shown part outside, the cut part inside", sprite({-1.3f, 0, 0}, {1.0f, 0.5f}, 0, 0.1f), false},
        {"negative size (mirrored)", sprite({0.5f, 0, 0}, {-0.5f, 0.5f}), true},
        {"text, whose size is not known yet", text, true},
        {"text fitted to a box far outside", boxed, false},
        {"text fitted to a box that may reach in", boxedNear, true},
    };
    for (const Case& c : cases) EXPECT_EQ(MayShow(c.item, view), c.shows) << c.what;
}

class KeptListsTest : public EngineTest {};

TEST_F(KeptListsTest, TheMainCameraFollowsCamerasComingGoingAndSwitchingOff) {
    EXPECT_EQ(E().MainCamera(), nullptr);
    Camera* back = S().CreateObject("back")->AddComponent<Camera>();
    // With both cameras active and enabled, `front`, left at its default depth, is chosen over
    // this one at 5. Asking again after each change below would expose a kept answer that had gone
    // stale.
    back->depth = 5;
    EXPECT_EQ(E().MainCamera(), back);
    Object* frontObject = S().CreateObject("front");
    frontObject->SetActive(false);
    Camera* front = frontObject->AddComponent<Camera>();
    EXPECT_EQ(E().MainCamera(), back) << "a camera on an inactive object does not count";
    frontObject->SetActive(true);
    EXPECT_EQ(E().MainCamera(), front);
    front->SetEnabled(false);
    EXPECT_EQ(E().MainCamera(), back);
    front->SetEnabled(true);
    S().Destroy(frontObject);
    EXPECT_EQ(E().MainCamera(), back) << "one marked for destruction is gone already";
    // The frame carries out the destruction, so `front` and `frontObject` must not be used after
    // it.
    Frames(1);
    S().Destroy(&back->GetObject());
    Frames(1);
    EXPECT_EQ(E().MainCamera(), nullptr);
}

TEST_F(KeptListsTest, TheActiveFlagFollowsParentsChangingAndMovingSubtrees) {
    Object* off = S().CreateObject("off");
    off->SetActive(false);
    Object* on = S().CreateObject("on");
    Object* child = S().CreateObject("child", on);
    Object* grandchild = S().CreateObject("grandchild", child);
    EXPECT_TRUE(grandchild->ActiveInHierarchy());
    child->SetParent(off);
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_FALSE(grandchild->ActiveInHierarchy());
    off->SetActive(true);
    EXPECT_TRUE(grandchild->ActiveInHierarchy());
    // Old and new parent are both off during the move, so the first check alone could pass on a
    // stale flag. Switching `on` back on must then reach `grandchild` and leave `child`, off by
    // its own flag, as it is.
    child->SetActive(false);
    on->SetActive(false);
    grandchild->SetParent(on);
    EXPECT_FALSE(grandchild->ActiveInHierarchy());
    on->SetActive(true);
    EXPECT_TRUE(grandchild->ActiveInHierarchy());
    EXPECT_FALSE(child->ActiveInHierarchy());
}

class Starter : public Component {
public:
    // Not owned, and to be set before the first frame: both steps write through it unchecked.
    std::vector<std::string>* log = nullptr;
    std::string name;
    bool addAnother = false;

protected:
    void Start() override {
        log->push_back(name + ".start");
        if (!addAnother) return;
        // The new component's start step does not run inside AddComponent, which leaves time to
        // set `log` and `name`. Its `addAnother` stays false, so the chain ends after one.
        auto* next = GetObject().AddComponent<Starter>();
        next->log = log;
        next->name = name + "+";
    }
    void Update() override { log->push_back(name + ".update"); }
};

TEST_F(KeptListsTest, ComponentsStartOnceInCreationOrderAndOnesDestroyedFirstNever) {
    std::vector<std::string> log;
    auto add = [&](const char* name, Object* o, bool another = false) {
        auto* s = o->AddComponent<Starter>();
        s->log = &log;
        s->name = name;
        s->addAnother = another;
        return s;
    };
    Object* hidden = S().CreateObject("hidden");
    hidden->SetActive(false);
    add("a", S().CreateObject("a"), true);
    add("late", hidden);
    Starter* doomed = add("doomed", S().CreateObject("d"));
    add("b", S().CreateObject("b"));
    S().Destroy(doomed);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.start", "b.start", "a+.start", "a.update", "b.update", "a+.update"}))
        << "one added by a start step starts in the same pass";
    log.clear();
    hidden->SetActive(true);
    Frames(1);
    // `late` was created second, so it updates between `a` and `b` although it started last. `a+`
    // shares an object with `a` but was created after `b`, and keeps its place at the end.
    EXPECT_EQ(log, (std::vector<std::string>{"late.start", "a.update", "late.update", "b.update", "a+.update"}));
}

}  // namespace

namespace {

class Counter : public engine::Component {
public:
    int updates = 0;

protected:
    void Update() override { ++updates; }
};

}  // namespace

TEST_F(KeptListsTest, TypedListsFollowComponentsComingAndGoingAndAHeldOneStaysWhole) {
    Object* a = S().CreateObject("a");
    auto* first = a->AddComponent<SpriteRenderer>();
    a->AddComponent<Counter>();
    // The list holds plain pointers: keeping it protects the list from changes, not the components
    // in it from destruction. The Counter is on the same object to show that other types are
    // filtered out.
    auto held = S().ComponentsOf<Renderer>();
    EXPECT_EQ(*held, (std::vector<Renderer*>{first}));
    Object* b = S().CreateObject("b");
    b->SetActive(false);
    auto* second = b->AddComponent<TextRenderer>();
    EXPECT_EQ(*S().ComponentsOf<Renderer>(), (std::vector<Renderer*>{first, second})) << "inactive ones too";
    EXPECT_EQ(held->size(), 1u) << "the list taken before is left as it was";
    S().Destroy(a);
    EXPECT_EQ(S().ComponentsOf<Renderer>()->size(), 2u) << "marked, and still there until the end of the frame";
    Frames(1);
    EXPECT_EQ(*S().ComponentsOf<Renderer>(), (std::vector<Renderer*>{second}));
    EXPECT_TRUE(S().ComponentsOf<Camera>()->empty());
}

TEST_F(KeptListsTest, ComponentsWithoutAnUpdateStepAreLeftOutAndTheOthersKeepUpdating) {
    Object* o = S().CreateObject("o");
    o->AddComponent<SpriteRenderer>();  // no update step of its own
    auto* counter = o->AddComponent<Counter>();
    Frames(3);
    EXPECT_EQ(counter->updates, 3);
    o->SetActive(false);
    Frames(2);
    o->SetActive(true);
    auto* later = S().CreateObject("later")->AddComponent<Counter>();
    Frames(2);
    // Three updates, none in the two frames while the object was off, then two more.
    EXPECT_EQ(counter->updates, 5);
    EXPECT_EQ(later->updates, 2);
}

TEST_F(KeptListsTest, WhatIsHiddenIsOfferedToTheBackEndOnceASecondAndNotInTheFirstFrame) {
    S().CreateObject("camera")->AddComponent<Camera>();
    auto* shown = S().CreateObject("shown")->AddComponent<SpriteRenderer>();
    shown->image = "Art/UI/panel_hud";
    Object* popup = S().CreateObject("popup");
    auto* panel = popup->AddComponent<SpriteRenderer>();
    panel->image = "Art/UI/panel_popup";
    popup->SetActive(false);
    auto* off = S().CreateObject("off")->AddComponent<SpriteRenderer>();
    off->image = "Art/FX/line_highlight";
    // Hidden the other way round from `popup`: the object stays active and only the component is
    // off. Both kinds must be offered, and `shown`, which is drawn anyway, must not.
    off->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(platform.Preparations(), 0) << "the first frame has art of its own to make";
    Frames(1);
    ASSERT_EQ(platform.Preparations(), 1);
    std::vector<const Object*> offered;
    for (const DrawItem& item : platform.LastWaitingList()) offered.push_back(item.object);
    EXPECT_EQ(offered, (std::vector<const Object*>{popup, &off->GetObject()}));
    // The first offer came in frame 2. These 59 frames end at 61, one short of the 60-frame
    // interval, and the next frame, 62, brings the second offer.
    Frames(59);
    EXPECT_EQ(platform.Preparations(), 1);
    Frames(1);
    EXPECT_EQ(platform.Preparations(), 2);
}
