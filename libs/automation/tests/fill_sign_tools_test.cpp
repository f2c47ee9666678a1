// The stamp and Fill & Sign tools: custom stamps from pictures and PDF
// pages, Fill & Sign text, marks, dates and signatures, the session's date
// settings, and the two layers of a placed picture signature.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "automation_fixture.h"
#include "create/pixels.h"
#include "engine/dates.h"
#include "pdf_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// Strings come out without quotes, so a refusal, which call_value returns as a string starting
// with "error: ", can be compared directly. Other values are written as JSON.
std::string text_of(const Value& v) { return v.as_string() ? *v.as_string() : json::write(v); }

// A PNG of flat colour, `width` × `height` pixels.
std::string png(std::uint32_t width, std::uint32_t height) {
  // Three bytes per pixel, each 40. The width is widened to size_t first so that the product isn't
  // worked out in 32 bits.
  const auto file =
      create::encode_png(width, height, 3, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 40), 1).value();
  return std::string(file.begin(), file.end());
}

// Pages of the given sizes in points.
std::string sized_pdf(const std::vector<std::pair<int, int>>& sizes, const std::string& page_entries = "") {
  // The entries given are added to every page. The tree's number is reserved ahead because each
  // page names it as its parent, and its /Kids list is filled in at the end.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  std::string kids;
  for (const auto& [w, h] : sizes) {
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " +
                             std::to_string(w) + " " + std::to_string(h) + "] " + page_entries + " >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  return pdf.build(catalog);
}

// A Letter page (turned by `rotate`) open as document 1.
struct Doc {
  // The folder is declared before the session, so it is destroyed after it and the opened file's
  // folder outlives the document.
  TempDir dir;
  Automation a;

  explicit Doc(int rotate = 0) {
    // No /Rotate entry is written for 0, so the default fixture is a page without one.
    write_file(dir / "t.pdf", sized_pdf({{612, 792}}, rotate ? "/Rotate " + std::to_string(rotate) : ""));
    // The helpers below assume that this document has id 1.
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "t.pdf").string()}})["doc"], Value(1));
  }
  std::string put(std::string_view name, std::string_view bytes) {
    // Writing under a name used before replaces the earlier file, which the table tests rely on
    // when several cases share "p.pdf".
    write_file(dir / name, bytes);
    return (dir / name).string();
  }
  // The tool's answer with doc 1 and page 1 added.
  Value on_page(std::string_view tool, Value arguments) {
    // The arguments must be a JSON object; anything else would leave nothing to insert into.
    arguments.as_object()->insert("doc", 1);
    arguments.as_object()->insert("page", 1);
    return call_value(a, tool, arguments);
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  // Tests compare this count before and after a call to show that a refusal left no step in the
  // history.
  std::size_t undo_steps() { return doc().editor->undo.size(); }
  // The page's last annotation dictionary.
  cos::Dict last() {
    const cos::Document& graph = doc().editor->graph;
    // Looks at the first page and takes the end of its list, where a newly placed annotation goes.
    // The entry is resolved because it is normally a reference. A page without annotations gives
    // an empty dictionary.
    const cos::Array list = annot::annots(graph, (*annot::page_refs(graph))[0]);
    return list.empty() ? cos::Dict{} : *graph.resolve(list.back())->dict_of();
  }
  // Corners in user space, measured from the bottom of the page, while the points passed to the
  // tools are measured from the top. On this 792-point page, y = 100 in a call is 692 here.
  std::vector<double> rect() { return annot::direct_numbers(last(), "Rect"); }
  std::string name() {
    // The dictionary is held in a local because n is a pointer obtained from it. Without a /Name,
    // or with one that isn't a name, the result is empty.
    const cos::Dict dict = last();
    const cos::Object* n = dict.get("Name");
    return n && n->as_name() ? std::string(*n->as_name()) : std::string();
  }
};

