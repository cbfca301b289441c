// The configuration update, end to end on 127.0.0.1: the game against the real configuration server, and against
// a server that fails in every way we know of. Also the web requests underneath it.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "Assets/Code/LocalizeComponent.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/UIManager.h"
#include "UpdateFixture.h"
#include "engine/io/Digest.h"
#include "engine/time/Jobs.h"
#include "engine/time/Routine.h"
#include "engine/web/WebRequest.h"

using Assets::Code::LocalizedStrings;
namespace fs = std::filesystem;

namespace {

using update_test::Base;
using update_test::kGenerous;
using update_test::ReadFile;
using update_test::Replace;
using update_test::WriteFile;

// A port on which nobody listens: taken from the system and given back at once.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, the address holds port 0, which asks the system to pick a free port; getsockname()
    // then writes the chosen one back into it. The && chain below stops at the first step that
    // fails, and the function then returns 0 along with a test failure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool taken = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    // The socket was bound but never put to listening, so once it is closed a connection to the
    // port is refused at once instead of waiting for a time limit.
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(taken) << "no port to be had on 127.0.0.1";
    return taken ? ntohs(address.sin_port) : 0;
}

// One value steers both services, and a service that a fault does not concern answers properly.
// Truncated changes only file transfers, the three digest faults change only /hash, and Status500
// and Stall hit both.
enum class Fault { Status500, Truncated, WrongDigest, NotADigest, LowerCaseDigest, Stall };

// The same two services as the real server over the same folder, each answering with one fault.
class FaultServer {
public:
    std::atomic<Fault> fault{Fault::Status500};
    std::atomic<int> requests{0};

    // Serves the files below root, reading them at each request, so a test may publish files after
    // this call. The port is bound before the thread starts and the loop at the end waits until
    // the server runs; on return Port() is valid and a request can be answered.
    void Start(const fs::path& root) {
        root_ = root;
        server_.Post("/hash", [this](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            std::string md5 = engine::Digest::Md5Hex(ReadFile(root_ / req.get_param_value("path")));
            switch (fault.load()) {
                case Fault::Status500: res.status = 500; return res.set_content("oops", "text/plain");
                // The digest of the digest's own text: it has the right form and the wrong value,
                // so only a comparison with the downloaded file can find it out.
                case Fault::WrongDigest: md5 = engine::Digest::Md5Hex(md5); break;
                case Fault::NotADigest: md5 = "OK"; break;
                case Fault::LowerCaseDigest:
                    for (char& c : md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    break;
                case Fault::Stall: return Stall();
                case Fault::Truncated: break;
            }
            res.set_content(md5, "text/plain");
        });
        server_.Get(R"(/files/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            // Shared because httplib calls the content provider after this handler has returned;
            // the copy captured there keeps the bytes alive until the transfer ends.
            auto content = std::make_shared<std::string>(ReadFile(root_ / req.matches[1].str()));
            switch (fault.load()) {
                case Fault::Status500: res.status = 500; return res.set_content("oops", "text/plain");
                case Fault::Truncated:
                    // Announces the whole file, sends half of it and hangs up.
                    return res.set_content_provider(content->size(), "application/xml",
                                                    [content](size_t, size_t, httplib::DataSink& sink) {
                                                        sink.write(content->data(), content->size() / 2);
                                                        return false;
                                                    });
                case Fault::Stall: return Stall();
                default: res.set_content(*content, "application/xml");
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    // Stalled handlers must be let go first: stopping the server waits for its workers to finish,
    // and one still held in Stall() would keep join() from returning.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }

private:
    // Holds the connection open without a word until the test is over; the client's time limit must end it.
    void Stall() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return released_; });
    }

    fs::path root_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards released_, which wake_ tells the stalled handlers to look at again. released_ is not
    // set back, so a stopped FaultServer cannot stall any more; SetUp() makes a new one for each
    // pass.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
};

// Short enough to end a stalled transfer soon, long enough that an answering one never runs into it, even in a
// ThreadSanitizer build on a loaded machine.
constexpr engine::WebTimeouts kShort{engine::SecondsToMicros(5), engine::SecondsToMicros(2)};

}  // namespace

