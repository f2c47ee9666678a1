// The link tools: listing, adding, changing, deleting and removing links,
// their refusals in argument order, and links made from the addresses of
// the page text.
#include <gtest/gtest.h>

#include "annot/dict.h"
#include "annot/read.h"
#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// Element i of an array value.
const Value& at(const Value& array, std::size_t i) { return array.as_array()->at(i); }

// Opens one document in a fresh automation, so it gets number 1, which the helpers below
// hard-code. dir is declared before a because members are destroyed in reverse order: the
// automation goes first, the folder holding its file last.
struct Doc {
  TempDir dir;
  Automation a;

  // The default text holds a mail address and a bare web address followed by a full stop, which
  // the test of links made from page text relies on. A test that needs other page content passes
  // its own PDF.
  explicit Doc(const cos::SharedBuffer& pdf = engine::testing::text_pdf({"mail john@example.com",
                                                                         "see www.example.org."})) {
    write_file(dir / "t.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    const Value opened = call_value(a, "doc_open", Object{{"path", (dir / "t.pdf").string()}});
    EXPECT_EQ(opened["doc"], Value(1)) << json::write(opened);
  }
  // The tool's result or "error: …", with doc 1 added to the arguments.
  std::string run(std::string_view tool, std::string_view more = "{}") {
    // more must be the text of a JSON object, because doc is inserted into it; callers therefore
    // leave doc out.
    Value v = args(more);
    v.as_object()->insert("doc", 1);
    return call(a, tool, v);
  }
  // Takes the same arguments as run but gives the parsed answer, for tests that look at single
  // fields.
  Value value(std::string_view tool, std::string_view more = "{}") {
    Value v = args(more);
    v.as_object()->insert("doc", 1);
    return call_value(a, tool, v);
  }
  const cos::Document& graph() { return a.session().get(engine::DocId{1})->editor->graph; }
  // The dictionary of the page's last /Annots entry.
  cos::Dict last(std::size_t page = 0) {
    // page counts from 0 here, while the tools count from 1. The page needs at least one
    // annotation, since back() is undefined on an empty list.
    const cos::ObjRef ref = (*annot::page_refs(graph()))[page];
    const cos::Array list = annot::annots(graph(), ref);
    return *graph().resolve(list.back())->dict_of();
  }
};

TEST(LinkTools, AddListEditDelete) {
  Doc d;
  const Value added =
      d.value("link_add", R"({"page": 1, "rect": [100, 50, 300, 80], "url": "  https://example.org  "})");
  EXPECT_EQ(added["undo"], Value("Add link")) << json::write(added);
  // Comparing the whole text also fixes the key order and the form of the numbers. The rectangle
  // comes back as it was passed, the address without its outer spaces, and a link added without
  // visible is listed as not visible.
  EXPECT_EQ(d.run("link_list"),
            R"({"count":1,"links":[{"index":1,"page":1,"rect":[100.0,50.0,300.0,80.0],"url":"https://example.org",)"
            R"("visible":false}]})");
  const cos::Dict link = d.last();
  // An invisible link is stored as a border of width 0.
  EXPECT_EQ(*link.get("BS")->as_dict()->get("W"), cos::Object(0.0));
  // The tools measure y down from the top of the page, the PDF up from the bottom. On a page 792
  // points high, top 50 becomes 792 - 50 = 742 and bottom 80 becomes 792 - 80 = 712, so the two y
  // values also change places to keep the lower one first.
  EXPECT_EQ(*link.get("Rect"),
            cos::Object(cos::Array{cos::Object(100.0), cos::Object(712.0), cos::Object(300.0), cos::Object(742.0)}));

  // Visible, width 10 clamped to 3; a page target on the second page.
  EXPECT_EQ(d.value("link_add", R"({"page": 1, "rect": [10, 10, 60, 60], "to_page": 2, "visible": true,
                                    "width": 10, "color": "#FF0000", "highlight": "outline"})")["undo"],
            Value("Add link"));
  const cos::Dict second = d.last();
  EXPECT_EQ(*second.get("BS")->as_dict()->get("W"), cos::Object(3.0));
  EXPECT_EQ(*second.get("H"), cos::Object::name("O"));
  EXPECT_EQ(*second.get("C"), cos::Object(cos::Array{cos::Object(1.0), cos::Object(0.0), cos::Object(0.0)}));
  EXPECT_EQ(at(d.value("link_list")["links"], 1)["to_page"], Value(2));

  // Only the colour changes: the border stays as it was.
  EXPECT_EQ(d.value("link_edit", R"({"page": 1, "index": 2, "color": "blue"})")["undo"],
            Value("Change link properties"));
  EXPECT_EQ(*d.last().get("BS")->as_dict()->get("W"), cos::Object(3.0));
  // second was read before the edit, so this compares the rectangle before and after the colour
  // change.
  EXPECT_EQ(*d.last().get("Rect"), *second.get("Rect"));
  // Nothing to change still makes an undo step.
  const std::size_t steps = d.a.session().get(engine::DocId{1})->editor->undo.size();
  // Link 2 is visible already, so this call asks for the state it has.
  EXPECT_EQ(d.value("link_edit", R"({"page": 1, "index": 2, "visible": true})")["undo"],
            Value("Change link properties"));
  // The title alone would not prove a new step, because the edit before it has the same one; the
  // count does.
  EXPECT_EQ(d.a.session().get(engine::DocId{1})->editor->undo.size(), steps + 1);
  // A web address replaces the page target; a new rectangle moves it.
  ASSERT_NE(d.run("link_edit", R"({"page": 1, "index": 2, "url": "mailto:ann@example.org", "rect": [0, 0, 20, 30]})")
                .substr(0, 6),
            "error:");
  // The answer holds url and no to_page, so the new address took the place of the page target
  // instead of joining it. visible was not passed and stays true.
  const Value edited = at(d.value("link_list")["links"], 1);
  EXPECT_EQ(json::write(edited),
            R"({"index":2,"page":1,"rect":[0.0,0.0,20.0,30.0],"url":"mailto:ann@example.org","visible":true})");

  EXPECT_EQ(d.value("link_delete", R"({"page": 1, "index": 1})")["undo"], Value("Delete link"));
  EXPECT_EQ(d.value("link_list")["count"], Value(1));
  // Indexes are not stable across a deletion: once link 1 is gone, the former link 2 is link 1,
  // and index 2 names nothing. Code that deletes several links must list them again or work from
  // the highest index down.
  EXPECT_EQ(d.run("link_delete", R"({"page": 1, "index": 2})"), "error: page 1 has no link 2 (see link_list)");
}

// Some rows carry two mistakes to pin which check comes first. A rectangle of 3 numbers is
// reported although url is only "x", and url together with to_page 3 gives "not both" although
// page 3 does not exist either. Reordering the checks in a tool changes these answers.
TEST(LinkTools, Refusals) {
  Doc d;
  struct Case {
    std::string_view tool;
    std::string_view args;
    std::string_view error;
  };
  const Case cases[] = {
      {"link_add", R"({"page": 3, "rect": [0, 0, 50, 50], "url": "https://a.example"})",
       "page 3 is out of range: the document has 2 pages"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50], "url": "x"})", "rect must be 4 numbers"},
      {"link_add", R"({"page": 1, "url": "https://a.example"})", "link_add: missing argument rect"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "x", "to_page": 3})", "pass url or to_page, not both"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "to_page": 3})", "to_page must be 1\u20132"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": 5})", "url must be a string"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50]})", "pass url or to_page"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "x", "visible": 1})", "visible must be true or false"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "x", "color": "mauve"})",
       "\"mauve\" is not a colour (use #RRGGBB or a name)"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "x", "width": "thin"})", "width must be a number"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "https://a.example", "highlight": "Invert"})",
       "unknown highlight \"Invert\""},
      {"link_add", R"({"page": 1, "rect": [10, 10, 10.5, 200], "url": "https://a.example"})",
       "the link area is too small"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "   "})", "type the web address first"},
      {"link_add", R"({"page": 1, "rect": [0, 0, 50, 50], "url": "javascript:x"})",
       "this address can't be used for a link: it is a \u201cjavascript:\u201d address"},
      {"link_edit", R"({"page": 1, "index": 1})", "page 1 has no link 1 (see link_list)"},
      {"link_edit", R"({"page": 1, "index": "1"})", "index must be an integer"},
      {"link_delete", R"({"page": 1})", "link_delete: missing argument index"},
      {"links_remove", "{}", "there are no links to remove"},
  };
  for (const Case& c : cases) {
    const std::string got = d.run(c.tool, c.args);
    // The 7 is the length of "error: ". Only the start of the answer is compared, so a row may
    // give the beginning of a longer message.
    EXPECT_EQ(got.substr(0, 7 + c.error.size()), "error: " + std::string(c.error)) << c.args;
  }
  EXPECT_EQ(d.value("link_list")["count"], Value(0));
  // A refusal must come before any change: after all the rows there is neither a link nor an undo
  // step.
  EXPECT_EQ(d.a.session().get(engine::DocId{1})->editor->undo.size(), 0u);
}

