// Figures and their page content: the content bytes of a page as the
// accessibility tools read them.
#pragma once

#include "content/budget.h"
#include "cos/document.h"

namespace tavrel::a11y::alt {

// The page's /Contents decoded: one stream's data, or the streams of an
// array joined, each followed by a newline (a stream that cannot be decoded
// gives the newline alone, anything else nothing). Empty when absent or
// undecodable. All of it together decodes within `budget`.
cos::Buffer page_content(const cos::Document& doc, const cos::Dict& page, tavrel::content::PageBudget& budget);
// Within a page budget of its own.
cos::Buffer page_content(const cos::Document& doc, const cos::Dict& page);

}  // namespace tavrel::a11y::alt
