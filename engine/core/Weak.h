#pragma once
// Weak handles to scene objects and components. A routine or a tween that outlives what it points at
// asks the handle first: once the target is destroyed the handle answers null instead of dangling.
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace engine {

// Base of everything a Weak<T> can point at: a token that dies with the object.
class Living {
public:
    Living() = default;
    Living(const Living&) = delete;
    Living& operator=(const Living&) = delete;
    std::weak_ptr<const char> LifeToken() const { return token_; }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* target) : ptr_(target) {  // NOLINT(google-explicit-constructor): a handle is made from a pointer
        if (target) token_ = target->LifeToken();
    }
    // Null once the target is gone: what a caller that may outlive the target asks.
    T* Get() const { return token_.expired() ? nullptr : ptr_; }
    // Only for a target known to live. Reaching through a gone one would touch freed memory a step later, far from
    // the fault, so it stops here, loudly, in every build.
    T* operator->() const {
        T* target = Get();
        if (!target) {
            std::fputs(
                "Weak handle used with -> after its target was destroyed (or when it never had one); "
                "ask Get() first where the target can be gone\n",
                stderr);
            std::abort();
        }
        return target;
    }
    explicit operator bool() const { return Get() != nullptr; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const char> token_;
};

}  // namespace engine
