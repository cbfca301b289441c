// Signed configuration updates, end to end on 127.0.0.1: the real server signs what it publishes and the game
// checks it with the key in its configuration, also against someone on the way who changes what passes. And the
// updater takes its answers only from the server it asked, never from one a redirect names.
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "UpdateFixture.h"
#include "apps/haymaw-config-server/SigningKey.h"
#include "engine/io/Digest.h"
#include "engine/io/Signature.h"
#include "engine/time/Jobs.h"
#include "engine/web/WebRequest.h"

namespace fs = std::filesystem;

namespace {

using update_test::Base;
using update_test::ReadFile;
using update_test::Replace;
using update_test::WriteFile;

// A closing newline adds no empty last line: "a\nb\n" gives two lines. The tests count signatures
// this way, one to a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The mask drops the file type bits, so an ordinary file of mode 0600 compares equal to 0600. A
// path that cannot be examined gives 0, which fails such a comparison too.
mode_t Mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs a command; its standard output and error, and whether it exited with 0.
std::pair<bool, std::string> RunCommand(const std::string& command) {
    // Standard error joins the output because a refusal is judged by the words the command prints,
    // whichever stream they come on.
    FILE* run = ::popen((command + " 2>&1").c_str(), "r");
    if (!run) return {false, ""};
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    // pclose waits for the command to end and returns its wait status, which is 0 only for a
    // normal exit with code 0; an end by a signal counts as failure as well.
    return {::pclose(run) == 0, output};
}

// Stands between the game and the real server, as anyone on the way could.
class Middle {
public:
    enum class Mode {
        Tamper,            // changes each file and answers with the digest of the changed one
        OtherNamesSigner,  // passes the file on with the signature of the same bytes published under another name
        Redirect,          // sends every request on to `target` with a redirect
    };

