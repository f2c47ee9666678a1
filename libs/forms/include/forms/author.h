// Changing a form's fields.
#pragma once

#include <string_view>

#include "forms/error.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms::author {

// Removes the field's widgets from the pages and the field from its parent's
// /Kids or the form's /Fields. The objects themselves stay, unreferenced.
FormResult<> delete_field(cos::Document& doc, std::string_view name);

}  // namespace tavrel::forms::author
