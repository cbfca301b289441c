// A disk that is full, or fills up during a write: every write says it failed, and what was on the disk stays.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::Files::ReadAllText;

namespace {

// A tmpfs of a few pages of its own, when this process may mount one.
class SmallDisk {
public:
    // Mounts a tmpfs over the directory. A refused mount doesn't throw: mounted_ stays false and
    // Why() holds the reason, so a caller checks Mounted() before relying on the size limit.
    SmallDisk(const fs::path& at, const char* size) : path_(at.string()) {
        fs::create_directories(at);
        mounted_ =
            ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) == 0;
        why_ = mounted_ ? "" : std::string("no tmpfs could be mounted here: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount off the path even if a file on it is still open, where a
        // plain unmount would fail as busy. The next case can then mount an empty disk on the same
        // directory.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    // The destructor unmounts, so a copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Takes every free byte left.
    void Fill() const {
        // The filler stays on the disk as an ordinary file, which is why the directory check below
        // allows for its name.
        int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        // Whole blocks go first for speed, then single bytes use up any rest smaller than a block.
        // With 4096-byte pages, a 64k disk that already holds one page takes 15 blocks.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        // Shows that the loops ended for lack of space and not through another error. It comes
        // before close, which could change errno.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

// 4095 characters and a newline make 4096 bytes.
std::string Page(char c) { return std::string(4095, c) + "\n"; }

}  // namespace

class FullDiskTest : public EngineTest {};

// /dev/full can be opened, but each write to it fails with ENOSPC, so this test needs no mount.
TEST_F(FullDiskTest, WritesToAFullDeviceSayTheyFailed) {
    const std::pair<const char*, std::function<bool()>> writes[] = {
        {"append", [] { return engine::Files::AppendText("/dev/full", "round 1\n"); }},
        {"bytes",
         [] {
             return engine::Files::WriteAllBytes("/dev/full", {1, 2, 3});
         }},
        {"text", [] { return engine::Files::WriteAllText("/dev/full", "BestScore=100\n"); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // A new capture for each function, so that an earlier one's message can't satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(write());
        EXPECT_TRUE(log.Contains("Could not write /dev/full", engine::LogLevel::Error));
    }
    // Writing to a temporary file and renaming it over the target would leave a regular file here.
    EXPECT_FALSE(fs::is_regular_file("/dev/full")) << "a device is written where it is, never replaced";
}

TEST_F(FullDiskTest, AWriteThatDoesNotFitLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        bool fillFirst;  // the disk is full before the write; otherwise it fills up half way through
        std::function<bool(const std::string&)> write;
        bool createsIt;  // the target does not exist before
    };
    // Twice the size of the 64k disk, so the write runs out of space part of the way even though
    // the disk starts almost empty.
    const std::string big(size_t{128} * 1024, 'x');
    const std::vector<Case> cases = {
        {"a small append", true, [](const std::string& f) { return engine::Files::AppendText(f, "end 2 150\n"); },
         false},
        {"a long append", false, [&](const std::string& f) { return engine::Files::AppendText(f, big); }, false},
        {"an append that makes the file", true,
         [](const std::string& f) { return engine::Files::AppendText(f, "round 1\n"); }, true},
        {"a small rewrite", true, [](const std::string& f) { return engine::Files::WriteAllText(f, "short"); }, false},
        {"a long rewrite", false, [&](const std::string& f) { return engine::Files::WriteAllText(f, big); }, false},
        {"a small save", true, [](const std::string& f) { return engine::Files::WriteAtomically(f, "short"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(dataDir / "disk", "64k");
        // The skip returns from the whole test, not just from this case.
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::string file = disk / "best.txt";
        // Exactly one page: any byte more needs another.
        if (!c.createsIt) {
            ASSERT_TRUE(engine::Files::WriteAllText(file, Page('g')));
        }
        // Has to come after best.txt is written, as a full disk would have no room for it.
        if (c.fillFirst) disk.Fill();
        LogCapture log;
        EXPECT_FALSE(c.write(file));
        EXPECT_TRUE(log.Contains("Could not", engine::LogLevel::Error));
        // A file can often be created on a disk that has no room for its bytes, so a failed append
        // could leave an empty one.
        if (c.createsIt)
            EXPECT_FALSE(fs::exists(file)) << "not left behind empty";
        else
            EXPECT_EQ(ReadAllText(file).value_or("gone"), Page('g'));
        // Catches a temporary file that a failed write didn't remove.
        for (const auto& entry : fs::directory_iterator(dataDir / "disk"))
            EXPECT_TRUE(entry.path().filename() == "best.txt" || entry.path().filename() == "filler")
                << "left behind: " << entry.path();
    }
}

// The round's replay cannot be written whole: the best round kept before stays.
TEST_F(FullDiskTest, ABestRoundWhoseReplayIsNotWholeKeepsTheBestReplayThatWasThere) {
    struct Case {
        const char* name;
        bool fullFromTheStart;  // the disk is full before the round's first drag, else one write fails mid-round
    };
    for (const Case c : {Case{"full when the round begins", true}, Case{"one write fails mid-round", false}}) {
        SCOPED_TRACE(c.name);
        // Mounted where the recorder keeps its files, and before the recorder is made.
        SmallDisk disk(dataDir / "replays", "1m");
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::string best = disk / haymaw::RoundRecorder::kBestFile;
        MakeEngine();
        haymaw::BuildGameScene(E());
        haymaw::Playback play(E(), platform);
        play.Attach();
        haymaw::RoundRecorder recorder(E(), (dataDir / "replays").string());
        ASSERT_TRUE(play.EnterGame());
        auto& ui = *play.Game().UI;
        // A reference, so the checks below read the score as it changes; `first` is a copy that
        // stays.
        auto& score = play.Game().LManager->score;
        // Plays the drag that scores most on the board as it is now. An ASSERT in here leaves the
        // lambda, not the test.
        auto drag = [&] {
            auto best = Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(play.Board()), 10);
            ASSERT_TRUE(best);
            ASSERT_TRUE(play.Drag(best->drag.direction, best->drag.line, best->drag.cells));
        };
        drag();
        const int first = score;
        ASSERT_GT(first, 0);
        // Ends the first round, whose replay becomes the best one. The recorder must finish before
        // the file is read.
        ui.ResetGamePauseBotton();
        ASSERT_TRUE(play.Quiet());
        recorder.Wait();
        const std::string kept = ReadAllText(best).value_or("");
        ASSERT_FALSE(kept.empty());

        LogCapture log;
        if (c.fullFromTheStart) {
            disk.Fill();
        } else {
            drag();  // the round's file is made
            // The earlier writes must be done first, so that the fault hits a later append to a
            // file that exists.
            recorder.Wait();
            engine::Files::InjectFault(engine::Files::Fault::Append, disk / "replay-");
        }
        // The second round has to beat the first, or keeping the old replay would prove nothing.
        // The limit of 30 drags stops a board that never gets there from looping for ever.
        for (int i = 0; i < 30 && score <= first; ++i) drag();
        ASSERT_GT(score, first);
        ui.ResetGamePauseBotton();
        ASSERT_TRUE(play.Quiet());
        recorder.Wait();
        // `/` binds tighter than `+`, so the path is joined before the message is put in front of
        // it.
        EXPECT_TRUE(log.Contains("Could not write " + disk / "replay-", engine::LogLevel::Error));
        EXPECT_EQ(ReadAllText(best).value_or("gone"), kept);
        // The fault is set through a free function and doesn't go away with the disk or the
        // recorder, so it is cleared before the next case.
        engine::Files::InjectFault(engine::Files::Fault::None);
    }
}