    // The routes are set before the listener's thread starts, and the port is bound here rather
    // than on that thread, so Port() is right as soon as the constructor returns. The wait for
    // is_running() also means that the destructor's stop() finds a server that is really
    // listening.
    Middle(int realPort, Mode mode, std::string target = {})
        : real_(realPort), mode_(mode), target_(std::move(target)) {
        server_.Post("/hash", [this](const httplib::Request& req, httplib::Response& res) { Digest(req, res); });
        server_.Get(R"(/files/(.*))", [this](const httplib::Request& req, httplib::Response& res) { File(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~Middle() {
        // stop() makes listen_after_bind() return, which lets the join finish. The join has to
        // come before the members go: the handlers use them, and destroying a thread that is still
        // joinable ends the program.
        server_.stop();
        thread_.join();
    }
    int Port() const { return port_; }

private:
    // The addition is an XML comment after the root element, so the changed file still parses and
    // keeps its values: a refusal cannot come from broken XML. Digest() and File() both go through
    // here, which makes the digest fit the changed bytes.
    static std::string Tampered(const std::string& content) { return content + "<!-- changed on the way -->\n"; }
    std::string RealFile(const std::string& name) {
        // One fetch at a time: httplib's client makes a regular expression of its own on first use, under a guard
        // that ThreadSanitizer cannot see inside the uninstrumented library, and this lock shows it the order.
        std::lock_guard<std::mutex> lock(fetching_);
        // Only the body is handed on, not the status: an error page of the real server would reach
        // the game as a file with status 200. An unreachable server gives an empty body. Cases
        // that use a Middle therefore need the files, and their signatures, to exist on the real
        // server.
        httplib::Client real("127.0.0.1", real_);
        auto answer = real.Get("/files/" + name);
        return answer ? answer->body : std::string();
    }
    // True when the request has been answered here, and the handler must then return without
    // adding content. The request's own target begins with a slash, so `target_` is a scheme, host
    // and port without one at its end.
    bool Redirected(const httplib::Request& req, httplib::Response& res) {
        if (mode_ != Mode::Redirect) return false;
        res.status = req.method == "POST" ? 307 : 302;  // 307 keeps the form
        res.set_header("Location", target_ + req.target);
        return true;
    }
    void Digest(const httplib::Request& req, httplib::Response& res) {
        if (Redirected(req, res)) return;
        std::string name = req.get_param_value("path");
        std::string content = RealFile(name);
        // In Tamper mode the digest is worked out afresh from the changed content. A game that
        // checked digests alone would find nothing wrong, which leaves the signature as the one
        // check that can refuse the file.
        res.set_content(engine::Digest::Md5Hex(mode_ == Mode::Tamper ? Tampered(content) : content), "text/plain");
    }
    void File(const httplib::Request& req, httplib::Response& res) {
        if (Redirected(req, res)) return;
        std::string name = req.matches[1].str();
        // A request for GameConfig_1.0.xml.sig fetches GameConfig_0.9.xml.sig instead. The test
        // publishes the same bytes under both names, so the signature is genuine and made with the
        // right key, and only the name it covers is wrong.
        if (mode_ == Mode::OtherNamesSigner && name.ends_with("_1.0.xml.sig"))
            name.replace(name.find("_1.0"), 4, "_0.9");
        std::string content = RealFile(name);
        // Signatures pass unchanged even when tampering: the Middle holds no signing key, so the
        // best it can offer is the signature of the original bytes.
        res.set_content(mode_ == Mode::Tamper && !name.ends_with(".sig") ? Tampered(content) : content, "text/plain");
    }

    int real_;
    Mode mode_;
    std::string target_;
    httplib::Server server_;
    std::thread thread_;
    // Held for the whole of each fetch in RealFile(), since requests may be handled on different
    // threads of the listener.
    std::mutex fetching_;
    int port_ = 0;
};

}  // namespace

// Adds signing to UpdateTest: two keys, "a" and "b", made anew in each SetUp, a server that can be
// restarted with any of them, and a Middle for the cases that need one. A test chooses the signers
// with Serve(), points the game's configuration at the server or the Middle, writes the local and
// published files, and then calls Launch().
class SignedUpdateTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // The suffix is added to the text of the path, so this is a folder beside the data folder
        // and not one inside it, and the key files do not mix with the game's own.
        keys = dataDir.string() + "-keys";
        fs::create_directories(keys);
        for (const char* name : {"a", "b"}) {
            std::string error;
            auto key = haymaw::SigningKey::Generate((keys / name).string(), error);
            ASSERT_TRUE(key) << error;
            publicKeys[name] = key->PublicKeyHex();
        }
        // A server without keys runs from the start, so its port is known to tests that never call
        // Serve() themselves, such as the one about redirects.
        Serve({});
    }
    void TearDown() override {
        UpdateTest::TearDown();
        fs::remove_all(keys);
    }
    void StopOtherServers() override { middle.reset(); }

    // The real server, signing with the named keys of the test; on a port of its own unless given one.
    void Serve(const std::vector<std::string>& signers, int port = 0) {
        // The keys are passed as file paths in the order given, and that is also the order of the
        // signature lines: {"b", "a"} puts b's signature first. A test passes the old port when a
        // configuration already installed names it and the next start has to find the new server
        // there.
        haymaw::ConfigServerOptions options = ServerOptions(port);
        for (const std::string& name : signers) options.signingKeys.push_back((keys / name).string());
        StartServer(options);
    }

    // The built-in game configuration with the test's server, a start of its own and, unless null, a public key.
    std::string Config(const std::string& base, int startMoves, const char* publicKey) const {
        // The same base serves for both server addresses. A null key and an empty one differ: null
        // leaves the ServersConfigPublicKey element out, while "" writes it with an empty value,
        // which turns signature checking off.
        std::string text = UpdateTest::Config(base, base, startMoves);
        if (!publicKey) return text;
        return Replace(text, "</config>",
                       std::string("  <string key=\"ServersConfigPublicKey\"><entry chars=\"") + publicKey +
                           "\"/></string>\n</config>");
    }

    fs::path keys;
    // Hexadecimal public keys by key name. SetUp replaces them, so a value read before a repeated
    // SetUp belongs to a key that is gone.
    std::map<std::string, std::string> publicKeys;
    std::unique_ptr<Middle> middle;
};

// Each row gives the keys the server signs with, the key the game holds, what happens on the way
// and the refusal expected. A row with a refusal but no `publishedKey` has both files refused; one
// with a `publishedKey` has only the configuration refused, because the fault is in its content
// and the texts are properly signed.
TEST_F(SignedUpdateTest, WithAKeyOnlyAFileSignedByItIsInstalled) {
    enum class Way { Direct, Tampered, OtherNamesSignature };
    struct Case {
        const char* name;
        std::vector<std::string> signers;  // the server's keys
        const char* gameKey;               // the key in the game's configuration: "a", "b" or "" for none
        Way way;
        const char* refusal;  // null: both files are installed
        // The published configuration's key when not the game's ("-": none at all); only that file is refused then.
        const char* publishedKey = nullptr;
    };
    const char* const notSigned = "not signed with the configured public key";
    const Case cases[] = {
        {"signed with the key", {"a"}, "a", Way::Direct, nullptr},
        {"signed with the old key and the new one, as the key changes", {"b", "a"}, "a", Way::Direct, nullptr},
        {"no key: installed on its digest, no signature asked for", {"a"}, "", Way::Direct, nullptr},
        {"unsigned", {}, "a", Way::Direct, "no signature: HTTP status 404"},
        {"signed with another key", {"b"}, "a", Way::Direct, notSigned},
        {"changed on the way, with a digest to match", {"a"}, "a", Way::Tampered, notSigned},
        {"the signature of the same bytes under another name", {"a"}, "a", Way::OtherNamesSignature, notSigned},
        {"a published key the next start could not read",
         {"a"},
         "a",
         Way::Direct,
         "no usable value of ServersConfigPublicKey",
         "0123"},
        {"a published configuration that leaves the key out, none built in",
         {"a"},
         "a",
         Way::Direct,
         "no ServersConfigPublicKey: the next start would check no signatures",
         "-"},
        {"a published empty key turns checking off", {"a"}, "a", Way::Direct, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once and will run TearDown after the last row, so calling
        // them in this order keeps the pairs matched. Each row gets new keys and a new server,
        // which is why the public keys are looked up only further down.
        TearDown();
        SetUp();
        Serve(c.signers);
        if (c.way == Way::Tampered) middle = std::make_unique<Middle>(server->Port(), Middle::Mode::Tamper);
        if (c.way == Way::OtherNamesSignature)
            middle = std::make_unique<Middle>(server->Port(), Middle::Mode::OtherNamesSigner);
        // The test is on the first character: "" means that the game has no key, and any other
        // text names one of the test's keys.
        const std::string gameKey = *c.gameKey ? publicKeys[c.gameKey] : "";
        // The local copy starts with 20 moves and the published one with 7, so the two differ even
        // when their keys are the same, and the file left after the launch shows which of them
        // won.
        const std::string local = Config(middle ? Base(middle->Port()) : Real(), 20, gameKey.c_str());
        // Null falls back to the game's key, but "" is kept as it is, since only the pointer is
        // tested. "-" becomes a null for Config() on the next line, and the element is left out.
        const std::string publishedKey = c.publishedKey ? c.publishedKey : gameKey;
        const std::string published = Config(Real(), 7, publishedKey == "-" ? nullptr : publishedKey.c_str());
        WriteFile(dataDir / "GameConfig_1.0.xml", local);
        WriteFile(dataDir / "Localize_1.0.xml", Texts("Old "));
        // Version 0.9 exists only to be signed: it gives the OtherNamesSigner a valid signature of
        // identical bytes under another name.
        for (const char* version : {"1.0", "0.9"}) {
            WriteFile(root / ("GameConfig_" + std::string(version) + ".xml"), published);
            WriteFile(root / ("Localize_" + std::string(version) + ".xml"), Texts("Stage "));
        }

        // A new capture for each row, so that the counts below take in this launch alone.
        engine::LogCapture log;
        Launch();
        // One request for each of the two files. With a Middle the real server still sees both,
        // because each signature is fetched from there; an unsigned server is asked as well and
        // answers 404.
        EXPECT_EQ(ServerRequests(".xml.sig"), *c.gameKey ? 2 : 0) << "only a game with a key asks for signatures";
        EXPECT_EQ(LeftOvers(), std::vector<std::string>{});
        const bool configRefused = c.refusal != nullptr;
        const bool textsRefused = c.refusal && !c.publishedKey;
        EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), configRefused ? local : published);
        EXPECT_EQ(ReadFile(dataDir / "Localize_1.0.xml"), Texts(textsRefused ? "Old " : "Stage "));
        // The flags count as 0 or 1: with nothing refused this is 2 - 0 - 0 = 2, with only the
        // configuration refused 2 - 1 - 0 = 1, and with both refused 2 - 1 - 1 = 0.
        EXPECT_EQ(log.Count("Haymaw >>> replace config", engine::LogLevel::Info), 2 - configRefused - textsRefused);
        // `refusal` has to be checked before it is appended, as adding a null pointer to a string
        // is undefined. The closing bracket is left off the searched text, so a reason may go on
        // after the part given in the table.
        if (c.refusal) {
            EXPECT_EQ(log.Count(std::string("cannot be used (") + c.refusal, engine::LogLevel::Error),
                      configRefused + textsRefused);
        }
    }
}

TEST_F(SignedUpdateTest, AKeyThatCannotBeReadGivesWayToTheBuiltInOne) {
    // The local copy's key is spoilt and the built-in configuration has none: updates go on by digest, as without
    // a key, rather than never again (the copy that mends the key could not be installed).
    Serve({"a"});
    // The local copy and the published one differ in their moves as well as in the key, and the
    // signature the server offers is a genuine one from key "a".
    const std::string local = Config(Real(), 20, "not a key");
    const std::string published = Config(Real(), 7, publicKeys["a"].c_str());
    WriteFile(dataDir / "GameConfig_1.0.xml", local);
    WriteFile(root / "GameConfig_1.0.xml", published);
    engine::LogCapture log;
    Launch();
    EXPECT_TRUE(
        log.Contains("The configuration value of ServersConfigPublicKey is not a public key", engine::LogLevel::Error));
    EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), published);
    // The next start has the key the operator published, and holds every later download to it.
    Serve({"b"}, server->Port());
    // New content, here 9 moves, gives the game something to download. It still carries a's key
    // while the server signs with b alone, so the signature is the only ground for refusing it.
    WriteFile(root / "GameConfig_1.0.xml", Config(Real(), 9, publicKeys["a"].c_str()));
    Launch();
    // Still the copy with 7 moves from the first launch: the refused download left it untouched.
    EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), published);
    EXPECT_TRUE(log.Contains("cannot be used (not signed with the configured public key", engine::LogLevel::Error));
}

