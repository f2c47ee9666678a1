// Validates the signatures of arbitrary files twice with one digest cache
// (the second run answering from it), then once more after an edit that
// adds a document time-stamp dictionary, so that the candidate merge runs
// too. The two runs over the same bytes must agree, and every record's
// covered length must lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cos/document.h"
#include "sign/validation.h"

using namespace tavrel;
using namespace tavrel::sign;

namespace {

// The clock of signatures that carry no time.
constexpr der::Time kNow{2025, 1, 1, 0, 0, 0};

std::size_t verdicts(const std::vector<pdf::SignatureInfo>& records, std::size_t size) {
  std::size_t sum = 0;
  for (const pdf::SignatureInfo& r : records) {
    if (r.covered_length > size) std::abort();
    sum = sum * 31 + static_cast<std::size_t>(r.status) * 7 + r.messages.size() + r.revision;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cos::SharedBuffer bytes = std::make_shared<const cos::Buffer>(data, data + size);
  (void)pdf::fingerprint(bytes->span());
  auto opened = cos::Document::open(bytes);
  if (!opened) return 0;
  pdf::DigestCache cache;
  const auto first = pdf::list_cached(*opened, bytes, {}, cache, kNow);
  const auto second = pdf::list_cached(*opened, bytes, {}, cache, kNow);
  if (first.size() != second.size() || verdicts(first, size) != verdicts(second, size)) std::abort();
  cos::Document edited = opened->clone();
  cos::Dict stamp;
  stamp.set("Type", cos::Object::name("DocTimeStamp"));
  stamp.set("SubFilter", cos::Object::name("ETSI.RFC3161"));
  stamp.set("ByteRange", cos::Object(cos::Array{}));
  edited.add(std::move(stamp));
  (void)verdicts(pdf::list_cached(edited, bytes, {}, cache, kNow), size);
  return 0;
}