// Runs two servers over the same folder, the real one and a FaultServer. A test chooses between
// them by the addresses it writes into the local GameConfig: the first argument of Config() is
// used for digests, the second for files, and the third is startMoves.
class ConfigUpdateTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        StartServer(ServerOptions());
        faults = std::make_unique<FaultServer>();
        faults->Start(root);
    }
    void StopOtherServers() override {
        if (faults) faults->Stop();
    }

    std::unique_ptr<FaultServer> faults;
};

TEST_F(ConfigUpdateTest, TheFirstStartDownloadsBothFilesAndTheNextStartReadsThem) {
    // Three different numbers tell the sources apart: 20 in the local copy, 7 in the published
    // file and 25 built in. The texts do the same with Stage against the built-in Level.
    const std::string local = Config(Real(), Real(), 20);
    const std::string published = Config(Real(), Real(), 7);
    const std::string texts = Texts("Stage ");
    WriteFile(dataDir / "GameConfig_1.0.xml", local);
    WriteFile(root / "GameConfig_1.0.xml", published);
    WriteFile(root / "Localize_1.0.xml", texts);

    engine::LogCapture log;
    Launch();
    EXPECT_EQ(L().moves, 20) << "the running game keeps what it loaded";
    EXPECT_EQ(L().GetConfig<int>("startMoves"), 20);
    EXPECT_EQ(LocalizedStrings::Instance(S())->GetString("Level"), "Level ");
    EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), published);
    EXPECT_EQ(ReadFile(dataDir / "Localize_1.0.xml"), texts);
    EXPECT_TRUE(LeftOvers().empty());
    EXPECT_EQ(log.Count("Haymaw >>> replace config", engine::LogLevel::Info), 2);
    for (const auto& [stem, content] : {std::pair{"GameConfig", published}, std::pair{"Localize", texts}}) {
        std::string md5 = engine::Digest::Md5Hex(content);
        EXPECT_TRUE(log.Contains("Haymaw >>> " + (dataDir / stem).string() + "_new_1.0.xml has MD5 = " + md5,
                                 engine::LogLevel::Info))
            << stem;
        EXPECT_TRUE(log.Contains("Haymaw >>> server file has MD5 = " + md5, engine::LogLevel::Info)) << stem;
    }
    EXPECT_EQ(ServerRequests("POST /hash"), 2);
    EXPECT_EQ(ServerRequests("GET /files/"), 2);

    log.Clear();
    Launch();
    EXPECT_EQ(L().moves, 7);
    EXPECT_EQ(LocalizedStrings::Instance(S())->GetString("Level"), "Stage ");
    EXPECT_EQ(ServerRequests("POST /hash"), 4);
    EXPECT_EQ(ServerRequests("GET /files/"), 2) << "both digests are equal now";
    EXPECT_FALSE(log.Contains("Haymaw >>> replace config", engine::LogLevel::Info));
}

TEST_F(ConfigUpdateTest, EqualDigestsMeanOneRequestPerFileAndNoDownload) {
    struct Case {
        const char* name;
        bool lowerCase;  // the digest comes in lower case from a server of its own
    };
    for (Case c : {Case{"same digest", false}, Case{"lower-case digest", true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        faults->fault = Fault::LowerCaseDigest;
        // Built inside the pass because SetUp() has just started the servers again and their ports
        // may differ. Only the digest address moves to the FaultServer; files still point to the
        // real server, so a needless download would show in its count.
        const std::string config = Config(Base(c.lowerCase ? faults->Port() : server->Port()), Real(), 20);
        for (const fs::path& folder : {dataDir, root}) {
            WriteFile(folder / "GameConfig_1.0.xml", config);
            WriteFile(folder / "Localize_1.0.xml", Texts("Stage "));
        }
        engine::LogCapture log;
        Launch();
        // An empty prefix counts every request to the real server. Equal to the count of POST
        // /hash, it shows that the two digests were all that was asked for; in the lower-case pass
        // both go to the FaultServer instead, hence 0 and 2.
        EXPECT_EQ(ServerRequests(""), c.lowerCase ? 0 : 2);
        EXPECT_EQ(ServerRequests("POST /hash"), c.lowerCase ? 0 : 2);
        EXPECT_EQ(faults->requests.load(), c.lowerCase ? 2 : 0);
        EXPECT_FALSE(log.Contains("has MD5 =", engine::LogLevel::Info));
        EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), config);
    }
}