// The Middle redirects everything to the real server, which has newer files ready. An updater that
// followed the redirect would install them, so local files that stay as they were show that it did
// not.
TEST_F(SignedUpdateTest, NoAnswerIsTakenFromAServerThatARedirectNames) {
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"another port", Real()},
        {"another host", "http://localhost:" + std::to_string(server->Port())},
    };
    // Neither configuration holds a key, so no signature check can be what stops the update: the
    // redirected digests and files would agree with each other.
    const std::string published = Config(Real(), 7, nullptr);
    WriteFile(root / "GameConfig_1.0.xml", published);
    WriteFile(root / "Localize_1.0.xml", Texts("Stage "));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        middle.reset();
        middle = std::make_unique<Middle>(server->Port(), Middle::Mode::Redirect, c.target);
        const std::string local = Config(Base(middle->Port()), 20, nullptr);
        WriteFile(dataDir / "GameConfig_1.0.xml", local);
        WriteFile(dataDir / "Localize_1.0.xml", Texts("Old "));
        engine::LogCapture log;
        Launch();
        EXPECT_EQ(ReadFile(dataDir / "GameConfig_1.0.xml"), local);
        EXPECT_EQ(ReadFile(dataDir / "Localize_1.0.xml"), Texts("Old "));
        // One line for each of the two files. Both stop at the digest, which is asked for by POST
        // and so is redirected with 307; the files themselves are not reached.
        EXPECT_EQ(
            log.Count("could not be fetched (HTTP status 307, a redirect to " + c.target + "/hash (not followed))",
                      engine::LogLevel::Info),
            2);

        // The same rule seen on a plain request made through the engine, outside the updater. It
        // is a GET, so the status is 302 here, and WaitAll() has to finish it before its result is
        // read.
        auto request = E().Web().Get(Base(middle->Port()) + "/files/GameConfig_1.0.xml");
        E().Jobs().WaitAll();
        EXPECT_FALSE(request->Succeeded());
        EXPECT_EQ(request->Status(), 302);
        EXPECT_EQ(request->Error(),
                  "HTTP status 302, a redirect to " + c.target + "/files/GameConfig_1.0.xml (not followed)");
        EXPECT_EQ(ServerRequests(""), 0) << "the other server hears nothing";
    }
}

