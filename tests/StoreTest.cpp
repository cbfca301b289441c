// The store keeps what it can read, never lowers a rising value, cleans up after a killed save and holds only keys
// that a replay can carry.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "Assets/Code/Rules/Drag.h"
#include "GameFixture.h"
#include "apps/haymaw/ReplayRun.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Replay.h"

namespace fs = std::filesystem;
using engine::KeyValueStore;
using engine::LogCapture;
using engine::LogLevel;
using Values = std::map<std::string, int>;

namespace {
// The first line of every store file written by hand here, and the header each directly opened
// store is given.
const std::string kHeader = KeyValueStore::HeaderFor(haymaw::kAppName);

// Makes the folder first, since a test may have removed it. Binary mode keeps the bytes as given,
// NULs included.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}
}  // namespace

class StoreTest : public GameTest {
protected:
    // The same file that the fixture's engine uses, so a test can change it behind the game's back
    // or open it as a second game would.
    std::string StoreFile() { return (dataDir / "store.txt").string(); }
};

TEST_F(StoreTest, ABadLineCostsThatLineOnly) {
    struct Case {
        const char* name;
        std::string lines;  // after the header
        Values kept;
    };
    // Ends with a newline, so a bad piece added after it is a line of its own and cannot spoil
    // HintsOff.
    const std::string good = "BestScore=330\nLanguage=2\nHintsOff=1\n";
    const Values all = {{"BestScore", 330}, {"Language", 2}, {"HintsOff", 1}};
    // Texts with a NUL are built with a length, because a plain literal would end at the NUL:
    // "Lang\0uage=2\n" is 12 bytes. 99999999999 is more than an int can hold. In the last case the
    // bad second BestScore must not push out the 330 read before it.
    const Case cases[] = {
        {"a line cut off before its value", good + "IsFirsrG", all},
        {"a line cut off after its '='", good + "IsFirsrGame=", all},
        {"a NUL in a value",
         "BestScore=330\nLanguage=" + std::string("2\0", 2) + "\nHintsOff=1\n",
         {{"BestScore", 330}, {"HintsOff", 1}}},
        {"a NUL in a key",
         std::string("Lang\0uage=2\n", 12) + "BestScore=330\nHintsOff=1\n",
         {{"BestScore", 330}, {"HintsOff", 1}}},
        {"a value out of range", "BestScore=99999999999\nLanguage=2\nHintsOff=1\n", {{"Language", 2}, {"HintsOff", 1}}},
        {"an empty value", "BestScore=330\nLanguage=\nHintsOff=1\n", {{"BestScore", 330}, {"HintsOff", 1}}},
        {"a key of two words", "Best Score=5\n" + good, all},
        {"no key", "=5\n" + good, all},
        {"a later bad copy of a key", good + "BestScore=33x\n", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the .damaged copy of the case before could pass for this one's.
        fs::remove_all(dataDir);
        const std::string text = kHeader + "\n" + c.lines;
        Write(StoreFile(), text);
        // Must exist before the store is opened, because the damage is logged while the file is
        // read.
        LogCapture log;
        {
            KeyValueStore store(StoreFile(), kHeader);
            EXPECT_EQ(store.Values(), c.kept);
            EXPECT_TRUE(log.Contains("is damaged", LogLevel::Error));
            EXPECT_EQ(engine::Files::ReadAllText(StoreFile() + ".damaged").value_or(""), text) << "a copy is kept";
            EXPECT_TRUE(store.Save());
        }
        // Drops the error of the first reading, which the check on the second one would otherwise
        // find.
        log.Clear();
        KeyValueStore again(StoreFile(), kHeader);
        EXPECT_EQ(again.Values(), c.kept) << "the good lines are saved";
        EXPECT_FALSE(log.Contains("store", LogLevel::Error)) << "and read without a fault";
    }
}

// Best score, language and hints come through a damaged line into the game.
TEST_F(StoreTest, TheGameStartsWithTheGoodLinesOfADamagedStore) {
    Write(StoreFile(), kHeader + "\nBestScore=330\nLanguage=1\nHintsOff=1\nIsFirsrGame=1\nBroken=\x01\n");
    // The fixture's first engine started before this file was written; only a new one reads it.
    MakeEngine();
    Start(kCalmBoard);
    EXPECT_EQ(L().BestScore(), 330);
    // The default of -1 tells a lost key from a stored value.
    EXPECT_EQ(E().Store().GetInt("Language", -1), 1);
    EXPECT_EQ(E().Store().GetInt("HintsOff"), 1);
}

// A reads 100, B saves 330, A saves 150: the file and A both hold 330.
TEST_F(StoreTest, TwoGamesOnOneFolderNeverLowerTheBestScore) {
    E().Store().SetInt("BestScore", 100);
    ASSERT_TRUE(E().Store().Save());
    MakeEngine();
    Start(kCalmBoard);
    ASSERT_EQ(L().BestScore(), 100);
    {
        // Plays the second game: it opens the file at 100, then saves 330 while the first game
        // still holds 100.
        KeyValueStore other(StoreFile(), kHeader);
        other.SetInt("BestScore", 330);
        other.SetInt("Language", 2);
        ASSERT_TRUE(other.Save());
    }
    E().Store().SetInt("Language", 0);
    // 150 beats the 100 this game knew but not the 330 now on disk. Setting the score also saves:
    // no Save call follows, yet the file then holds Language 0.
    L().BestScore(150);
    EXPECT_EQ(L().BestScore(), 330) << "the better score, saved by the other game";
    KeyValueStore onDisk(StoreFile(), kHeader);
    EXPECT_EQ(onDisk.GetInt("BestScore"), 330);
    EXPECT_EQ(onDisk.GetInt("Language", -1), 0) << "any other key: the last save wins";

    // And the other way: a higher score of this game replaces a lower one on disk.
    L().BestScore(400);
    EXPECT_EQ(KeyValueStore(StoreFile(), kHeader).GetInt("BestScore"), 400);
}

TEST_F(StoreTest, TemporaryFilesOfAKilledSaveAreRemovedAtTheStart) {
    // A process that has ended, and one that still runs (a game saving now).
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = ".tmp." + std::to_string(child) + ".0";
    // The parent of the test process serves as the saver that still runs.
    const std::string live = ".tmp." + std::to_string(::getppid()) + ".3";
    // The old engine goes before the leftovers are laid out, so that the next start is what clears
    // them.
    engine_.reset();
    Write(StoreFile(), kHeader + "\nBestScore=5\n");
    // The first two and .tmp.x must go; the live one and the .damaged copy must stay. Each holds a
    // BestScore without a value, so reading one in place of the store would lose the 5.
    for (const std::string& suffix : {dead, dead + "1", live, std::string(".tmp.x"), std::string(".damaged")})
        Write(StoreFile() + suffix, kHeader + "\nBestScore=");
    Write((dataDir / "best.txt.tmp.1.0").string(), "another file's");
    MakeEngine();
    EXPECT_EQ(E().Store().GetInt("BestScore"), 5);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dataDir)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"store.txt", "store.txt" + live, "store.txt.damaged", "best.txt.tmp.1.0"}));
}