TEST(StampCustom, LabelsSizesAndSources) {
  Doc d;
  const std::string two_pages = sized_pdf({{100, 50}, {300, 100}});
  // Stray bytes push the PDF's start to offset 1000 in one file and to 1100 in the other, on
  // either side of the 1024 bytes in which it is looked for.
  const std::string at_1000 = std::string(1000, 'x') + two_pages;
  const std::string at_1100 = std::string(1100, 'x') + two_pages;
  struct Case {
    std::string file;
    std::string bytes;
    std::string more;  // further arguments
    std::string name;  // the stamp's /Name
    std::vector<double> size;
  };
  // A stamp more than 200 points wide is shrunk to 200 with its proportions kept: 400 × 100
  // becomes 200 × 50, and 300 × 100 becomes 200 × 66.667. Smaller ones keep their size, one point
  // per pixel. The name keeps the inner words but loses dots and hyphens, and file_page values
  // below 1 mean the first page.
  const std::vector<Case> cases = {
      {"logo.final.png", png(400, 100), "", "LVCustomlogofinal", {200, 50}},
      {".png", png(100, 50), "", "LVCustom", {100, 50}},
      {"a.png", png(100, 50), R"(, "name": "Big-Logo")", "LVCustomBigLogo", {100, 50}},
      {"p.pdf", two_pages, R"(, "file_page": 0)", "LVCustomp", {100, 50}},
      {"p.pdf", two_pages, R"(, "file_page": 1)", "LVCustomp", {100, 50}},
      {"p.pdf", two_pages, R"(, "file_page": -3)", "LVCustomp", {100, 50}},
      {"p.pdf", two_pages, R"(, "file_page": 2)", "LVCustomp", {200, 66.667}},
      {"late.pdf", at_1000, "", "LVCustomlate", {100, 50}},
  };
  for (const Case& c : cases) {
    const std::string path = d.put(c.file, c.bytes);
    // The extra arguments carry their own leading comma, since they are put in just before the
    // closing brace.
    const Value done =
        d.on_page("stamp_custom", args(R"({"path": ")" + path + R"(", "at": [300, 400])" + c.more + "}"));
    ASSERT_EQ(done["undo"], Value("Add stamp")) << c.file << c.more << ": " << text_of(done);
    EXPECT_EQ(d.name(), c.name) << c.file << c.more;
    const auto r = d.rect();
    ASSERT_EQ(r.size(), 4u);
    // The rectangle is compared by size and centre with a small tolerance, as 66.667 is itself
    // rounded.
    EXPECT_NEAR(r[2] - r[0], c.size[0], 0.01) << c.file << c.more;
    EXPECT_NEAR(r[3] - r[1], c.size[1], 0.01) << c.file << c.more;
    // Centred on the point, 400 pt from the top of the page.
    EXPECT_NEAR((r[0] + r[2]) / 2, 300, 0.01) << c.file;
    EXPECT_NEAR((r[1] + r[3]) / 2, 392, 0.01) << c.file;
  }
  // Past the first 1024 bytes the file is no PDF, and no picture either.
  const std::size_t steps = d.undo_steps();
  // A string answer is a refusal; its wording isn't fixed here. The unchanged undo count below
  // shows that nothing was added.
  const Value refused =
      d.on_page("stamp_custom", Object{{"path", d.put("later.pdf", at_1100)}, {"at", json::Array{1, 1}}});
  EXPECT_TRUE(refused.as_string()) << text_of(refused);
  EXPECT_EQ(d.undo_steps(), steps);

  // A file too large to stamp is refused before a byte of it is read.
  const std::string huge = (d.dir / "huge.png").string();
  // The empty file is stretched to one byte over 256 MiB without writing data, so the limit is
  // tested at its edge with almost no disk space used.
  write_file(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), (off_t{256} << 20) + 1), 0);
  EXPECT_EQ(text_of(d.on_page("stamp_custom", Object{{"path", huge}, {"at", json::Array{1, 1}}})),
            "error: " + huge + ": the file is larger than 256 MiB");
}

