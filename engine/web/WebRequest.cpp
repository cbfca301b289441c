/*
 * Builds web requests and tracks them until their results can be read. Get, Post and PostText go
 * through Send, which resolves the address, then either fails the request on the spot or lists it
 * in inFlight_ and hands it to WebTransfer. ReleaseFinished drops finished ones in a later frame
 * than the one they were sent in; abort_ is shared with the transfers, so one flag stops them.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Convert.h"
#include "engine/web/Network.h"
#include "engine/web/WebTransfer.h"

namespace engine {

namespace {

// `prefix` must be lower case, since only the letters of `text` are lowered.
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

}  // namespace

std::string UrlEncode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%' + ToHex(&c, 1);
        }
    }
    return out;
}

// The error is set before the request is marked done, so whoever sees it done can also read why.
void WebRequest::Fail(std::string why) {
    error_ = std::move(why);
    MarkDone();
}

WebService::WebService(JobRunner& jobs, const GameClock& clock, bool offline, std::string userAgent)
    : jobs_(jobs), clock_(clock), offline_(offline), userAgent_(std::move(userAgent)), hasRoute_(Network::HasRoute) {}

// Raises the flag without waiting; transfers are given shared ownership of it, so it can outlive
// the service.
WebService::~WebService() { AbortAll(); }

bool WebService::IsFetchable(const std::string& address) { return IsWebAddress(WebTransfer::Resolve(address)); }

std::shared_ptr<WebRequest> WebService::Get(const std::string& url, size_t bodyCap) {
    return Send(url, WebRequest::Method::Get, {}, bodyCap);
}

std::shared_ptr<WebRequest> WebService::Post(const std::string& url, const WebForm& form, size_t bodyCap) {
    // The pairs a = "x y" and b = "1&2" become a=x%20y&b=1%262: encoding leaves a bare & or = only
    // as a separator.
    std::string body;
    for (const auto& [name, value] : form) {
        if (!body.empty()) body += '&';
        body += UrlEncode(name) + "=" + UrlEncode(value);
    }
    return Send(url, WebRequest::Method::Post, std::move(body), bodyCap);
}

std::shared_ptr<WebRequest> WebService::PostText(const std::string& url, std::string text, size_t bodyCap) {
    return Send(url, WebRequest::Method::Post, std::move(text), bodyCap, true);
}

std::shared_ptr<WebRequest> WebService::Send(const std::string& address, WebRequest::Method method,
                                             std::string postBody, size_t bodyCap, bool plainText) {
    std::string url = WebTransfer::Resolve(address);
    std::shared_ptr<WebRequest> request(
        new WebRequest(url, method, std::move(postBody), bodyCap, timeouts_, clock_.FrameCount()));
    request->userAgent_ = userAgent_;
    request->plainText_ = plainText;
    // A request refused here comes back already done and never enters inFlight_, so Pending does
    // not count it.
    if (offline_) {
        request->Fail("offline: the internet is not reachable");
    } else if (!IsWebAddress(url)) {
        request->Fail("only http and https addresses are fetched, not \"" + url + "\"");
    } else {
        inFlight_.push_back(request);
        WebTransfer::Start(jobs_, request, abort_);
    }
    return request;
}

void WebService::ReleaseFinished() {
    // A routine never resumes in the frame in which it began to wait, so a request sent in this frame stays
    // pending until the next one, even when it is already done.
    uint64_t frame = clock_.FrameCount();
    // A request sent in frame 10 and done at once is kept in frame 10 and dropped in frame 11.
    std::erase_if(inFlight_, [frame](const auto& r) { return r->IsDone() && r->sentFrame_ < frame; });
}

}  // namespace engine
