#pragma once
// Parses a configuration or localization text; a text that is not well-formed XML, or has no document
// element, is logged with `what` and gives an empty node.
#include <pugixml.hpp>

#include <string>

#include "engine/core/Log.h"

namespace Assets::Code {

inline pugi::xml_node LoadXmlRoot(pugi::xml_document& doc, const std::string& text, const char* what) {
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        engine::Log::Error(std::string(what) + " is not well-formed XML: " + parsed.description() + " at offset " +
                           std::to_string(parsed.offset));
        return {};
    }
    pugi::xml_node root = doc.document_element();
    if (!root) engine::Log::Error(std::string(what) + " has no document element");
    return root;
}

}  // namespace Assets::Code
