// Small helpers that the template's parsers share.
#pragma once

#include <optional>
#include <string>

#include "xml/xml.h"

namespace tavrel::xfa::parse {

// The element's text content trimmed; none without the element or when
// nothing is left.
std::optional<std::string> trimmed_text(std::optional<xml::Node> node);

// The trimmed text of "assist"/"toolTip".
std::optional<std::string> tool_tip_of(xml::Node node);

}  // namespace tavrel::xfa::parse