TEST(StampCustom, PicturesTurnWithThePage) {
  // The page is shown turned by a quarter, so the sides of a stamp change places between what is
  // seen and what is stored.
  Doc d(90);
  const Value done =
      d.on_page("stamp_custom", Object{{"path", d.put("w.png", png(400, 100))}, {"at", json::Array{100, 100}}});
  ASSERT_EQ(done["undo"], Value("Add stamp")) << text_of(done);
  // Upright as shown: 200 × 50 on the turned page, so 50 × 200 in user space.
  const auto r = d.rect();
  EXPECT_NEAR(r[2] - r[0], 50, 0.01);
  EXPECT_NEAR(r[3] - r[1], 200, 0.01);
  const cos::Document& graph = d.doc().editor->graph;
  const cos::Dict stamp = d.last();
  // The entries are checked one after another because each later line dereferences what the one
  // before it found.
  ASSERT_TRUE(stamp.get("AP"));
  const cos::SharedObject ap = graph.resolve(*stamp.get("AP"));
  ASSERT_TRUE(ap && ap->dict_of() && ap->dict_of()->get("N"));
  const cos::SharedObject normal = graph.resolve(*ap->dict_of()->get("N"));
  ASSERT_TRUE(normal && normal->as_stream());
  // A quarter turn counterclockwise, which cancels the clockwise /Rotate 90 of the page and leaves
  // the picture upright on screen.
  EXPECT_EQ(annot::appearance::nums(normal->as_stream()->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 0, 0}));
}

TEST(FillSignAdd, TypesAndTheirBoxes) {
  Doc d;
  // The long text must not make its box wider than this; the page is 612 points wide.
  const double long_w = 600;
  struct Case {
    std::string arguments;
    std::string undo;
    std::vector<double> rect;  // empty: not checked
  };
  // The point [100, 100] is (100, 692) from the bottom. Marks are centred on it: 12 × 12 gives 94
  // to 106 and 686 to 698, and the line is 36 × 4. Text hangs from it as its top left corner, 18
  // high and 20 wide even when empty. A date counts as text in the undo list, and typed initials
  // count as a signature.
  const std::vector<Case> cases = {
      {R"("type": "check", "at": [100, 100])", "Add checkmark", {94, 686, 106, 698}},
      {R"("type": "cross", "at": [100, 100])", "Add cross", {94, 686, 106, 698}},
      {R"("type": "dot", "at": [100, 100])", "Add dot", {94, 686, 106, 698}},
      {R"("type": "line", "at": [100, 100])", "Add line", {82, 690, 118, 694}},
      {R"("type": "text", "text": "", "at": [100, 100])", "Add text", {100, 674, 120, 692}},
      {R"("type": "text", "text": ")" + std::string(400, 'W') + R"(", "at": [0, 100])",
       "Add text",
       {0, 674, long_w, 692}},
      {R"("type": "date", "format": "yyyy", "at": [100, 100])", "Add text", {}},
      {R"("type": "signature", "text": "Ann", "at": [100, 100])", "Add signature", {}},
      {R"("type": "initials", "text": "AE", "at": [100, 100])", "Add signature", {}},
  };
  for (const Case& c : cases) {
    const Value done = d.on_page("fill_sign_add", args("{" + c.arguments + "}"));
    ASSERT_EQ(done["undo"], Value(c.undo)) << c.arguments << ": " << text_of(done);
    // The widths of dates and typed names depend on the font, so no box is given for them.
    if (c.rect.empty()) continue;
    const auto r = d.rect();
    ASSERT_EQ(r.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.rect[i], 0.01) << c.arguments << " corner " << i;
  }
  // Typed signatures: 32 pt high (initials 24), the left edge's middle at the point.
  for (const auto& [type, height] : {std::pair{"signature", 32.0}, std::pair{"initials", 24.0}}) {
    // Signature and initials go through the same path and carry the same /Name; they differ in
    // height alone.
    ASSERT_EQ(
        d.on_page("fill_sign_add", Object{{"type", type}, {"text", "Ann"}, {"at", json::Array{100, 100}}})["undo"],
        Value("Add signature"));
    const auto r = d.rect();
    EXPECT_EQ(d.name(), "LVTypedSignature");
    EXPECT_NEAR(r[0], 100, 0.01);
    EXPECT_NEAR(r[3] - r[1], height, 0.01);
    // The middle of the box is at 792 - 100 = 692, so the point marks the centre of the left edge,
    // not a corner.
    EXPECT_NEAR((r[1] + r[3]) / 2, 692, 0.01);
  }
}