TEST_F(ConfigUpdateTest, OfflineNothingIsSentAtAll) {
    WriteFile(dataDir / "GameConfig_1.0.xml", Config(Real(), Real(), 20));
    WriteFile(root / "GameConfig_1.0.xml", Config(Real(), Real(), 7));
    engine::LogCapture log;
    Launch(true);
    // Pending() is looked at after every single frame, since a request that came and went in
    // between would not show at the end.
    for (int frame = 0; frame < 300; ++frame) {
        Frames(1);
        ASSERT_EQ(E().Web().Pending(), 0u);
    }
    EXPECT_TRUE(log.Contains("No Internet connection! Cannot update config files!", engine::LogLevel::Info));
    EXPECT_EQ(ServerRequests(""), 0);
    EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), Config(Real(), Real(), 20));
}

TEST_F(ConfigUpdateTest, EveryFailureLeavesTheLocalCopiesAsTheyWere) {
    // Where an address in the configuration points. RealElsewhere is a path that the real server
    // does not serve, so digests still work while files give 404; Closed is a port without a
    // listener, so not even a connection comes about.
    enum class At { Real, RealElsewhere, Faults, Closed };
    struct Case {
        const char* name;
        At digests;
        At files;
        Fault fault;
        const char* logged;
        bool publish = true;
        bool oversized = false;
    };
    // The rows follow the order of an update. The first five fail at the digest; the rest get a
    // digest that differs from the local copy and fail in the download or in the check after it.
    const Case cases[] = {
        {"server down", At::Closed, At::Closed, Fault::Status500, "could not be fetched (Couldn't connect"},
        {"digest 404", At::Real, At::Real, Fault::Status500, "could not be fetched (HTTP status 404)", false},
        {"digest 500", At::Faults, At::Real, Fault::Status500, "could not be fetched (HTTP status 500)"},
        {"digest of another form", At::Faults, At::Real, Fault::NotADigest, "is not an MD5 digest"},
        {"digest stalls", At::Faults, At::Real, Fault::Stall, "could not be fetched (Timeout"},
        {"file 404", At::Real, At::RealElsewhere, Fault::Status500, "failed (HTTP status 404)"},
        {"file 500", At::Real, At::Faults, Fault::Status500, "failed (HTTP status 500)"},
        {"truncated body", At::Real, At::Faults, Fault::Truncated, "failed (Transferred a partial file"},
        {"wrong digest", At::Faults, At::Real, Fault::WrongDigest, "the download does not match the server's MD5"},
        {"oversized body", At::Real, At::Real, Fault::Status500, "larger than 1048576 bytes", true, true},
        {"file stalls", At::Real, At::Faults, Fault::Stall, "failed (Timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        faults->fault = c.fault;
        auto base = [&](At at) {
            switch (at) {
                case At::Real: return Real();
                case At::RealElsewhere: return Real() + "/elsewhere";
                case At::Faults: return Base(faults->Port());
                case At::Closed: return Base(ClosedPort());
            }
            return std::string();
        };
        const std::string config = Config(base(c.digests), base(c.files), 20);
        const std::string texts = Texts("Old ");
        WriteFile(dataDir / "GameConfig_1.0.xml", config);
        WriteFile(dataDir / "Localize_1.0.xml", texts);
        if (c.publish) {
            // One byte over the limit is enough to refuse a file.
            std::string padding = c.oversized ? "<!--" + std::string((1 << 20) + 1, '-') + "-->" : "";
            WriteFile(root / "GameConfig_1.0.xml", Config(base(c.digests), base(c.files), 7) + padding);
            WriteFile(root / "Localize_1.0.xml", Texts("Stage ") + padding);
        }
        engine::LogCapture log;
        bool stalls = c.fault == Fault::Stall;
        // Only the stalled rows get short limits. With them elsewhere, a slow machine could turn
        // another failure into a time-out, and the expected message would be missing.
        Launch(false, stalls ? kShort : kGenerous);
        EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), config);
        EXPECT_EQ(ReadFile(dataDir / "Localize_1.0.xml"), texts);
        EXPECT_EQ(LeftOvers(), std::vector<std::string>{});
        EXPECT_EQ(log.Count(c.logged, engine::LogLevel::Info), 2) << "for both files";
        EXPECT_FALSE(log.Contains("replace config", engine::LogLevel::Info));
        int requests = ServerRequests("") + faults->requests;
        Frames(120);
        EXPECT_EQ(E().Web().Pending(), 0u);
        EXPECT_EQ(ServerRequests("") + faults->requests, requests) << "nothing is tried again in the same run";
    }
}