// A key that a replay cannot carry as one word is never stored, so every replay of the player stays playable.
TEST_F(StoreTest, KeysThatAreNotOneWordAreRefusedAndReplaysStayPlayable) {
    // The length of 4 keeps the NUL at the end of the key; without it the key would be plain "nul"
    // and valid.
    const std::string refused[] = {"two words", "tab\tkey", " lead", "trail ", "a=b", std::string("nul\0", 4), ""};
    LogCapture log;
    for (const std::string& key : refused) {
        SCOPED_TRACE(key);
        E().Store().SetInt(key, 3);
        EXPECT_FALSE(E().Store().HasKey(key));
    }
    EXPECT_EQ(log.Count("A store key must be one word", LogLevel::Error), static_cast<int>(std::size(refused)));
    E().Store().SetInt("Language", 1);
    ASSERT_TRUE(E().Store().Save());
    // Writing to the file goes round the refusal in SetInt, so the next engine meets a bad key
    // while reading.
    Write(StoreFile(), *engine::Files::ReadAllText(StoreFile()) + "Best Score=5\n");  // written by hand

    MakeEngine();
    const std::string replays = (dataDir / "replays").string();
    int score = 0;
    {
        E().Store().SetInt("one more", 1);
        haymaw::BuildGameScene(E());
        haymaw::Playback game(E(), platform);
        game.Attach();
        // Made before the game is entered, so that it is there when the round begins.
        haymaw::RoundRecorder recorder(E(), replays);
        ASSERT_TRUE(game.EnterGame());
        for (int i = 0; i < 2; ++i) {
            // The drag is chosen anew from the current board each time, since the drag before has
            // changed it.
            auto best = Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(game.Board()), 10);
            ASSERT_TRUE(best);
            ASSERT_TRUE(game.Drag(best->drag.direction, best->drag.line, best->drag.cells));
        }
        // Read here because the game ends with this block; the replay must reach the same score at
        // the end.
        score = game.Game().LManager->score;
        recorder.Wait();
    }
    engine_.reset();
    std::vector<std::string> files;
    for (const std::string& n : engine::Files::ListFiles(replays))
        if (n.rfind("replay-", 0) == 0) files.push_back(replays + "/" + n);
    // Both drags belong to one round, so one replay is expected.
    ASSERT_EQ(files.size(), 1u);
    std::string error;
    auto replay =
        engine::ParseReplay(engine::Files::ReadAllText(files[0]).value_or(""), files[0], haymaw::kAppName, error);
    ASSERT_TRUE(replay) << error;
    // The valid key travels with the replay, so refusing the others has not emptied its store.
    EXPECT_EQ(replay->store.count("Language"), 1u);
    auto result = haymaw::PlayReplay(*replay, files[0], resourceDir, {}, nullptr, 1, nullptr, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->Matches());
    EXPECT_EQ(result->finalScore, score);
}
