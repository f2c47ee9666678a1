// The page budget that every page reader keeps to: the operations a parse
// may read, and the bytes streams may decode to, with the refusal texts.
#include "content/budget.h"

#include <gtest/gtest.h>

#include <string>

#include "content/op.h"
#include "content/pieces.h"
#include "cos/document.h"
#include "filters/filters.h"

namespace tavrel::content {
namespace {

TEST(PageBudget, ParseStopsAtItsOperationLimit) {
  const std::string text = "1 0 0 1 0 0 cm q (a) Tj Q";
  const Parsed whole = parse(text);
  ASSERT_EQ(whole.ops.size(), 4u);
  EXPECT_FALSE(whole.cut);
  for (std::size_t most = 0; most <= 5; ++most) {
    const Parsed p = parse(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), most);
    EXPECT_EQ(p.cut, most < 4) << most;
    ASSERT_EQ(p.ops.size(), std::min<std::size_t>(most, 4)) << most;
    for (std::size_t i = 0; i < p.ops.size(); ++i) EXPECT_EQ(p.ops[i], whole.ops[i]) << most;
    EXPECT_EQ(p.skipped, 0u) << most;
  }
  const cos::Buffer bytes(text.begin(), text.end());
  const std::vector<cos::Buffer> streams{bytes, bytes};
  EXPECT_EQ(Pieces::join(streams).parse(7).ops.size(), 7u);
  EXPECT_TRUE(Pieces::join(streams).parse(7).cut);
}

TEST(PageBudget, SpendingAndRefusals) {
  PageBudget budget(10, 3);
  EXPECT_TRUE(budget.spend_operations(3));
  EXPECT_TRUE(budget.spend_bytes(4));
  EXPECT_FALSE(budget.spent());
  EXPECT_EQ(budget.bytes_left(), 6u);
  EXPECT_FALSE(budget.spend_operations(1));
  EXPECT_TRUE(budget.spent());
  EXPECT_EQ(budget.operations_left(), 0u);
  EXPECT_EQ(budget.refusal(), "the page's content has more than 3 operations");
  EXPECT_EQ(PageBudget().refusal(), "the page's content has more than 500000 operations");

  // Decoding pays from the bytes left: the stream that needs more than is
  // left spends the budget and gives the decoding error.
  const std::string plain(6, 'x');
  const cos::Stream stream = cos::Stream::flate({}, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), 6));
  PageBudget bytes(13, 100);
  ASSERT_TRUE(decode_within(stream, bytes));
  ASSERT_TRUE(decode_within(stream, bytes));
  EXPECT_EQ(bytes.bytes_left(), 1u);
  EXPECT_FALSE(bytes.spent());
  EXPECT_FALSE(decode_within(stream, bytes));
  EXPECT_TRUE(bytes.spent());
  EXPECT_EQ(bytes.refusal(), "the page's content decodes to more than 13 bytes");

  // A stream that cannot be decoded at all spends nothing.
  cos::Stream broken = stream;
  broken.dict.set("Filter", cos::Object::name("NoSuchFilter"));
  PageBudget untouched(13, 100);
  EXPECT_FALSE(decode_within(broken, untouched));
  EXPECT_FALSE(untouched.spent());
  EXPECT_EQ(untouched.bytes_left(), 13u);
}

// Whether a page's streams decode whole: lenient reading turns damaged data
// into less content, which an edit writing the page back would lose.
TEST(PageContent, DecodesFully) {
  cos::Document doc = cos::Document::new_empty();
  const auto add = [&](std::string_view filter, const cos::Buffer& raw) {
    cos::Dict dict;
    if (!filter.empty()) dict.set("Filter", cos::Object::name(filter));
    return cos::Object(cos::ObjRef{doc.add(cos::Object(cos::Stream::from_raw(std::move(dict), raw))), 0});
  };
  const std::string text = "0 0 9 9 re f";
  const cos::Buffer plain(text.begin(), text.end());
  const cos::Buffer flate = filters::encode_flate(plain);
  const cos::Object good = add("FlateDecode", flate);
  const cos::Object raw = add("", plain);
  const cos::Object not_flate = add("FlateDecode", plain);
  const cos::Object cut = add("FlateDecode", cos::Buffer(flate.begin(), flate.end() - 6));
  const cos::Object unknown = add("NoSuchFilter", plain);
  const cos::Object number = cos::Object(cos::ObjRef{doc.add(cos::Object(5)), 0});
  const struct {
    std::optional<cos::Object> contents;
    bool whole;
  } cases[] = {
      {std::nullopt, true},
      {good, true},
      {raw, true},
      {cos::Object(cos::Array{good, raw, cos::Object(), cos::Object(cos::ObjRef{900, 0})}), true},
      {not_flate, false},
      {cut, false},
      {unknown, false},
      {cos::Object(cos::Array{good, not_flate}), false},
      {cos::Object(cos::Array{good, number}), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    cos::Dict page;
    if (cases[i].contents) page.set("Contents", *cases[i].contents);
    EXPECT_EQ(decodes_fully(doc, page), cases[i].whole) << i;
  }
}

}  // namespace
}  // namespace tavrel::content
