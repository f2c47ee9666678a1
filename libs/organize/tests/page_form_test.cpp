/*
 * Builds small source documents from PDF syntax, turns one of their pages into a form XObject
 * inside a separate target document, and reads the form back from the target. Results come through
 * form.form, the reference of the new stream in the target, and through the width and height
 * returned beside it. The tests cover geometry first, then content, resources and layers, and last
 * the failures, which must leave the target as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "organize/page_form.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using testing::Doc;
using testing::entry;
using testing::norm;
using testing::snapshot;

// One page with the given entries under a root with the given entries;
// content streams are objects 20 ("q") and 21 ("Q").
Doc source(const std::string& page, const std::string& root = "") {
  Doc d;
  // The extra entries are pasted in as text, so a case can put a box or a rotation on the page
  // itself, on the root to be inherited, or nowhere.
  d.obj(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + root + " >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R " + page + " >>");
  // Both streams are stored compressed, so the form's content can come out right only if each is
  // decoded before they are joined.
  d.doc.set(20, 0, cos::Object(cos::Stream::flate({}, "q")));
  d.doc.set(21, 0, cos::Object(cos::Stream::flate({}, "Q")));
  return d;
}

TEST(PageAsForm, BoxesRotationsAndSizes) {
  struct Case {
    const char* page;
    const char* root;
    const char* bbox;
    const char* matrix;
    // The size as displayed: a quarter turn swaps the sides of the box, while BBox stays in the
    // page's own coordinates.
    double width, height;
  };
  // The matrix turns the page and moves its box to the origin. With /Rotate 90, a point (x, y)
  // becomes (y - 20, 622 - x), so the corner (622, 20) lands on (0, 0) and (10, 812) on (792,
  // 612). 450 counts as 90 and -90 as 270, but 45 and 90.5 count as no turn. Swapped corners are
  // put in order, a box of three numbers is passed over, and without a box the page is 612 by 792.
  // An inherited CropBox still wins over the page's own MediaBox.
  const Case cases[] = {
      {"/MediaBox [10 20 622 812]", "", "[10.0 20.0 622.0 812.0]", "[1.0 0.0 0.0 1.0 -10.0 -20.0]", 612, 792},
      {"/MediaBox [10 20 622 812] /Rotate 90", "", "[10.0 20.0 622.0 812.0]", "[0.0 -1.0 1.0 0.0 -20.0 622.0]", 792,
       612},
      {"/MediaBox [10 20 622 812] /Rotate 180", "", "[10.0 20.0 622.0 812.0]", "[-1.0 0.0 0.0 -1.0 622.0 812.0]", 612,
       792},
      {"/MediaBox [10 20 622 812] /Rotate -90", "", "[10.0 20.0 622.0 812.0]", "[0.0 1.0 -1.0 0.0 812.0 -10.0]", 792,
       612},
      {"/MediaBox [10 20 622 812] /Rotate 450", "", "[10.0 20.0 622.0 812.0]", "[0.0 -1.0 1.0 0.0 -20.0 622.0]", 792,
       612},
      {"/MediaBox [10 20 622 812] /Rotate 45", "", "[10.0 20.0 622.0 812.0]", "[1.0 0.0 0.0 1.0 -10.0 -20.0]", 612,
       792},
      {"/MediaBox [10 20 622 812] /Rotate 90.0", "", "[10.0 20.0 622.0 812.0]", "[0.0 -1.0 1.0 0.0 -20.0 622.0]", 792,
       612},
      {"/MediaBox [10 20 622 812] /Rotate 90.5", "", "[10.0 20.0 622.0 812.0]", "[1.0 0.0 0.0 1.0 -10.0 -20.0]", 612,
       792},
      {"/CropBox [612 792 0 0] /MediaBox [0 0 1000 1000]", "", "[0.0 0.0 612.0 792.0]", "[1.0 0.0 0.0 1.0 0.0 0.0]",
       612, 792},
      {"/CropBox [0 0 5] /MediaBox [0 0 100 200]", "", "[0.0 0.0 100.0 200.0]", "[1.0 0.0 0.0 1.0 0.0 0.0]", 100, 200},
      {"", "", "[0.0 0.0 612.0 792.0]", "[1.0 0.0 0.0 1.0 0.0 0.0]", 612, 792},
      {"/MediaBox [0 0 500 500]", "/CropBox [50 50 150 250] /Rotate 270", "[50.0 50.0 150.0 250.0]",
       "[0.0 1.0 -1.0 0.0 250.0 -50.0]", 200, 100},
  };
  for (const Case& c : cases) {
    Doc from = source(c.page, c.root);
    Doc target = Doc::flat(1);
    const PageForm form = page_as_form(target.doc, from.doc, 0).value();
    EXPECT_EQ(entry(target.doc, form.form, "BBox"), norm(c.bbox)) << c.page << c.root;
    EXPECT_EQ(entry(target.doc, form.form, "Matrix"), norm(c.matrix)) << c.page << c.root;
    EXPECT_EQ(form.width, c.width) << c.page << c.root;
    EXPECT_EQ(form.height, c.height) << c.page << c.root;
  }
}

TEST(PageAsForm, ContentResourcesAndLayers) {
  // The resources sit on the root, so the form must pick up inherited ones; the null between the
  // content streams must be skipped.
  Doc from = source("/Contents [20 0 R null 21 0 R] /Annots [30 0 R]", "/Resources << /Properties << /L 31 0 R >> >>");
  from.obj(30, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>")
      .obj(31, "<< /Type /OCG /Name (Layer) >>")
      .obj(2, "<< /Type /Catalog /Pages 1 0 R /OCProperties << /OCGs [31 0 R] /D << /Order [31 0 R] >> >> >>");
  Doc target = Doc::flat(1);
  const PageForm form = page_as_form(target.doc, from.doc, 0).value();
  const cos::SharedObject stream = target.doc.get(form.form);
  ASSERT_NE(stream->as_stream(), nullptr);
  const auto content = stream->as_stream()->decoded().value();
  // Each stream is followed by a line break, which keeps the last token of one from running into
  // the first token of the next.
  EXPECT_EQ(std::string(content.begin(), content.end()), "q\nQ\n");
  const cos::Dict& dict = stream->as_stream()->dict;
  EXPECT_EQ(dict.name("Type"), "XObject");
  EXPECT_EQ(dict.name("Subtype"), "Form");
  EXPECT_EQ(dict.name("Filter"), "FlateDecode");
  // The resources were copied; the group they reach is registered.
  const std::string resources = testing::syntax(dict.get("Resources"));
  // The source's number for the layer must not survive in the copy, where it would mean whatever
  // the target keeps under 31.
  EXPECT_EQ(resources.find("31 0 R"), std::string::npos) << resources;
  const std::string catalog = testing::syntax(testing::dict_of(target.doc, {2, 0}));
  EXPECT_NE(catalog.find("OCProperties"), std::string::npos) << catalog;
  EXPECT_EQ(snapshot(target.doc).find("/Link"), std::string::npos);
}

TEST(PageAsForm, Refusals) {
  Doc from = Doc::flat(3);
  from.obj(5, "<< /Type /Page /Parent 1 0 R /Contents 20 0 R >>");
  // A filter that cannot be decoded makes the third page, object 5, fail on its content.
  from.doc.set(20, 0, cos::Object(cos::Stream::from_raw(cos::Dict{{"Filter", cos::Object::name("Unknown")}}, {1, 2})));
  Doc target = Doc::flat(1);
  const std::string before = snapshot(target.doc);
  const auto failed = page_as_form(target.doc, from.doc, 2);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("page 3 content: ")) << failed.error().display();
  // This message gives the index as passed, while the content error above counts from one: index 2
  // fails as page 3 there, and index 3 is page 3 here.
  EXPECT_EQ(page_as_form(target.doc, from.doc, 3).error().display(), "page 3 does not exist");
  EXPECT_EQ(snapshot(target.doc), before);
}

}  // namespace
}  // namespace tavrel::organize::import