// Downloads that match their digest but would not give the game its rules or its texts.
TEST_F(ConfigUpdateTest, AVerifiedDownloadIsInstalledOnlyWhenItHoldsEveryKeyTheGameNeeds) {
    struct Case {
        const char* name;
        std::string config;  // empty: the test's good configuration
        std::string texts;   // empty: the test's good texts
        const char* why;
    };
    // Made before the loop restarts the servers, so its addresses may carry an earlier port. That
    // does not matter, as it is only published to be checked; the local copy, which the game runs
    // with, is made inside the loop.
    const std::string good = Config(Real(), Real(), 7);
    // Except for the row that is not XML, these are well-formed files whose digest matches, so
    // only a look at the keys can turn them down. Renaming a key with Replace() takes it away
    // without harming the XML.
    const Case cases[] = {
        {"empty root", "<config/>", "", "no usable value of startMoves"},
        {"the other file", Texts("Stage "), "", "no usable value of startMoves"},
        {"a key left out", Replace(good, "<string key=\"ServersConfigFile\">", "<string key=\"Elsewhere\">"), "",
         "no usable value of ServersConfigFile"},
        {"a value that does not convert", Replace(good, "chars=\"7\"", "chars=\"seven\""), "",
         "no usable value of startMoves"},
        {"an address that is none", Replace(good, "chars=\"" + Real() + "/hash\"", "chars=\"hash\""), "",
         "no usable value of GetHashCodePath"},
        {"not XML", "<config>", "", "not a configuration file"},
        {"texts without strings", "", "<strings/>", "no text for "},
        {"texts missing one key", "", Replace(Texts("Stage "), "key=\"Level\"", "key=\"Stage\""), "no text for Level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string local = Config(Real(), Real(), 20);
        WriteFile(dataDir / "GameConfig_1.0.xml", local);
        WriteFile(dataDir / "Localize_1.0.xml", Texts("Old "));
        // The file not under test is published exactly as it lies in the data folder. Its digests
        // are equal, so it is not downloaded, and any refusal or replacement in the log belongs to
        // the other file.
        WriteFile(root / "GameConfig_1.0.xml", c.config.empty() ? local : c.config);
        WriteFile(root / "Localize_1.0.xml", c.texts.empty() ? Texts("Old ") : c.texts);
        engine::LogCapture log;
        Launch();
        EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), local);
        EXPECT_EQ(ReadFile(dataDir / "Localize_1.0.xml"), Texts("Old "));
        EXPECT_TRUE(log.Contains(std::string("cannot be used (") + c.why, engine::LogLevel::Error)) << c.why;
        EXPECT_FALSE(log.Contains("replace config", engine::LogLevel::Info));
        EXPECT_EQ(LeftOvers(), std::vector<std::string>{});
    }
}

