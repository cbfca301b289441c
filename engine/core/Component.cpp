/*
 * Finds the scene, engine and runtime through the owning object, and turns a change of the enabled
 * flag into a callback that the scene makes. Apart from ClassName, these methods may follow the
 * object pointer, which starts null, so it must be set first.
 */
#include "engine/core/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/Scene.h"

namespace engine {

Scene& Component::GetScene() const { return object_->GetScene(); }
Engine& Component::GetEngine() const { return object_->GetScene().GetEngine(); }
Runtime& Component::GetRuntime() const { return object_->GetScene().GetRuntime(); }

void Component::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // The flag is already stored here, so a component that has not awoken, is marked or sits under
    // an inactive object changes without a callback.
    if (!awoken_ || marked_ || !object_->ActiveInHierarchy()) return;
    GetScene().Call(this, enabled ? &Component::OnEnable : &Component::OnDisable, enabled ? "OnEnable" : "OnDisable");
}

bool Component::IsActiveAndEnabled() const { return enabled_ && object_->ActiveInHierarchy(); }

bool Component::IsMarkedForDestroy() const { return marked_ || object_->IsMarkedForDestroy(); }

std::string Component::ClassName() const {
    // On a polymorphic object typeid gives the most derived class, not Component.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it must go back through free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string full = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

std::string Component::ToString() const { return object_->name + " (" + ClassName() + ")"; }

}  // namespace engine