// The server's side: signatures beside the files, and a signing key that stays where it was put.
class SigningServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run side by side out of each other's
        // folders. Whatever an earlier process with the same id left there is removed first.
        base = fs::temp_directory_path() /
               ("haymaw-signing-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "root");
        // The keys lie beside the published folder and not in it, because the server refuses to
        // start with a key from inside its root.
        fs::create_directories(base / "keys");
    }
    void TearDown() override {
        // The server has to go first. Its log callback uses `logMutex` and `log`, which are
        // declared after it and would therefore be destroyed before it, and it also serves from
        // the folder removed next.
        server.reset();
        fs::remove_all(base);
    }
    haymaw::SigningKey Key(const std::string& name) {
        std::string error;
        auto key = haymaw::SigningKey::Generate((base / "keys" / name).string(), error);
        EXPECT_TRUE(key) << error;
        return *key;
    }
    // False, with the server's reason, when it refuses to start.
    bool Serve(const std::vector<fs::path>& signingKeys, std::string& error) {
        // The old server is gone before the new one is made. Port 0 lets the system choose a free
        // port, so the number can change with each call, and Get() reads it afresh every time.
        server.reset();
        haymaw::ConfigServerOptions options{(base / "root").string(), "127.0.0.1", 0, [this](const std::string& line) {
                                                // The server may write a line while a test reads the
                                                // log, so both sides take this lock.
                                                std::lock_guard lock(logMutex);
                                                log += line + "\n";
                                            }};
        for (const fs::path& key : signingKeys) options.signingKeys.push_back(key.string());
        server = std::make_unique<haymaw::ConfigServer>(options);
        // `server` is set even when the start is refused; Port() and Get() are of use only after
        // this has returned true.
        return server->Start(error);
    }
    httplib::Result Get(const std::string& target) { return httplib::Client("127.0.0.1", server->Port()).Get(target); }

    fs::path base;
    std::unique_ptr<haymaw::ConfigServer> server;
    std::mutex logMutex;
    std::string log;
};

