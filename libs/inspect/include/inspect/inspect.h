// The document inspection: the overview of a PDF file (version, pages with
// their geometry, and everything the structure walk finds) from its bytes.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "cos/document.h"
#include "inspect/records.h"
#include "render/config.h"
#include "render/interpreter.h"

namespace tavrel::inspect {

// Pages and version come from the interpreter that draws the pages; the
// rest is read through the object layer, or through the fallback reader when
// that reading is not faithful. Only the interpreter and a document without
// pages fail the inspection; a structure that cannot be read becomes a
// warning. With `keep`, what the inspection read (the parsed document and
// the views over it) is handed to the caller instead of being taken apart:
// a program that ends right after can leave it to the operating system.
std::expected<DocInfo, render::OpenError> inspect(const cos::SharedBuffer& bytes, const cos::Credential& credential,
                                                  Scope scope = Scope::Full,
                                                  std::shared_ptr<const void>* keep = nullptr);
std::expected<DocInfo, render::OpenError> inspect(const cos::SharedBuffer& bytes, const cos::Credential& credential,
                                                  const render::Interpreter& interpreter, Scope scope = Scope::Full,
                                                  std::shared_ptr<const void>* keep = nullptr);

// The overview's entry for the page at `index` (from 0), as the interpreter
// reads it: the visible part of its boxes and its displayed size.
PageInfo page_info(std::size_t index, const render::PageGeometry& geometry);

}  // namespace tavrel::inspect
