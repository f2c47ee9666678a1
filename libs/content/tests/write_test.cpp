/*
 * Checks the text written for operations and that parse reads it back to the same content. A table
 * fixes the exact form of numbers, strings, names and nested values. Inline images and a longer
 * mixed stream then go through writing and parsing, and are compared by value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/op.h"

namespace tavrel::content {
namespace {

using cos::Object;

// The buffer starts with a byte of its own that is cut off again, so a writer that cleared the
// buffer first would lose text here.
std::string written(const Op& op) {
  cos::Buffer out{'>'};  // write_op appends
  write_op(op, out);
  return std::string(out.begin() + 1, out.end());
}

TEST(Write, Operations) {
  // A real keeps a decimal point, so 3.0 stays apart from the integer 3, negative zero loses its
  // sign, and 1e-7 is written out in full because PDF numbers have no exponent form.
  struct Case {
    Op op;
    std::string out;
  } cases[] = {
      {Op("cm", {Object(1), Object(0), Object(0), Object(1), Object(0), Object(0)}), "1 0 0 1 0 0 cm\n"},
      {Op("q", {}), "q\n"},
      {Op("Tf", {Object::name("F1"), Object(12.5)}), "/F1 12.5 Tf\n"},
      {Op("Td", {Object(3.0), Object(-0.0)}), "3.0 0.0 Td\n"},
      {Op("Td", {Object(1e-7), Object(2)}), "0.0000001 2 Td\n"},
      {Op("Tj", {Object::string("a(b)\\\n")}), "(a\\(b\\)\\\\\\n) Tj\n"},
      {Op("TJ", {Object(cos::Array{Object::string("A"), Object(-20), Object::string("\x01\x02", true)})}),
       "[(A) -20 <0102>] TJ\n"},
      {Op("BDC", {Object::name("Span"), Object(cos::Dict{{"MCID", Object(3)}})}), "/Span <</MCID 3>> BDC\n"},
      {Op("Do", {Object::name("A B")}), "/A#20B Do\n"},
      {Op("d0", {Object(true), Object()}), "true null d0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.op), c.out);
  // An operand that is not a number the parser could have read is refused.
  EXPECT_THROW(written(Op("Td", {Object(1e-7), Object(std::nan(""))})), std::logic_error);
}

TEST(Write, InlineImage) {
  Op bi("BI", {Object(7)});  // operands of an inline image are not written
  bi.inline_image =
      InlineImage{cos::Dict{{"W", Object(2)}, {"H", Object(1)}, {"CS", Object::name("G")}}, cos::Buffer{1, 'E', 'I'}};
  // The literal is split because the E would otherwise be read as one more digit of the
  // hexadecimal escape. The EI in the data follows byte 1, which is not white space, so it does
  // not end the image when read back.
  EXPECT_EQ(written(bi), std::string("BI /W 2 /H 1 /CS /G ID \x01"
                                     "EI\nEI\n"));
  // It reads back as it was.
  const Parsed back = parse(written(bi));
  ASSERT_EQ(back.ops.size(), 1u);
  EXPECT_EQ(back.ops[0].inline_image, bi.inline_image);
}

TEST(Write, ParseWriteParseKeepsOperations) {
  const std::string in =
      "q 0.5 0 0 .25 10 -3 cm BT /F1 9 Tf [(Hello\\051) -250 <00410042>] TJ ET\n"
      "/OC /L1 BDC 1 0 0 rg 0 0 10 10 re f EMC % end\n"
      "BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI Q";
  const Parsed first = parse(in);
  ASSERT_EQ(first.skipped, 0u);
  const cos::Buffer bytes = serialize_ops(first.ops);
  const Parsed second = parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_EQ(second.ops.size(), first.ops.size());
  EXPECT_EQ(second.skipped, 0u);
  // Ranges are not compared: writing drops the comment and changes the line breaks, so offsets
  // move.
  for (std::size_t i = 0; i < first.ops.size(); ++i) {
    EXPECT_EQ(second.ops[i].operator_name, first.ops[i].operator_name);
    EXPECT_EQ(second.ops[i].operands, first.ops[i].operands) << first.ops[i].operator_name;
    EXPECT_EQ(second.ops[i].inline_image, first.ops[i].inline_image);
  }
  // Each operation is written on its own line.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<std::ptrdiff_t>(first.ops.size() + 1));
}

}  // namespace
}  // namespace tavrel::content