// Texts that would blank or freeze the game: a download of one is refused, and a copy of one already in the
// folder (put there by an older game) shows the built-in texts key by key and language by language, and is
// replaced by the next good download.
TEST_F(ConfigUpdateTest, BadTextsAreNeverInstalledAndACopyOfThemNeverBlanksAButton) {
    const std::string builtIn = ReadFile(fs::path(HAYMAW_RESOURCE_DIR) / "Config/Localize.xml");
    // Starts at the texts element to leave out whatever comes before it: an XML declaration may
    // stand only at the start of a document, not inside the other root that one row wraps around
    // this.
    const std::string body = builtIn.substr(builtIn.find("<texts>"));
    struct Case {
        const char* name;
        std::string texts;
        const char* why;  // of the refusal
    };
    // A dot in the second row's pattern does not match a line break, so each match stays within
    // one line and removes just the lines with ru entries. The wrong root moves the string
    // elements one level deeper, where they are no longer children of the document element.
    const Case cases[] = {
        {"every text empty", std::regex_replace(builtIn, std::regex("chars=\"[^\"]*\""), "chars=\"\""),
         "an empty text for "},
        {"without the player's language", std::regex_replace(builtIn, std::regex(".*locale=\"ru\".*\n"), ""), " in ru"},
        {"no keys", "<texts/>", "no text for "},
        {"a wrong root", "<resources>" + body + "</resources>", "no text for "},
        {"the game configuration", ReadFile(fs::path(HAYMAW_RESOURCE_DIR) / "Config/GameConfig.xml"), "no text for "},
        {"a 60,000-character text",
         Replace(builtIn, "locale=\"ru\" chars=\"Уровень \"",
                 "locale=\"ru\" chars=\"" + std::string(60000, 'W') + "\""),
         "a text of 60000 bytes for Level in ru"},
    };
    // A LocalizedStrings of its own holds the expected texts, apart from the game's instance. Its
    // language is set by hand to the one that ru_RU below should select in the game.
    LocalizedStrings shipped;
    ASSERT_TRUE(shipped.InitFromXML(builtIn));
    shipped.CurrentLocale(LocalizedStrings::ELocale::RU);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        platform.preferredLanguages = {"ru_RU"};
        WriteFile(dataDir / "GameConfig_1.0.xml", Config(Real(), Real(), 20));
        WriteFile(root / "GameConfig_1.0.xml", Config(Real(), Real(), 20));

        // Published: refused, and nothing takes the built-in texts' place.
        WriteFile(root / "Localize_1.0.xml", c.texts);
        engine::LogCapture log;
        Launch();
        const auto lines = log.Lines();
        // Both parts must stand in the same line: a short text such as "in ru" could otherwise be
        // found in an unrelated message.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const engine::LogLine& l) {
            return l.level == engine::LogLevel::Error &&
                   l.text.find("the new Localize cannot be used (") != std::string::npos &&
                   l.text.find(c.why) != std::string::npos;
        }));
        EXPECT_FALSE(log.Contains("replace config", engine::LogLevel::Info));
        EXPECT_FALSE(fs::exists(dataDir / "Localize_1.0.xml"));
        EXPECT_EQ(LeftOvers(), std::vector<std::string>{});

        // Already in the folder: every label shows the built-in text, and the operator's good file replaces it.
        WriteFile(dataDir / "Localize_1.0.xml", c.texts);
        WriteFile(root / "Localize_1.0.xml", Texts("Stage "));
        log.Clear();
        Launch();
        int labels = 0;
        for (auto* text : S().FindObjectsOfType<Assets::Code::LocalizeComponent>(true)) {
            // Components that have not started are passed over; the count after the loop makes
            // sure that the test did not succeed by skipping nearly all of them.
            if (!text->started) continue;
            auto* label = text->GetComponent<engine::TextRenderer>();
            ASSERT_NE(label, nullptr) << text->Key;
            EXPECT_EQ(label->text, shipped.GetString(text->Key)) << text->Key;
            EXPECT_FALSE(label->text.empty()) << text->Key;
            ++labels;
        }
        EXPECT_GT(labels, 3);
        EXPECT_EQ(G().UI->levelLabel->text, shipped.GetString("Level") + "1");
        EXPECT_EQ(ReadFile(dataDir / "Localize_1.0.xml"), Texts("Stage ")) << "the update ran and mended the copy";
    }
}

