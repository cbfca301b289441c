/*
 * Fetches web addresses on worker threads and hands the caller a request object to watch. Get and
 * Post both end in Send, which either fails the request on the spot or keeps it in inFlight_ and
 * queues a job that runs Perform. Perform blocks its worker in libcurl while WriteBody collects
 * the answer and CheckAbort polls the stop flag shared with the service. The outcome is left in
 * the request's body, status and error, and ReleaseFinished later drops finished requests from
 * inFlight_.
 */
#include "engine/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "engine/Jobs.h"
#include "engine/Network.h"

namespace engine {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsWebAddress(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// Rounds up and gives at least 1, because libcurl reads a timeout of 0 as a request for its
// default: 1500 us becomes 2 ms, and 0 becomes 1 ms.
long ToMillis(Micros us) { return static_cast<long>(std::max<Micros>(1, (us + 999) / 1000)); }

// Loopback never goes through a proxy: a local server (ours, in tests) must be reached directly. The
// user's own exceptions still count, since naming CURLOPT_NOPROXY makes libcurl ignore the environment.
std::string NoProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    // The first variable that is set and not empty wins, the lower-case name before the upper-case
    // one; the two are not merged.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return list + "," + value;
    }
    return list;
}

struct Sink {
    Bytes* body;
    size_t cap;
    bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t length = size * count;
    // The body stays within the cap because this check comes before the insert, so the subtraction
    // cannot wrap below zero.
    if (length > sink->cap - sink->body->size()) {
        sink->overflow = true;
        return 0;  // anything but `length` ends the transfer with a write error
    }
    sink->body->insert(sink->body->end(), data, data + length);
    return length;
}

// libcurl calls this during the transfer; a result other than 0 ends it with
// CURLE_ABORTED_BY_CALLBACK, which Perform turns into its own message.
int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::once_flag gCurlReady;

}  // namespace

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that isalnum accepts them and c >> 4 stays within 0 to
    // 15: a space (0x20) becomes %20, and a UTF-8 letter becomes one escape for each of its bytes.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

void WebRequest::Fail(std::string why) {
    error_ = std::move(why);
    MarkDone();
}

// Runs on a worker thread. Unlike Fail it does not call MarkDone, and an empty error_ at the end
// means success.
void WebRequest::Perform(const std::atomic<bool>& abort) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error_ = "libcurl could not start a transfer";
        return;
    }
    Sink sink{&body_, bodyCap_};
    char detail[CURL_ERROR_SIZE] = {};
    const std::string noProxy = NoProxyList();
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals cannot be used from a worker thread
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ToMillis(timeouts_.connect));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ToMillis(timeouts_.total));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyCap_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only when NOPROGRESS is off, so CheckAbort depends on
    // this line.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abort);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Haymaw");
    if (method_ == Method::Post) {
        // libcurl does not copy this buffer, so postBody_ must stay unchanged until the transfer
        // ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody_.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
    }
    CURLcode result = curl_easy_perform(curl);
    // The status has to be read before the cleanup frees the handle; it stays 0 when no answer
    // arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status_);
    curl_easy_cleanup(curl);

    // Overflow is tested first because a refused write comes back as a plain write error, which
    // would hide the reason. A size the server announces up front is caught by MAXFILESIZE_LARGE
    // instead.
    if (sink.overflow || result == CURLE_FILESIZE_EXCEEDED) {
        error_ = "the answer is larger than " + std::to_string(bodyCap_) + " bytes";
    } else if (result == CURLE_ABORTED_BY_CALLBACK) {
        error_ = "stopped: the engine is shutting down";
    } else if (result != CURLE_OK) {
        error_ = curl_easy_strerror(result);
        if (*detail) error_ += std::string(": ") + detail;
    } else if (status_ < 200 || status_ > 299) {
        error_ = "HTTP status " + std::to_string(status_);
    }
}

WebService::WebService(JobRunner& jobs, const GameClock& clock, bool offline)
    : jobs_(jobs), clock_(clock), offline_(offline), hasRoute_(Network::HasRoute) {
    // Once per process, before any transfer, while no worker thread uses libcurl yet.
    std::call_once(gCurlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

WebService::~WebService() { AbortAll(); }

std::shared_ptr<WebRequest> WebService::Get(const std::string& url, size_t bodyCap) {
    return Send(url, WebRequest::Method::Get, {}, bodyCap);
}

// Builds a form body of escaped pairs: a = "1 2" and b = "3" give a=1%202&b=3.
std::shared_ptr<WebRequest> WebService::Post(const std::string& url, const WebForm& form, size_t bodyCap) {
    std::string body;
    for (const auto& [name, value] : form) {
        if (!body.empty()) body += '&';
        body += UrlEncode(name) + "=" + UrlEncode(value);
    }
    return Send(url, WebRequest::Method::Post, std::move(body), bodyCap);
}

std::shared_ptr<WebRequest> WebService::Send(const std::string& url, WebRequest::Method method, std::string postBody,
                                             size_t bodyCap) {
    std::shared_ptr<WebRequest> request(
        new WebRequest(url, method, std::move(postBody), bodyCap, timeouts_, clock_.FrameCount()));
    // A refused request is returned already done with its error set, so callers handle it like a
    // failed transfer. It does not enter inFlight_.
    if (offline_) {
        request->Fail("offline: the internet is not reachable");
    } else if (!IsWebAddress(url)) {
        request->Fail("only http and https addresses are fetched, not \"" + url + "\"");
    } else {
        inFlight_.push_back(request);
        // The job holds its own shared pointer, so the request outlives both the caller's copy and
        // the one in inFlight_ while the transfer runs.
        jobs_.Run(request, [request, abort = abort_] { request->Perform(*abort); });
    }
    return request;
}

void WebService::ReleaseFinished() {
    // A routine never resumes in the frame in which it began to wait, so a request sent in this frame stays
    // pending until the next one, even when it is already done.
    uint64_t frame = clock_.FrameCount();
    std::erase_if(inFlight_, [frame](const auto& r) { return r->IsDone() && r->sentFrame_ < frame; });
}

}  // namespace engine