TEST_F(SigningServerTest, SignsEachPublishedFileWithEveryKeyAndLeavesTheDigestsAsTheyWere) {
    haymaw::SigningKey a = Key("a"), b = Key("b");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // anything asks for it.
    std::ofstream(base / "root" / "GameConfig_1.0.xml") << "abc";
    // This file really exists, one folder above the published one. A request that climbs out of
    // the root with ".." would find it, so the refusal further down cannot be put down to a
    // missing file.
    std::ofstream(base / "Secret_1.0.xml") << "secret";
    std::string error;
    ASSERT_TRUE(Serve({base / "keys" / "a", base / "keys" / "b"}, error)) << error;
    EXPECT_EQ(server->PublicKeys(), (std::vector<std::string>{a.PublicKeyHex(), b.PublicKeyHex()}));

    auto answer = Get("/files/GameConfig_1.0.xml.sig");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    std::vector<std::string> lines = Lines(answer->body);
    ASSERT_EQ(lines.size(), 2u) << answer->body;
    // What is signed is the name and the content together, not the content alone.
    const std::string message = engine::Signature::FileMessage("GameConfig_1.0.xml", "abc");
    // Line i belongs to the i-th key given to Serve(). Each signature is checked against its own
    // key, which must accept it, and the other, which must not; otherwise two copies of one
    // signature could pass.
    for (size_t i = 0; i < 2; ++i) {
        auto signature = engine::Signature::FromHex(lines[i], engine::Signature::kSignatureBytes);
        ASSERT_TRUE(signature) << lines[i];
        const haymaw::SigningKey& key = i == 0 ? a : b;
        const haymaw::SigningKey& other = i == 0 ? b : a;
        auto publicKey = *engine::Signature::FromHex(key.PublicKeyHex(), engine::Signature::kPublicKeyBytes);
        auto otherKey = *engine::Signature::FromHex(other.PublicKeyHex(), engine::Signature::kPublicKeyBytes);
        EXPECT_TRUE(engine::Signature::Verify(message, *signature, publicKey));
        EXPECT_FALSE(engine::Signature::Verify(message, *signature, otherKey));
        EXPECT_FALSE(engine::Signature::Verify("abc", *signature, publicKey)) << "the name is signed too";
        // The same bytes under another version's name must fail. This is the property that stops a
        // signature being carried from one published file to another.
        EXPECT_FALSE(engine::Signature::Verify(engine::Signature::FileMessage("GameConfig_2.0.xml", "abc"), *signature,
                                               publicKey));
    }
    // What the game has always asked is answered as it always was.
    auto file = Get("/files/GameConfig_1.0.xml");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, "abc");
    auto digest = httplib::Client("127.0.0.1", server->Port())
                      .Post("/hash", "path=GameConfig_1.0.xml", "application/x-www-form-urlencoded");
    ASSERT_TRUE(digest);
    // The MD5 of "abc" in capital letters, the form in which the game compares digests; signing
    // must not alter it.
    EXPECT_EQ(digest->body, "900150983CD24FB0D6963F7D28E17F72");

    struct Refused {
        const char* target;
        int status;
    };
    // A well-formed name that is not there gives 404, while a name that is not allowed gives 400.
    // "%2F" is an escaped slash, so the path reaches the server as one piece and is unescaped
    // there to "../Secret_1.0.xml.sig".
    for (Refused r : {Refused{"/files/GameConfig_9.9.xml.sig", 404}, Refused{"/files/..%2FSecret_1.0.xml.sig", 400},
                      Refused{"/files/GameConfig_1.0.xml.sig.sig", 400}, Refused{"/files/.sig", 400}}) {
        auto refused = Get(r.target);
        ASSERT_TRUE(refused) << r.target;
        EXPECT_EQ(refused->status, r.status) << r.target;
    }
    ASSERT_TRUE(Serve({}, error)) << error;
    auto unsigned_ = Get("/files/GameConfig_1.0.xml.sig");
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(unsigned_->status, 404) << "a server without a key signs nothing";
}

