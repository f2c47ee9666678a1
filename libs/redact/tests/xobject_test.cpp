// The Do step of the redaction interpreter: forms redacted through fresh
// copies (named LVRedacted{n}, nested, bounded in depth and in number),
// images removed or painted through cleared copies, hidden XObjects, direct
// XObjects, and counting inside forms.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "redact/interp.h"
#include "syntax.h"

namespace tavrel::redact::interp {
namespace {

using cos::testing::parse;

struct Painted {
  Output out;
  Tally tally;
  std::uint64_t layers_removed = 0;
  std::string page() const {
    return out.streams.front() ? std::string(out.streams.front()->begin(), out.streams.front()->end()) : "(same)";
  }
};

class XObjects : public ::testing::Test {
 protected:
  cos::Document doc = cos::Document::new_empty();
  cos::ObjRef layer;

  void SetUp() override { layer = {doc.add(parse("<< /Type /OCG /Name (L) >>")), 0}; }

  cos::ObjRef add_stream(const std::string& dict, const std::string& data, bool flate = true) {
    const cos::Dict d = *parse(dict).as_dict();
    return {doc.add(cos::Object(flate ? cos::Stream::flate(d, data)
                                      : cos::Stream::from_raw(d, cos::Buffer(data.begin(), data.end())))),
            0};
  }
  // A 4 x 2 grey image.
  cos::ObjRef add_image(const std::string& extra = "") {
    return add_stream(
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8" +
            extra + " >>",
        std::string(8, '\x80'));
  }
  // A form showing text with Helvetica-like widths of 500.
  cos::ObjRef add_form(const std::string& content, const std::string& extra = "") {
    return add_stream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 << /Type "
        "/Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [500 500 500 500] >> >> >>" +
            extra + " >>",
        content);
  }

  Painted run(const std::string& content, const std::string& resources, std::vector<Rect> rects, bool count = false,
              std::uint64_t budget = 10'000, std::vector<cos::ObjRef> hidden = {}) {
    Painted r;
    Scope scope(r.tally);
    scope.rects = std::move(rects);
    scope.count_only = count;
    scope.form_budget = budget;
    scope.hidden_layers = std::move(hidden);
    const std::vector<cos::Buffer> streams{cos::Buffer(content.begin(), content.end())};
    r.out = process(doc, scope, streams, *parse(resources).as_dict(), content::Matrix::identity());
    r.layers_removed = scope.layers_removed;
    return r;
  }

