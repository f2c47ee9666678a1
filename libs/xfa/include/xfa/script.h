// What the engine's XFA runner and the write-back share of a document's
// form: its template as the runner and the data paths see it.
#pragma once

#include "xfa/error.h"
#include "xfa/model.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::xfa::script {

// The document's template, its parse warnings dropped. Fails with "not an
// XFA form" without packets, with the template error "the XFA packets hold
// no template" when their text is blank, else as `xfa::parse::parse`.
XfaResult<model::Template> template_of(const cos::Document& doc);

}  // namespace tavrel::xfa::script