TEST_F(SigningServerTest, TheSigningKeyIsOnlyItsOwnersAndNeverShown) {
    const fs::path file = base / "keys" / "a";
    const std::string binary = HAYMAW_CONFIG_SERVER_BINARY;
    auto [made, output] = RunCommand(binary + " --gen-key " + file.string());
    ASSERT_TRUE(made) << output;
    EXPECT_EQ(Mode(file), 0600);
    // The seed is 32 bytes, written as 64 hexadecimal digits at the start of the file. It is kept
    // here to show later that the file was not replaced and that the seed turns up in no output,
    // error or log.
    const std::string seed = ReadFile(file).substr(0, 64);
    std::string error;
    auto key = haymaw::SigningKey::Load(file.string(), error);
    ASSERT_TRUE(key) << error;
    EXPECT_NE(output.find(key->PublicKeyHex()), std::string::npos) << output;
    // The whole output is compared, so the command must print the public key and a newline and
    // nothing else.
    EXPECT_EQ(RunCommand(binary + " --public-key " + file.string()), std::make_pair(true, key->PublicKeyHex() + "\n"));

    struct Refusal {
        const char* name;
        std::string command;
        const char* why;
    };
    const Refusal refusals[] = {
        {"a key that exists already", binary + " --gen-key " + file.string(), "File exists"},
        {"a new key in the published folder",
         binary + " --gen-key " + (base / "root" / "k").string() + " --root " + (base / "root").string(),
         "lies in the published folder"},
    };
    for (const Refusal& r : refusals) {
        auto [ok, why] = RunCommand(r.command);
        EXPECT_FALSE(ok) << r.name;
        EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
    }
    EXPECT_EQ(ReadFile(file).substr(0, 64), seed) << "never overwritten";
    // A refused command must also leave nothing behind in the published folder.
    EXPECT_FALSE(fs::exists(base / "root" / "k"));

    // The server refuses a key that others may read, that is no key, or that lies where it publishes.
    fs::copy_file(file, base / "root" / "key");
    fs::copy_file(file, base / "keys" / "open");
    // Group read is added to the permissions the copy has, so this file differs from the good key
    // in nothing but who may read it.
    fs::permissions(base / "keys" / "open", fs::perms::group_read, fs::perm_options::add);
    WriteFile(base / "keys" / "junk", "not a key\n");
    // Without owner-only permissions the junk file could be refused for being readable by others,
    // and its content would never be looked at.
    fs::permissions(base / "keys" / "junk", fs::perms::owner_read | fs::perms::owner_write);
    const std::pair<fs::path, const char*> refused[] = {
        {base / "keys" / "open", "may be read or written by others"},
        {base / "keys" / "junk", "holds no signing key"},
        {base / "root" / "key", "lies in the published folder"},
        {base / "keys" / "none", "cannot read the signing key"},
    };
    for (const auto& [path, why] : refused) {
        EXPECT_FALSE(Serve({path}, error)) << path;
        EXPECT_NE(error.find(why), std::string::npos) << path << ": " << error;
        // Two of these files hold the real seed, and a message about them must not quote it.
        EXPECT_EQ(error.find(seed), std::string::npos);
    }

    ASSERT_TRUE(Serve({file}, error)) << error;
    std::ofstream(base / "root" / "GameConfig_1.0.xml") << "abc";
    ASSERT_TRUE(Get("/files/GameConfig_1.0.xml.sig"));
    // The server is still running and may log at any moment, so the lock is held while the text is
    // searched.
    std::lock_guard lock(logMutex);
    EXPECT_NE(log.find("GET /files/GameConfig_1.0.xml.sig 200"), std::string::npos) << log;
    EXPECT_EQ(log.find(seed), std::string::npos);
    EXPECT_EQ(output.find(seed), std::string::npos);
}

