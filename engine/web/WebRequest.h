#pragma once
// Web requests over http and https: GET of text or bytes (an image is bytes until it is decoded) and POST of a
// URL-encoded form. The transfer runs beside the game (libcurl on a worker thread on the desktop, the browser's
// fetch in a page); the routine that sent it waits for it and reads the result on the main thread:
//
//     auto request = GetEngine().Web().Get(url);
//     co_await WaitForJob(request);
//     if (request->Succeeded()) Use(request->Body());
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/Files.h"
#include "engine/time/BackgroundJob.h"
#include "engine/time/Clock.h"

namespace engine {

class JobRunner;

struct WebTimeouts {
    Micros connect = SecondsToMicros(10);
    Micros total = SecondsToMicros(30);  // the whole request, connection included
};

// Field names and values as they are; they are URL-encoded on sending.
using WebForm = std::vector<std::pair<std::string, std::string>>;

class WebRequest : public BackgroundJob {
public:
    enum class Method { Get, Post };

    const std::string& Url() const { return url_; }

    // Read the rest on the main thread once the request is done.
    // A whole body of at most the size cap came with a 2xx status.
    bool Succeeded() const { return error_.empty(); }
    // Why it did not succeed: a refused address, offline, a transport error, the HTTP status, a body too large.
    const std::string& Error() const { return error_; }
    // The HTTP status, 0 when no answer came.
    long Status() const { return status_; }
    // What arrived, even of a failed request (never more than the cap).
    const Bytes& Body() const { return body_; }
    std::string Text() const { return std::string(body_.begin(), body_.end()); }

private:
    friend class WebService;
    friend struct WebTransfer;
    friend struct WebTransferCallbacks;
    WebRequest(std::string url, Method method, std::string postBody, size_t bodyCap, WebTimeouts timeouts,
               uint64_t sentFrame)
        : url_(std::move(url)),
          method_(method),
          postBody_(std::move(postBody)),
          bodyCap_(bodyCap),
          timeouts_(timeouts),
          sentFrame_(sentFrame) {}
    void Fail(std::string why);

    std::string url_;
    Method method_;
    std::string postBody_;
    bool plainText_ = false;  // a POST body of plain text rather than a form
    size_t bodyCap_;
    WebTimeouts timeouts_;
    uint64_t sentFrame_;
    std::string userAgent_;
    std::string error_;
    long status_ = 0;
    Bytes body_;
};

class WebService {
public:
    static constexpr size_t kDefaultBodyCap = size_t{8} << 20;

    WebService(JobRunner& jobs, const GameClock& clock, bool offline, std::string userAgent);
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // The device's word on the internet: a network route (Network::HasRoute), unless the engine was started offline.
    bool InternetReachable() const { return !offline_ && hasRoute_(); }
    // Started offline (a player's or a test's choice): nothing is ever sent.
    bool Offline() const { return offline_; }
    // Tests stand in for the device's routing.
    void SetRouteCheck(std::function<bool()> hasRoute) { hasRoute_ = std::move(hasRoute); }
    // For the requests sent from now on.
    void SetTimeouts(WebTimeouts timeouts) { timeouts_ = timeouts; }
    const WebTimeouts& Timeouts() const { return timeouts_; }

    // Only http and https addresses are fetched; any other is refused before a connection is made, and offline
    // nothing is sent. In a page, an address without a scheme is taken relative to the page's own. Such a request is
    // done at once. A body larger than `bodyCap` bytes fails the request. Whether a request to `address` would be sent
    // at all (offline aside): an http or https address, or in a page one relative to the page's own.
    static bool IsFetchable(const std::string& address);
    std::shared_ptr<WebRequest> Get(const std::string& url, size_t bodyCap = kDefaultBodyCap);
    std::shared_ptr<WebRequest> Post(const std::string& url, const WebForm& form, size_t bodyCap = kDefaultBodyCap);
    // A body sent as it is, as plain text (a file's text: a page sends it without asking the server first).
    std::shared_ptr<WebRequest> PostText(const std::string& url, std::string text, size_t bodyCap = kDefaultBodyCap);

    // Requests sent whose waiting routines have not yet been resumed with the result. Each ends within its time
    // limits, so stepping frames while this is not zero ends too.
    size_t Pending() const { return inFlight_.size(); }
    // Frame step 4, before the routines: forgets the requests whose routines are resumed in this step.
    void ReleaseFinished();
    // Stops every transfer still running (the engine is going away); each ends within about a second.
    void AbortAll() { abort_->store(true); }

private:
    std::shared_ptr<WebRequest> Send(const std::string& url, WebRequest::Method method, std::string postBody,
                                     size_t bodyCap, bool plainText = false);

    JobRunner& jobs_;
    const GameClock& clock_;
    bool offline_;
    std::string userAgent_;
    std::function<bool()> hasRoute_;
    WebTimeouts timeouts_;
    std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::shared_ptr<WebRequest>> inFlight_;
};

// "a b/c" -> "a%20b%2Fc": every byte but letters, digits and -._~ as %XX.
std::string UrlEncode(const std::string& text);

}  // namespace engine
