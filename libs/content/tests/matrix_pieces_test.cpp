/*
 * Checks the matrix arithmetic and the mapping between joined text and single streams. The matrix
 * tests use small integer cases that can be worked by hand, then NaN, overflowing and nearly
 * singular input. The stream tests join short buffers, look up offsets in the result and splice
 * edits into it, including an operation that spans two streams.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "content/matrix.h"
#include "content/pieces.h"

namespace tavrel::content {
namespace {

using cos::Object;

cos::Buffer buf(std::string_view s) { return cos::Buffer(s.begin(), s.end()); }
std::vector<std::string> texts(const std::vector<cos::Buffer>& v) {
  std::vector<std::string> out;
  for (const auto& b : v) out.emplace_back(b.begin(), b.end());
  return out;
}

TEST(Matrix, ThenAppliesSelfFirst) {
  const Matrix scale{2, 0, 0, 3, 0, 0};
  const Matrix move{1, 0, 0, 1, 10, 20};
  EXPECT_EQ(scale.then(move), (Matrix{2, 0, 0, 3, 10, 20}));
  // Here the move comes first, so its offsets are scaled too: 10 * 2 = 20 and 20 * 3 = 60.
  EXPECT_EQ(move.then(scale), (Matrix{2, 0, 0, 3, 20, 60}));
  const Matrix turn{0, 1, -1, 0, 5, 7};
  const Point p{3, 4};
  EXPECT_EQ(turn.then(scale).apply(p), scale.apply(turn.apply(p)));
  EXPECT_EQ(Matrix::identity().then(turn), turn);
}

TEST(Matrix, FromOperands) {
  std::vector<Object> six{Object(1), Object(0.5), Object(0), Object(1), Object(-3), Object(4)};
  EXPECT_EQ(Matrix::from_operands(six), (Matrix{1, 0.5, 0, 1, -3, 4}));
  auto seven = six;
  seven.emplace_back(1);
  EXPECT_FALSE(Matrix::from_operands(seven));
  six[2] = Object::name("x");
  EXPECT_FALSE(Matrix::from_operands(six));
  EXPECT_FALSE(Matrix::from_operands({}));
}

TEST(Matrix, Bbox) {
  const Matrix turn{0, 1, -1, 0, 0, 0};
  // The turn sends (x, y) to (-y, x), so y from 2 to 5 becomes x from -5 to -2, and the bounds
  // have to be sorted anew.
  EXPECT_EQ(turn.bbox({1, 2, 3, 5}), (Rect{-5, 1, -2, 3}));
  EXPECT_EQ((Matrix{2, 0, 0, -1, 1, 1}).bbox({0, 0, 1, 1}), (Rect{1, 0, 3, 1}));
  // A NaN coordinate is passed over.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only the corners at x = 2 count, so both x bounds become 2.
  EXPECT_EQ(Matrix::identity().bbox({nan, 0, 2, 3}), (Rect{2, 0, 2, 3}));
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(Matrix::identity().bbox({nan, nan, nan, nan}), (Rect{big, big, -big, -big}));
}

TEST(Matrix, Invert) {
  const Matrix m{2, 1, 1, 3, 4, -5};
  const auto inv = m.invert();
  ASSERT_TRUE(inv);
  const Matrix round = m.then(*inv);
  for (double v : {round.a - 1, round.b, round.c, round.d - 1, round.e, round.f}) EXPECT_NEAR(v, 0, 1e-12);
  // The determinant is 8, which gives the offsets (0 * 8 - 4 * 6) / 8 = -3 and (0 * 6 - 2 * 8) / 8
  // = -2.
  EXPECT_EQ((Matrix{2, 0, 0, 4, 6, 8}).invert(), (Matrix{0.5, 0, 0, 0.25, -3, -2}));
  // Determinant 1e-14: below the bound.
  EXPECT_FALSE((Matrix{1e-7, 0, 0, 1e-7, 0, 0}).invert());
  // The product 1e400 overflows to infinity, which the finite test refuses.
  EXPECT_FALSE((Matrix{1e200, 0, 0, 1e200, 0, 0}).invert());
  EXPECT_FALSE((Matrix{std::nan(""), 0, 0, 1, 0, 0}).invert());
}

TEST(Pieces, JoinAndLookups) {
  const std::vector<cos::Buffer> streams{buf("q"), buf("Q")};
  const Pieces p = Pieces::join(streams);
  EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), "q\nQ\n");
  // Each end counts the line feed, so it is also the start of the next stream, while range leaves
  // that byte out.
  EXPECT_EQ(p.ends, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(p.range(0), (Range{0, 1}));
  EXPECT_EQ(p.range(1), (Range{2, 3}));
  EXPECT_EQ(p.range(2), (Range{4, 4}));
  EXPECT_EQ(p.range(9), (Range{4, 4}));
  EXPECT_EQ(p.piece_of(0), 0u);
  EXPECT_EQ(p.piece_of(1), 0u);  // the line feed after stream 0
  EXPECT_EQ(p.piece_of(2), 1u);
  EXPECT_EQ(p.piece_of(100), 1u);
  // With no streams the lookup gives 0, which is not a valid index then.
  EXPECT_EQ(Pieces{}.piece_of(3), 0u);
  EXPECT_EQ(Pieces{}.range(0), (Range{0, 0}));

  const Parsed parsed = p.parse();
  ASSERT_EQ(parsed.ops.size(), 2u);
  EXPECT_EQ(parsed.ops[1].range, (Range{2, 3}));
  EXPECT_EQ(p.pieces_of(parsed.ops[1]), (std::pair<std::size_t, std::size_t>{1, 1}));
}

TEST(Pieces, OperationAcrossStreams) {
  // A page whose operands end one stream and whose operator starts the next.
  const std::vector<cos::Buffer> streams{buf("q 1 0 0"), buf("1 0 0 cm"), buf("Q")};
  const Pieces p = Pieces::join(streams);
  const Parsed parsed = p.parse();
  ASSERT_EQ(parsed.ops.size(), 3u);
  const Op& cm = parsed.ops[1];
  EXPECT_EQ(cm.operands.size(), 6u);
  // The operation covers offsets 2 to 16 and the second stream starts at 8, so its first byte lies
  // in stream 0 and its last, at 15, in stream 1.
  EXPECT_EQ(p.pieces_of(cm), (std::pair<std::size_t, std::size_t>{0, 1}));

  // Replacing it removes its bytes from both streams and puts the new text
  // into the first.
  const Pieces::Edit edits[] = {{cm.range.start, cm.range.end, buf("2 0 0 2 0 0 cm\n")}};
  // The emptied stream keeps its place in the result, so that results still match streams by
  // index.
  EXPECT_EQ(texts(p.splice(edits)), (std::vector<std::string>{"q 2 0 0 2 0 0 cm\n", "", "Q"}));
}

TEST(Pieces, Splice) {
  const std::vector<cos::Buffer> qQ{buf("q"), buf("Q")};
  const Pieces two = Pieces::join(qQ);
  // The joined text has offsets 0 to 3 and length 4. An edit at 7 is therefore clamped to 4, which
  // belongs to the last stream, and one at 1 sits on the first line feed, which belongs to stream
  // 0.
  struct Case {
    const char* name;
    std::vector<Pieces::Edit> edits;
    std::vector<std::string> out;
  } cases[] = {
      {"none", {}, {"q", "Q"}},
      {"everything", {{0, 4, buf("X")}}, {"X", ""}},
      {"on the joining line feed", {{1, 1, buf("a")}}, {"qa", "Q"}},
      {"at the start of the second", {{2, 2, buf("a")}}, {"q", "aQ"}},
      {"overlapping: the second starts where the first ended", {{0, 3, buf("A")}, {1, 2, buf("B")}}, {"A", "B"}},
      {"deletion", {{0, 1, {}}}, {"", "Q"}},
      {"past the end", {{7, 9, buf("z")}}, {"q", "Qz"}},
      {"line feeds in a replacement are kept", {{0, 1, buf("a\nb")}}, {"a\nb", "Q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(two.splice(c.edits)), c.out);
  }
  // There is no stream to take the replacement, so it is dropped.
  const Pieces::Edit lost[] = {{0, 0, buf("x")}};
  EXPECT_TRUE(Pieces{}.splice(lost).empty());
}

}  // namespace
}  // namespace tavrel::content
