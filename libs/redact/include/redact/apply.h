// Applying redaction marks for good: what lies under them leaves the page
// content and the forms it paints, the annotations and form fields under
// them go, each mark draws its fill and overlay text, and a second reading
// of every page checks that nothing readable is left under the marks.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "cos/document.h"
#include "redact/error.h"

namespace tavrel::redact {

// Runs between the overlay and the verification; tests use it to leave
// something behind under a mark.
using BeforeVerification = std::function<void(cos::Document&)>;

// Applies the marks on the listed zero-based pages (every mark when none are
// listed); marks on other pages stay pending. NoMarks, with the document
// unchanged, when none is selected. Every other failure leaves the document
// part-way changed, so callers run this on a copy and drop it on error.
// Success sets the full-rewrite flag: the next save writes a new file
// without the old content.
RedactResult<Tally> apply(cos::Document& doc, const std::optional<std::vector<std::size_t>>& pages = std::nullopt,
                          const BeforeVerification& before_verification = {});

}  // namespace tavrel::redact
