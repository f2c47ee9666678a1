// Small readers of form objects shared by the walk, the listing and the
// action readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/document.h"
#include "forms/field.h"

namespace tavrel::forms::detail {

// What a reader decodes of one stream at most: 1 GiB.
inline constexpr std::uint64_t kDecodeBound = 1073741824;

// The dictionary of a dictionary or of a stream; null for anything else.
inline const cos::Dict* dict_of(const cos::SharedObject& object) { return object ? object->dict_of() : nullptr; }

// The text of a string (by the text-string rules) or of a name; none for
// anything else.
std::optional<std::string> text_of(const cos::Object& value);

// `forms::values_of` and `forms::script` with a decode bound.
std::vector<std::string> values_within(const cos::Document& doc, const cos::Object* value, std::uint64_t bound);
std::optional<std::string> script_within(const cos::Document& doc, const cos::Object& action, std::uint64_t bound);

// The object under `ref` as the document gives it, without adding it to
// the document's shared cache when it has to be loaded: a listing reads
// each field once and keeps what it found, and a form of a few hundred
// thousand fields would otherwise stay in memory whole beside it.
cos::SharedObject read_apart(const cos::Document& doc, cos::ObjRef ref);

// The full name of the field dictionary a reference names: the /T texts up
// its /Parent chain (at most 65 dictionaries, cycle-safe) joined with ".";
// when it has none, the referenced string or name itself.
std::optional<std::string> full_name_of(const cos::Document& doc, cos::ObjRef ref);

}  // namespace tavrel::forms::detail

namespace tavrel::forms {

// Reads one more widget of `field`: one that names the field as its /Parent
// while the field's /Kids omit it.
void add_widget(const cos::Document& doc, Field& field, cos::ObjRef widget, const PageMap& pages);
// What a node inherits through the dictionaries written in place as its
// /Parent (a parent that is no object of its own), applied from the
// outermost in over `top`.
Inherited inline_parents(const cos::Document& doc, const cos::Dict& node, const Inherited& top, WalkState& state);

}  // namespace tavrel::forms
