#pragma once
// The platform's side of a web request, one implementation per platform: WebTransferCurl.cpp (libcurl on a
// worker thread) and WebTransferFetch.cpp (the browser's fetch, asynchronous on the main thread). Either way
// the request is marked done once its result is complete, and a routine waiting for it goes on a frame later.
#include <atomic>
#include <memory>
#include <string>

namespace engine {

class JobRunner;
class WebRequest;

struct WebTransfer {
    // Sends `request`; `abort` turns true when the engine goes away, and a transfer still running then ends.
    static void Start(JobRunner& jobs, const std::shared_ptr<WebRequest>& request,
                      const std::shared_ptr<std::atomic<bool>>& abort);
    // The address a request goes to: a page resolves one without a scheme against its own; elsewhere it stays.
    static std::string Resolve(const std::string& address);
};

}  // namespace engine
