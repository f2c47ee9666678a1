#include "content/budget.h"

#include "filters/filters.h"

namespace tavrel::content {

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

}  // namespace tavrel::content