TEST(FillSignAdd, Refusals) {
  Doc d;
  const std::string picture = d.put("s.png", png(30, 10));
  const std::string webp = d.put("s.webp", "RIFF\x24\x00\x00\x00WEBPVP8 ");
  const std::string path_only = "error: path is only for an image signature or initials; pass either path or text";
  // "Text" with a capital is unknown, as types are matched exactly. A path is refused both for a
  // type that takes none and for a signature that also has text. Blank text counts as nothing to
  // draw.
  const std::vector<std::pair<Value, std::string>> cases = {
      {Object{{"type", "Text"}, {"text", "x"}, {"at", json::Array{1, 1}}}, "error: unknown type \"Text\""},
      {Object{{"type", "text"}, {"path", picture}, {"at", json::Array{1, 1}}}, path_only},
      {Object{{"type", "signature"}, {"path", picture}, {"text", "Ann"}, {"at", json::Array{1, 1}}}, path_only},
      {Object{{"type", "signature"}, {"path", webp}, {"at", json::Array{1, 1}}}, "error: Choose a PNG or JPEG image."},
      {Object{{"type", "signature"}, {"path", (d.dir / "none.png").string()}, {"at", json::Array{1, 1}}},
       "error: " + (d.dir / "none.png").string() + ": No such file or directory (os error 2)"},
      {Object{{"type", "check"}, {"at", json::Array{1, 1}}, {"author", 3}}, "error: author must be a string"},
      {Object{{"type", "signature"}, {"text", " "}, {"at", json::Array{1, 1}}}, "error: text has nothing to draw"},
      {Object{{"type", "date"}, {"language", "xx"}, {"at", json::Array{1, 1}}},
       "error: unknown date language \"xx\" (see fill_sign_date_format)"},
      {Object{{"type", "date"}, {"format", "yyy"}, {"at", json::Array{1, 1}}},
       "error: `yyy` is not a date code; use yy or yyyy"},
  };
  for (const auto& [arguments, text] : cases) {
    EXPECT_EQ(text_of(d.on_page("fill_sign_add", arguments)), text) << json::write(arguments);
  }
  // Counted from zero, since the document is fresh and none of the cases may have added anything.
  EXPECT_EQ(d.undo_steps(), 0u);
}

TEST(FillSignAdd, DatesInEveryLanguage) {
  Doc d;
  // The pattern is digits and dots, so it can be written in every language of the table, including
  // those whose month names can't.
  for (const auto& language : engine::dates::DATE_LANGUAGES) {
    const Value done = d.on_page("fill_sign_add", Object{{"type", "date"},
                                                         {"format", "dd.mm.yyyy"},
                                                         {"language", std::string(language.code)},
                                                         {"at", json::Array{100, 100}}});
    EXPECT_EQ(done["undo"], Value("Add text")) << language.code << ": " << text_of(done);
  }
  // A Russian month name can't be written in WinAnsi: refused, nothing added.
  const std::size_t steps = d.undo_steps();
  // The month depends on the day the test runs, so the message is searched for its fixed part and
  // not compared whole.
  const std::string refused = text_of(d.on_page(
      "fill_sign_add",
      Object{{"type", "date"}, {"format", "d mmmm yyyy"}, {"language", "ru"}, {"at", json::Array{100, 100}}}));
  EXPECT_NE(refused.find(" can't be written into the PDF yet: Fill & Sign text is Western European only ("),
            std::string::npos)
      << refused;
  EXPECT_EQ(d.undo_steps(), steps);
}

