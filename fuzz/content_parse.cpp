// Feeds arbitrary bytes to the content-stream parser, as one stream and cut
// into three joined streams, and splices each operation's range back.
#include <cstddef>
#include <cstdint>

#include "content/pieces.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const content::ByteSpan all(data, size);
  const content::Parsed whole = content::parse(all);
  for (const content::Op& op : whole.ops)
    if (op.range.start > op.range.end || op.range.end > size) __builtin_trap();

  const std::size_t a = size / 3, b = 2 * size / 3;
  const content::ByteSpan parts[] = {all.subspan(0, a), all.subspan(a, b - a), all.subspan(b)};
  const content::Pieces pieces = content::Pieces::join(parts);
  const content::Parsed joined = pieces.parse();
  std::vector<content::Pieces::Edit> edits;
  for (const content::Op& op : joined.ops) {
    (void)pieces.pieces_of(op);
    edits.push_back({op.range.start, op.range.end, cos::Buffer{'x'}});
  }
  const auto out = pieces.splice(edits);
  if (out.size() != 3) __builtin_trap();
  return 0;
}
