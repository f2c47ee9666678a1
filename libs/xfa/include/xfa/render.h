// Opening a dynamic XFA form: whether the document carries one that must be
// laid out here, and laying it out into ordinary pages and fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xfa/error.h"
#include "xfa/layout.h"
#include "xfa/report.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::xfa {

// False for a document with an earlier layout record, without readable XFA
// packets, or whose AcroForm lists fields and does not ask for rendering (a
// static form). Reads only.
bool is_dynamic(const cos::Document& doc);

// A form laid out and not yet written: the warnings of packets left out,
// then those of parsing and layout; the length of the XFA text read.
struct LaidOut {
  layout::Form form;
  std::vector<std::string> warnings;
  std::uint64_t xfa_bytes = 0;
};

// The layout render_into writes, with its failures but "not an XFA form"
// only for a document without XFA packets, static forms laid out too; reads
// only.
XfaResult<LaidOut> lay_out(const cos::Document& doc);

// Lays the form out from its template, data and stored overrides and writes
// the pages and widgets into the document. Fails with "not an XFA form"
// unless is_dynamic, with the template error "the XFA packets hold no
// template" for blank packets and "the template laid out to no pages", and
// with the parser's, layout's and writer's errors; only a writer failure
// leaves the document changed, so callers pass a copy. The warnings of
// packets left out come first, then those of parsing, layout and writing,
// adjacent repeats merged.
XfaResult<Report> render_into(cos::Document& doc);

}  // namespace tavrel::xfa