  std::string data_of(cos::ObjRef ref) {
    auto bytes = doc.get(ref)->as_stream()->decoded();
    return std::string(bytes->begin(), bytes->end());
  }
};

TEST_F(XObjects, Images) {
  const cos::ObjRef im = add_image();
  const std::string res = "<< /XObject << /Im " + im.shown() + " >> >>";
  const std::string placed = "q 40 0 0 20 100 100 cm /Im Do Q";
  const struct {
    const char* name;
    Rect mark;
    std::string page;
    std::uint64_t removed, cleared;
  } cases[] = {
      {"touching an edge", {140, 100, 200, 120}, "(same)", 0, 0},
      {"inside within 0.01", {100.005, 99.995, 140, 120}, "q\n40 0 0 20 100 100 cm\nQ\n", 1, 0},
      {"half covered", {100, 90, 120, 130}, "q\n40 0 0 20 100 100 cm\n/LVRedacted1 Do\nQ\n", 0, 1},
      {"between pixel centres", {106, 90, 114, 130}, "(same)", 0, 0},
  };
  for (const auto& c : cases) {
    const Painted r = run(placed, res, {c.mark});
    EXPECT_EQ(r.page(), c.page) << c.name;
    EXPECT_EQ(r.tally.images_removed, c.removed) << c.name;
    EXPECT_EQ(r.tally.images_cleared, c.cleared) << c.name;
    EXPECT_EQ(r.out.redacted.size(), c.removed + c.cleared) << c.name;
    if (c.cleared) {
      ASSERT_EQ(r.out.xobjects.size(), 1U);
      EXPECT_EQ(r.out.xobjects[0].first, "LVRedacted1");
      EXPECT_EQ(data_of(r.out.xobjects[0].second), std::string("\0\0\x80\x80\0\0\x80\x80", 8));
    }
  }
  // Counting mode leaves images alone and does not count them.
  const Painted counted = run(placed, res, {{100, 90, 120, 130}}, true);
  EXPECT_EQ(counted.page(), "(same)");
  EXPECT_EQ(counted.out.found, 0U);
  // A JPEG half under the mark goes whole.
  const cos::ObjRef jpeg = add_stream(
      "<< /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>",
      std::string(8, '\x80'), false);
  const Painted gone = run(placed, "<< /XObject << /Im " + jpeg.shown() + " >> >>", {{100, 90, 120, 130}});
  EXPECT_EQ(gone.page(), "q\n40 0 0 20 100 100 cm\nQ\n");
  EXPECT_EQ(gone.tally.images_removed, 1U);
}

TEST_F(XObjects, HiddenAndDirect) {
  const cos::ObjRef hidden = add_image(" /OC " + layer.shown());
  const std::string res = "<< /XObject << /H " + hidden.shown() + " >> >>";
  const Painted removed = run("/H Do", res, {}, false, 10'000, {layer});
  EXPECT_EQ(removed.page(), "");
  EXPECT_EQ(removed.layers_removed, 1U);
  const Painted counted = run("/H Do", res, {}, true, 10'000, {layer});
  EXPECT_EQ(counted.page(), "(same)");
  EXPECT_EQ(counted.layers_removed, 0U);
  EXPECT_EQ(counted.out.found, 0U);

  // XObjects written into the resources directly cannot be copied: one
  // whose box reaches a mark goes, one away from the marks stays.
  cos::Dict direct;
  direct.set("D", cos::Object(cos::Stream::flate(*parse("<< /Subtype /Form /BBox [0 0 10 10] >>").as_dict(),
                                                 "BT /F1 10 Tf (A) Tj ET")));
  direct.set(
      "I", cos::Object(cos::Stream::flate(
               *parse("<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>").as_dict(),
               "x")));
  cos::Dict res_direct;
  res_direct.set("XObject", cos::Object(direct));
  Tally tally;
  Scope scope(tally);
  scope.rects = {{0, 0, 5, 5}};
  const std::string content = "/D Do q 1 0 0 1 50 50 cm /D Do Q /I Do q 1 0 0 1 50 50 cm /I Do Q";
  const std::vector<cos::Buffer> streams{cos::Buffer(content.begin(), content.end())};
  const Output out = process(doc, scope, streams, res_direct, content::Matrix::identity());
  ASSERT_TRUE(out.streams[0]);
  EXPECT_EQ(std::string(out.streams[0]->begin(), out.streams[0]->end()),
            "q\n1 0 0 1 50 50 cm\n/D Do\nQ\nq\n1 0 0 1 50 50 cm\n/I Do\nQ\n");
  EXPECT_EQ(tally.forms_removed, 1U);
  EXPECT_EQ(tally.images_removed, 1U);
}

TEST_F(XObjects, FormsAndFreshNames) {
  // The form's text: A B C D at 10, 10 on size 10, each glyph 5 wide.
  const cos::ObjRef text = add_form("BT /F1 10 Tf 10 10 Td (ABCD) Tj ET");
  const cos::ObjRef im = add_image();
  const cos::ObjRef with_image = add_form("q 40 0 0 20 0 0 cm /Im Do Q", " /Matrix [1 0 0 1 100 100]");
  // The image form names its image in resources of its own.
  (void)doc.update_dict(with_image.num, 0, [&](cos::Dict& d) {
    d.set("Resources", parse("<< /XObject << /Im " + im.shown() + " >> >>"));
  });
  const std::string form_data_before = cos::writer::to_pdf(*doc.get(with_image));

  {
    const Painted r = run("/Fx Do", "<< /XObject << /Fx " + text.shown() + " >> >>", {{19, 0, 26, 30}});
    EXPECT_EQ(r.page(), "/LVRedacted1 Do\n");
    EXPECT_EQ(r.tally.forms_copied, 1U);
    EXPECT_EQ(r.tally.glyphs_removed, 1U);
    ASSERT_EQ(r.out.xobjects.size(), 1U);
    const cos::Stream* copy = doc.get(r.out.xobjects[0].second)->as_stream();
    EXPECT_EQ(data_of(r.out.xobjects[0].second), "BT\n/F1 10 Tf\n10 10 Td\n[(AB) -500 (D)] TJ\nET\n");
    EXPECT_TRUE(copy->dict.contains("BBox"));
    EXPECT_EQ(r.out.redacted, std::vector<cos::ObjRef>{text});
    // The original, with the redacted glyph, leaves the page's resources.
    EXPECT_EQ(r.out.retired_xobjects, std::vector<std::string>{"Fx"});
    EXPECT_FALSE(with_names(doc, *parse("<< /XObject << /Fx " + text.shown() + " >> >>").as_dict(), r.out)
                     .get("XObject")
                     ->as_dict()
                     ->contains("Fx"));
    // Counting reaches the glyphs of the form, and changes nothing.
    const Painted counted = run("/Fx Do", "<< /XObject << /Fx " + text.shown() + " >> >>", {{19, 0, 26, 30}}, true);
    EXPECT_EQ(counted.out.found, 1U);
    EXPECT_EQ(counted.page(), "(same)");
  }
  {
    // The image copy takes the first fresh name, in the form's resources;
    // the page's Do names the form copy.
    // A name the page already uses is skipped.
    const Painted r =
        run("/Fm Do", "<< /XObject << /Fm " + with_image.shown() + " /LVRedacted2 " + text.shown() + " >> >>",
            {{100, 90, 120, 130}});
    EXPECT_EQ(r.page(), "/LVRedacted3 Do\n");
    ASSERT_EQ(r.out.xobjects.size(), 1U);
    EXPECT_EQ(r.out.xobjects[0].first, "LVRedacted3");
    const cos::Stream* copy = doc.get(r.out.xobjects[0].second)->as_stream();
    EXPECT_EQ(data_of(r.out.xobjects[0].second), "q\n40 0 0 20 0 0 cm\n/LVRedacted1 Do\nQ\n");
    EXPECT_EQ(copy->dict.integer("Matrix"), std::nullopt);
    EXPECT_TRUE(copy->dict.get("Matrix")->as_array());
    EXPECT_EQ(copy->dict.name("Filter"), "FlateDecode");
    const cos::Dict* xobjects = copy->dict.get("Resources")->as_dict()->get("XObject")->as_dict();
    // The copy no longer names the original image (it once kept it, and
    // with it the pixels under the mark, in the saved file).
    EXPECT_FALSE(xobjects->contains("Im"));
    EXPECT_EQ(r.out.retired_xobjects, std::vector<std::string>{"Fm"});
    ASSERT_TRUE(xobjects->reference("LVRedacted1"));
    EXPECT_EQ(r.tally.images_cleared, 1U);
    EXPECT_EQ(r.tally.forms_copied, 1U);
    EXPECT_EQ(r.out.redacted.size(), 2U);
    EXPECT_EQ(cos::writer::to_pdf(*doc.get(with_image)), form_data_before);
    // Without the taken name the form copy is LVRedacted2.
    const Painted plain = run("/Fm Do", "<< /XObject << /Fm " + with_image.shown() + " >> >>", {{100, 90, 120, 130}});
    EXPECT_EQ(plain.page(), "/LVRedacted2 Do\n");
  }
}

TEST_F(XObjects, FormsAwayFromTheMarks) {
  // Text drawn outside the form's box is clipped away but can still be
  // extracted, so such a form is interpreted; a form without text or
  // XObjects is not, nor is one that cannot be decoded.
  const cos::ObjRef outside_text = add_form("BT /F1 10 Tf 200 10 Td (AB) Tj ET");
  const cos::ObjRef shapes = add_form("0 0 10 10 re f 200 0 10 10 re f");
  const cos::ObjRef broken = add_stream("<< /Subtype /Form /BBox [0 0 100 100] /Filter /JBIG2Decode >>", "x", false);
  const std::string res =
      "<< /XObject << /T " + outside_text.shown() + " /S " + shapes.shown() + " /B " + broken.shown() + " >> >>";
  const Painted r = run("/T Do /S Do /B Do", res, {{195, 0, 220, 30}});
  EXPECT_EQ(r.page(), "/LVRedacted1 Do\n/S Do\n/B Do\n");
  EXPECT_EQ(r.tally.glyphs_removed, 2U);
  EXPECT_EQ(r.tally.paths_removed, 0U);
  EXPECT_EQ(r.tally.forms_removed, 0U);
  EXPECT_EQ(data_of(r.out.xobjects[0].second), "BT\n/F1 10 Tf\n200 10 Td\n[-1000] TJ\nET\n");
}

TEST_F(XObjects, NamesFromEnclosingResources) {
  // The outer form's resources lack /In, which only the page names: viewers
  // paint it from there, so it is redacted too.
  const cos::ObjRef in = add_form("BT /F1 10 Tf 10 10 Td (AB) Tj ET");
  const cos::ObjRef out =
      add_stream("<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << >> >> >>", "/In Do");
  const Painted r =
      run("/Out Do", "<< /XObject << /Out " + out.shown() + " /In " + in.shown() + " >> >>", {{0, 0, 100, 100}});
  EXPECT_EQ(r.tally.glyphs_removed, 2U);
  EXPECT_EQ(r.tally.forms_copied, 2U);
  ASSERT_EQ(r.out.xobjects.size(), 1U);
  const cos::Stream* copy = doc.get(r.out.xobjects[0].second)->as_stream();
  EXPECT_EQ(data_of(r.out.xobjects[0].second), "/LVRedacted1 Do\n");
  EXPECT_TRUE(copy->dict.get("Resources")->as_dict()->get("XObject")->as_dict()->contains("LVRedacted1"));
}

TEST_F(XObjects, NestingIsBounded) {
  // Thirteen nested forms: the innermost Do goes.
  cos::ObjRef inner = add_form("BT /F1 10 Tf 10 10 Td (A) Tj ET");
  for (int i = 0; i < 12; ++i) {
    const cos::ObjRef outer = add_stream(
        "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X " + inner.shown() + " >> >> >>", "/X Do");
    inner = outer;
  }
  const Painted deep = run("/X Do", "<< /XObject << /X " + inner.shown() + " >> >>", {{0, 0, 50, 50}});
  EXPECT_EQ(deep.tally.forms_removed, 1U);
  EXPECT_EQ(deep.tally.forms_copied, 12U);
  EXPECT_EQ(deep.tally.glyphs_removed, 0U);

  // A form painting another ten times, nine deep, would take 10^9
  // interpretations: the budget stops it, each Do beyond it removed.
  cos::ObjRef leaf = add_form("BT /F1 10 Tf 10 10 Td (A) Tj ET");
  for (int i = 0; i < 9; ++i) {
    leaf =
        add_stream("<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X " + leaf.shown() + " >> >> >>",
                   "/X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do");
  }
  const Painted wide = run("/X Do", "<< /XObject << /X " + leaf.shown() + " >> >>", {{0, 0, 50, 50}}, false, 100);
  EXPECT_EQ(wide.tally.forms_copied, 100U);
  EXPECT_GT(wide.tally.forms_removed, 0U);
  EXPECT_GT(wide.tally.glyphs_removed, 0U);
  const Painted counted = run("/X Do", "<< /XObject << /X " + leaf.shown() + " >> >>", {{0, 0, 50, 50}}, true, 100);
  EXPECT_EQ(counted.page(), "(same)");
  EXPECT_GT(counted.out.found, 0U);
  EXPECT_LE(counted.out.found, 100U);
}

}  // namespace
}  // namespace tavrel::redact::interp