TEST(FillSignAdd, PictureSignature) {
  Doc d;
  // The picture is scaled to the signature height of 32: 300 × 100 becomes 96 × 32. Its left
  // edge's middle sits on the point, which gives 100 to 196 across and 692 ± 16, or 676 to 708,
  // upward.
  const Value done =
      d.on_page("fill_sign_add",
                Object{{"type", "signature"}, {"path", d.put("s.png", png(300, 100))}, {"at", json::Array{100, 100}}});
  ASSERT_EQ(done["undo"], Value("Add signature")) << text_of(done);
  EXPECT_EQ(d.name(), "LVCustomSignature");
  const cos::Dict stamp = d.last();
  ASSERT_TRUE(stamp.get("LVPictureImage"));
  // The flag sets a picture signature apart from an ordinary picture stamp; the typed signatures
  // tested above have the name LVTypedSignature instead.
  EXPECT_EQ(stamp.get("LVPictureImage")->as_bool(), true);
  const auto r = d.rect();
  EXPECT_NEAR(r[0], 100, 0.01);
  EXPECT_NEAR(r[1], 676, 0.01);
  EXPECT_NEAR(r[2], 196, 0.01);
  EXPECT_NEAR(r[3], 708, 0.01);
  // Placing the signature is a single step, so one undo takes it away whole.
  EXPECT_EQ(d.undo_steps(), 1u);
}

