// The game configuration: file names by version, the local copy before the built-in one, typed lookups.
#include <fstream>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "GameFixture.h"
#include "engine/web/WebRequest.h"

using Assets::Code::ConfigFiles;
using Assets::Code::LocalizedStrings;

// Tests use either a LevelsManager alone, through Bare(), or the whole game, through Start().
// Whole-game cases put their files in place with Write() before Start(), because the values they
// check are the ones read while the game starts.
class ConfigTest : public GameTest {
protected:
    // A LevelsManager on its own, without the rest of the game.
    LevelsManager& Bare() {
        // Made on first use and kept, so several Bare() calls in one test reach the same
        // component. The pointer is only borrowed from the scene: once the engine is replaced, it
        // must be set back to nullptr before the next call.
        if (!bare_) bare_ = S().CreateObject("levels")->AddComponent<LevelsManager>();
        return *bare_;
    }
    // Puts a file into the data folder, which may not exist yet. Binary mode keeps line breaks and
    // other bytes as given, and the temporary stream closes at the end of the statement, so the
    // text is complete before the game looks for it.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dataDir);
        std::ofstream(dataDir / name, std::ios::binary) << text;
    }
    LevelsManager* bare_ = nullptr;
};

TEST_F(ConfigTest, TypedLookupsConvertAndFallBackToDefaults) {
    ASSERT_TRUE(Bare().InitFromXML(R"(<anything>
        <string key="i1"><entry chars=" 42 "/></string>
        <string key="i2"><entry chars="+7"/></string>
        <string key="i3"><entry chars="-2147483648"/></string>
        <string key="i4"><entry chars="2147483648"/></string>
        <string key="i5"><entry chars="12abc"/></string>
        <string key="i6"><entry chars=""/></string>
        <string key="b1"><entry chars="TRUE"/></string>
        <string key="b2"><entry chars="  true "/></string>
        <string key="b3"><entry chars="False"/></string>
        <string key="b4"><entry chars="yes"/></string>
        <string key="t"><entry chars="a &amp; b"/><entry chars="second"/></string>
        <group><string key="nested"><entry chars="1"/></string></group>
        <x:string xmlns:x="urn:x" key="spaced"><entry chars="1"/></x:string>
      </anything>)"));
    struct IntCase {
        const char* key;
        int value;
        bool fault;
    };
    // i3 is the lowest 32-bit value and still converts; i4 is 2147483648, one more than INT32_MAX,
    // so it yields 0 and an error instead of wrapping round. For i5 the trailing letters spoil the
    // whole number: the result is 0, not 12.
    for (IntCase c : {IntCase{"i1", 42, false}, IntCase{"i2", 7, false}, IntCase{"i3", INT32_MIN, false},
                      IntCase{"i4", 0, true}, IntCase{"i5", 0, true}, IntCase{"i6", 0, true}}) {
        // A new capture for each key, so that an error logged for an earlier one cannot pass for
        // this one.
        engine::LogCapture log;
        EXPECT_EQ(Bare().GetConfig<int>(c.key), c.value) << c.key;
        EXPECT_EQ(log.Contains("is not a 32-bit integer", engine::LogLevel::Error), c.fault) << c.key;
    }
    // Letter case and surrounding spaces do not matter, but other words of agreement do not count:
    // yes gives false.
    EXPECT_TRUE(Bare().GetConfig<bool>("b1"));
    EXPECT_TRUE(Bare().GetConfig<bool>("b2"));
    EXPECT_FALSE(Bare().GetConfig<bool>("b3"));
    EXPECT_FALSE(Bare().GetConfig<bool>("b4"));
    EXPECT_EQ(Bare().GetConfig<std::string>("t"), "a & b") << "the first entry, references resolved";

    engine::LogCapture log;
    EXPECT_EQ(Bare().GetConfig<int>("nested"), 0) << "only direct children of the document element";
    EXPECT_EQ(Bare().GetConfig<int>("spaced"), 0) << "an element in a namespace is not a string";
    EXPECT_TRUE(log.Contains("String with key nested does not exist or LocalizedStrings wasn't intialized",
                             engine::LogLevel::Error));
    EXPECT_EQ(Bare().GetConfig<std::string>(""), "");
    EXPECT_TRUE(log.Contains("Key is null or empty", engine::LogLevel::Error));
}

TEST_F(ConfigTest, VersionedFileNames) {
    struct Case {
        const char* version;
        const char* name;
    };
    // At most two pieces of the version reach the name: 1.3.9 drops its 9, 1 . 3 loses its spaces
    // and 7 gains a zero.
    const Case cases[] = {
        {"2.5", "GameConfig_2.5.xml"},     {"1 . 3", "GameConfig_1.3.xml"}, {"1.3.9", "GameConfig_1.3.xml"},
        {"1.3\n", "GameConfig_1.3\n.xml"},  // only spaces go: a line break stays in its piece
        {"7", "GameConfig_7.0.xml"},        // no minor number: logged, .0 assumed
    };
    std::filesystem::path res = dataDir.parent_path() / (dataDir.filename().string() + "-res");
    for (const Case& c : cases) {
        std::filesystem::create_directories(res / "Config");
        std::ofstream(res / "Config" / "version", std::ios::binary) << c.version;
        resourceDir = res.string();
        // The cached LevelsManager belongs to the engine of the previous pass. Without this reset
        // Bare() would hand it out again, and the name would not come from the version just
        // written.
        bare_ = nullptr;
        MakeEngine();
        EXPECT_EQ(Bare().GetConfigFileVersion("GameConfig"), c.name) << c.version;
        // GameConfig has ten letters, so replace(0, 10, ...) turns GameConfig_1.3.xml into
        // Localize_1.3.xml: the same version rule must hold for both files.
        EXPECT_EQ(Bare().GetConfigFilePath("Localize"),
                  dataDir.string() + "/" + std::string(c.name).replace(0, 10, "Localize"));
    }
    std::filesystem::remove_all(res);
}

TEST_F(ConfigTest, TheLocalCopyComesBeforeTheBuiltInOne) {
    // The possible sources give different numbers, 4, 9 and the built-in 25, so the moves show
    // which file was read.
    Write("GameConfig_1.0.xml", "<c><string key=\"startMoves\"><entry chars=\"4\"/></string></c>");
    Write("GameConfig_0.9.xml", "<c><string key=\"startMoves\"><entry chars=\"9\"/></string></c>");
    Start(kCalmBoard);
    EXPECT_EQ(L().moves, 4) << "the copy for this version, not the one of another version";
}

TEST_F(ConfigTest, DamagedLocalCopiesNeverKeepTheGameFromStarting) {
    // Each of these texts fails as a whole file, not just in single keys. The binary one needs its
    // length of 16 given: it holds zero bytes, and a string made from the bare literal would end
    // after the first eight.
    const std::pair<const char*, std::string> faults[] = {
        {"not well-formed", "<config><string key=\"startMoves\"><entry chars=\"4\"/>"},
        {"empty", ""},
        {"declaration only", "<?xml version=\"1.0\"?>"},
        {"comment only", "<!-- nothing -->"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"text", "startMoves=4"},
    };
    for (const auto& [name, text] : faults) {
        SCOPED_TRACE(name);
        // GoogleTest has already run SetUp() for the test, so each pass first closes the current
        // state and then opens a new one; the last pass is closed by the framework's own
        // TearDown().
        TearDown();
        SetUp();
        Write("GameConfig_1.0.xml", text);
        Write("Localize_1.0.xml", text);
        engine::LogCapture log;
        Start(kCalmBoard);
        EXPECT_EQ(L().moves, 25) << "the built-in rules";
        EXPECT_EQ(LocalizedStrings::Instance(S())->GetString("Level"), "Level ") << "the built-in texts";
        EXPECT_TRUE(log.Contains("cannot be used; reading the built-in GameConfig", engine::LogLevel::Error));
        EXPECT_TRUE(log.Contains("cannot be used; reading the built-in Localize", engine::LogLevel::Error));
    }
}

TEST_F(ConfigTest, AUsableCopyWithFaultyEntriesKeepsItsGoodOnes) {
    // Three elements are skipped: one without a key, x without an entry and y whose entry has no
    // chars. The byte order mark in front must not make the file unusable, and of the two
    // startMoves, 6 and 8, the first wins.
    Write("GameConfig_1.0.xml",
          "\xEF\xBB\xBF<c><string><entry chars=\"1\"/></string><string key=\"x\"/>"
          "<string key=\"y\"><entry/></string><string key=\"startMoves\"><entry chars=\"6\"/></string>"
          "<string key=\"startMoves\"><entry chars=\"8\"/></string></c>");
    engine::LogCapture log;
    Start(kCalmBoard);
    EXPECT_EQ(L().moves, 6) << "the first of a key given twice";
    EXPECT_EQ(log.Count("without key, entry or chars is skipped", engine::LogLevel::Error), 3);
    EXPECT_TRUE(log.Contains("occurs twice", engine::LogLevel::Error));
}

// Well-formed copies that do not hold the game's rules: every key the copy lacks or spoils is the built-in one.
TEST_F(ConfigTest, AWellFormedCopyWithoutUsableValuesFallsBackKeyByKey) {
    std::ifstream builtInFile(std::string(HAYMAW_RESOURCE_DIR) + "/Config/Localize.xml", std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::string localization((std::istreambuf_iterator<char>(builtInFile)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string text;
        int startMoves;         // what the copy's own good value gives, or the built-in 25
        const char* fallsBack;  // one key whose built-in value must be logged as used
    };
    const Case cases[] = {
        {"empty root", "<config/>", 25, "increaseLevel"},
        {"the localization file", localization, 25, "ScorePerTile"},
        {"a web page", "<html><head><title>Moved</title></head><body><p>Gone</p></body></html>", 25, "startMoves"},
        {"values that do not convert",
         "<c><string key=\"startMoves\"><entry chars=\"lots\"/></string>"
         "<string key=\"ShowAdvOnGameOver\"><entry chars=\"yes\"/></string>"
         "<string key=\"increaseLevel\"><entry chars=\"99999999999\"/></string>"
         "<string key=\"GetHashCodePath\"><entry chars=\"\"/></string></c>",
         25, "ShowAdvOnGameOver"},
        {"one good key", "<c><string key=\"startMoves\"><entry chars=\"4\"/></string></c>", 4, "ServersConfigFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Write("GameConfig_1.0.xml", c.text);
        engine::LogCapture log;
        Start(kCalmBoard);
        EXPECT_EQ(L().moves, c.startMoves);
        EXPECT_EQ(L().GetConfig<int>("increaseLevel"), 450);
        EXPECT_EQ(L().GetConfig<int>("ScorePerTile"), 10);
        EXPECT_TRUE(L().GetConfig<bool>("ShowAdvOnGameOver"));
        EXPECT_EQ(L().GetConfig<std::string>("ServersConfigFile"), "http://127.0.0.1:8642/files/");
        EXPECT_EQ(G().AdvlManager->totalPluginPersent, 100) << "both ad weights";
        EXPECT_TRUE(
            log.Contains(std::string("The built-in value of ") + c.fallsBack + " is used", engine::LogLevel::Error));
        EXPECT_FALSE(log.Contains("cannot be used; reading the built-in", engine::LogLevel::Error))
            << "the copy itself is read";
    }
}

TEST_F(ConfigTest, AServerAddressThatIsNoWebAddressFallsBackToTheBuiltInOne) {
    online = true;  // sent to the built-in address, where nobody answers in a test
    MakeEngine();
    // As plain text hash-service converts without trouble, so it takes a check of the address
    // itself to turn it down.
    Write("GameConfig_1.0.xml", "<c><string key=\"GetHashCodePath\"><entry chars=\"hash-service\"/></string></c>");
    engine::LogCapture log;
    Start(kCalmBoard);
    EXPECT_TRUE(
        log.Contains("The configuration value of GetHashCodePath is not a web address: \"hash-service\"; "
                     "the built-in http://127.0.0.1:8642/hash is used",
                     engine::LogLevel::Error));
    // That message comes from the web requests when they refuse an address. Its absence shows that
    // the faulty one was replaced before a request was made.
    EXPECT_FALSE(log.Contains("only http and https", engine::LogLevel::Info));
    E().Web().AbortAll();
}

// Values at the limits of a 32-bit integer play a round without any arithmetic running over (the sanitizer
// build stops at the first signed overflow).
TEST_F(ConfigTest, ExtremeValuesAreBounded) {
    const std::string max = std::to_string(INT32_MAX), min = std::to_string(INT32_MIN);
    struct Case {
        std::string scorePerTile, increaseLevel, movesByLevel, weight;
        int score;
    };
    // Below their ranges the built-in values play instead (10 points a tile).
    for (const Case& c :
         {Case{max, max, max, max, INT32_MAX}, Case{min, min, min, max, 90}, Case{max, "1", max, "1", INT32_MAX}}) {
        SCOPED_TRACE(c.scorePerTile + " " + c.increaseLevel);
        TearDown();
        SetUp();
        // The two networks share one weight, so at the maximum their sum is 4294967294, beyond a
        // 32-bit integer, and has to be bounded when the shares are added up.
        Write("GameConfig_1.0.xml", "<c><string key=\"startMoves\"><entry chars=\"" + max +
                                        "\"/></string><string key=\"ScorePerTile\"><entry chars=\"" + c.scorePerTile +
                                        "\"/></string><string key=\"increaseLevel\"><entry chars=\"" + c.increaseLevel +
                                        "\"/></string><string key=\"movesByLevel\"><entry chars=\"" + c.movesByLevel +
                                        "\"/></string><string key=\"addedMoves\"><entry chars=\"" + max +
                                        "\"/></string><string key=\"UnityAds\"><entry chars=\"" + c.weight +
                                        "\"/></string><string key=\"Vungle\"><entry chars=\"" + c.weight +
                                        "\"/></string></c>");
        // Two groups of three in one scan: their scores add up past the limit.
        Build(DrawBoard({".....", "aaa..", ".....", "..bbb", "....."}),
              [](GameManager& gm) { gm.direction = Directions::unknown; });
        play->Frames(2);
        EXPECT_EQ(L().score, c.score);
        // The results of these three calls are not compared. They run the arithmetic once more
        // with operands at the limit: a score of INT32_MAX in two of the cases, and INT32_MAX
        // moves in a round whose startMoves is as large.
        L().Score(L().score);
        L().Moves(INT32_MAX);
        (void)L().GetLevelProgres();
        auto& ads = *G().AdvlManager;
        ASSERT_EQ(ads.plugins.size(), 2u);
        // Equal values of first would leave the second network no share of the draw. The highest
        // draw, totalPluginPersent - 1, must therefore land on it.
        EXPECT_LT(ads.plugins[0].first, ads.plugins[1].first) << "both networks can be drawn";
        EXPECT_EQ(ads.PluginAt(ads.totalPluginPersent - 1), "Vungle");
    }
}