// Values that would end every round at once, finish a level with every score or take points away: a local copy
// of one uses the built-in value, and a download of one is refused. Values at the edge of their range are kept.
TEST_F(ConfigUpdateTest, ValuesOutsideTheirRangeAreNeverUsedNorInstalled) {
    struct Case {
        const char* key;
        std::string value;
        std::string used;  // what the game reads: the value itself, or the built-in one
        bool refused;
    };
    // Limits differ by key: 0 is out of range for startMoves, increaseLevel and addedMoves but
    // allowed for ScorePerTile, and 1 is the lowest startMoves that is kept. Texts have bounds
    // too: neither an empty id nor one of 300 characters is used.
    const Case cases[] = {
        {"startMoves", "0", "25", true},
        {"startMoves", "-5", "25", true},
        {"startMoves", "1", "1", false},
        {"increaseLevel", "0", "450", true},
        {"increaseLevel", "-450", "450", true},
        {"ScorePerTile", "-10", "10", true},
        {"ScorePerTile", "0", "0", false},
        {"movesByLevel", "-3", "3", true},
        {"minMovesToOffer", "-1", "3", true},
        {"addedMoves", "0", "5", true},
        {"Vungle", "-30", "30", true},
        {"AndroidIdVungle", "", "haymaw-vungle-app", true},
        {"FlurryIDAndroid", std::string(300, 'k'), "haymaw-analytics-key", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.substr(0, 10));
        TearDown();
        SetUp();
        // Works on its own copy of the configuration and swaps only the text between the quotes
        // after the key. For startMoves = -5 it finds the place where 20 stands, measures two
        // characters up to the closing quote and puts -5 there.
        auto with = [&](std::string config) {
            const std::string entry = "key=\"" + std::string(c.key) + "\"><entry chars=\"";
            size_t at = config.find(entry);
            // npos plus the length of the entry would wrap round to a small position and overwrite
            // text near the start of the file, so a missing key is reported here and the text
            // returned unchanged.
            if (at == std::string::npos) {
                ADD_FAILURE() << "the built-in file no longer holds " << c.key;
                return config;
            }
            at += entry.size();
            return config.replace(at, config.find('"', at) - at, c.value);
        };
        const std::string local = with(Config(Real(), Real(), 20));
        // The added comment changes the digest but no value. Without it local and published would
        // be equal, nothing would be downloaded, and neither acceptance nor refusal could be seen.
        const std::string published = with(Config(Real(), Real(), 20)) + "<!-- published -->\n";
        WriteFile(dataDir / "GameConfig_1.0.xml", local);
        WriteFile(root / "GameConfig_1.0.xml", published);
        engine::LogCapture log;
        Launch();
        EXPECT_EQ(L().GetConfig<std::string>(c.key), c.used);
        EXPECT_EQ(log.Contains(std::string("The configuration value of ") + c.key + " cannot be played with",
                               engine::LogLevel::Error),
                  c.refused);
        if (std::string(c.key) == "startMoves") {
            EXPECT_EQ(L().moves, std::stoi(c.used)) << "the round's moves";
        }
        // An accepted value is proved by the installed file, recognisable by its trailing comment.
        // A refused one leaves the local copy byte for byte, even though that holds the same
        // faulty value.
        EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), c.refused ? local : published);
        EXPECT_EQ(log.Contains(std::string("cannot be used (no usable value of ") + c.key, engine::LogLevel::Error),
                  c.refused);
    }
}

TEST_F(ConfigUpdateTest, AFileThatCannotBeWrittenOrPutInPlaceLeavesTheOldCopy) {
    const std::string local = Config(Real(), Real(), 20);
    WriteFile(dataDir / "GameConfig_1.0.xml", local);
    WriteFile(root / "GameConfig_1.0.xml", Config(Real(), Real(), 7));
    WriteFile(root / "Localize_1.0.xml", Texts("Stage "));
    // Folders where files should go: the download of GameConfig cannot get its name, and the download of
    // Localize cannot replace what stands in place of the local copy.
    fs::create_directories(dataDir / "GameConfig_new_1.0.xml" / "in-the-way");
    // The inner folder makes the outer one non-empty, so a rename cannot put a file in its place
    // and a plain remove cannot clear it away.
    fs::create_directories(dataDir / "Localize_1.0.xml" / "in-the-way");
    engine::LogCapture log;
    Launch();
    EXPECT_TRUE(log.Contains("could not be written to " + (dataDir / "GameConfig_new_1.0.xml").string(),
                             engine::LogLevel::Error));
    EXPECT_TRUE(log.Contains("Haymaw >>> the new Localize could not be put in place", engine::LogLevel::Error));
    EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), local);
    EXPECT_TRUE(fs::is_directory(dataDir / "Localize_1.0.xml"));
    EXPECT_FALSE(fs::exists(dataDir / "Localize_new_1.0.xml")) << "the verified download is removed all the same";
    EXPECT_FALSE(fs::exists(dataDir / "GameConfig_new_1.0.xml.tmp"));
}

