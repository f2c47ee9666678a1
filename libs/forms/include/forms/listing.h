// The fields of a whole document: the form's field tree, then the widgets on
// the pages that the tree misses (adopted with the tree above them), each
// widget ranked in the tab order. Every form operation lists afresh.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cos/object.h"
#include "forms/field.h"

namespace tavrel::forms {

struct Listing {
  // Tree fields in walk order, then adopted fields.
  std::vector<Field> fields;
  // How many fields came from the page annotations.
  std::size_t adopted = 0;
};

Listing fields_with_adopted(const cos::Document& doc);
std::vector<Field> fields(const cos::Document& doc);

// A copy of the catalog's /AcroForm dictionary.
std::optional<cos::Dict> acroform(const cos::Document& doc);

// The page objects in document order.
std::vector<cos::ObjRef> page_refs(const cos::Document& doc);

// Where each reference of the pages' /Annots arrays stands (the first page
// and position win).
PageMap page_map(const cos::Document& doc, const std::vector<cos::ObjRef>& pages);

}  // namespace tavrel::forms
