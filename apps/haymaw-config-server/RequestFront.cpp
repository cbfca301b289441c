#include "apps/haymaw-config-server/RequestFront.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/Guarded.h"

namespace haymaw {

namespace {

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
           });
}

std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

RequestHead Refusal(RequestHead head, int status, std::string reason) {
    head.status = status;
    head.reason = std::move(reason);
    return head;
}

// Method and target, for the log, from as much of the request line as there is.
void ReadRequestLine(std::string_view line, RequestHead& head) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t space = line.find(' ');
    head.method = std::string(line.substr(0, space));
    if (space == std::string_view::npos) return;
    std::string_view rest = line.substr(space + 1);
    head.target = std::string(rest.substr(0, rest.find(' ')));
}

bool Wait(int fd, short events, int milliseconds) {
    pollfd one{fd, events, 0};
    int n;
    do {
        n = ::poll(&one, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

void Address(int fd, bool local, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((local ? ::getsockname(fd, raw, &length) : ::getpeername(fd, raw, &length)) != 0) return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

void Close(int fd, SSL* tls) {
    if (tls) {
        ERR_clear_error();
        SSL_shutdown(tls);  // a close_notify when the handshake was made, nothing otherwise
        SSL_free(tls);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// What came since the last read: > 0 bytes; 0 the client closed; -1 nothing yet, wait for `want`; -2 a failure.
// Over https the handshake is made by the first reads.
ssize_t ReadSome(int fd, SSL* tls, char* into, size_t size, short& want) {
    if (!tls) {
        ssize_t n = ::recv(fd, into, size, 0);
        if (n >= 0) return n;
        want = POLLIN;
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
    ERR_clear_error();
    int n = SSL_read(tls, into, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0) return n;
    switch (SSL_get_error(tls, n)) {
        case SSL_ERROR_WANT_READ: want = POLLIN; return -1;
        case SSL_ERROR_WANT_WRITE: want = POLLOUT; return -1;
        case SSL_ERROR_ZERO_RETURN: return 0;
        default: return -2;
    }
}

// As ReadSome: > 0 bytes sent; -1 wait for `want` and call again with the same bytes; -2 a failure.
ssize_t WriteSome(int fd, SSL* tls, const char* from, size_t size, short& want) {
    if (!tls) {
        ssize_t n = ::send(fd, from, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        want = POLLOUT;
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
    ERR_clear_error();
    int n = SSL_write(tls, from, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0) return n;
    switch (SSL_get_error(tls, n)) {
        case SSL_ERROR_WANT_READ: want = POLLIN; return -1;
        case SSL_ERROR_WANT_WRITE: want = POLLOUT; return -1;
        default: return -2;
    }
}

// A request's socket on a worker, with what the front has already read of it: the library reads its head from
// here, and whatever it does not read (the next request of a kept-alive connection) goes back to the front.
class BufferedStream final : public httplib::Stream {
public:
    BufferedStream(int fd, SSL* tls, std::string buffer, int readSeconds, int writeSeconds)
        : fd_(fd), tls_(tls), buffer_(std::move(buffer)), readMs_(readSeconds * 1000), writeMs_(writeSeconds * 1000) {}

    bool is_readable() const override {
        return offset_ < buffer_.size() || (tls_ && SSL_pending(tls_) > 0) || Wait(fd_, POLLIN, readMs_);
    }
    bool is_writable() const override { return Wait(fd_, POLLOUT, writeMs_); }

    ssize_t read(char* ptr, size_t size) override {
        if (offset_ == buffer_.size()) {
            ssize_t filled = Fill();
            if (filled <= 0) return filled;
        }
        size_t n = std::min(size, buffer_.size() - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        size_t done = 0;
        while (done < size) {
            short want = POLLOUT;
            ssize_t n = WriteSome(fd_, tls_, ptr + done, size - done, want);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n != -1 || !Wait(fd_, want, writeMs_)) {
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            }
        }
        return static_cast<ssize_t>(done);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(fd_, false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(fd_, true, ip, port); }
    int socket() const override { return fd_; }

    std::string Rest() const { return buffer_.substr(offset_); }

private:
    // 0: the client closed; -1: an error, or nothing within the read timeout.
    ssize_t Fill() {
        buffer_.clear();
        offset_ = 0;
        char chunk[16384];
        for (;;) {
            short want = POLLIN;
            ssize_t n = ReadSome(fd_, tls_, chunk, sizeof chunk, want);
            if (n > 0) {
                buffer_.assign(chunk, static_cast<size_t>(n));
                return n;
            }
            if (n == 0) return 0;
            if (n == -1 && Wait(fd_, want, readMs_)) continue;
            return -1;
        }
    }

    int fd_;
    SSL* tls_;
    std::string buffer_;
    size_t offset_ = 0;
    int readMs_;
    int writeMs_;
};

const char* StatusText(int status) {
    switch (status) {
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        default: return "Bad Request";
    }
}

}  // namespace

std::optional<RequestHead> ReadRequestHead(std::string_view received, size_t bodyLimit) {
    RequestHead head;
    size_t lineEnd = received.find('\n');
    ReadRequestLine(received.substr(0, lineEnd), head);
    // The library ends the head at the first line that is a bare CRLF, after the request line.
    size_t blank = lineEnd == std::string_view::npos ? lineEnd : received.find("\n\r\n", lineEnd);
    if (blank == std::string_view::npos || blank + 3 > kRequestHeadLimit) {
        if (received.size() <= kRequestHeadLimit) return std::nullopt;
        return Refusal(std::move(head), 431, "request line and headers too long");
    }
    head.received = blank + 3;
    const std::string_view text = received.substr(0, head.received);
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return Refusal(std::move(head), 400, "a carriage return inside a line");
        if (c != '\r' && c != '\n' && IsControl(c)) return Refusal(std::move(head), 400, "a control character");
    }

    std::optional<unsigned long long> length;
    bool chunked = false, severalRanges = false;
    std::vector<std::pair<size_t, size_t>> ranges, expects;  // where those lines are in `text`
    for (size_t start = lineEnd + 1; start < blank + 1;) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        std::pair<size_t, size_t> where{start, end + 1 - start};
        start = end + 1;
        // A line without CR LF or without a colon is not a header to the library: it is passed over.
        if (line.empty() || line.back() != '\r') continue;
        line.remove_suffix(1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        if (name.empty() || name.find_first_of(" \t") != std::string_view::npos)
            return Refusal(std::move(head), 400, "whitespace in a header name");
        std::string_view value = Trim(line.substr(colon + 1));
        // The library percent-decodes header values: what it would hold is checked, not only what came.
        const std::string decoded = httplib::detail::decode_url(std::string(value), false);
        if (std::any_of(decoded.begin(), decoded.end(),
                        [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
            return Refusal(std::move(head), 400, "a control character in a header");
        if (SameLetters(name, "Content-Length")) {
            if (value.empty() || value.size() > 15 || value.find_first_not_of("0123456789") != std::string_view::npos)
                return Refusal(std::move(head), 400, "Content-Length is not a number");
            unsigned long long n = std::strtoull(std::string(value).c_str(), nullptr, 10);
            if (length && *length != n) return Refusal(std::move(head), 400, "two different Content-Length headers");
            length = n;
        } else if (SameLetters(name, "Transfer-Encoding")) {
            chunked = true;
        } else if (SameLetters(name, "Expect")) {
            expects.push_back(where);
        } else if (SameLetters(name, "Range")) {
            ranges.push_back(where);
            severalRanges = severalRanges || decoded.find(',') != std::string::npos;
        }
    }
    if (length && chunked) return Refusal(std::move(head), 400, "both Content-Length and Transfer-Encoding");
    // Every body the services take is a small form, read here whole; the library would read any other on a worker
    // for as long as it trickles in (a longer one too, to skip it; one without a length until the client closes).
    if (chunked) return Refusal(std::move(head), 411, "a request body needs its Content-Length");
    if (length && *length > bodyLimit) return Refusal(std::move(head), 413, "request body too long");
    if (!length) {
        for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "PRI"})
            if (head.method == method) return Refusal(std::move(head), 411, "a request body needs its Content-Length");
    }

    std::vector<std::pair<size_t, size_t>> dropped;
    // Several ranges, or several Range headers: the whole file, once.
    if (severalRanges || ranges.size() > 1) dropped = ranges;
    if (length && *length > 0) {
        head.bodyLength = static_cast<size_t>(*length);
        // The front asks for the body itself, so the library is not to answer "100 Continue" again.
        head.sendContinue = !expects.empty();
        dropped.insert(dropped.end(), expects.begin(), expects.end());
    }
    std::sort(dropped.begin(), dropped.end());
    head.passed = std::string(text);
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) head.passed.erase(it->first, it->second);
    return head;
}

RequestFront::RequestFront(FrontSettings settings, SSL_CTX* tls, Serve serve, Refused refused)
    : settings_(settings),
      tls_(tls),
      serve_(std::move(serve)),
      refused_(std::move(refused)),
      workers_(std::make_unique<httplib::ThreadPool>(std::max<size_t>(1, settings.workers))) {
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // A fault in the front is logged and ends the front, never the whole server.
    thread_ = std::thread([this] { engine::RunGuarded("The request front", [this] { Loop(); }); });
}

RequestFront::~RequestFront() { Stop(); }

void RequestFront::Wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);  // a full pipe wakes the loop just as well
}

void RequestFront::Adopt(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // An answer's head and body go out in two writes: without this the body waits for the client's delayed ACK.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Waiting waiting;
    waiting.fd = fd;
    if (tls_) {
        waiting.tls = SSL_new(tls_);
        if (!waiting.tls || SSL_set_fd(waiting.tls, fd) != 1) return Close(fd, waiting.tls);
        SSL_set_accept_state(waiting.tls);
    }
    waiting.since = Clock::now();
    waiting.deadline = waiting.since + std::chrono::seconds(settings_.keepAliveSeconds);
    Return(std::move(waiting));
}

void RequestFront::Return(Waiting waiting) {
    std::lock_guard lock(mutex_);
    if (stopping_) return Close(waiting.fd, waiting.tls);
    incoming_.push_back(std::move(waiting));
    Wake();  // under the lock: Stop closes the pipe under it
}

void RequestFront::Take(std::vector<Waiting>& into) {
    std::vector<Waiting> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(incoming_);
    }
    for (Waiting& waiting : taken) {
        // A kept-alive connection may bring its next request along with the last one.
        if (!waiting.buffer.empty() && !Advance(waiting)) continue;
        into.push_back(std::move(waiting));
    }
    // Past the limit, whoever has waited longest goes: an answered request takes milliseconds.
    while (into.size() > settings_.waitingLimit) {
        auto oldest = std::min_element(into.begin(), into.end(),
                                       [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
        Close(oldest->fd, oldest->tls);
        *oldest = std::move(into.back());
        into.pop_back();
    }
}

bool RequestFront::Advance(Waiting& waiting) {
    std::optional<RequestHead> head = ReadRequestHead(waiting.buffer, settings_.bodyLimit);
    if (head && head->status != 0) {
        Refuse(waiting, *head);
        return true;
    }
    if (head && waiting.buffer.size() >= head->received + head->bodyLength) {
        // Copied into the job: the library's pool takes copyable jobs only.
        workers_->enqueue([this, waiting, head = std::move(*head)]() mutable { Work(std::move(waiting), head); });
        return false;
    }
    if (head && head->sendContinue && !waiting.continued) {
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        short want = POLLOUT;
        WriteSome(waiting.fd, waiting.tls, kContinue, sizeof kContinue - 1, want);  // a few bytes: one write
        waiting.continued = true;
    }
    if (!waiting.begun && !waiting.buffer.empty()) {
        waiting.begun = true;
        waiting.deadline = Clock::now() + std::chrono::seconds(settings_.headSeconds);
    }
    return true;
}

void RequestFront::Refuse(Waiting& waiting, const RequestHead& head) {
    std::string body = head.reason + "\n";
    std::string answer = "HTTP/1.1 " + std::to_string(head.status) + " " + StatusText(head.status) +
                         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body;
    // Logged before the answer goes out, as the library's answers are: whoever has the answer can count on the line.
    if (refused_) {
        std::string ip;
        int port = 0;
        Address(waiting.fd, false, ip, port);
        refused_(ip, head, body.size());
    }
    short want = POLLOUT;
    // A small answer: one write takes it, and if not, the refusal is no worse for a lost answer.
    WriteSome(waiting.fd, waiting.tls, answer.data(), answer.size(), want);
    if (waiting.tls) {
        ERR_clear_error();
        SSL_shutdown(waiting.tls);
    }
    // Closed at once, a socket with unread bytes would reset the connection and the client might lose the answer.
    ::shutdown(waiting.fd, SHUT_WR);
    waiting.draining = true;
    waiting.buffer.clear();
    waiting.deadline = Clock::now() + std::chrono::seconds(1);
}

void RequestFront::Work(Waiting waiting, RequestHead head) {
    for (;;) {
        BufferedStream stream(waiting.fd, waiting.tls, head.passed + waiting.buffer.substr(head.received),
                              settings_.readTimeoutSeconds, settings_.writeTimeoutSeconds);
        bool last = waiting.served + 1 >= settings_.keepAliveRequests;
        if (!serve_(stream, last) || last) return Close(waiting.fd, waiting.tls);
        waiting.buffer = stream.Rest();
        waiting.served++;
        waiting.begun = false;
        waiting.continued = false;
        waiting.since = Clock::now();
        waiting.deadline = waiting.since + std::chrono::seconds(settings_.keepAliveSeconds);
        // A busy client sends its next request as soon as it has the answer: waiting a moment for it here spares it
        // two hand-overs between threads. Anything short of a whole acceptable request goes back to the front.
        const auto until = waiting.since + std::chrono::microseconds(settings_.lingerMicroseconds);
        std::optional<RequestHead> next;
        for (;;) {
            next = ReadRequestHead(waiting.buffer, settings_.bodyLimit);
            if (next && (next->status != 0 || waiting.buffer.size() >= next->received + next->bodyLength)) break;
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            timespec wait{0, static_cast<long>(std::max<decltype(left)>(0, left)) * 1000};
            pollfd one{waiting.fd, POLLIN, 0};
            bool pending = waiting.tls && SSL_pending(waiting.tls) > 0;  // decrypted already: no poll sees it
            if (left <= 0 || (!pending && ::ppoll(&one, 1, &wait, nullptr) <= 0)) break;
            char chunk[16384];
            short want = POLLIN;
            ssize_t n = ReadSome(waiting.fd, waiting.tls, chunk, sizeof chunk, want);
            if (n == 0 || n == -2) return Close(waiting.fd, waiting.tls);
            if (n > 0) waiting.buffer.append(chunk, static_cast<size_t>(n));
            if (n == -1 && want != POLLIN) break;  // TLS wants to write: the front's business
        }
        if (!next || next->status != 0 || waiting.buffer.size() < next->received + next->bodyLength)
            return Return(std::move(waiting));
        head = std::move(*next);
    }
}

void RequestFront::Loop() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        Take(waiting);
        auto now = Clock::now();
        auto next = now + std::chrono::seconds(1);
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        for (const Waiting& w : waiting) {
            polled.push_back(pollfd{w.fd, w.draining ? short{POLLIN} : w.want, 0});
            // Bytes TLS has already decrypted are no longer the socket's: no poll would see them.
            next = std::min(next, w.tls && !w.draining && SSL_pending(w.tls) > 0 ? now : w.deadline);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::max<decltype(wait)>(0, wait)));
        if (ready < 0 && errno != EINTR) break;
        if (polled[0].revents) {
            char drain[256];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        now = Clock::now();
        std::vector<Waiting> kept;
        kept.reserve(waiting.size());
        for (size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            bool open = true;
            if (polled[i + 1].revents || (w.tls && !w.draining && SSL_pending(w.tls) > 0)) {
                char chunk[16384];
                bool ended = false;
                for (;;) {
                    // A refused connection's bytes are dropped as they are, unread by TLS.
                    ssize_t n = ReadSome(w.fd, w.draining ? nullptr : w.tls, chunk, sizeof chunk, w.want);
                    if (n > 0) {
                        if (!w.draining) w.buffer.append(chunk, static_cast<size_t>(n));
                        // Enough for the longest head and body the front waits for; the rest can wait in the socket.
                        if (w.buffer.size() > kRequestHeadLimit + settings_.bodyLimit) break;
                        continue;
                    }
                    ended = n == 0;
                    open = n == -1;
                    break;
                }
                // A client may send its request and close its side at once: the request is still answered.
                if ((open || ended) && !w.draining && !Advance(w)) continue;  // handed on
            }
            if (!open || now >= w.deadline) {
                Close(w.fd, w.tls);
                continue;
            }
            kept.push_back(std::move(w));
        }
        waiting.swap(kept);
    }
    for (Waiting& w : waiting) Close(w.fd, w.tls);
}

void RequestFront::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !thread_.joinable()) return;
        stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    std::vector<Waiting> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(incoming_);
        for (int& fd : wake_) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    for (Waiting& w : left) Close(w.fd, w.tls);
    // The requests in hand are answered; their connections are closed, not kept.
    if (workers_) workers_->shutdown();
    workers_.reset();
}

}  // namespace haymaw
