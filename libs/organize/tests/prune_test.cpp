#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "organize/extract.h"
#include "organize/prune.h"
#include "organize_fixture.h"

namespace tavrel::organize::prune {
namespace {

using testing::Doc;
using Keys = std::set<std::string>;

const std::string kImage =
    "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8 >>";

// The keys of a dictionary held (directly or by reference) at `path` below
// the object `num`; an empty path names the object itself.
Keys keys_at(const cos::Document& doc, std::uint32_t num, std::vector<std::string> path) {
  cos::SharedObject object = doc.get(num);
  for (const std::string& key : path) {
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    const cos::Object* value = dict ? dict->get(key) : nullptr;
    object = value ? doc.resolve(*value) : nullptr;
  }
  Keys out;
  if (const cos::Dict* dict = object ? object->dict_of() : nullptr)
    for (const auto& [key, value] : *dict) out.insert(key);
  return out;
}

// Three pages sharing resources 20, whose XObject dictionary 21 names the
// images Im1 to Im9 (objects 31 to 39); the pages draw Im2, Im5 and Im7.
Doc shared_images() {
  Doc d = Doc::flat(3);
  std::string names;
  for (int i = 1; i <= 9; ++i) {
    d.stream(30 + i, kImage, "x");
    names += "/Im" + std::to_string(i) + " " + std::to_string(30 + i) + " 0 R ";
  }
  d.obj(20, "<< /XObject 21 0 R /Font << /F1 22 0 R >> >>")
      .obj(21, "<< " + names + ">>")
      .obj(22, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const char* drawn[] = {"q /Im2 Do Q", "/Im5 Do", "/Im7 Do"};
  for (int p = 0; p < 3; ++p) {
    d.stream(40 + p, "<< >>", drawn[p]);
    d.obj(3 + p, "<< /Type /Page /Parent 1 0 R /Resources 20 0 R /Contents " + std::to_string(40 + p) + " 0 R >>");
  }
  return d;
}

TEST(Prune, SharedDictionaryKeepsWhatTheExtractedPagesDraw) {
  const Keys all = {"Im1", "Im2", "Im3", "Im4", "Im5", "Im6", "Im7", "Im8", "Im9"};
  struct Case {
    const char* what;
    void (*change)(Doc&);
    Keys kept;
  };
  const std::vector<Case> cases = {
      {"two pages drawing Im2 and Im5", [](Doc&) {}, {"Im2", "Im5"}},
      {"a Type 3 font without resources",
       [](Doc& d) { d.obj(22, "<< /Type /Font /Subtype /Type3 /CharProcs << >> >>"); }, all},
      {"a Type 3 font with resources",
       [](Doc& d) { d.obj(22, "<< /Subtype /Type3 /Resources << >> >>"); },
       {"Im2", "Im5"}},
      {"content that does not decode", [](Doc& d) { d.stream(41, "<< /Filter /NoSuchDecode >>", "/Im5 Do"); }, all},
      {"content as an array",
       [](Doc& d) { d.obj(4, "<< /Type /Page /Parent 1 0 R /Resources 20 0 R /Contents [41 0 R 42 0 R 7] >>"); },
       {"Im2", "Im5", "Im7"}},
  };
  for (const Case& c : cases) {
    Doc source = shared_images();
    c.change(source);
    const std::vector<std::size_t> pages = {0, 1};
    const cos::Document extracted = import::extract_pages(source.doc, pages).value();
    const PageList list = walk(extracted).value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(keys_at(extracted, list[1].ref.num, {"Resources", "XObject"}), c.kept) << c.what;
  }
}

TEST(Prune, DictionariesWithoutRecordedUseStayWhole) {
  Doc d = Doc::flat(2);
  d.stream(30, kImage, "x").stream(40, "<< >>", "5 Do /Missing Do");
  // The first page has no /Contents; the second draws only a name that its
  // dictionary lacks and a Do without a name.
  d.obj(3, "<< /Type /Page /Parent 1 0 R /Resources << /XObject << /A 30 0 R /B 30 0 R /C 30 0 R >> >> >>")
      .obj(4, "<< /Type /Page /Parent 1 0 R /Contents 40 0 R /Resources << /XObject << /A 30 0 R >> >> >>");
  ASSERT_TRUE(prune_unused(d.doc));
  EXPECT_EQ(keys_at(d.doc, 3, {"Resources", "XObject"}), (Keys{"A", "B", "C"}));
  EXPECT_EQ(testing::entry(d.doc, {4, 0}, "Resources"), testing::norm("<< /XObject << >> >>"));
}

TEST(Prune, FormsDrawFromTheirOwnResourcesOrFromTheirCallers) {
  Doc d = Doc::flat(1);
  d.stream(31, kImage, "a").stream(32, kImage, "b").stream(40, "<< >>", "/Fm1 Do /Fm2 Do");
  // Fm1 (50) draws ImA from resources of its own; Fm2 (51) has none and
  // draws ImB from the page's.
  d.stream(50, "<< /Subtype /Form /Resources << /XObject << /ImA 31 0 R /ImD 32 0 R >> >> >>", "/ImA Do")
      .stream(51, "<< /Type /XObject /Subtype /Form >>", "/ImB Do")
      .obj(3,
           "<< /Type /Page /Parent 1 0 R /Contents 40 0 R /Resources << /XObject << /Fm1 50 0 R /Fm2 51 0 R "
           "/ImB 32 0 R /ImC 31 0 R >> >> >>");
  ASSERT_TRUE(prune_unused(d.doc));
  EXPECT_EQ(keys_at(d.doc, 3, {"Resources", "XObject"}), (Keys{"Fm1", "Fm2", "ImB"}));
  EXPECT_EQ(keys_at(d.doc, 50, {"Resources", "XObject"}), (Keys{"ImA"}));
}

TEST(Prune, FormsNestedNineDeepKeepTheDeepestDictionaryWhole) {
  // Form k (object 50 + k) holds Next (form k + 1) and Unused, and draws Next.
  Doc d = Doc::flat(1);
  d.stream(30, kImage, "x").stream(40, "<< >>", "/Next Do");
  for (int k = 1; k <= 9; ++k)
    d.stream(
        50 + k,
        "<< /Subtype /Form /Resources << /XObject << /Next " + std::to_string(51 + k) + " 0 R /Unused 30 0 R >> >> >>",
        "/Next Do");
  d.obj(3,
        "<< /Type /Page /Parent 1 0 R /Contents 40 0 R /Resources << /XObject << /Next 51 0 R /Unused 30 0 R >> >> >>");
  ASSERT_TRUE(prune_unused(d.doc));
  EXPECT_EQ(keys_at(d.doc, 3, {"Resources", "XObject"}), (Keys{"Next"}));
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(keys_at(d.doc, 50 + k, {"Resources", "XObject"}), (Keys{"Next"})) << k;
  EXPECT_EQ(keys_at(d.doc, 59, {"Resources", "XObject"}), (Keys{"Next", "Unused"}));
}

TEST(Prune, AppearancesDrawFromThePageResources) {
  // The page draws ImA; the appearances of its annotations (a normal one
  // and the states of a rollover one) draw ImB and ImC from the page's
  // shared resources, which also hold the unused ImD.
  Doc d = Doc::flat(1);
  d.stream(31, kImage, "x").stream(40, "<< >>", "/ImA Do");
  d.obj(20, "<< /XObject << /ImA 31 0 R /ImB 31 0 R /ImC 31 0 R /ImD 31 0 R >> >>")
      .stream(50, "<< /Subtype /Form /BBox [0 0 1 1] >>", "/ImB Do")
      .stream(51, "<< /Subtype /Form /BBox [0 0 1 1] >>", "/ImC Do")
      .obj(60, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 1 1] /AP << /N 50 0 R >> >>")
      .obj(61, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /Off 50 0 R >> /R << /On 51 0 R >> >> >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Contents 40 0 R /Resources 20 0 R /Annots [60 0 R 61 0 R] >>");
  ASSERT_TRUE(prune_unused(d.doc));
  EXPECT_EQ(keys_at(d.doc, 20, {"XObject"}), (Keys{"ImA", "ImB", "ImC"}));
}

TEST(Prune, FormsDrawnManyTimesAreScannedOncePerResourcesAndDepth) {
  // Eight nested forms, each drawing the next ten times: 10^8 scans if each
  // drawing were scanned again.
  Doc d = Doc::flat(1);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "/Next Do ";
  d.stream(30, kImage, "x").stream(40, "<< >>", ten);
  for (int k = 1; k <= 8; ++k)
    d.stream(50 + k,
             "<< /Subtype /Form /Resources << /XObject << /Next " + std::to_string(k == 8 ? 30 : 51 + k) +
                 " 0 R /Unused 30 0 R >> >> >>",
             ten);
  d.obj(3,
        "<< /Type /Page /Parent 1 0 R /Contents 40 0 R /Resources << /XObject << /Next 51 0 R /Unused 30 0 R >> >> >>");
  ASSERT_TRUE(prune_unused(d.doc));
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(keys_at(d.doc, 50 + k, {"Resources", "XObject"}), (Keys{"Next"})) << k;
}

}  // namespace
}  // namespace tavrel::organize::prune
