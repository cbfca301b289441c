#pragma once
// Weak handles to scene objects and components. A routine or a tween that outlives what it points at
// asks the handle first: once the target is destroyed the handle answers null instead of dangling.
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
    T* Get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const char> token_;
};

}  // namespace engine