TEST(LinkTools, LinksFromTheAddressesOfThePageText) {
  Doc d;
  const Value created = d.value("links_from_urls");
  EXPECT_EQ(json::write(created["created"]), R"(["mailto:john@example.com","http://www.example.org"])");
  EXPECT_EQ(created["undo"], Value("Create links"));
  const Value listed = d.value("link_list");
  ASSERT_EQ(listed["count"], Value(2));
  // Over the text of the first two lines (baselines 92 and 112 points down).
  for (std::size_t i = 0; i < 2; ++i) {
    const Value& rect = at(listed["links"], i)["rect"];
    // Element 1 is the top and element 3 the bottom, both measured downwards, so the baseline must
    // lie between them. For i = 1 that means top < 112 < bottom.
    EXPECT_LT(*at(rect, 1).as_f64(), 92 + 20.0 * i) << json::write(rect);
    EXPECT_GT(*at(rect, 3).as_f64(), 92 + 20.0 * i) << json::write(rect);
  }
  // Both addresses are covered by links now, so a second run has nothing to create and reports
  // that instead of adding duplicates.
  EXPECT_EQ(d.run("links_from_urls"), "error: no unlinked web addresses were found in the text");

  const Value removed = d.value("links_remove");
  // One call takes away both links under a single undo title.
  EXPECT_EQ(removed["removed"], Value(2));
  EXPECT_EQ(removed["undo"], Value("Remove all links"));
  EXPECT_EQ(d.run("links_remove"), "error: there are no links to remove");
}

TEST(LinkTools, ListsWhatOtherFilesHold) {
  // A note, then a link to a named destination, one without an action and
  // one whose page number lies beyond the document.
  Doc d(engine::testing::text_pdf(
      {"x"},
      "/Annots [7 0 R << /Subtype /Link /Rect [0 0 10 10] /Dest /Intro >> << /Subtype /Link /Rect [0 0 10 "
      "10] /Border [0 0 1] >> << /Subtype /Link /Rect [0 0 10 10] /Dest [5 /Fit] >>]"));
  const Value links = d.value("link_list")["links"];
  // The index is the place in /Annots counted from 1, not the place among the links. The note
  // takes 1, so the three links have 2, 3 and 4.
  EXPECT_EQ(at(links, 0)["index"], Value(2));
  EXPECT_EQ(at(links, 0)["other"], Value("named destination"));
  EXPECT_EQ(at(links, 1)["other"], Value("no action"));
  // The link has no /BS; its /Border of width 1 is what makes it count as visible.
  EXPECT_EQ(at(links, 1)["visible"], Value(true));
  // A page number in /Dest counts from 0, so 5 is listed as page 6, even though the document has
  // no such page.
  EXPECT_EQ(at(links, 2)["to_page"], Value(6));
  // Written inline, they cannot be edited; the note is no link.
  EXPECT_EQ(d.run("link_edit", R"({"page": 1, "index": 2, "to_page": 1})"), "error: an inline link can't be edited");
  EXPECT_EQ(d.run("link_delete", R"({"page": 1, "index": 1})"), "error: page 1 has no link 1 (see link_list)");
}

}  // namespace
}  // namespace tavrel::automation
