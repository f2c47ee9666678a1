// The fields of a whole document: the form's field tree, then the widgets on
// the pages that the tree misses (adopted with the tree above them), each
// widget ranked in the tab order. Every form operation lists afresh.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cos/document.h"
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
// The fields at and below one top-level field as the listing gives them,
// their widgets placed on the given page (a zero-based index) only and
// without tab positions: a field just added is read back without listing
// the whole form.
std::vector<Field> fields_under(const cos::Document& doc, cos::ObjRef top_field, std::size_t page);

// The catalog's /AcroForm dictionary, read in place: its /CO and /Fields
// may be long, and every appearance built and every recalculation reads it.
class FormDict {
 public:
  FormDict() = default;
  explicit operator bool() const { return dict_ != nullptr; }
  const cos::Dict& operator*() const { return *dict_; }
  const cos::Dict* operator->() const { return dict_; }

 private:
  friend FormDict acroform(const cos::Document& doc);
  // What keeps the dictionary alive: the catalog, and the form object when
  // the catalog refers to it.
  cos::SharedObject catalog_;
  cos::SharedObject form_;
  const cos::Dict* dict_ = nullptr;
};

// None when the catalog has no /AcroForm dictionary.
FormDict acroform(const cos::Document& doc);

// The page objects in document order.
std::vector<cos::ObjRef> page_refs(const cos::Document& doc);

// Where each reference of the pages' /Annots arrays stands (the first page
// and position win).
PageMap page_map(const cos::Document& doc, const std::vector<cos::ObjRef>& pages);

}  // namespace tavrel::forms
