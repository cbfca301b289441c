#pragma once
// The config server's front, over http and https alike: one thread polls every connection that is waiting for its
// request (a new one, a kept-alive one between requests, one whose request trickles in) and hands a request to a worker
// only once its line, its headers and its small body are all there. A connection that idles or sends its request a line
// every few seconds costs a file descriptor, never a worker, so a few hundred of them keep no one else waiting.
//
// The front also refuses, before the library parses anything, the heads whose reading could differ between us and
// whatever stands in front of us: control characters (a NUL) in the line or the headers, as sent or
// percent-encoded; two different Content-Length values, one that is not a plain number, one beside
// Transfer-Encoding; whitespace in a header name. A Range of several ranges is dropped, so the file is sent once
// in full: overlapping ranges would otherwise multiply one small request into many copies of a file. A request
// body must be small and come with its length (ReadRequestHead).
#include <httplib.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace haymaw {

// The most a request's line and headers may take together.
inline constexpr size_t kRequestHeadLimit = size_t{32} * 1024;

// What the front makes of the bytes received so far for one request.
struct RequestHead {
    int status = 0;      // 0: acceptable; otherwise the answer the front gives (400, 411, 413, 431) before closing
    std::string reason;  // why it was refused, one line for the client
    std::string method;  // from the request line, for the log
    std::string target;
    size_t received = 0;        // bytes of the head as they came, up to and including its blank line
    std::string passed;         // the head as handed on to the library (a Range of several ranges left out)
    size_t bodyLength = 0;      // bytes of body the front waits for before it hands the request on
    bool sendContinue = false;  // the client waits for "100 Continue" before it sends that body
};

// Nothing while the head is still incomplete and within kRequestHeadLimit. The body, of up to `bodyLimit` bytes
// announced by Content-Length, is waited for too (after a "100 Continue" when the client expects one), so that a
// worker never waits for the network: a longer one is refused (413), and so is a chunked one or a POST without a
// length (411).
std::optional<RequestHead> ReadRequestHead(std::string_view received, size_t bodyLimit);

struct FrontSettings {
    size_t workers = 128;
    int keepAliveSeconds = 3;     // waiting for a request to begin
    int keepAliveRequests = 100;  // requests on one connection
    int headSeconds = 10;         // from a request's first byte to the end of its head (and small body)
    int readTimeoutSeconds = 5;   // the workers' waits for more of a request or for room to send
    int writeTimeoutSeconds = 10;
    size_t bodyLimit = 4096;
    size_t waitingLimit = 4096;     // connections waiting at once; beyond it the longest-waiting one is let go
    int lingerMicroseconds = 2000;  // a worker's wait for the next request on its connection before it hands it back
};

class RequestFront {
public:
    // Answers one complete request read from `stream` (on a worker); true when the connection may carry another.
    // `last`: the connection's last request, to be answered with "Connection: close".
    using Serve = std::function<bool(httplib::Stream& stream, bool last)>;
    // A request the front answered itself, for the log.
    using Refused = std::function<void(const std::string& remote, const RequestHead& head, size_t answerBytes)>;

    // `tls`: https with this context (the handshake is made by the front too); none: plain http.
    RequestFront(FrontSettings settings, SSL_CTX* tls, Serve serve, Refused refused);
    ~RequestFront();
    RequestFront(const RequestFront&) = delete;
    RequestFront& operator=(const RequestFront&) = delete;

    // A connection just accepted: the front owns it from here on and closes it.
    void Adopt(int fd);
    // Closes every waiting connection and waits for the requests in the workers' hands.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        int fd = -1;
        SSL* tls = nullptr;
        short want = POLLIN;  // what the connection waits for: TLS may need to write while it reads
        std::string buffer;
        Clock::time_point deadline;
        Clock::time_point since;  // when it began to wait, to choose whom to let go
        bool begun = false;       // some of a request has come
        bool draining = false;    // refused: what still comes is read and dropped until the client closes
        bool continued = false;   // "100 Continue" sent for the current request
        int served = 0;
    };

    void Loop();
    void Take(std::vector<Waiting>& into);
    // False when the connection leaves the poll set (handed on, refused and closed).
    bool Advance(Waiting& waiting);
    void Work(Waiting waiting, RequestHead head);
    void Refuse(Waiting& waiting, const RequestHead& head);
    void Return(Waiting waiting);
    void Wake();

    FrontSettings settings_;
    SSL_CTX* tls_;
    Serve serve_;
    Refused refused_;
    std::unique_ptr<httplib::ThreadPool> workers_;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Waiting> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace haymaw
