// Web requests in a page, through the browser's fetch (an XMLHttpRequest underneath): asynchronous on the main
// thread, so no worker is needed. The browser's own rules apply on top of ours: a page reaches another origin
// only where that origin allows it (CORS), and a page served over https reaches only https addresses.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>

#include "engine/web/WebRequest.h"
#include "engine/web/WebTransfer.h"

namespace engine {

namespace {

EM_JS(char*, ResolveAgainstPage, (const char* address), {
    var text = UTF8ToString(address);
    var resolved = text;
    try {
        resolved = new URL(text, document.baseURI).href;
    } catch (e) {
    }
    var size = lengthBytesUTF8(resolved) + 1;
    var out = _malloc(size);
    stringToUTF8(resolved, out, size);
    return out;
});

// The browser follows redirects itself; an answer that came from another origin than the one asked is refused
// afterwards, so that no server named in a redirect can answer in place of ours. Where the transfer cannot be
// found, the answer counts as foreign. (Emscripten 3.1.6 keeps transfer N's XMLHttpRequest at Fetch.xhrs[N - 1].)
// clang-format off
EM_JS(int, AnsweredFromAnotherOrigin, (unsigned id, const char* address), {
    var xhr = (typeof Fetch !== 'undefined' && Fetch.xhrs) ? Fetch.xhrs[id - 1] : undefined;
    if (!xhr) return 1;
    if (!xhr.responseURL) return 0;
    try {
        return new URL(xhr.responseURL).origin !== new URL(UTF8ToString(address)).origin ? 1 : 0;
    } catch (e) {
        return 1;
    }
});
// clang-format on

// What a transfer in flight holds; it lives until the browser's last word on the transfer.
struct Flight {
    std::shared_ptr<WebRequest> request;
    std::shared_ptr<std::atomic<bool>> abort;
    double startedMs = 0;
    std::string body;  // the form, kept alive while the browser sends it
};

}  // namespace

struct WebTransferCallbacks {
    static void Finish(emscripten_fetch_t* fetch, bool success) {
        auto* flight = static_cast<Flight*>(fetch->userData);
        WebRequest& r = *flight->request;
        if (!r.IsDone()) {
            r.status_ = fetch->status;
            uint64_t size = fetch->numBytes;
            if (size > r.bodyCap_ || fetch->totalBytes > r.bodyCap_) {
                r.error_ = "the answer is larger than " + std::to_string(r.bodyCap_) + " bytes";
            } else {
                if (fetch->data && size) r.body_.assign(fetch->data, fetch->data + size);
                if (flight->abort->load()) {
                    r.error_ = "stopped: the engine is shutting down";
                } else if (!success || r.status_ < 200 || r.status_ > 299) {
                    if (r.status_ != 0) {
                        r.error_ = "HTTP status " + std::to_string(r.status_);
                    } else if (emscripten_get_now() - flight->startedMs >=
                               static_cast<double>(r.timeouts_.total) / 1000) {
                        r.error_ = "the request timed out";
                    } else {
                        r.error_ =
                            "the browser could not complete the request (no network, or blocked: another "
                            "origin that does not allow this page, or http from an https page)";
                    }
                } else if (AnsweredFromAnotherOrigin(fetch->id, r.url_.c_str())) {
                    r.error_ = "the answer came from another server (a redirect, not followed)";
                }
            }
            r.MarkDone();
        }
        emscripten_fetch_close(fetch);
        delete flight;
    }

    static void Success(emscripten_fetch_t* fetch) { Finish(fetch, true); }
    static void Error(emscripten_fetch_t* fetch) { Finish(fetch, false); }

    // The cap is kept while the answer arrives: a request that outgrows it ends there. The browser still
    // finishes the transfer (within the time limit), but nothing more of it is kept.
    static void Progress(emscripten_fetch_t* fetch) {
        auto* flight = static_cast<Flight*>(fetch->userData);
        WebRequest& r = *flight->request;
        if (r.IsDone()) return;
        if (fetch->dataOffset + fetch->numBytes > r.bodyCap_ || fetch->totalBytes > r.bodyCap_) {
            r.status_ = fetch->status;
            r.error_ = "the answer is larger than " + std::to_string(r.bodyCap_) + " bytes";
            r.MarkDone();
        } else if (flight->abort->load()) {
            r.error_ = "stopped: the engine is shutting down";
            r.MarkDone();
        }
    }

    static void Start(const std::shared_ptr<WebRequest>& request, const std::shared_ptr<std::atomic<bool>>& abort) {
        auto* flight = new Flight{request, abort, emscripten_get_now(), request->postBody_};
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        const bool post = request->method_ == WebRequest::Method::Post;
        std::strcpy(attr.requestMethod, post ? "POST" : "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = static_cast<unsigned long>((request->timeouts_.total + 999) / 1000);
        attr.onsuccess = Success;
        attr.onerror = Error;
        attr.onprogress = Progress;
        attr.userData = flight;
        static const char* const kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
        static const char* const kTextHeaders[] = {"Content-Type", "text/plain; charset=utf-8", nullptr};
        if (post) {
            attr.requestHeaders = request->plainText_ ? kTextHeaders : kFormHeaders;
            attr.requestData = flight->body.data();
            attr.requestDataSize = flight->body.size();
        }
        emscripten_fetch(&attr, request->url_.c_str());
    }
};

void WebTransfer::Start(JobRunner&, const std::shared_ptr<WebRequest>& request,
                        const std::shared_ptr<std::atomic<bool>>& abort) {
    WebTransferCallbacks::Start(request, abort);
}

std::string WebTransfer::Resolve(const std::string& address) {
    if (address.empty() || address.find("://") != std::string::npos) return address;
    char* resolved = ResolveAgainstPage(address.c_str());
    std::string text = resolved;
    free(resolved);
    return text;
}

}  // namespace engine
