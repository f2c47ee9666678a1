// Numbering pages of a real-world file that has labels: qpdf reads back
// exactly the expected ranges, and the inspector shows the expected labels.
#include <gtest/gtest.h>

#include "corpus.h"
#include "engine/session.h"

namespace tavrel::engine {
namespace {

using cos::testing::capture;

TEST(CorpusLabels, NumberingKeepsTheOtherRanges) {
  const auto source = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf/11-pages-with-labels.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus";
  Session session;
  const DocId id = *session.open("labels.pdf", source, cos::testing::read_file(source), std::nullopt);
  // Pages 6 and 7 of "pre-" ×4, iv–vii, p–r become A-A and A-B.
  ASSERT_TRUE(session.apply(id, Edit::NumberPages{"A-", 5, 6, 1, 3}));
  const auto bytes = session.save_bytes(id).value();
  const cos::testing::TempDir dir;
  const auto out = dir / "numbered.pdf";
  cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

  const auto json = capture({"qpdf", "--json", "--json-key=pagelabels", out.string()});
  ASSERT_TRUE(json && json->status == 0);
  // qpdf shows /St 1 where the dictionary has none.
  std::string ranges;
  for (char c : json->out.substr(json->out.find("\"pagelabels\"")))
    if (c != ' ' && c != '\n') ranges += c;
  EXPECT_EQ(ranges,
            R"("pagelabels":[{"index":0,"label":{"/P":"u:pre-","/St":1}},{"index":4,"label":{"/S":"/r","/St":4}},)"
            R"({"index":5,"label":{"/P":"u:A-","/S":"/A","/St":1}},{"index":7,"label":{"/S":"/r","/St":7}},)"
            R"({"index":8,"label":{"/S":"/a","/St":16}}]})");

  Session reader;
  const DocId again = *reader.open("numbered.pdf", out, cos::testing::read_file(out), std::nullopt);
  std::vector<std::string> shown;
  for (const PageInfo& page : reader.get(again)->info.pages) shown.push_back(page.label);
  EXPECT_EQ(shown,
            (std::vector<std::string>{"pre-", "pre-", "pre-", "pre-", "iv", "A-A", "A-B", "vii", "p", "q", "r"}));
}

}  // namespace
}  // namespace tavrel::engine