TEST_F(ConfigUpdateTest, AHeadlessRunOfTheGameWaitsForTheUpdate) {
    const std::string published = Config(Real(), Real(), 7);
    WriteFile(dataDir / "GameConfig_1.0.xml", Config(Real(), Real(), 20));
    WriteFile(root / "GameConfig_1.0.xml", published);
    // One frame sends the requests; only the wait at the end of the run lets the download arrive.
    std::string command = std::string(HAYMAW_GAME_BINARY) + " --headless --frames 1 --seed 3 --data-dir " +
                          dataDir.string() + " --verbose 2>&1";
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    // Read to the end before pclose(): a child that fills a pipe nobody reads would stop writing
    // and never exit.
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    EXPECT_EQ(::pclose(run), 0) << output;
    EXPECT_NE(output.find("Haymaw >>> replace config"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), published);
    EXPECT_EQ(ServerRequests("GET /files/GameConfig_1.0.xml"), 1);
}

TEST_F(ConfigUpdateTest, TheClientDigestIsUpperCaseMd5OrEmpty) {
    auto* levels = S().CreateObject("levels")->AddComponent<LevelsManager>();
    // One of the test inputs of the MD5 standard, so the expected digest does not depend on the
    // code under test. The content need not be XML, as only its bytes are digested.
    WriteFile(dataDir / "GameConfig_1.0.xml", "message digest");
    EXPECT_EQ(levels->GetClientsMD5("GameConfig"), "F96B697D7CB7938D525A2F31AAF161D0");
    EXPECT_EQ(levels->GetClientsMD5("Localize"), "") << "no local copy";
}

// The web requests under the update, on the same two servers.
class WebRequestTest : public ConfigUpdateTest {
protected:
    class Host : public engine::Component {};

    // Waits for the request and notes the frame in which it went on. The request is taken by
    // value, so the suspended coroutine shares its ownership; resumedAt and clock are plain
    // pointers and must outlive the routine.
    static engine::Routine Await(std::shared_ptr<engine::WebRequest> request, uint64_t* resumedAt,
                                 const engine::GameClock* clock) {
        co_await engine::WaitForJob(request);
        *resumedAt = clock->FrameCount();
    }
};

TEST_F(WebRequestTest, AddressesOtherThanHttpAreRefusedBeforeAnythingIsSent) {
    const std::string port = std::to_string(server->Port());
    // Each address misses a plain http or https scheme in its own way. httpx shows that comparing
    // just the first four letters would not do, and the leading space that an address is not
    // trimmed.
    const std::string urls[] = {"ftp://127.0.0.1:" + port + "/files/GameConfig_1.0.xml",
                                "file:///etc/passwd",
                                "gopher://127.0.0.1:" + port + "/",
                                "127.0.0.1:" + port + "/hash",
                                "httpx://127.0.0.1:" + port + "/",
                                " http://127.0.0.1:" + port + "/",
                                ""};
    for (const std::string& url : urls) {
        auto request = E().Web().Get(url);
        EXPECT_TRUE(request->IsDone()) << url;
        EXPECT_FALSE(request->Succeeded());
        EXPECT_NE(request->Error().find("only http and https"), std::string::npos) << request->Error();
    }
    auto offline = std::make_unique<engine::Engine>(
        platform, engine::EngineOptions{resourceDir, dataDir.string(), uint64_t{1}, false, true, haymaw::kAppName,
                                        haymaw::kAppTitle});
    auto request = offline->Web().Post(Real() + "/hash", {{"path", "GameConfig_1.0.xml"}});
    EXPECT_TRUE(request->IsDone());
    EXPECT_NE(request->Error().find("offline"), std::string::npos);
    EXPECT_EQ(E().Web().Pending() + offline->Web().Pending(), 0u);
    EXPECT_EQ(ServerRequests(""), 0) << "not even a connection";
}

