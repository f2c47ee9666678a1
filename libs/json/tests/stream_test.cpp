#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/stream.h"
#include "json/write.h"
#include "print.h"

namespace tavrel::json {
namespace {

// Gives `v` to the stream as a listing would: objects and arrays opened,
// keyed and closed piece by piece down to `whole_below` levels, whole values
// below that.
void give(Stream& s, const Value& v, int whole_below) {
  if (whole_below <= 0 || !(v.is_array() || v.is_object())) return s.value(v);
  if (const Array* a = v.as_array()) {
    s.begin_array();
    for (const Value& item : *a) give(s, item, whole_below - 1);
  } else {
    s.begin_object();
    for (const Member& m : *v.as_object()) {
      s.key(m.key);
      give(s, m.value, whole_below - 1);
    }
  }
  s.end();
}

// The text streamed piece by piece is write()'s text of the same value,
// whatever the piece size and however much is given whole; the value built
// from the same pieces is the value.
TEST(Stream, TextAndValueAsWriteGivesThem) {
  Array rows;
  for (int i = 0; i < 50; ++i)
    rows.push_back(Object{{"n", i}, {"name", std::string(static_cast<std::size_t>(i % 7), 'x') + "\"\n"}});
  const Value cases[] = {
      Object{{"count", 50}, {"rows", rows}, {"truncated", false}, {"unsupported", Array{}}},
      Array{Array{}, Object{}, Array{Array{1, 2.5}, nullptr}, Object{{"a", Object{}}, {"b", Array{Object{}}}}},
      Object{},
      Array{},
      Value("lone"),
      Value(-3),
  };
  for (const Value& v : cases)
    for (const Style style : {Style::Compact, Style::Pretty})
      for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 20})
        for (const int whole_below : {0, 1, 2, 5}) {
          std::string joined;
          std::size_t pieces = 0;
          TextStream text(style, piece, [&](std::string_view p) {
            joined += p;
            ++pieces;
          });
          give(text, v, whole_below);
          text.finish();
          EXPECT_EQ(joined, write(v, style)) << write(v) << " piece " << piece << " whole below " << whole_below;
          if (piece == 1 && v == cases[0] && whole_below == 2) {
            EXPECT_GT(pieces, 50u);
          }
          EXPECT_EQ(built([&](Stream& s) { give(s, v, whole_below); }), v) << write(v);
        }
}

}  // namespace
}  // namespace tavrel::json
