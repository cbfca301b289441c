// Web requests through libcurl, each on a worker thread of the job runner.
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/core/Guarded.h"
#include "engine/time/Jobs.h"
#include "engine/web/CurlSink.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebTransfer.h"

namespace engine {

namespace {

long ToMillis(Micros us) { return static_cast<long>(std::max<Micros>(1, (us + 999) / 1000)); }

// Loopback never goes through a proxy: a local server (ours, in tests) must be reached directly. The
// user's own exceptions still count, since naming CURLOPT_NOPROXY makes libcurl ignore the environment.
std::string NoProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return list + "," + value;
    }
    return list;
}

int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::once_flag gCurlReady;

}  // namespace

size_t CurlWrite(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<CurlSink*>(user);
    size_t length = size * count;
    const bool kept = RunGuarded("Keeping a web answer", [&] {
        if (sink->keep) {
            sink->keep(data, length);
            return;
        }
        if (length > sink->cap - sink->body->size()) {
            sink->overflow = true;
            length = 0;  // anything but the length given ends the transfer with a write error
            return;
        }
        sink->body->insert(sink->body->end(), data, data + length);
    });
    if (kept) return length;
    if (sink->failure.empty()) sink->failure = "the answer could not be kept";
    return 0;
}

void WebTransfer::Start(JobRunner& jobs, const std::shared_ptr<WebRequest>& request,
                        const std::shared_ptr<std::atomic<bool>>& abort) {
    // Once per process, before any transfer, while no worker thread uses libcurl yet.
    std::call_once(gCurlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    jobs.Run(request, [request, abort] {  // on the worker thread: the whole transfer, blocking
        WebRequest& r = *request;
        CURL* curl = curl_easy_init();
        if (!curl) {
            r.error_ = "libcurl could not start a transfer";
            return;
        }
        CurlSink sink;
        sink.body = &r.body_;
        sink.cap = r.bodyCap_;
        char detail[CURL_ERROR_SIZE] = {};
        const std::string noProxy = NoProxyList();
        curl_easy_setopt(curl, CURLOPT_URL, r.url_.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // A request is answered by the server it was sent to or not at all: a redirect would let any server that
        // is named in one answer in that server's stead, digest and all.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals cannot be used from a worker thread
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ToMillis(r.timeouts_.connect));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ToMillis(r.timeouts_.total));
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.bodyCap_));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbort);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort.get());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
        if (!r.userAgent_.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, r.userAgent_.c_str());
        curl_slist* headers = nullptr;
        if (r.method_ == WebRequest::Method::Post) {
            if (r.plainText_) {
                headers = curl_slist_append(headers, "Content-Type: text/plain; charset=utf-8");
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            }
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.postBody_.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.postBody_.size()));
        }
        CURLcode result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status_);
        char* redirect = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
        std::string redirectedTo = redirect ? std::string(redirect).substr(0, 200) : "";
        for (char& c : redirectedTo)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';  // the server's words go to the log
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);

        if (!sink.failure.empty()) {
            r.error_ = sink.failure;
        } else if (sink.overflow || result == CURLE_FILESIZE_EXCEEDED) {
            r.error_ = "the answer is larger than " + std::to_string(r.bodyCap_) + " bytes";
        } else if (result == CURLE_ABORTED_BY_CALLBACK) {
            r.error_ = "stopped: the engine is shutting down";
        } else if (result != CURLE_OK) {
            r.error_ = curl_easy_strerror(result);
            if (*detail) r.error_ += std::string(": ") + detail;
        } else if (r.status_ < 200 || r.status_ > 299) {
            r.error_ = "HTTP status " + std::to_string(r.status_);
            if (!redirectedTo.empty()) r.error_ += ", a redirect to " + redirectedTo + " (not followed)";
        }
    });
}

std::string WebTransfer::Resolve(const std::string& address) { return address; }

}  // namespace engine
