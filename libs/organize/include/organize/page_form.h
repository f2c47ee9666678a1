// One page of a document as a form XObject in another, to be drawn as a
// mark (a background, a watermark, an overlay) on the target's pages.
#pragma once

#include <cstddef>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize::import {

struct PageForm {
  // The new stream object in the target.
  cos::ObjRef form;
  // The page as displayed (its box, turned by its rotation), in points.
  double width = 0;
  double height = 0;
};

// Stores the page's content (every content stream decoded, joined, one line
// feed after each, compressed again) as a form whose bounding box is the
// page's visible box, whose matrix turns it as the page is displayed and
// moves it to the origin, and whose resources are a copy of the page's.
// The page's annotations and fields do not come along. A content stream
// that cannot be decoded fails with "page {} content: {}" (1-based) before
// the target changes.
OrganizeResult<PageForm> page_as_form(cos::Document& target, const cos::Document& source, std::size_t page);

}  // namespace tavrel::organize::import
