// The table of texts, and labels and sprites that fill themselves from it.
#include <atomic>
#include <thread>

#include "Assets/Code/LocalizeComponent.h"
#include "Assets/Code/LocalizedStrings.h"
#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/io/Resources.h"
#include "engine/render/Rendering.h"

using Assets::Code::LocalizeComponent;
using Assets::Code::LocalizedStrings;
using ELocale = LocalizedStrings::ELocale;

class LocalizationTest : public EngineTest {
protected:
    LocalizedStrings& T() { return *LocalizedStrings::Instance(S()); }
    // Loads a small table with one oddity per key: Greet has no Russian text, Shout has an
    // upper-case language code and Deep sits inside another element. None of these makes the load
    // fail. An ASSERT in here leaves the helper, not the test that called it.
    void LoadSample() {
        ASSERT_TRUE(T().InitFromXML(R"(<texts>
            <string key="Level"><entry locale="en" chars="Level "/><entry locale="ru" chars="Уровень "/></string>
            <string key="Greet"><entry locale="en" chars="Hello, {0} and {1}! {{0}}"/></string>
            <string key="Shout"><entry locale="EN" chars="HEY"/></string>
            <string key="Art"><entry locale="en" chars="Art/Tiles/Tile23"/></string>
            <string key="Typed"><entry locale="en" chars="Your name"/></string>
            <outer><string key="Deep"><entry locale="en" chars="x"/></string></outer>
          </texts>)"));
    }
};

TEST_F(LocalizationTest, LocaleCodesAreTheLowerCaseNames) {
    // The match is exact: no change of case, and no cutting "en-US" down to "en". An unknown code
    // gives None, the same as "none" itself.
    const std::pair<const char*, ELocale> codes[] = {
        {"en", ELocale::EN},      {"ru", ELocale::RU},     {"ko", ELocale::KO}, {"EN", ELocale::None},
        {"en-US", ELocale::None}, {"none", ELocale::None}, {"", ELocale::None}};
    for (auto [code, locale] : codes) EXPECT_EQ(LocalizedStrings::LocaleFromString(code), locale) << code;
}

TEST_F(LocalizationTest, TextsInTheCurrentLanguageAndWhatIsMissing) {
    LoadSample();
    // No language has been chosen yet, so this also shows that English is the one to start with.
    EXPECT_EQ(T().GetString("Level"), "Level ");
    T().CurrentLocale(ELocale::RU);
    EXPECT_EQ(T().GetString("Level"), "Уровень ");
    // A language passed in counts for this one call; the current one stays Russian.
    EXPECT_EQ(T().GetString("Level", ELocale::EN), "Level ");
    engine::LogCapture log;
    // Greet exists in English, yet the Russian lookup gives an empty text and an error, not the
    // English one. A key that is wholly unknown gets a different message.
    EXPECT_EQ(T().GetString("Greet"), "");
    EXPECT_TRUE(log.Contains("String with key Greet does not exist for locale RU", engine::LogLevel::Error));
    EXPECT_EQ(T().GetString("Nope"), "");
    EXPECT_TRUE(log.Contains("String with key Nope does not exist or LocalizedStrings wasn't intialized",
                             engine::LogLevel::Error));
    EXPECT_EQ(T().GetString(""), "");
    EXPECT_TRUE(log.Contains("Key is null or empty", engine::LogLevel::Error));
    EXPECT_EQ(T().GetString("Deep"), "") << "only direct children of the document element";
    // Back to English, so that Shout is missing because of its code "EN" and not because Russian
    // is current.
    T().CurrentLocale(ELocale::EN);
    EXPECT_EQ(T().GetString("Shout"), "") << "an upper-case code is stored under None and never shown";
}

TEST_F(LocalizationTest, FormatStringsFillNumberedPlaceholders) {
    LoadSample();
    // {0} becomes Ann and {1} becomes Bo, while the doubled braces of {{0}} come out as a literal
    // {0}.
    EXPECT_EQ(T().GetFormatString("Greet", {"Ann", "Bo"}), "Hello, Ann and Bo! {0}");
    engine::LogCapture log;
    EXPECT_EQ(T().GetFormatString("Greet", {"Ann"}), "Hello, Ann and {1}! {0}") << "a missing argument stays";
    EXPECT_TRUE(log.Contains("placeholder without an argument", engine::LogLevel::Error));
}

TEST_F(LocalizationTest, LocaleChangesAreAnnouncedOnceAndListenersMayComeFromAnyThread) {
    LoadSample();
    // Atomic because the listeners share it. It is captured by reference, so it has to outlive
    // their subscriptions.
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    // Sized up front: each thread writes its own element, so the ids need no lock.
    std::vector<int> ids(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { ids[static_cast<size_t>(i)] = T().SubscribeLocaleChanged([&] { ++calls; }); });
    // All eight subscriptions must be in before the language changes, or the count could fall
    // short.
    for (auto& t : threads) t.join();
    T().CurrentLocale(ELocale::DE);
    EXPECT_EQ(calls, 8);
    T().CurrentLocale(ELocale::DE);
    EXPECT_EQ(calls, 8) << "the same language again announces nothing";
    // The language goes from German to English, a real change, so the eight listeners run again: 8
    // + 8 = 16.
    T().CurrentLocale(ELocale::None);
    EXPECT_EQ(T().CurrentLocale(), ELocale::EN) << "None stands for English";
    EXPECT_EQ(calls, 16);
    // These threads are already joined; destroying one that wasn't would end the program.
    threads.clear();
    for (int id : ids) threads.emplace_back([&, id] { T().UnsubscribeLocaleChanged(id); });
    for (auto& t : threads) t.join();
    // A real change once more, so a count still at 16 shows that every listener is gone.
    T().CurrentLocale(ELocale::FR);
    EXPECT_EQ(calls, 16);
}

TEST_F(LocalizationTest, LocalizedLabelsFieldsAndSprites) {
    LoadSample();
    engine::Object* a = S().CreateObject("a");
    auto* label = a->AddComponent<engine::TextRenderer>();
    // The key has no trailing space and its English text "Level " has one, so the check can tell a
    // translated label from an untouched one.
    label->text = "Level";  // no key: the scene text is the key
    a->AddComponent<LocalizeComponent>();

    engine::Object* field = S().CreateObject("field");
    auto* input = field->AddComponent<engine::TextInput>();
    engine::Object* placeholder = S().CreateObject("placeholder", field);
    // The label is on a child object, and the LocalizeComponent beside it is expected to fill the
    // input's defaultText as well.
    input->label = placeholder->AddComponent<engine::TextRenderer>();
    // Key is set after the component is added, which works because it is read at the first start
    // and not on adding.
    placeholder->AddComponent<LocalizeComponent>()->Key = "Typed";

    engine::Object* picture = S().CreateObject("picture");
    auto* sprite = picture->AddComponent<engine::SpriteRenderer>();
    picture->AddComponent<LocalizeComponent>()->Key = "Art";

    engine::Object* hidden = S().CreateObject("hidden");
    hidden->SetActive(false);
    auto* hiddenLabel = hidden->AddComponent<engine::TextRenderer>();
    hidden->AddComponent<LocalizeComponent>()->Key = "Level";

    // The first frame starts the components on active objects; the hidden one has to wait.
    Frames(1);
    EXPECT_EQ(label->text, "Level ");
    // The key is kept, since the label's text is now "Level " and could no longer serve to look up
    // another language.
    EXPECT_EQ(a->GetComponent<LocalizeComponent>()->Key, "Level");
    EXPECT_EQ(input->defaultText, "Your name");
    EXPECT_EQ(input->label->text, "Your name") << "shown while nothing is typed";
    EXPECT_EQ(sprite->image, "Art/Tiles/Tile23");
    EXPECT_EQ(sprite->size, engine::Vec2(128, 128)) << "resized to the image";
    EXPECT_EQ(hiddenLabel->text, "") << "nothing before its first start";

    T().CurrentLocale(ELocale::RU);
    EXPECT_EQ(label->text, "Level ") << "labels do not follow a change by themselves";
    // Switching the object off and on is enough to take the new text; no frame has to pass in
    // between.
    a->SetActive(false);
    a->SetActive(true);
    EXPECT_EQ(label->text, "Уровень ") << "shown again, it takes the current language";
}

// A file's own good texts are kept; only what it lacks, leaves empty or holds too long to show is the built-in text,
// key by key and language by language.
TEST_F(LocalizationTest, AFileFallsBackToTheBuiltInTextsKeyByKeyAndLanguageByLanguage) {
    // Loaded before the file, to stand behind it: seven texts, counting each key in each language.
    ASSERT_TRUE(T().InitBuiltIn(R"(<texts>
        <string key="Level"><entry locale="en" chars="Level "/><entry locale="ru" chars="Уровень "/></string>
        <string key="Play"><entry locale="en" chars="Play"/><entry locale="ru" chars="Играть"/></string>
        <string key="Moves"><entry locale="en" chars="Moves"/><entry locale="ru" chars="Ходы"/></string>
        <string key="Score"><entry locale="en" chars="Score"/></string>
      </texts>)"));
    std::string file = R"(<texts>
        <string key="Level"><entry locale="en" chars="Stage "/><entry locale="ru" chars=""/></string>
        <string key="Moves"><entry locale="en" chars="HUGE"/><entry locale="ru" chars="Шаги"/></string>
        <string key="Score"><entry locale="en" chars="Points"/><entry locale="de" chars="Punkte"/></string>
        <string key="Extra"><entry locale="en" chars="HUGE"/></string>
      </texts>)";
    // Swaps each HUGE for a text one byte over the limit. The loop ends because the new text, all
    // W, never contains HUGE.
    for (size_t at; (at = file.find("HUGE")) != std::string::npos;)
        file.replace(at, 4, std::string(LocalizedStrings::kMaxTextBytes + 1, 'W'));
    engine::LogCapture log;
    // Empty, missing and overlong texts don't fail the load; each is dealt with on its own.
    ASSERT_TRUE(T().InitFromXML(file));
    struct Case {
        const char* key;
        ELocale locale;
        const char* shown;
    };
    const Case cases[] = {
        {"Level", ELocale::EN, "Stage "}, {"Level", ELocale::RU, "Уровень "},  // empty: the built-in one
        {"Play", ELocale::EN, "Play"},    {"Play", ELocale::RU, "Играть"},     // a key left out
        {"Moves", ELocale::EN, "Moves"},  {"Moves", ELocale::RU, "Шаги"},      // too long to show
        {"Score", ELocale::EN, "Points"}, {"Score", ELocale::DE, "Punkte"},    // a language of the file's own
        {"Extra", ELocale::EN, ""},                                            // too long, and nothing behind it
    };
    // The language is passed in each time, so the current one plays no part.
    for (const Case& c : cases)
        EXPECT_EQ(T().GetString(c.key, c.locale), c.shown) << c.key << " " << LocalizedStrings::LocaleName(c.locale);
    // The four are Level in Russian (empty), Play in both languages (left out) and Moves in
    // English (too long). Extra isn't counted, as it has no built-in text.
    EXPECT_TRUE(log.Contains("has no usable text for 4 of the built-in ones", engine::LogLevel::Error));
    // The limit is 1024 bytes, so the 1025 here is the first length refused.
    EXPECT_TRUE(log.Contains("The text of Extra in en is 1025 bytes long; it is not shown", engine::LogLevel::Error));
}
