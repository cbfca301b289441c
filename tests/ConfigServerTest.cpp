// The configuration server, spoken to over a plain socket so that every byte of the request is ours: no client
// library tidies a path before it is sent. Only https goes through the library's own client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/haymaw-config-server/ConfigServer.h"
#include "engine/web/WebRequest.h"

namespace fs = std::filesystem;

namespace {

// An open connection to the server; closed with the object.
class Connection {
public:
    // Connected within `seconds`, or not valid().
    Connection(int port, int seconds) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Leaves fd_ negative, so valid() is false and the later calls have nothing to act on.
        if (fd_ < 0) return;
        // Also the longest wait for the connection itself: one that the server's backlog cannot hold is not
        // completed at once, and the system only tries again after a second.
        timeval limit{seconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // The receive limit is set before the connection exists, so it already holds for the first
        // recv; a test may change it later through WaitAtMost.
        WaitAtMost(seconds);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With the send limit set above, connect gives up after `seconds` at the latest. Whatever
        // the failure, Close puts fd_ back to -1, so valid() alone tells whether the connection
        // stands.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    // A moved-from object holds -1, which Close skips, so each descriptor is closed once.
    ~Connection() { Close(); }
    // Lets a std::vector hold connections. The source is left with -1; otherwise its destructor
    // would close the descriptor that the new object now owns.
    Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Assigning over an open connection would have to close it first, so it is ruled out.
    // Declaring the move operations also removes the copies: a descriptor has a single owner.
    Connection& operator=(Connection&&) = delete;

    bool valid() const { return fd_ >= 0; }
    // Lent for tests that read an answer in pieces with their own recv; the object still owns and
    // closes it.
    int Fd() const { return fd_; }
    // For each piece of an answer.
    void WaitAtMost(int seconds) {
        // The limit counts anew for each recv, not for the whole answer: a server that sends
        // something every second would not run into a limit of five.
        timeval limit{seconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    // True only when one send took all the bytes; a partly sent request counts as a failure and is
    // not continued. MSG_NOSIGNAL turns a connection that the server has already closed into a
    // plain false, where a SIGPIPE would end the whole test program.
    bool Send(const std::string& bytes) {
        return valid() && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes the connection; false when it is still open after the time limit.
    bool ReceiveAll(std::string& raw) {
        char buffer[4096];
        // Starts at -1 so that an invalid connection, for which recv is never called, reports
        // false. After the loop 0 means the server closed in order; a timeout or a reset leaves
        // -1. The bytes that came before either are kept in `raw`.
        ssize_t n = -1;
        while (valid() && (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<size_t>(n));
        return n == 0;
    }

private:
    // May be called repeatedly: after the first call fd_ is -1 and nothing is closed again, which
    // matters because the system may already have given the same number to another socket.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // -1 when there is no connection: not made, closed or moved away.
    int fd_;
};

struct Answer {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;

    explicit Answer(const std::string& raw = std::string()) {
        // The prefix is nine characters long, so for "HTTP/1.1 404 Not Found" the number is read
        // from "404 Not Found" and atoi stops at the space.
        if (raw.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(raw.c_str() + 9);
        size_t end = raw.find("\r\n\r\n");
        if (end == std::string::npos) return;
        // Keeps the line end of the last header but not the blank line, so Header finds a "\r\n"
        // after every value, the last one too.
        head = raw.substr(0, end + 2);
        // All that follows the blank line, without regard to Content-Length. Stray bytes after the
        // body therefore show up in a comparison with the expected content.
        body = raw.substr(end + 4);
    }
    // The value of a header, or "-" when the answer has none.
    std::string Header(const std::string& name) const {
        // The line break in front ties the name to the start of a line: looking for "Vary" cannot
        // match inside another header's name or value. The lower-case copy is for the search
        // alone.
        std::string lowerHead = Lower(head), key = "\r\n" + Lower(name) + ": ";
        size_t at = lowerHead.find(key);
        if (at == std::string::npos) return "-";
        // Lower changes characters one for one, so a position in the lower-case copy is the same
        // position in `head`, and the value is returned in the case in which it was sent.
        at += key.size();
        return head.substr(at, head.find("\r\n", at) - at);
    }
    static std::string Lower(std::string text) {
        // tolower is defined only for values of unsigned char and EOF; a plain char above 127 may
        // be negative, hence the cast.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// One request on its own connection; the answer ends when the server closes it (`seconds` at most).
Answer Exchange(int port, const std::string& request, int seconds = 5) {
    Connection connection(port, seconds);
    std::string raw;
    // The result of ReceiveAll is not looked at: a server that keeps the connection open costs the
    // full time limit and still gives the bytes that came. Requests passed in here therefore ask
    // for "Connection: close". When connecting or sending fails, the answer has status 0.
    if (connection.Send(request)) connection.ReceiveAll(raw);
    return Answer(raw);
}

}  // namespace

// Gives each test a folder of its own and a running server on a port of its own. Tests that need
// other options call Serve again, which replaces the server and with it the port, so helpers ask
// server->Port() at every request.
class ConfigServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time out of each
        // other's folders.
        base = fs::temp_directory_path() /
               ("haymaw-server-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left its folder behind when it did not
        // reach TearDown.
        fs::remove_all(base);
        fs::create_directories(base / "root");
        // What a way out of the folder would reach.
        std::ofstream(base / "Secret_1.0.xml") << "secret";
        Serve();
    }
    void TearDown() override {
        // The server goes first: its log callback uses logMutex and log, which are declared after
        // `server` and would be destroyed before it if it were left to the destructor. It also
        // stops reading the folder before that is removed.
        server.reset();
        fs::remove_all(base);
    }

    // A server of its own for the test, with options of its own; bound only, when not `start`.
    void Serve(const std::function<void(haymaw::ConfigServerOptions&)>& adjust = nullptr, bool start = true) {
        // The old server is gone before the new one is made. The log is not cleared, so Log()
        // covers the requests of every server the test has had.
        server.reset();
        // Port 0 lets the system choose a free port, which Port() then tells. The callback takes
        // the mutex because lines may be written while the test's own thread reads them through
        // Log().
        haymaw::ConfigServerOptions options{(base / "root").string(), "127.0.0.1", 0, [this](const std::string& line) {
                                                std::lock_guard lock(logMutex);
                                                log.push_back(line);
                                            }};
        // Runs after the defaults are in place, so a test changes only the options it is about.
        if (adjust) adjust(options);
        server = std::make_unique<haymaw::ConfigServer>(options);
        std::string error;
        // After Bind alone the port exists and connections queue up, but nobody answers until the
        // test calls Start itself.
        ASSERT_TRUE(start ? server->Start(error) : server->Bind(error)) << error;
    }

    // Binary, so the content reaches the disk byte for byte. The stream is a temporary that closes
    // at the end of the statement: the file is complete before the next request is sent.
    // Publishing needs no restart of the server.
    void Publish(const std::string& name, const std::string& content) {
        std::ofstream(base / "root" / name, std::ios::binary) << content;
    }
    // The target goes onto the request line untouched. `headers` is a run of complete lines, each
    // with its own "\r\n"; the blank line that ends the head is added here.
    Answer Get(const std::string& target, const std::string& headers = std::string()) {
        return Exchange(server->Port(),
                        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    }
    // The form is sent as given, so its values must already be encoded. The length is counted from
    // the string itself, which keeps it right for forms with a NUL in them.
    Answer Post(const std::string& target, const std::string& form) {
        return Exchange(server->Port(), "POST " + target +
                                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                            std::to_string(form.size()) + "\r\n\r\n" + form);
    }
    // Encoding carries a newline, a NUL or a separator through the form unharmed, so it is the
    // decoded name that the server has to judge.
    Answer Digest(const std::string& name) { return Post("/hash", "path=" + engine::UrlEncode(name)); }
    // Hands out a copy made under the lock, so the caller can go through the lines while the
    // server writes more.
    std::vector<std::string> Log() {
        std::lock_guard lock(logMutex);
        return log;
    }

    // Holds "root", the published folder, and beside it what must not be reachable from there;
    // some tests add a "site" folder and certificates.
    fs::path base;
    std::unique_ptr<haymaw::ConfigServer> server;
    // Guards `log`.
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(ConfigServerTest, ServesPublishedFilesAndTheirDigests) {
    struct Case {
        const char* name;
        std::string content;
        const char* md5;  // RFC 1321's own examples, and a file of every byte value
    };
    std::string everyByte;
    // Includes NUL, CR and LF, so a server that treated content as text or as a C string would
    // change or cut it.
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    // The second file is empty: it is still a published file, answered with 200, an empty body and
    // the digest of no bytes.
    const Case cases[] = {
        {"GameConfig_1.0.xml", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"Localize_12.345.xml", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"GameConfig_2.0.xml", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"Bytes_0.0.xml", everyByte, "E2C865DB4162BED963BFAA9EF6AC18F0"},
    };
    // Written while the server is already running: files are looked up at request time.
    for (const Case& c : cases) Publish(c.name, c.content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For each case first the file, then the digest. The log checks at the end rely on this
        // order.
        Answer file = Get(std::string("/files/") + c.name);
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(file.body, c.content);
        Answer digest = Digest(c.name);
        EXPECT_EQ(digest.status, 200);
        EXPECT_EQ(digest.body, c.md5) << "exactly the digest, nothing around it";
    }
    // A name of the right form without a file is 404; a name of another form is 400, as the next
    // test shows.
    EXPECT_EQ(Get("/files/GameConfig_9.9.xml").status, 404);
    EXPECT_EQ(Digest("GameConfig_9.9.xml").status, 404);

    std::vector<std::string> lines = Log();
    // Four files with two requests each and the two missing ones: 2 * 4 + 2 = 10 lines.
    ASSERT_EQ(lines.size(), 2 * std::size(cases) + 2) << "one line per request";
    EXPECT_NE(lines[0].find("GET /files/GameConfig_1.0.xml 200"), std::string::npos) << lines[0];
    // The log names the file asked for in the form, which the request line of a POST does not
    // show.
    EXPECT_NE(lines[1].find("POST /hash path=GameConfig_1.0.xml 200"), std::string::npos) << lines[1];
    EXPECT_NE(lines.back().find("404"), std::string::npos) << lines.back();
}

TEST_F(ConfigServerTest, RefusesEveryOtherFormOfName) {
    Publish("GameConfig_1.0.xml", "abc");
    // The link's own name has the accepted form, so the name check lets it through and only a look
    // at what the entry is can keep the secret in.
    fs::create_symlink(base / "Secret_1.0.xml", base / "root" / "Linked_1.0.xml");
    fs::create_directories(base / "root" / "Folder_1.0.xml");

    // As sent on the request line: traversal, encoded and doubly encoded separators, and names of other forms.
    const char* targets[] = {
        "/files/../Secret_1.0.xml",
        "/files/..%2FSecret_1.0.xml",
        "/files/%2e%2e%2fSecret_1.0.xml",
        "/files/%2E%2E/Secret_1.0.xml",
        "/files/%252e%252e%252fSecret_1.0.xml",
        "/files/..%5CSecret_1.0.xml",
        "/files/..\\Secret_1.0.xml",
        "/files//etc/passwd",
        "/files/%2Fetc%2Fpasswd",
        "/files/root/GameConfig_1.0.xml",
        "/files/./GameConfig_1.0.xml",
        "/files/.GameConfig_1.0.xml",
        "/files/..",
        "/files/",
        "/files/GameConfig_1.0.xml%00",
        "/files/GameConfig_1.0.xml%0A",
        "/files/GameConfig_1.0.xml/",
        "/files/GameConfig_1.0.xml.bak",
        "/files/GameConfig_1.0.XML",
        "/files/GameConfig_1.xml",
        "/files/GameConfig_1..0.xml",
        "/files/GameConfig_a.0.xml",
        "/files/GameConfig_-1.0.xml",
        "/files/Game%20Config_1.0.xml",
        "/files/Game-Config_1.0.xml",
        "/files/_1.0.xml",
        "/files/GameConfig1.0.xml",
    };
    for (const char* target : targets) {
        Answer a = Get(target);
        // 400 rather than 404 shows that the name itself was refused. Several targets differ from
        // the published GameConfig_1.0.xml by a single detail, so a server that trimmed or cleaned
        // names would answer 200 here.
        EXPECT_EQ(a.status, 400) << target;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << target;
    }
    // The digest service reads the same names from a decoded form field.
    const std::string names[] = {
        "../Secret_1.0.xml",
        "..%2FSecret_1.0.xml",
        "/etc/passwd",
        "root/GameConfig_1.0.xml",
        "..\\Secret_1.0.xml",
        ".GameConfig_1.0.xml",
        "..",
        "",
        std::string("GameConfig_1.0.xml\0", 19),
        "GameConfig_1.0.xml\n",
        " GameConfig_1.0.xml",
        "GameConfig_1.0.xml.bak",
        "GameConfig_1.xml",
    };
    // The name with the NUL is built with its length, 18 characters and the NUL making 19; without
    // it the string would end before the NUL and be the valid, published name.
    // "..%2FSecret_1.0.xml" is encoded once more by Digest, so it is still percent-encoded after
    // the server has decoded the form.
    for (const std::string& name : names) EXPECT_EQ(Digest(name).status, 400) << name;

    // Of the right form but no published file: neither a link out of the folder nor a folder is read.
    for (const char* name : {"Linked_1.0.xml", "Folder_1.0.xml"}) {
        // Both entries exist and have accepted names, yet the answer is the same 404 as for a
        // missing file, so it does not tell what lies there.
        Answer file = Get(std::string("/files/") + name);
        EXPECT_EQ(file.status, 404) << name;
        EXPECT_EQ(file.body.find("secret"), std::string::npos);
        EXPECT_EQ(Digest(name).status, 404) << name;
    }
    // The digest form needs exactly one field "path", and in the form alone.
    EXPECT_EQ(Post("/hash", "").status, 400);
    EXPECT_EQ(Post("/hash", "name=GameConfig_1.0.xml").status, 400);
    // Two fields are refused even though both names are well formed; the server does not pick one
    // of them.
    EXPECT_EQ(Post("/hash", "path=GameConfig_1.0.xml&path=Localize_1.0.xml").status, 400);
    EXPECT_EQ(Post("/hash?path=GameConfig_1.0.xml", "").status, 400);

    EXPECT_EQ(Get("/files/GameConfig_1.0.xml").body, "abc") << "still serving after all that";
    // Refusals are logged too: 27 targets, 13 names, two requests for each of the two entries that
    // are no files, four malformed forms and the last good one make 49 lines.
    EXPECT_EQ(Log().size(), std::size(targets) + std::size(names) + 4 + 4 + 1);
}

TEST_F(ConfigServerTest, ANameLongerThanTheFileSystemAllowsIsRefusedNotAFault) {
    // The suffix has 8 characters, so the names are 308 and 248 long. Common file systems allow
    // 255 bytes for one name: the first cannot exist there, the second can.
    const std::string tooLong = std::string(300, 'a') + "_1.0.xml";
    const std::string longest = std::string(240, 'b') + "_1.0.xml";
    Publish(longest, "abc");
    fs::create_directories(base / "site");
    // The page's folder is set as well, so that the same limit is checked for the targets outside
    // /files/.
    Serve([this](haymaw::ConfigServerOptions& o) { o.site = (base / "site").string(); });

    EXPECT_EQ(Get("/files/" + tooLong).status, 400);
    EXPECT_EQ(Get("/files/" + tooLong).body, "name too long\n");
    EXPECT_EQ(Digest(tooLong).status, 400);
    EXPECT_EQ(Get("/" + std::string(300, 'c') + ".js").status, 400);
    // Here the part that is too long is a folder on the way, not the last name.
    EXPECT_EQ(Get("/" + std::string(300, 'c') + "/index.html").status, 400);
    // A long name that the file system does hold is served as any other.
    EXPECT_EQ(Get("/files/" + longest).body, "abc");
    EXPECT_EQ(Digest(longest).status, 200);
}

TEST_F(ConfigServerTest, LetsPagesOfAnotherOriginInOnlyWhenAllowed) {
    Publish("GameConfig_1.0.xml", "abc");
    struct Case {
        const char* allowOrigin;
        const char* vary;  // "-": none
    };
    // Without the option no header is sent. "*" gives every origin the same answer, so nothing
    // varies; one named origin comes with "Vary: Origin", which tells caches to keep answers to
    // different origins apart.
    const Case cases[] = {{"", "-"}, {"*", "-"}, {"https://play.example.org", "Origin"}};
    const std::string origin = "Origin: https://play.example.org\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("allow-origin ") + c.allowOrigin);
        // Each case has its own server, as the option is read when the server is made.
        Serve([&](haymaw::ConfigServerOptions& o) { o.allowOrigin = c.allowOrigin; });
        // The header is expected to repeat the option as it was given, and Header returns "-" for
        // one that is not there.
        const std::string allowed = *c.allowOrigin ? c.allowOrigin : "-";
        // Answers and refusals alike: a page must be able to read why it was refused.
        const Answer answers[] = {
            Get("/files/GameConfig_1.0.xml", origin),
            Get("/files/GameConfig_1.0.XML", origin),
            Exchange(server->Port(), "POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + origin +
                                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 23\r\n\r\n"
                                         "path=GameConfig_1.0.xml"),
        };
        EXPECT_EQ(answers[0].status, 200);
        EXPECT_EQ(answers[0].body, "abc");
        EXPECT_EQ(answers[1].status, 400);
        // This request is written out because Post takes no further headers. Its length is that of
        // the form: "path=" has 5 characters and the name 18, together 23.
        EXPECT_EQ(answers[2].body, "900150983CD24FB0D6963F7D28E17F72");
        // The second of the three is a refusal, so the headers are checked on a 400 as well as on
        // the 200s.
        for (const Answer& a : answers) {
            EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), allowed) << a.head;
            EXPECT_EQ(a.Header("Vary"), c.vary) << a.head;
        }
        // Browsers ask with OPTIONS before certain requests to another origin. Both services have
        // to answer that, even though one of them is asked with GET.
        for (const char* target : {"/hash", "/files/GameConfig_1.0.xml"}) {
            SCOPED_TRACE(target);
            Answer preflight =
                Exchange(server->Port(), std::string("OPTIONS ") + target +
                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + origin +
                                             "Access-Control-Request-Method: POST\r\n"
                                             "Access-Control-Request-Headers: content-type\r\n\r\n");
            EXPECT_EQ(preflight.Header("Access-Control-Allow-Origin"), allowed);
            // Without the option OPTIONS is an unknown request like any other, and the checks
            // below for the granted headers would not apply.
            if (!*c.allowOrigin) {
                EXPECT_EQ(preflight.status, 404) << "no preflight answered without the option";
                EXPECT_EQ(preflight.Header("Access-Control-Allow-Methods"), "-");
                continue;
            }
            EXPECT_EQ(preflight.status, 204);
            EXPECT_EQ(preflight.Header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
            EXPECT_EQ(preflight.Header("Access-Control-Allow-Headers"), "Content-Type");
            // A missing header comes back as "-", which atoi reads as 0, so this check covers its
            // presence and its value at once.
            EXPECT_GT(std::atoi(preflight.Header("Access-Control-Max-Age").c_str()), 0);
            EXPECT_EQ(preflight.Header("Vary"), c.vary);
        }
    }
}

TEST_F(ConfigServerTest, ServesThePageOfTheBrowserBuildBesideTheServices) {
    Publish("GameConfig_1.0.xml", "abc");
    const fs::path site = base / "site";
    fs::create_directories(site / "sub");
    // The cases below take the gzip copy and the wasm file by position, files[2] and files[3], so
    // new entries belong at the end. Contents with a NUL are built with their length; without it
    // they would stop there.
    const std::pair<const char*, std::string> files[] = {
        {"index.html", "<!doctype html>"},
        {"haymaw.js", "var Module;"},
        {"haymaw.js.gz", std::string("\x1f\x8b\x08\0packed", 10)},  // whatever the build wrote: sent as it is
        {"haymaw.wasm", std::string("\0asm\x01\0\0\0", 8)},
        {"haymaw.data", "packed files"},
        {"icon.png", "\x89PNG"},
        {"art.svg", "<svg/>"},
        {"manifest.json", "{}"},
        {"page.css", "body{}"},
        {"sub/index.html", "<p>sub</p>"},
        {".env", "secret"},
        {"sub/.hidden", "secret"},
    };
    for (const auto& [name, content] : files) std::ofstream(site / name, std::ios::binary) << content;
    // The link's name is an ordinary page name; what it leads to lies outside the page's folder.
    fs::create_symlink(base / "Secret_1.0.xml", site / "linked.html");
    // A linked folder on the way must be caught as well, not just a linked file at the end. The
    // file behind it is a published one and is still available under /files/.
    fs::create_symlink(base / "root", site / "linkedFolder");
    // SetUp's server has no page folder, so a second one takes its place once the folder is
    // filled.
    Serve([&](haymaw::ConfigServerOptions& o) { o.site = site.string(); });

    struct Case {
        const char* target;
        const char* acceptEncoding;  // "": none sent
        int status;
        const char* type;
        std::string body;
        const char* encoding;  // Content-Encoding, "-": none
        const char* vary;
    };
    const std::string gz(files[2].second);
    // The order counts: the log check at the end looks at the fifth case. A weight of 0 refuses a
    // coding, and "*" takes in those that are not named, so "br;q=1.0, *;q=0.1" gets the gzip copy
    // because there is no brotli one.
    const Case cases[] = {
        {"/", "", 200, "text/html; charset=utf-8", "<!doctype html>", "-", "-"},
        // No copy of its own: not compressed on the fly either.
        {"/index.html", "gzip", 200, "text/html; charset=utf-8", "<!doctype html>", "-", "-"},
        {"/sub/", "", 200, "text/html; charset=utf-8", "<p>sub</p>", "-", "-"},
        {"/haymaw.js", "", 200, "text/javascript", "var Module;", "-", "Accept-Encoding"},
        {"/haymaw.js", "gzip, deflate, br", 200, "text/javascript", gz, "gzip", "Accept-Encoding"},
        {"/haymaw.js", "br;q=1.0, *;q=0.1", 200, "text/javascript", gz, "gzip", "Accept-Encoding"},
        {"/haymaw.js", "gzip;q=0, identity", 200, "text/javascript", "var Module;", "-", "Accept-Encoding"},
        {"/haymaw.js", "br", 200, "text/javascript", "var Module;", "-", "Accept-Encoding"},
        {"/haymaw.js.gz", "gzip", 200, "application/gzip", gz, "-", "-"},
        {"/haymaw.wasm", "gzip", 200, "application/wasm", files[3].second, "-", "-"},
        {"/haymaw.data", "", 200, "application/octet-stream", "packed files", "-", "-"},
        {"/icon.png", "", 200, "image/png", "\x89PNG", "-", "-"},
        {"/art.svg", "", 200, "image/svg+xml", "<svg/>", "-", "-"},
        {"/manifest.json", "", 200, "application/json", "{}", "-", "-"},
        {"/page.css", "", 200, "text/css", "body{}", "-", "-"},
        // The two services are not shadowed by the page's folder.
        {"/files/GameConfig_1.0.xml", "", 200, "application/xml", "abc", "-", "-"},
        {"/missing.js", "", 404, "text/plain", "not found\n", "-", "-"},
        {"/hash", "", 404, "text/plain", "not found\n", "-", "-"},
        {"/sub", "", 404, "text/plain", "not found\n", "-", "-"},
        // Nothing hidden, nothing outside the folder.
        {"/.env", "", 404, "text/plain", "not found\n", "-", "-"},
        {"/sub/.hidden", "", 404, "text/plain", "not found\n", "-", "-"},
        {"/linked.html", "", 404, "text/plain", "not found\n", "-", "-"},
        {"/linkedFolder/GameConfig_1.0.xml", "", 404, "text/plain", "not found\n", "-", "-"},
        {"/../Secret_1.0.xml", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"/..%2FSecret_1.0.xml", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"/%2e%2e/Secret_1.0.xml", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"/sub/../../Secret_1.0.xml", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"/sub/./index.html", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"/..%5CSecret_1.0.xml", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"//etc/passwd", "", 400, "text/plain", "not a file name\n", "-", "-"},
        {"/index.html%00.js", "", 400, "text/plain", "not a file name\n", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " Accept-Encoding: " + c.acceptEncoding);
        // With no coding given the header is left out altogether, which is not the same request as
        // one with an empty value.
        Answer a = Get(c.target, *c.acceptEncoding ? std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n" : "");
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.Header("Content-Type"), c.type);
        EXPECT_EQ(a.body, c.body);
        EXPECT_EQ(a.Header("Content-Encoding"), c.encoding);
        // Vary is expected wherever a compressed copy exists, even when the plain bytes are sent:
        // a cache that stored the plain haymaw.js must not hand it to everyone without regard to
        // their codings. Files without a copy have one form and need no Vary.
        EXPECT_EQ(a.Header("Vary"), c.vary);
    }
    EXPECT_EQ(Get("/").Header("Cache-Control"), "no-cache") << "a new build is seen at the next visit";
    EXPECT_EQ(Digest("GameConfig_1.0.xml").status, 200);

    std::vector<std::string> lines = Log();
    // The two requests beyond the cases are the one for Cache-Control and the digest just above.
    ASSERT_EQ(lines.size(), std::size(cases) + 2) << "one line per request";
    // The fifth case got the gzip copy of 10 bytes while haymaw.js itself has 11, so the log gives
    // the size of what was really sent.
    EXPECT_NE(lines[4].find("GET /haymaw.js 200 10 bytes"), std::string::npos) << lines[4];
}

// A return visit asks with the tag it was given and gets 304 without the bytes; each coding's copy has a tag of
// its own, brotli goes first where it is taken, and a rewritten file gets a new tag.
TEST_F(ConfigServerTest, ThePageIsRevalidatedByTagAndSentInBrotliBesideGzip) {
    const fs::path site = base / "site";
    fs::create_directories(site);
    // Three situations: the page has no compressed copy, haymaw.wasm has both, haymaw.data has
    // gzip only. The copies are plain words, so the body alone tells which file was sent.
    const std::pair<const char*, std::string> files[] = {
        {"index.html", "<!doctype html>"}, {"haymaw.wasm", std::string("\0asm\x01\0\0\0", 8)},
        {"haymaw.wasm.gz", "gzip copy"},   {"haymaw.wasm.br", "brotli copy"},
        {"haymaw.data", "packed files"},   {"haymaw.data.gz", "gzip only"},
    };
    for (const auto& [name, content] : files) std::ofstream(site / name, std::ios::binary) << content;
    Serve([&](haymaw::ConfigServerOptions& o) { o.site = site.string(); });

    struct Case {
        const char* target;
        const char* acceptEncoding;
        std::string body;
        const char* encoding;
    };
    // "gzip;q=0, br" and the plain list must both end at the brotli copy; "br" for haymaw.data
    // falls back to the plain file because no brotli copy of it exists.
    const Case cases[] = {
        {"/", "gzip, deflate, br", "<!doctype html>", "-"},
        {"/haymaw.wasm", "gzip, deflate, br", "brotli copy", "br"},
        {"/haymaw.wasm", "br;q=0, gzip", "gzip copy", "gzip"},
        {"/haymaw.wasm", "gzip;q=0, br", "brotli copy", "br"},
        {"/haymaw.wasm", "identity", files[1].second, "-"},
        {"/haymaw.data", "br", "packed files", "-"},
        {"/haymaw.data", "gzip, br", "gzip only", "gzip"},
    };
    // tags[i] belongs to cases[i]; the checks after the loop use these positions.
    std::vector<std::string> tags;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " Accept-Encoding: " + c.acceptEncoding);
        const std::string accept = std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n";
        Answer first = Get(c.target, accept);
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(first.body, c.body);
        EXPECT_EQ(first.Header("Content-Encoding"), c.encoding);
        EXPECT_EQ(first.Header("Cache-Control"), "no-cache") << "every visit asks whether the file changed";
        const std::string tag = first.Header("ETag");
        // Stops the test here, as the requests below would make no sense with "-" for a tag.
        ASSERT_NE(tag, "-");
        // A weak tag would begin with W/, so a quote in front also says that the tag is a strong
        // one.
        EXPECT_EQ(tag.front(), '"');
        EXPECT_EQ(tag.back(), '"');
        tags.push_back(tag);

        // The tag alone, its weak form, a list with the tag in second place, and "*" must each
        // count as a match. The weak form matters because something between server and browser may
        // have weakened the tag.
        for (const std::string& sent : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
            Answer again = Get(c.target, accept + "If-None-Match: " + sent + "\r\n");
            EXPECT_EQ(again.status, 304) << sent;
            EXPECT_EQ(again.body, "");
            // The 304 repeats the tag and the caching rule, so the stored copy stays subject to
            // the same question at the next visit.
            EXPECT_EQ(again.Header("ETag"), tag);
            EXPECT_EQ(again.Header("Cache-Control"), "no-cache");
        }
        // The header alone must not lead to a 304: a tag that does not match brings the whole file
        // again.
        Answer stale = Get(c.target, accept + "If-None-Match: \"other\"\r\n");
        EXPECT_EQ(stale.status, 200);
        EXPECT_EQ(stale.body, c.body);
    }
    // Sorted as a copy, because `tags` has to keep the order of the cases for the comparisons that
    // follow.
    std::vector<std::string> distinct(tags);
    std::sort(distinct.begin(), distinct.end());
    // std::unique drops only equal neighbours, hence the sort. Seven answers came from six
    // different files: cases 1 and 3 both got the brotli copy.
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 6)
        << "one tag per copy: the two asks for the same brotli copy share theirs";
    EXPECT_EQ(tags[1], tags[3]);

    // A new build: the old tag no longer matches and the new bytes come.
    std::ofstream(site / "haymaw.wasm.br.new", std::ios::binary) << "new brotli copy";
    // The rename puts the finished file in place in one step, so no request can meet a
    // half-written copy. The server is not told: it has to notice the change when the next request
    // comes.
    fs::rename(site / "haymaw.wasm.br.new", site / "haymaw.wasm.br");
    // Asks with the tag of the replaced brotli copy. If tags were kept from the first read, this
    // would be a 304 and the browser would stay with the old bytes.
    Answer rebuilt = Get("/haymaw.wasm", "Accept-Encoding: br\r\nIf-None-Match: " + tags[1] + "\r\n");
    EXPECT_EQ(rebuilt.status, 200);
    EXPECT_EQ(rebuilt.body, "new brotli copy");
    EXPECT_NE(rebuilt.Header("ETag"), tags[1]);
}

namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files; false when OpenSSL could not make them.
bool MakeCertificate(const fs::path& certFile, const fs::path& keyFile) {
    // Both objects are freed on every way out, the early returns included. A new key is made at
    // each call, so two calls give pairs that do not fit each other.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) return false;
    // The field counts from zero: 2 stands for X.509 version 3, the version that may carry
    // extensions such as the address below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from a minute ago for an hour from now, so it can be used at once and outlasts the
    // test.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    // Points into the certificate, which keeps owning it: there is nothing to free here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, and the key that signs below is the certificate's own,
    // which makes it self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // A client that connects to an address compares it with the IP entries of this extension, so
    // without it the check in the tests would not succeed.
    X509_EXTENSION* address = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    if (!address) return false;
    // The certificate takes a copy, so the extension made here still has to be freed.
    X509_add_ext(cert.get(), address, -1);
    X509_EXTENSION_free(address);
    // Comes after all the fields, since the signature covers them: anything set later would make
    // it invalid. The result is the length of the signature, 0 for a failure.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> certOut(BIO_new_file(certFile.c_str(), "w"), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyOut(BIO_new_file(keyFile.c_str(), "w"), BIO_free);
    // The files are tested for null before anything is written. The key is written without a
    // passphrase, so the server can load it unattended. The files are closed when the function
    // returns, before a caller can name them to a server.
    return certOut && keyOut && PEM_write_bio_X509(certOut.get(), cert.get()) == 1 &&
           PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

}  // namespace

TEST_F(ConfigServerTest, ServesOverHttpsWithTheGivenCertificate) {
    Publish("GameConfig_1.0.xml", "abc");
    const fs::path cert = base / "cert.pem", key = base / "key.pem";
    const fs::path otherCert = base / "other-cert.pem", otherKey = base / "other-key.pem";
    // Two pairs for the same address: the second one differs from the first in its key alone, so
    // it can play the certificate of a stranger and a key that does not fit.
    ASSERT_TRUE(MakeCertificate(cert, key));
    ASSERT_TRUE(MakeCertificate(otherCert, otherKey));
    // With both files given the server speaks https on its port, in place of plain http.
    Serve([&](haymaw::ConfigServerOptions& o) {
        o.certFile = cert.string();
        o.keyFile = key.string();
    });

    httplib::SSLClient client("127.0.0.1", server->Port());
    client.set_ca_cert_path(cert.c_str());  // this certificate and no other
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto file = client.Get("/files/GameConfig_1.0.xml");
    // The result converts to false when no answer came at all; an HTTP error status would still be
    // true, which is why the status is checked separately.
    ASSERT_TRUE(file) << httplib::to_string(file.error());
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "abc");
    auto digest = client.Post("/hash", "path=GameConfig_1.0.xml", "application/x-www-form-urlencoded");
    ASSERT_TRUE(digest) << httplib::to_string(digest.error());
    EXPECT_EQ(digest->body, "900150983CD24FB0D6963F7D28E17F72");

    // A client that trusts another certificate does not get through, and plain http gets no answer.
    httplib::SSLClient stranger("127.0.0.1", server->Port());
    stranger.set_ca_cert_path(otherCert.c_str());
    stranger.enable_server_certificate_verification(true);
    stranger.set_connection_timeout(5);
    stranger.set_read_timeout(5);
    auto refused = stranger.Get("/files/GameConfig_1.0.xml");
    EXPECT_FALSE(refused);
    // The reason is checked too: a refused connection or a timeout would also give no answer, but
    // would say nothing about the certificate.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
    // The plain request gets nothing that begins with an HTTP status line, so the status stays 0.
    EXPECT_EQ(Get("/files/GameConfig_1.0.xml").status, 0);

    // Whatever is wrong with the certificate or key, the server does not start, and says why.
    std::ofstream(base / "garbage.pem") << "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n";
    struct Bad {
        fs::path cert, key;
        const char* why;
    };
    // Each entry has one thing wrong: a file that is missing, one of the wrong kind, a valid key
    // of another certificate, or half of the pair left out. The text is the part of the message
    // that tells them apart.
    const Bad bad[] = {
        {base / "missing.pem", key, "cannot read"},
        {cert, base / "missing.pem", "cannot read"},
        {base / "garbage.pem", key, "holds no PEM certificate"},
        {key, key, "holds no PEM certificate"},
        {cert, cert, "holds no PEM private key"},
        {cert, otherKey, "is not the private key of the certificate"},
        {cert, "", "needs both"},
        {"", key, "needs both"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.cert.string() + " " + b.key.string());
        // A server of its own for each entry, with its own port and a log that goes nowhere; the
        // fixture's https server keeps running beside it.
        haymaw::ConfigServerOptions options{(base / "root").string(), "127.0.0.1", 0, [](const std::string&) {}};
        options.certFile = b.cert.string();
        options.keyFile = b.key.string();
        haymaw::ConfigServer refusing(options);
        std::string error;
        EXPECT_FALSE(refusing.Start(error));
        EXPECT_NE(error.find(b.why), std::string::npos) << error;
        // Falling back to plain http would be the worst outcome of a wrong certificate, so it is
        // not enough that Start returned false.
        EXPECT_EQ(refusing.Port(), -1) << "nothing listens, in plain http or otherwise";
    }
}

TEST_F(ConfigServerTest, KeepsAnsweringWhileManyConnectionsIdleOrTrickle) {
    Publish("GameConfig_1.0.xml", "abc");
    // Bound but not yet accepting: every connection waits in the backlog, none is refused or left to retry.
    Serve(nullptr, false);
    const int port = server->Port();
    std::vector<Connection> idle, slow;
    idle.reserve(40);
    slow.reserve(40);
    // 80 connections in all: 40 that will never send a byte and 40 that will send slowly.
    for (int i = 0; i < 40; ++i) {
        idle.emplace_back(port, 2);
        slow.emplace_back(port, 2);
        ASSERT_TRUE(idle.back().valid() && slow.back().valid()) << "connection " << i << " not taken";
    }
    std::string error;
    // Picks up on the port that Bind took, with all the connections already waiting.
    ASSERT_TRUE(server->Start(error)) << error;

    // The slow ones send their request a byte at a time, and a padding header until the test has its answers.
    const std::string request =
        "GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Pad: ";
    // Guards `rounds` and `enough`, which the test and the trickling thread share.
    std::mutex mutex;
    std::condition_variable changed;
    int rounds = 0;
    bool enough = false;
    // The thread holds the lock while it sends and gives it up only inside wait_for, so the test
    // sees `rounds` between rounds and not in the middle of one. It ends when the test has its
    // answers, or after 1000 rounds of about 10 ms if they do not come.
    std::thread trickle([&] {
        std::unique_lock lock(mutex);
        for (; !enough && rounds < 1000; ++rounds) {
            // Round 0 sends "G", round 1 "E" and so on; once the request is used up, each "x"
            // lengthens the value of X-Pad, so the head stays unfinished for as long as needed.
            std::string next = rounds < static_cast<int>(request.size()) ? request.substr(rounds, 1) : "x";
            for (Connection& c : slow) c.Send(next);
            changed.notify_all();
            changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return enough; });
        }
        // `rounds` is now the number of bytes each connection has sent, so the remainder starts at
        // the first one missing, however early the loop was stopped. The blank line then completes
        // every request.
        std::string rest = rounds < static_cast<int>(request.size()) ? request.substr(rounds) : "";
        for (Connection& c : slow) c.Send(rest + "\r\n\r\n");
    });
    {
        std::unique_lock lock(mutex);
        // Waits until every slow request has eight bytes on its way, so the server really has them
        // in hand when the quick requests arrive.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return rounds >= 8; });
    }
    // Well within the keep-alive time: the answers do not wait for idle connections to be let go.
    Answer digest = Exchange(port,
                             "POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 23\r\n\r\n"
                             "path=GameConfig_1.0.xml",
                             2);
    Answer file =
        Exchange(port, "GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 2);
    bool stillTrickling;
    {
        std::lock_guard lock(mutex);
        // Read before the thread is told to stop: had it reached 1000, the slow requests would
        // have been completed by then, and the quick answers would prove nothing.
        stillTrickling = rounds < 1000;
        enough = true;
    }
    changed.notify_all();
    // From here on the slow connections belong to this thread alone, and their requests have been
    // sent to the end.
    trickle.join();
    EXPECT_TRUE(stillTrickling) << "the answers came while the slow requests were still coming in";
    EXPECT_EQ(digest.status, 200);
    EXPECT_EQ(digest.body, "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "abc");

    // The slow requests are answered in full once they are complete, and the idle connections are closed.
    for (Connection& c : slow) {
        std::string raw;
        // True because the slow requests asked for "Connection: close"; it would be false if the
        // server had left the connection open.
        EXPECT_TRUE(c.ReceiveAll(raw));
        Answer a(raw);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, "abc");
    }
    for (Connection& c : idle) {
        // The limit of two seconds given at the start might run out before the server lets go, so
        // it is raised for the wait.
        c.WaitAtMost(5);
        std::string raw;
        EXPECT_TRUE(c.ReceiveAll(raw)) << "an idle connection is let go after the keep-alive time";
        EXPECT_EQ(raw, "");
    }
    // The digest, the file and the 40 slow requests make 42 lines.
    EXPECT_EQ(Log().size(), 2u + slow.size()) << "one line per request, none for a connection that sent none";
}

namespace {

// How many answers a stream of them holds.
int Answers(const std::string& raw) {
    int count = 0;
    // Counts status lines wherever they stand, an interim "100 Continue" included. A body that
    // held the same text would be counted too; the bodies in these tests do not.
    for (size_t at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(ConfigServerTest, SeveralRangesGetTheFileOnceInFull) {
    std::string file;
    // "0,1,2,3," and so on up to at least 20000 bytes: the text changes from place to place, so a
    // slice from the wrong position does not pass for the right one.
    for (int i = 0; file.size() < 20000; ++i) file += std::to_string(i) + ",";
    Publish("Big_1.0.xml", file);
    fs::create_directories(base / "site");
    // The same bytes in both folders, so one table of cases serves the two services.
    std::ofstream(base / "site" / "haymaw.data", std::ios::binary) << file;
    Serve([this](haymaw::ConfigServerOptions& o) { o.site = (base / "site").string(); });

    // A hundred ranges, each the whole file. Served one by one they would make an answer of some
    // two million bytes from a single short request.
    std::string overlapping = "bytes=0-" + std::to_string(file.size() - 1);
    for (int i = 1; i < 100; ++i) overlapping += ", 0-" + std::to_string(file.size() - 1);
    struct Case {
        std::string ranges;  // the Range header lines
        int status;
        std::string body;
    };
    // One range gives 206 and just that part, and "-5" means the last five bytes. More than one,
    // whether in one line, hidden behind an encoded comma or spread over two lines, gives the
    // whole file with 200.
    const Case cases[] = {
        {"Range: bytes=0-9\r\n", 206, file.substr(0, 10)},
        {"Range: bytes=-5\r\n", 206, file.substr(file.size() - 5)},
        {"Range: " + overlapping + "\r\n", 200, file},
        {"Range: bytes=0-9,20-29\r\n", 200, file},
        {"Range: bytes=0-9%2C0-9\r\n", 200, file},  // the library decodes header values
        {"Range: bytes=0-9\r\nRange: bytes=10-19\r\n", 200, file},
    };
    for (const char* target : {"/files/Big_1.0.xml", "/haymaw.data"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target) + " " + c.ranges.substr(0, 40));
            Answer a = Get(target, c.ranges);
            EXPECT_EQ(a.status, c.status);
            EXPECT_EQ(a.body.size(), c.body.size());
            // EXPECT_TRUE on the comparison keeps a failure from printing two texts of 20000
            // bytes; the sizes are compared separately above.
            EXPECT_TRUE(a.body == c.body);
        }
    }
}

TEST_F(ConfigServerTest, RefusesHeadsThatCanBeReadTwoWays) {
    Publish("GameConfig_1.0.xml", "abc");
    // Both beginnings stop before the blank line, so each case adds its own headers and ends the
    // head itself.
    const std::string post =
        "POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string get = "GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    const std::string form = "path=GameConfig_1.0.xml";
    struct Case {
        std::string request;
        int status;
        const char* why;  // in the refusal's body
    };
    // The form has 23 bytes, which is 17 in the hexadecimal of a chunk size. Requests with a NUL
    // are built with their length: "X-Note: a", the NUL, "b" and the two line ends make 9 + 1 + 1
    // + 4 = 15.
    const Case cases[] = {
        {post + "Content-Length: 23\r\nContent-Length: 5\r\n\r\n" + form, 400, "two different Content-Length"},
        {post + "Content-Length: 5\r\nContent-Length: 23\r\n\r\n" + form, 400, "two different Content-Length"},
        {post + "Content-Length: 23, 23\r\n\r\n" + form, 400, "not a number"},
        {post + "Content-Length: +23\r\n\r\n" + form, 400, "not a number"},
        {post + "Content-Length: 23\r\nTransfer-Encoding: chunked\r\n\r\n17\r\n" + form + "\r\n0\r\n\r\n", 400,
         "Transfer-Encoding"},
        {post + "Content-Length : 23\r\n\r\n" + form, 400, "whitespace in a header name"},
        // A body is a small form with its length, read whole before a worker takes the request.
        {post + "\r\n" + form, 411, "needs its Content-Length"},
        {post + "Transfer-Encoding: chunked\r\n\r\n17\r\n" + form + "\r\n0\r\n\r\n", 411, "needs its Content-Length"},
        {post + "Content-Length: 5000\r\n\r\n" + form, 413, "too long"},
        {get + std::string("X-Note: a\0b\r\n\r\n", 15), 400, "a control character"},
        {get + "X-Note: a%00b\r\n\r\n", 400, "a control character in a header"},
        {get + "X-Note: a%u0007b\r\n\r\n", 400, "a control character in a header"},
        {get + "X-Note: a\rb\r\n\r\n", 400, "a carriage return"},
        {std::string("GET /files/GameConfig_1.0.xml\0 HTTP/1.1\r\n\r\n", 43), 400, "a control character"},
        {get + "X-Note: " + std::string(40000, 'x') + "\r\n\r\n", 431, "too long"},
        // What stays allowed: the same length twice, a tab, a percent sign that decodes to a plain character.
        {post + "Content-Length: 23\r\nContent-Length: 23\r\n\r\n" + form, 200, ""},
        {get + "X-Note: a\tb %41\r\n\r\n", 200, ""},
    };
    for (const Case& c : cases) {
        // Starts after the request line and is cut at 120 characters, since one of the requests is
        // over 40000 long.
        SCOPED_TRACE(Answer::Lower(c.request.substr(c.request.find("\r\n") + 2, 120)));
        Answer a = Exchange(server->Port(), c.request);
        EXPECT_EQ(a.status, c.status);
        // For the accepted cases the text is empty, which is found in any body, so only the
        // refusals are really checked here.
        EXPECT_NE(a.body.find(c.why), std::string::npos) << a.body;
        if (c.status != 200) {
            EXPECT_EQ(a.Header("Connection"), "close");
        }
    }
    // A refused head ends its connection: what follows it is never taken for a request of its own.
    Connection kept(server->Port(), 5);
    // Read with the first length, the GET is a second request; read with the other, it belongs to
    // the body. This request does not ask for the connection to be closed, so the end that
    // ReceiveAll sees is the server's own decision.
    ASSERT_TRUE(
        kept.Send("POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nContent-Length: 43\r\n\r\n"
                  "GET /files/GameConfig_1.0.xml HTTP/1.1\r\n\r\n"));
    std::string raw;
    EXPECT_TRUE(kept.ReceiveAll(raw));
    EXPECT_EQ(Answers(raw), 1) << raw;
    EXPECT_EQ(Answer(raw).status, 400);

    std::vector<std::string> lines = Log();
    // One line for each case and one for the connection just above, whose second request was never
    // taken as one.
    ASSERT_EQ(lines.size(), std::size(cases) + 1)
        << "one line per request, refused ones too: " << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("POST /hash 400"), std::string::npos) << lines[0];
    EXPECT_EQ(Get("/files/GameConfig_1.0.xml").body, "abc") << "still serving after all that";
}

TEST_F(ConfigServerTest, KeptAliveConnectionsCarryTheirRequestsInTurn) {
    Publish("GameConfig_1.0.xml", "abc");
    Serve([](haymaw::ConfigServerOptions& o) { o.keepAliveRequests = 3; });
    // Without a Connection header an HTTP/1.1 connection stays open, so it is the limit of three
    // that ends it.
    const std::string get = "GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string post =
        "POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 23\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n\r\npath=GameConfig_1.0.xml";
    // Sent together, and one after another on the same connection: each answered once, in order; after the third
    // the connection is closed and the fourth is left unanswered.
    Connection together(server->Port(), 5);
    ASSERT_TRUE(together.Send(get + post + get + get));
    std::string raw;
    // True only because the server closes after the third answer; otherwise this would wait for
    // the time limit and be false.
    EXPECT_TRUE(together.ReceiveAll(raw));
    EXPECT_EQ(Answers(raw), 3) << raw;
    // The next status line follows directly on the body, so nothing stands between the answers,
    // and the file comes before the digest as it was asked.
    EXPECT_NE(raw.find("\r\n\r\nabcHTTP/1.1 200 OK"), std::string::npos) << raw;
    EXPECT_NE(raw.find("900150983CD24FB0D6963F7D28E17F72HTTP/1.1 200 OK"), std::string::npos) << raw;
    EXPECT_NE(raw.find("Connection: close"), std::string::npos);

    Connection inTurn(server->Port(), 5);
    // Two requests stay below the limit of three, so the connection is not closed after either.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(inTurn.Send(i == 0 ? get : post));
        std::string piece;
        char buffer[4096];
        // The answer comes while the connection stays open.
        while (Answers(piece) == 0 || piece.find(i == 0 ? "abc" : "F72") == std::string::npos) {
            // Read piece by piece, because ReceiveAll would wait for a close that is not due. The
            // loop ends once the status line and the end of the body are in, "F72" being the last
            // characters of the digest.
            ssize_t n = ::recv(inTurn.Fd(), buffer, sizeof buffer, 0);
            // A close or a timeout ends the test here, where the loop would otherwise go round
            // forever.
            ASSERT_GT(n, 0) << "answer " << i << " did not come: " << piece;
            piece.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(Answer(piece).status, 200);
    }

    // A client that waits for "100 Continue" before its body gets it once, then the answer.
    Connection waits(server->Port(), 5);
    ASSERT_TRUE(
        waits.Send("POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nConnection: close\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 23\r\n\r\n"));
    std::string interim;
    char buffer[4096];
    // The body has not been sent yet, so all that can come now is the interim answer, which ends
    // at its blank line.
    while (interim.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(waits.Fd(), buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "no 100 Continue: " << interim;
        interim.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(waits.Send("path=GameConfig_1.0.xml"));
    std::string rest;
    EXPECT_TRUE(waits.ReceiveAll(rest));
    // Only the final answer is left: a second "100 Continue" after the body would make this 2.
    EXPECT_EQ(Answers(rest), 1) << rest;
    EXPECT_EQ(Answer(rest).body, "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(ConfigServerTest, ATakenPortIsRefusedNotShared) {
    Publish("GameConfig_1.0.xml", "abc");
    // The fixture's server is listening on this port throughout the test.
    const int port = server->Port();
    haymaw::ConfigServer second({(base / "root").string(), "127.0.0.1", port, [](const std::string&) {}});
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;

    // The program says so and stops with an error, at once.
    std::string command = std::string("timeout 20 ") + HAYMAW_CONFIG_SERVER_BINARY + " --root " +
                          (base / "root").string() + " --port " + std::to_string(port) + " 2>&1";
    // The shell command sends the program's errors into the same pipe. `timeout` ends a program
    // that stays up after all, so the test cannot hang on it.
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    // Called after the output has been read to its end, so the program is not held up by a full
    // pipe. It returns a wait status, which has to be taken apart with WIFEXITED and WEXITSTATUS.
    int status = ::pclose(run);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    // Exactly 1 is the program's own answer; `timeout` would report 124 if it had to step in.
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + std::to_string(port) + ": the port is taken"),
              std::string::npos)
        << output;

    // Every request still reaches the one server.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Get("/files/GameConfig_1.0.xml").body, "abc");
    // If another process shared the port, some of the twenty connections could go there and would
    // be missing from this log.
    EXPECT_EQ(Log().size(), 20u);
}

TEST_F(ConfigServerTest, AnswersAtOnceWhileHundredsOfClientsTrickleTheirHeaders) {
    Publish("GameConfig_1.0.xml", "abc");
    const int port = server->Port();
    // More slow clients than workers, each sending one more header line at every round, never the blank line.
    std::vector<Connection> slow;
    slow.reserve(200);
    for (int i = 0; i < 200; ++i) {
        slow.emplace_back(port, 2);
        // The head is left without its blank line, so none of these requests is ever complete.
        ASSERT_TRUE(slow.back().Send("GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
            << "connection " << i;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int rounds = 0;
    bool enough = false;
    std::thread trickle([&] {
        std::unique_lock lock(mutex);
        // At most 300 rounds of about 100 ms, some 30 seconds: far more than the two quick
        // requests may take, and still an end if they fail.
        for (; !enough && rounds < 300; ++rounds) {
            // Each round adds a whole, valid header line under a new name, so the connections keep
            // showing progress and never count as idle.
            for (Connection& c : slow) c.Send("X-Pad-" + std::to_string(rounds) + ": x\r\n");
            changed.notify_all();
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return enough; });
        }
    });
    {
        std::unique_lock lock(mutex);
        // After three rounds all 200 clients have shown themselves to be slow, and the quick
        // requests meet a server that already has them all.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return rounds >= 3; });
    }
    // Two seconds is generous: the answer does not wait for any slow client, only for the machine.
    Answer file =
        Exchange(port, "GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 2);
    Answer digest = Exchange(port,
                             "POST /hash HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 23\r\n\r\n"
                             "path=GameConfig_1.0.xml",
                             2);
    bool stillTrickling;
    {
        std::lock_guard lock(mutex);
        // Under the lock, and before `enough` is set: at 300 the thread would have stopped by
        // itself and the answers would no longer have been given under load.
        stillTrickling = rounds < 300;
        enough = true;
    }
    changed.notify_all();
    // The thread uses `slow`, `mutex` and `changed`, so it has to end before they go out of scope.
    trickle.join();
    EXPECT_TRUE(stillTrickling) << "the answers came while the slow clients were still sending";
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "abc");
    EXPECT_EQ(digest.body, "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(ConfigServerTest, OverHttpsTooIdleClientsHoldNoWorkerAndRangesAreCapped) {
    Publish("GameConfig_1.0.xml", "abc");
    const fs::path cert = base / "cert.pem", key = base / "key.pem";
    ASSERT_TRUE(MakeCertificate(cert, key));
    // Replaces the plain server, so the idle connections below are made to the https port.
    Serve([&](haymaw::ConfigServerOptions& o) {
        o.certFile = cert.string();
        o.keyFile = key.string();
    });
    // More connections than workers that never begin their handshake.
    std::vector<Connection> idle;
    idle.reserve(200);
    for (int i = 0; i < 200; ++i) {
        // A plain TCP connection: the server waits for the first byte of a handshake that never
        // comes. They stay open until the test ends, so all the requests below are made beside
        // them.
        idle.emplace_back(server->Port(), 2);
        ASSERT_TRUE(idle.back().valid()) << "connection " << i;
    }
    httplib::SSLClient client("127.0.0.1", server->Port());
    client.set_ca_cert_path(cert.c_str());
    client.enable_server_certificate_verification(true);
    // Two seconds for the handshake and for each answer; waiting for an idle client to be let go
    // would be likely to exceed that.
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    auto file = client.Get("/files/GameConfig_1.0.xml");
    ASSERT_TRUE(file) << httplib::to_string(file.error());
    EXPECT_EQ(file->body, "abc");
    // The same front reads the heads: several ranges are the file once, a NUL in a header is refused.
    auto ranged = client.Get("/files/GameConfig_1.0.xml", httplib::Headers{{"Range", "bytes=0-1,0-1,0-2"}});
    ASSERT_TRUE(ranged) << httplib::to_string(ranged.error());
    // 200 and not 206: the ranges are set aside and the file is sent once.
    EXPECT_EQ(ranged->status, 200);
    EXPECT_EQ(ranged->body, "abc");
    auto refused = client.Get("/files/GameConfig_1.0.xml", httplib::Headers{{"X-Note", "a%00b"}});
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    // The client sends the three characters "%00"; it is the decoded value that holds the NUL and
    // is refused.
    EXPECT_EQ(refused->status, 400);
}

TEST_F(ConfigServerTest, AHeadThatNeverEndsIsLetGo) {
    // One second for the whole head, so the server gives up long before the client does.
    Serve([](haymaw::ConfigServerOptions& o) { o.requestHeadSeconds = 1; });
    Connection slow(server->Port(), 5);
    // No blank line: the head is still open when the thread begins to add to it.
    ASSERT_TRUE(slow.Send("GET /files/GameConfig_1.0.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    std::mutex mutex;
    std::condition_variable changed;
    int rounds = 0;
    bool closed = false;
    // Sends a header line every 100 ms, so the connection is never quiet. If the server only
    // measured the time since the last byte, it would not let go before the 100 rounds, about ten
    // seconds, are over.
    std::thread trickle([&] {
        std::unique_lock lock(mutex);
        for (; !closed && rounds < 100; ++rounds) {
            // This thread only sends and the test only receives on the connection. Once the server
            // has closed it, Send just returns false.
            slow.Send("X-Pad-" + std::to_string(rounds) + ": x\r\n");
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return closed; });
        }
    });
    // However busy its client keeps it, a head that does not end is closed without an answer. The close may come
    // as a reset, as bytes of the client are still on their way: either is the server's, only a timeout is not.
    slow.WaitAtMost(8);
    std::string raw;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(slow.Fd(), buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<size_t>(n));
    // errno is looked at right after the recv that ended the loop, before another call can change
    // it. EAGAIN and EWOULDBLOCK are how the receive limit of eight seconds shows itself.
    bool byServer = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    changed.notify_all();
    trickle.join();
    EXPECT_TRUE(byServer);
    // Read without the lock, which is enough because the thread has been joined.
    EXPECT_LT(rounds, 100) << "closed while the client was still sending";
    EXPECT_EQ(raw, "");
}
