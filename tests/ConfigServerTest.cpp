// The configuration server, spoken to over a plain socket so that every byte of the request is ours: no client
// library tidies a path before it is sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "apps/haymaw-config-server/ConfigServer.h"
#include "engine/WebRequest.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
    int status = 0;
    std::string body;
};

// One request on its own connection; the answer ends when the server closes it (5 s at most).
Answer Exchange(int port, const std::string& request) {
    Answer answer;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answer;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string raw;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (raw.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(raw.c_str() + 9);
    size_t head = raw.find("\r\n\r\n");
    if (head != std::string::npos) answer.body = raw.substr(head + 4);
    return answer;
}

}  // namespace

class ConfigServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::temp_directory_path() /
               ("haymaw-server-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "root");
        // What a way out of the folder would reach.
        std::ofstream(base / "Secret_1.0.xml") << "secret";
        haymaw::ConfigServerOptions options{(base / "root").string(), "127.0.0.1", 0, [this](const std::string& line) {
                                                std::lock_guard lock(logMutex);
                                                log.push_back(line);
                                            }};
        server = std::make_unique<haymaw::ConfigServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    void TearDown() override {
        server.reset();
        fs::remove_all(base);
    }

    void Publish(const std::string& name, const std::string& content) {
        std::ofstream(base / "root" / name, std::ios::binary) << content;
    }
    Answer Get(const std::string& target) {
        return Exchange(server->Port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }
    Answer Post(const std::string& target, const std::string& form) {
        return Exchange(server->Port(), "POST " + target +
                                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                            std::to_string(form.size()) + "\r\n\r\n" + form);
    }
    Answer Digest(const std::string& name) { return Post("/hash", "path=" + engine::UrlEncode(name)); }
    std::vector<std::string> Log() {
        std::lock_guard lock(logMutex);
        return log;
    }

    fs::path base;
    std::unique_ptr<haymaw::ConfigServer> server;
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
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    const Case cases[] = {
        {"GameConfig_1.0.xml", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"Localize_12.345.xml", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"GameConfig_2.0.xml", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"Bytes_0.0.xml", everyByte, "E2C865DB4162BED963BFAA9EF6AC18F0"},
    };
    for (const Case& c : cases) Publish(c.name, c.content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer file = Get(std::string("/files/") + c.name);
        EXPECT_EQ(file.status, 200);
        EXPECT_EQ(file.body, c.content);
        Answer digest = Digest(c.name);
        EXPECT_EQ(digest.status, 200);
        EXPECT_EQ(digest.body, c.md5) << "exactly the digest, nothing around it";
    }
    EXPECT_EQ(Get("/files/GameConfig_9.9.xml").status, 404);
    EXPECT_EQ(Digest("GameConfig_9.9.xml").status, 404);

    std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), 2 * std::size(cases) + 2) << "one line per request";
    EXPECT_NE(lines[0].find("GET /files/GameConfig_1.0.xml 200"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("POST /hash path=GameConfig_1.0.xml 200"), std::string::npos) << lines[1];
    EXPECT_NE(lines.back().find("404"), std::string::npos) << lines.back();
}

TEST_F(ConfigServerTest, RefusesEveryOtherFormOfName) {
    Publish("GameConfig_1.0.xml", "abc");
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
    for (const std::string& name : names) EXPECT_EQ(Digest(name).status, 400) << name;

    // Of the right form but no published file: neither a link out of the folder nor a folder is read.
    for (const char* name : {"Linked_1.0.xml", "Folder_1.0.xml"}) {
        Answer file = Get(std::string("/files/") + name);
        EXPECT_EQ(file.status, 404) << name;
        EXPECT_EQ(file.body.find("secret"), std::string::npos);
        EXPECT_EQ(Digest(name).status, 404) << name;
    }
    // The digest form needs exactly one field "path", and in the form alone.
    EXPECT_EQ(Post("/hash", "").status, 400);
    EXPECT_EQ(Post("/hash", "name=GameConfig_1.0.xml").status, 400);
    EXPECT_EQ(Post("/hash", "path=GameConfig_1.0.xml&path=Localize_1.0.xml").status, 400);
    EXPECT_EQ(Post("/hash?path=GameConfig_1.0.xml", "").status, 400);

    EXPECT_EQ(Get("/files/GameConfig_1.0.xml").body, "abc") << "still serving after all that";
    EXPECT_EQ(Log().size(), std::size(targets) + std::size(names) + 4 + 4 + 1);
}