// The key file is the seed of a plain Ed25519 key (RFC 8032, test 1), so any Ed25519 tool can check what the
// server signs, and the game's check is that of the standard.
TEST_F(SigningServerTest, KeysAndSignaturesArePlainEd25519) {
    const fs::path file = base / "keys" / "rfc8032";
    WriteFile(file, "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n");
    // The same owner-only mode that --gen-key gives a new key file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    auto key = haymaw::SigningKey::Load(file.string(), error);
    ASSERT_TRUE(key) << error;
    const std::string publicHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    // Adjacent literals join into one string: 128 digits for the 64 bytes of an Ed25519 signature.
    const std::string signatureHex =
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
        "2"
        "4655141438e7a100b";
    EXPECT_EQ(key->PublicKeyHex(), publicHex);
    EXPECT_EQ(key->SignHex(""), signatureHex);

    const engine::Bytes publicKey = *engine::Signature::FromHex(publicHex, engine::Signature::kPublicKeyBytes);
    const engine::Bytes signature = *engine::Signature::FromHex(signatureHex, engine::Signature::kSignatureBytes);
    EXPECT_TRUE(engine::Signature::Verify("", signature, publicKey));
    // Takes its bytes by value and changes the lowest bit of one of them, so the originals stay
    // intact for the checks that follow.
    auto flipped = [](engine::Bytes bytes, size_t at) {
        bytes[at] ^= 1;
        return bytes;
    };
    EXPECT_FALSE(engine::Signature::Verify("x", signature, publicKey));
    // An Ed25519 signature is two halves of 32 bytes. Byte 0 lies in the first and byte 63 in the
    // second, so the two checks show that both halves count.
    EXPECT_FALSE(engine::Signature::Verify("", flipped(signature, 0), publicKey));
    EXPECT_FALSE(engine::Signature::Verify("", flipped(signature, 63), publicKey));
    EXPECT_FALSE(engine::Signature::Verify("", signature, flipped(publicKey, 31)));
    // A signature or key one byte short is answered with false, like any other mismatch.
    EXPECT_FALSE(engine::Signature::Verify("", engine::Bytes(signature.begin(), signature.end() - 1), publicKey));
    EXPECT_FALSE(engine::Signature::Verify("", signature, engine::Bytes(publicKey.begin(), publicKey.end() - 1)));
    // Hexadecimal of either case and exactly the length asked, nothing around it.
    EXPECT_EQ(engine::Signature::FromHex("00fFa0", 3), (engine::Bytes{0x00, 0xFF, 0xA0}));
    // Three bytes need exactly six digits. The list has too few, an odd number, a space after and
    // before, a letter past f, and a plus sign: "00ff+a" is six characters long, and a lenient
    // number parser would read "+a" as 10.
    for (const char* bad : {"00ff", "00ff0", "00ffa0 ", " 00ffa0", "00ffg0", "00ff+a"})
        EXPECT_FALSE(engine::Signature::FromHex(bad, 3)) << bad;
}
