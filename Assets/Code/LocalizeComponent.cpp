/*
 * Looks up Key in the localized strings and writes the result into the object's label or, without
 * a label, into its sprite as the image; OnEnable does nothing until Start has run.
 */
#include "Assets/Code/LocalizeComponent.h"

#include "Assets/Code/LocalizedStrings.h"
#include "engine/host/Engine.h"
#include "engine/io/Resources.h"
#include "engine/render/Rendering.h"

namespace Assets::Code {

void LocalizeComponent::Start() {
    started = true;
    Localize();
}

void LocalizeComponent::OnEnable() {
    if (started) Localize();
}

void LocalizeComponent::Localize() {
    auto* label = GetComponent<engine::TextRenderer>();
    auto* sprite = label ? nullptr : GetComponent<engine::SpriteRenderer>();
    if (!label && !sprite) return;
    // Without a Key the label's own text becomes the key. It is stored because the text is
    // overwritten below and could not serve as the key again.
    if (Key.empty() && label) Key = label->text;
    std::string value = Key.empty() ? std::string() : LocalizedStrings::Instance(GetScene())->GetString(Key);
    if (label) {
        // A field's label shows its placeholder, which is what gets the text.
        for (engine::Object* o = &GetObject(); o; o = o->Parent()) {
            if (auto* input = o->GetComponent<engine::TextInput>()) {
                if (input->label != label) break;
                input->defaultText = value;
                return;
            }
        }
        label->text = value;
        return;
    }
    sprite->image = value;
    if (auto size = GetEngine().GetResources().ImageSize(value)) sprite->size = *size;
}

}  // namespace Assets::Code
