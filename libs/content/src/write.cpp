/*
 * Turns operations back into content stream text that parse can read, appending to the caller's
 * buffer, with operands before their operator and a line feed after each operation.
 */
#include "content/op.h"
#include "cos/writer.h"

namespace tavrel::content {
namespace {

void append(cos::Buffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

void write_op(const Op& op, cos::Buffer& out) {
  if (op.inline_image) {
    append(out, "BI");
    for (const auto& [key, value] : op.inline_image->dict) {
      out.push_back(' ');
      cos::writer::write_name(key, out);
      out.push_back(' ');
      cos::writer::serialize(value, out);
    }
    append(out, " ID ");
    out.insert(out.end(), op.inline_image->data.begin(), op.inline_image->data.end());
    // The parser drops one byte after ID and the white space before EI, so neither separator
    // becomes image data.
    append(out, "\nEI\n");
    return;
  }
  for (const cos::Object& operand : op.operands) {
    cos::writer::serialize(operand, out);
    out.push_back(' ');
  }
  append(out, op.operator_name);
  out.push_back('\n');
}

cos::Buffer serialize_ops(std::span<const Op> ops) {
  cos::Buffer out;
  for (const Op& op : ops) write_op(op, out);
  return out;
}

}  // namespace tavrel::content