TEST_F(WebRequestTest, AnswersReachTheRoutineOnTheMainThread) {
    // All 256 byte values, zero and line breaks among them, so a body that is cut short or
    // converted on the way would differ.
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    WriteFile(root / "Bytes_1.0.xml", everyByte);
    auto* host = S().CreateObject("host")->AddComponent<Host>();
    auto get = E().Web().Get("HTTP://127.0.0.1:" + std::to_string(server->Port()) + "/files/Bytes_1.0.xml");
    auto post = E().Web().Post(Real() + "/hash", {{"path", "Bytes_1.0.xml"}});
    uint64_t getResumed = 0, postResumed = 0;
    host->StartRoutine(Await(get, &getResumed, &E().Clock()));
    host->StartRoutine(Await(post, &postResumed, &E().Clock()));
    // Ends both transfers before any frame has run. Whatever is still pending afterwards waits for
    // the routines, not for the network.
    E().Jobs().WaitAll();
    Frames(1);
    EXPECT_EQ(getResumed, 0u) << "a wait never ends in the frame in which it began";
    EXPECT_EQ(E().Web().Pending(), 2u) << "done, but no routine has seen it yet";
    Frames(1);
    // Frames are counted from 0: the first one begins the wait and the second, number 1, ends it.
    // Only then are the requests dropped from Pending().
    EXPECT_EQ(getResumed, 1u);
    EXPECT_EQ(postResumed, 1u);
    EXPECT_EQ(E().Web().Pending(), 0u);
    EXPECT_TRUE(get->Succeeded()) << get->Error();
    EXPECT_EQ(get->Status(), 200);
    EXPECT_EQ(get->Text(), everyByte);
    EXPECT_EQ(post->Text(), engine::Digest::Md5Hex(everyByte));
}

TEST_F(WebRequestTest, LimitsOfSizeAndTime) {
    WriteFile(root / "GameConfig_1.0.xml", std::string(1000, 'x'));
    struct Case {
        const char* name;
        std::string url;
        size_t cap;
        engine::WebTimeouts timeouts;
        const char* error;  // empty: succeeds
        long status;
    };
    faults->fault = Fault::Stall;
    // The file is exactly 1000 bytes long: a cap of 1000 lets it through and 999 refuses it. The
    // refused one still has status 200, as the answer had begun; the stalled one has 0, as no
    // answer came.
    const Case cases[] = {
        {"exactly the cap", Real() + "/files/GameConfig_1.0.xml", 1000, kGenerous, "", 200},
        {"a byte over the cap", Real() + "/files/GameConfig_1.0.xml", 999, kGenerous, "larger than 999 bytes", 200},
        {"not found", Real() + "/files/GameConfig_2.0.xml", 1000, kGenerous, "HTTP status 404", 404},
        {"no answer in time", Base(faults->Port()) + "/files/GameConfig_1.0.xml", 1000, kShort, "Timeout", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E().Web().SetTimeouts(c.timeouts);
        auto request = E().Web().Get(c.url, c.cap);
        E().Jobs().WaitAll();
        EXPECT_EQ(request->Succeeded(), !*c.error);
        EXPECT_NE(request->Error().find(c.error), std::string::npos) << request->Error();
        EXPECT_EQ(request->Status(), c.status);
        EXPECT_LE(request->Body().size(), c.cap);
    }
}

TEST_F(WebRequestTest, ShuttingDownStopsATransferThatWouldWaitLong) {
    faults->fault = Fault::Stall;
    auto request = E().Web().Get(Base(faults->Port()) + "/files/GameConfig_1.0.xml");
    // Destroys the engine in the middle of a transfer, so E() must not be used after this. The
    // test still shares the request, which is how its outcome can be read.
    engine_.reset();  // with 30 s to go before the time limit
    ASSERT_TRUE(request->IsDone());
    EXPECT_NE(request->Error().find("stopped"), std::string::npos) << request->Error();
}