TEST(FillSignDateFormat, SettingsAndRefusals) {
  Doc d;
  const auto run = [&](Value arguments) { return call_value(d.a, "fill_sign_date_format", arguments); };
  // Called without arguments, the tool changes nothing and reports the current settings. The
  // refusal loop below uses this to see that they held.
  const Value report = run(Object{});
  EXPECT_EQ(report["format"], Value("m/d/yyyy"));
  EXPECT_EQ(report["language"], Value("auto"));
  EXPECT_EQ(report["languages"].as_array()->size(), 17u);
  EXPECT_EQ(report["presets"].as_array()->size(), 12u);
  // The list is in the same order as the codes in the unknown-language message below, where ru is
  // tenth, at index 9.
  EXPECT_EQ((*report["languages"].as_array())[9], (Value(Object{{"code", "ru"}, {"name", "Русский"}})));

  EXPECT_EQ(run(Object{{"format", "dd.mm.yyyy"}, {"language", "de"}})["format"], Value("dd.mm.yyyy"));
  // Codes are trimmed and matched without regard to case, and come back in lower case. From here
  // on the settings are "dd.mm.yyyy" and "pt-br", which the loop below expects.
  EXPECT_EQ(run(Object{{"language", "  AUTO "}})["language"], Value("auto"));
  EXPECT_EQ(run(Object{{"language", "PT-BR"}})["language"], Value("pt-br"));
  struct Refusal {
    Value arguments;
    std::string text;
  };
  // The first two cases pair one good value with one bad one. The good half must not be stored
  // either, so both values have to be checked before the first is set.
  const std::vector<Refusal> refusals = {
      {Object{{"format", "yyyy-mm-dd hh"}, {"language", "fr"}},
       "error: `h` is a time letter (H h M s t); put \\ before it to show it as is"},
      {Object{{"format", "yyyy-mm-dd"}, {"language", "xx"}},
       "error: unknown date language \"xx\" (use one of en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, ru, bg, te, "
       "hu, uk, it, ar, pl)"},
      {Object{{"format", 3}}, "error: format must be a string"},
      {Object{{"language", true}}, "error: language must be a string"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(text_of(run(r.arguments)), r.text) << json::write(r.arguments);
    // Neither setting moved.
    const Value now = run(Object{});
    EXPECT_EQ(now["format"], Value("dd.mm.yyyy"));
    EXPECT_EQ(now["language"], Value("pt-br"));
  }
  // The pattern holds a backslash before each h, doubled here for C++, so the letters are shown as
  // they are and not refused as time codes.
  EXPECT_EQ(run(Object{{"format", "yyyy-mm-dd \\h\\h"}})["format"], Value("yyyy-mm-dd \\h\\h"));
  EXPECT_EQ(run(Object{{"format", "m/d/yyyy"}})["format"], Value("m/d/yyyy"));
  // Asking for the default pattern clears the setting instead of storing a copy of it.
  EXPECT_FALSE(d.a.session().dates().date_format);
  // Today in the session's pattern, and what of it WinAnsi can't hold.
  d.a.session().set_clock([] { return std::int64_t{1767603780}; });  // 2026-01-05
  const Value russian = run(Object{{"format", "d mmmm yyyy"}, {"language", "ru"}});
  // The clock is fixed so that the month is known. Russian uses the form of the month that follows
  // a day number.
  EXPECT_EQ(russian["today"], Value("5 января 2026"));
  // Each character that can't be written is listed once, in order of first use: the month has six
  // letters, but its last repeats its first, so five remain.
  EXPECT_EQ(russian["unwritable"], Value("январ"));
}

// A Letter page (turned by `rotate`) with a 300 × 100 picture signature at
// [100, 100], and a rectangle comment after it.
struct SignedDoc : Doc {
  // The order of the two calls matters: the signature becomes annotation 1, the default index of
  // preview(), and the rectangle becomes 2, the index for a refusal test.
  explicit SignedDoc(int rotate = 0) : Doc(rotate) {
    EXPECT_EQ(on_page("fill_sign_add", Object{{"type", "signature"},
                                              {"path", put("s.png", png(300, 100))},
                                              {"at", json::Array{100, 100}}})["undo"],
              Value("Add signature"));
    EXPECT_EQ(on_page("comment_add", args(R"({"type": "rectangle", "rect": [300, 300, 400, 400]})"))["undo"],
              Value("Add rectangle"));
  }
  // The preview's JSON, or its failure text, and the image.
  std::pair<Value, Image> preview(Value arguments) {
    arguments.as_object()->insert("doc", 1);
    // Page and index are filled in when the caller leaves them out, so a test can aim at another
    // annotation.
    if (!arguments.get("page")) arguments.as_object()->insert("page", 1);
    if (!arguments.get("index")) arguments.as_object()->insert("index", 1);
    auto r = a.call("comment_image_preview", arguments);
    // A failure gives its text in place of the JSON, and an empty image, so that refusals can be
    // compared like the other tools' answers.
    if (!r) return {Value("error: " + r.error().display()), Image{}};
    // The reply holds the JSON first and the image second. A reply that is shorter or of other
    // kinds throws and fails the test.
    return {std::get<Value>(r->at(0)), std::get<Image>(r->at(1))};
  }
};

TEST(CommentImagePreview, Layers) {
  SignedDoc d;
  const std::size_t steps = d.undo_steps();
  // The image layer is the picture in its own pixels, 300 × 100, whatever the dpi; the 96 reported
  // is the default.
  const auto [image_json, image] = d.preview(Object{{"layer", "image"}});
  EXPECT_EQ(image_json["layer"], Value("image"));
  EXPECT_EQ(std::pair(image.width, image.height), std::pair(300u, 100u));
  EXPECT_EQ(image_json["dpi"], Value(96.0));
  EXPECT_EQ(image_json["image_rotation"], Value(0));
  EXPECT_EQ(image_json["index"], Value(1));
  EXPECT_EQ(image_json["page"], Value(1));
  EXPECT_EQ(image_json["opacity"], Value(1.0));
  // This rectangle is measured from the top of the page, unlike the stored one: 792 - 708 = 84 and
  // 792 - 676 = 116.
  EXPECT_EQ(image_json["rect"], (Value(json::Array{100.0, 84.0, 196.0, 116.0})));

  // Without a layer the background is drawn. At 72 dpi one point is one pixel, so the Letter page
  // is 612 × 792.
  const auto [background_json, background] = d.preview(Object{{"dpi", 72}});
  EXPECT_EQ(background_json["layer"], Value("background")) << text_of(background_json);
  EXPECT_EQ(std::pair(background.width, background.height), std::pair(612u, 792u));
  // At the lowest dpi the width is 612 / 72 = 8.5, rounded up to 9.
  EXPECT_EQ(d.preview(Object{{"dpi", 1}}).second.width, 9u);
  // Drawing the background leaves no trace in the undo history.
  EXPECT_EQ(d.undo_steps(), steps);

  struct Refusal {
    Value arguments;
    std::string text;
  };
  // The dpi range is inclusive at 1, as the call above shows, and is not clamped: 0.5 and 601 are
  // refused. Layer names are matched exactly. Index 2 is the rectangle, which has no picture to
  // show.
  const std::vector<Refusal> refusals = {
      {Object{{"dpi", "96"}}, "error: dpi must be a number"},
      {Object{{"dpi", 0}}, "error: dpi must be between 1 and 600"},
      {Object{{"dpi", 0.5}}, "error: dpi must be between 1 and 600"},
      {Object{{"dpi", 601}}, "error: dpi must be between 1 and 600"},
      {Object{{"layer", "foreground"}}, "error: layer must be background or image"},
      {Object{{"layer", "Image"}}, "error: layer must be background or image"},
      {Object{{"index", 2}}, "error: choose an image signature or initials"},
  };
  for (const Refusal& r : refusals)
    EXPECT_EQ(text_of(d.preview(r.arguments).first), r.text) << json::write(r.arguments);
}

TEST(CommentImagePreview, TurnsAndTooLargeBackgrounds) {
  SignedDoc turned(90);
  // The picture was placed upright as shown, so no turn is left for it, while the page's own 90 is
  // reported separately.
  EXPECT_EQ(turned.preview(Object{{"layer", "image"}}).first["image_rotation"], Value(0));
  EXPECT_EQ(turned.preview(Object{{"layer", "image"}}).first["rotation"], Value(90));

  // A picture stored turned by 90 on a page shown upright shows turned by 270.
  SignedDoc upright;
  cos::Document& graph = upright.doc().editor->graph;
  // The signature was placed first, so it is entry 0 of the page's list.
  const cos::ObjRef stamp = *annot::annots(graph, (*annot::page_refs(graph))[0])[0].as_ref();
  // The change is made on a copy, which is then put back under the same object number. This goes
  // straight to the graph and past the tools, to set a value that placing a picture doesn't
  // produce here.
  cos::Dict dict = *graph.get(stamp)->dict_of();
  dict.set("LVPictureRotate", 90);
  graph.set(stamp.num, stamp.gen, cos::Object(std::move(dict)));
  // The stored turn counts against the shown one: 360 - 90 = 270.
  EXPECT_EQ(upright.preview(Object{{"layer", "image"}}).first["image_rotation"], Value(270));

  // 600 dpi of a 1200 pt page would be drawn smaller than asked: refused.
  Doc big;
  // A second file beside the fixture's own, so it becomes document 2. The on_page helper inserts
  // document 1, so the calls below name their document and page themselves.
  write_file(big.dir / "big.pdf", sized_pdf({{1200, 1200}}));
  ASSERT_EQ(call_value(big.a, "doc_open", Object{{"path", (big.dir / "big.pdf").string()}})["doc"], Value(2));
  const Value placed = call_value(big.a, "fill_sign_add",
                                  Object{{"doc", 2},
                                         {"page", 1},
                                         {"type", "initials"},
                                         {"path", big.put("s.png", png(30, 10))},
                                         {"at", json::Array{100, 100}}});
  // Initials made from a picture are named as such in the undo list, whereas typed ones read "Add
  // signature".
  ASSERT_EQ(placed["undo"], Value("Add initials")) << text_of(placed);
  // 1200 points at 600 dpi would be 10,000 pixels on each side. At 100 dpi they are about 1,667,
  // which the last check accepts, so the limit is about the size of the result and not the dpi
  // alone.
  const auto r = big.a.call("comment_image_preview", Object{{"doc", 2}, {"page", 1}, {"index", 1}, {"dpi", 600}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "dpi 600 makes the preview too large; choose a lower dpi");
  EXPECT_TRUE(big.a.call("comment_image_preview", Object{{"doc", 2}, {"page", 1}, {"index", 1}, {"dpi", 100}}));
}

}  // namespace
}  // namespace tavrel::automation
