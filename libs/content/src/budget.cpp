/*
 * Ties stream decoding to a page's byte budget: one function charges the caller's budget for what
 * a stream decodes to, the other walks a page's Contents under a budget of its own and tells
 * whether its streams decode whole.
 */
#include "content/budget.h"

#include <algorithm>

#include "cos/document.h"
#include "filters/filters.h"

namespace tavrel::content {

// Exceeding the bound is told from other failures by the error's text; those others, such as an
// unknown filter, leave the budget untouched.
cos::CosResult<cos::Buffer> decode_within(const cos::Stream& stream, PageBudget& budget) {
  const std::uint64_t left = budget.bytes_left();
  auto decoded = stream.decoded_within(left);
  if (decoded) {
    budget.spend_bytes(decoded->size());
  } else if (decoded.error().message() == filters::FilterError::too_large(left).display()) {
    // The decoder stopped at the bound: the stream needs more than is left.
    budget.spend_bytes(left + 1);
  }
  return decoded;
}

bool decodes_fully(const cos::Document& doc, const cos::Dict& page) {
  const cos::Object* contents = page.get("Contents");
  if (!contents) return true;
  const cos::SharedObject resolved = doc.resolve(*contents);
  if (!resolved || resolved->is_null()) return true;
  const cos::Array single{*contents};
  const cos::Array* list = resolved->as_array();
  PageBudget budget;
  for (const cos::Object& entry : list ? *list : single) {
    const cos::SharedObject value = doc.resolve(entry);
    // An entry that resolves to nothing or to null holds no content to lose, so it is passed over,
    // while a number in its place fails.
    if (!value || value->is_null()) continue;
    const cos::Stream* stream = value->as_stream();
    if (!stream) return false;
    const filters::Chain chain = stream->filters();
    const std::uint64_t left = budget.bytes_left();
    if (chain.empty()) {
      if (!budget.spend_bytes(stream->data.span().size())) return false;
      continue;
    }
    auto decoded = filters::decode(chain, stream->data.span(), std::min(left, filters::kMaxBound));
    if (!decoded || !budget.spend_bytes(decoded->size())) return false;
  }
  return true;
}

}  // namespace tavrel::content
