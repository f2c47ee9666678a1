// What reading one page's content may cost, all of it together: the bytes
// that its content streams and the forms it draws decode to, and the
// operations read from them (a form's operations count each time the form is
// read). Every reader that interprets whole pages keeps to the same limits,
// so that a page built to be huge stops each of them at the same point.
#pragma once

#include <cstdint>
#include <string>

#include "cos/object.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::content {

class PageBudget {
 public:
  // Decoded bytes of one page and what it draws.
  static constexpr std::uint64_t kBytes = std::uint64_t{1} << 30;
  // Operations read on one page, forms included as often as they are drawn.
  static constexpr std::uint64_t kOperations = 500'000;

  PageBudget() = default;
  PageBudget(std::uint64_t bytes, std::uint64_t operations)
      : bytes_(bytes), operations_(operations), byte_limit_(bytes), operation_limit_(operations) {}

  std::uint64_t bytes_left() const { return bytes_; }
  std::uint64_t operations_left() const { return operations_; }

  // Each takes `n` from what is left. When `n` is more, nothing is left, the
  // budget is spent and the call gives false.
  bool spend_bytes(std::uint64_t n) { return spend(bytes_, n, Spent::Bytes); }
  bool spend_operations(std::uint64_t n) { return spend(operations_, n, Spent::Operations); }

  // Whether a spend went past what was left.
  bool spent() const { return spent_ != Spent::No; }
  // What a reader refuses a page with once the budget is spent: "the page's
  // content decodes to more than {} bytes" or "the page's content has more
  // than {} operations", with the limit the budget was made with.
  std::string refusal() const {
    if (spent_ == Spent::Bytes)
      return "the page's content decodes to more than " + std::to_string(byte_limit_) + " bytes";
    return "the page's content has more than " + std::to_string(operation_limit_) + " operations";
  }

 private:
  enum class Spent : std::uint8_t { No, Bytes, Operations };
  bool spend(std::uint64_t& left, std::uint64_t n, Spent kind) {
    if (n <= left) {
      left -= n;
      return true;
    }
    left = 0;
    if (spent_ == Spent::No) spent_ = kind;
    return false;
  }

  std::uint64_t bytes_ = kBytes;
  std::uint64_t operations_ = kOperations;
  std::uint64_t byte_limit_ = kBytes;
  std::uint64_t operation_limit_ = kOperations;
  Spent spent_ = Spent::No;
};

// A stream decoded within what is left of the budget, which pays for it. A
// stream that decodes to more than is left spends the budget and gives the
// decoding error, as a stream that cannot be decoded does.
cos::CosResult<cos::Buffer> decode_within(const cos::Stream& stream, PageBudget& budget);

// Whether every stream of the page's /Contents decodes without damage, all
// of them within one page's byte budget. Readers decode damaged streams
// leniently (a stream whose bytes are not what its filter says gives
// nothing), so an edit that writes a page's content back refuses a page
// that fails this: the bytes it could not read would be lost. A missing or
// null entry (of the page or of its array) counts as empty content;
// anything else that is not a stream fails.
bool decodes_fully(const cos::Document& doc, const cos::Dict& page);

}  // namespace tavrel::content
