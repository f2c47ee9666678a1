// The desktop's commands from the console: the command table with each
// command's tool, running commands one at a time or in a batch, and the two
// quick views of the session.
#include <gtest/gtest.h>

#include "automation/tools.h"
#include "automation_fixture.h"
#include "engine/commands.h"
#include "png_reader.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Value;

// The pointer leads into the list passed in, so the list must outlive it: keep the reply in a
// variable and don't pass a temporary. An unknown id gives null, and a reply without a "commands"
// array must not be passed.
const Value* row(const Value& list, std::string_view id) {
  for (const Value& r : *list["commands"].as_array())
    if (r["id"] == Value(id)) return &r;
  return nullptr;
}

// Zero also when the reply has no array of commands, so a malformed reply fails the size
// comparison instead of crashing.
std::size_t rows(const Value& list) { return list["commands"].as_array() ? list["commands"].as_array()->size() : 0; }

TEST(CommandTools, TheCommandTableWithItsTools) {
  TempDir dir;
  Automation a;
  const Value all = call_value(a, "command_list", json::Object{});
  ASSERT_EQ(rows(all), engine::commands::table().size());
  EXPECT_EQ(rows(all), 186u);
  // Rows keep the order of the engine's table.
  EXPECT_EQ((*all["commands"].as_array())[0]["id"], Value(engine::commands::table()[0].id));
  const Value* open = row(all, "file.open");
  ASSERT_TRUE(open);
  EXPECT_EQ((*open)["menu"], Value("File"));
  EXPECT_EQ((*open)["shortcut"], Value("Ctrl+O"));
  EXPECT_EQ((*open)["tool"], Value("doc_open"));
  EXPECT_EQ((*open)["params"], tools::find("doc_open")->input_schema);
  const Value* about = row(all, "help.about");
  ASSERT_TRUE(about);
  // Commands without a tool are still listed, with null in place of the tool and its params.
  EXPECT_EQ((*about)["tool"], Value());
  EXPECT_EQ((*about)["params"], Value());
  EXPECT_EQ((*row(all, "edit.undo"))["label"], Value("Undo"));
  // No document is open yet, so there is nothing to undo.
  EXPECT_EQ((*row(all, "edit.undo"))["enabled"], Value(false));

  // With a document that has an edit to undo.
  write_pdf(dir / "a.pdf", 2);
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], Value(1));
  call_value(a, "page_rotate", json::Object{{"doc", 1}, {"degrees", 90}});
  // Naming the document makes labels and enabled states reflect it. The rotation gives it one
  // edit, so the undo label now carries that edit's name after "Undo ".
  const Value with = call_value(a, "command_list", json::Object{{"doc", 1}});
  EXPECT_EQ((*row(with, "edit.undo"))["enabled"], Value(true));
  EXPECT_NE((*row(with, "edit.undo"))["label"], Value("Undo"));
  EXPECT_TRUE((*row(with, "edit.undo"))["label"].as_string()->starts_with("Undo "));

  // Filters: case-insensitive, over the JSON form of id, label and menu.
  EXPECT_EQ(call_value(a, "command_list", json::Object{{"filter", "FILE."}}),
            call_value(a, "command_list", json::Object{{"filter", "file."}}));
  std::size_t without_menu = 0;
  for (const auto& spec : engine::commands::table()) without_menu += spec.menu ? 0 : 1;
  EXPECT_EQ(without_menu, 120u);
  // A command without a menu has null there, and the filter sees it as the text "null". The equal
  // counts also show that no command with a menu matches that word.
  EXPECT_EQ(rows(call_value(a, "command_list", json::Object{{"filter", "null"}})), without_menu);
  const Value enabled = call_value(a, "command_list", json::Object{{"enabled_only", true}});
  for (const Value& r : *enabled["commands"].as_array()) EXPECT_EQ(r["enabled"], Value(true)) << json::write(r["id"]);
  EXPECT_LT(rows(enabled), rows(all));
  EXPECT_TRUE(row(enabled, "file.open"));

  struct Refusal {
    std::string_view args;
    std::string_view message;
  };
  // Types are strict: "1" is not read as the number 1, nor "yes" as true. The first two cases part
  // a wrong type from a well-formed id that no document has.
  for (const Refusal& c : {Refusal{R"({"doc": "1"})", "doc must be an integer"},
                           Refusal{R"({"doc": 7})", "no open document with id 7 (see doc_list)"},
                           Refusal{R"({"filter": 5})", "filter must be a string"},
                           Refusal{R"({"enabled_only": "yes"})", "enabled_only must be true or false"}})
    EXPECT_EQ(call(a, "command_list", args(c.args)), "error: " + std::string(c.message)) << c.args;
}

TEST(CommandTools, RunningCommandsAndBatches) {
  TempDir dir;
  Automation a;
  write_pdf(dir / "a.pdf", 2);
  const std::string path = (dir / "a.pdf").string();

  // Unknown params dropped with warnings, in key order, after the tool's own.
  const Value opened =
      call_value(a, "command_run",
                 json::Object{{"id", "file.open"}, {"params", json::Object{{"zz", 1}, {"path", path}, {"aa", 2}}}});
  // Unknown params do not stop the command: the document opens, and each dropped name gets its own
  // warning. "aa" comes before "zz" although it was sent last.
  ASSERT_EQ(opened["doc"], Value(1)) << json::write(opened);
  const json::Array* warnings = opened["warnings"].as_array();
  ASSERT_TRUE(warnings);
  ASSERT_EQ(warnings->size(), 2u);
  EXPECT_TRUE((*warnings)[0].as_string()->starts_with(R"(unknown param "aa" for file.open (accepted: )"));
  EXPECT_TRUE((*warnings)[1].as_string()->starts_with(R"(unknown param "zz" for file.open)"));

  struct Refusal {
    std::string_view tool;
    std::string_view args;
    std::string_view message;
  };
  // An id that does not exist and a command without a tool get the same message. Null params count
  // as absent, so that call gets as far as doc_open, which then misses its path. In the batch with
  // three steps only the last lacks an id, yet the whole batch is refused.
  for (const Refusal& c : {
           Refusal{"command_run", R"({"id": "help.about"})",
                   R"(command "help.about" has no headless tool; see command_list)"},
           Refusal{"command_run", R"({"id": "no.such"})",
                   R"(command "no.such" has no headless tool; see command_list)"},
           Refusal{"command_run", R"({"id": "file.open", "params": 5})", "params must be an object"},
           Refusal{"command_run", R"({"id": "file.open", "params": null})", "doc_open: missing argument path"},
           Refusal{"command_run", R"({"id": 5})", "id must be a string"},
           Refusal{"command_batch", R"({"steps": 5})", "steps must be an array"},
           Refusal{"command_batch", R"({"steps": [{"id": "edit.undo"}, {"id": "edit.undo"}, {"params": {}}]})",
                   "missing argument id"},
           Refusal{"command_batch", R"({"steps": [{"id": "edit.undo", "params": []}]})",
                   "step params must be an object"},
           Refusal{"command_batch", R"({"steps": [], "stop_on_error": 1})", "stop_on_error must be true or false"},
       }) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(call(a, c.tool, args(c.args)), "error: " + std::string(c.message));
  }
  // A refused batch ran nothing: the document still has nothing to undo.
  EXPECT_TRUE(a.session().get(engine::DocId{1})->editor->undo.empty());

  // One step over the limit.
  json::Array many(1001, Value(json::Object{{"id", "edit.undo"}}));
  EXPECT_EQ(call(a, "command_batch", json::Object{{"steps", many}}),
            "error: a batch has at most 1000 steps (1001 given); split it");
  // An empty batch is a success with nothing done, not an error.
  EXPECT_EQ(call(a, "command_batch", json::Object{{"steps", json::Array{}}}),
            R"({"completed":0,"failed":0,"results":[]})");

  // A succeeds, B fails, C would succeed.
  const json::Array steps{
      Value(json::Object{{"id", "page.rotate"}, {"params", json::Object{{"doc", 1}, {"degrees", 90}}}}),
      Value(json::Object{{"id", "page.rotate"}, {"params", json::Object{{"doc", 9}, {"degrees", 90}}}}),
      Value(json::Object{{"id", "edit.undo"}, {"params", json::Object{{"doc", 1}}}})};
  // Stopping at the first failure is the default. The step after it gets no result at all, so two
  // results come back for three steps. The rotation that succeeded is not taken back.
  const Value stopped = call_value(a, "command_batch", json::Object{{"steps", steps}});
  EXPECT_EQ(stopped["completed"], Value(1));
  EXPECT_EQ(stopped["failed"], Value(1));
  ASSERT_EQ(stopped["results"].as_array()->size(), 2u);
  EXPECT_EQ((*stopped["results"].as_array())[0]["ok"], Value(true));
  // A failed step carries the bare message, without the "error: " that a direct call puts before
  // it.
  EXPECT_EQ((*stopped["results"].as_array())[1],
            Value(json::Object{{"error", "no open document with id 9 (see doc_list)"}, {"ok", false}}));
  // Now the undo runs too and takes back the rotation made by this batch: two steps completed, one
  // failed, three results. The rotation left by the batch before stays in place.
  const Value all = call_value(a, "command_batch", json::Object{{"steps", steps}, {"stop_on_error", false}});
  EXPECT_EQ(all["completed"], Value(2));
  EXPECT_EQ(all["results"].as_array()->size(), 3u);
}

TEST(CommandTools, InspectAndPreview) {
  TempDir dir;
  Automation a;
  EXPECT_EQ(call(a, "doc_inspect", json::Object{}), R"({"documents":[]})");
  // With no document open there is none to select, so the call must name one.
  EXPECT_EQ(call(a, "render_preview", json::Object{}),
            "error: give doc from doc_list (a single open document is selected automatically)");
  write_pdf(dir / "a.pdf", 2);  // Letter pages
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], Value(1));
  // With an id the reply is the same object as doc_info. Without one, such objects come in a
  // "documents" array, even for a single document.
  EXPECT_EQ(call_value(a, "doc_inspect", json::Object{{"doc", 1}}),
            call_value(a, "doc_info", json::Object{{"doc", 1}}));
  EXPECT_EQ((*call_value(a, "doc_inspect", json::Object{})["documents"].as_array())[0],
            call_value(a, "doc_info", json::Object{{"doc", 1}}));

  struct Preview {
    std::string_view args;
    std::uint32_t width, height;
  };
  // max_side bounds the longer side and keeps the proportions: 396 / 792 = 0.5, so 612 becomes
  // 306. A larger limit does not enlarge the page, so 4096 still gives one pixel per point.
  for (const Preview& c : {Preview{"{}", 612, 792}, Preview{R"({"max_side": 396})", 306, 396},
                           Preview{R"({"doc": 1, "page": 2, "max_side": 4096})", 612, 792}}) {
    SCOPED_TRACE(c.args);
    auto r = a.call("render_preview", args(c.args));
    ASSERT_TRUE(r) << r.error().display();
    const Image& image = std::get<Image>(r->at(0));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Reads the width from the encoded picture as well, so the reported size cannot drift from the
    // real one.
    EXPECT_EQ(read_png(image.png).width, c.width);
  }
  struct Refusal {
    std::string_view args;
    std::string_view message;
  };
  for (const Refusal& c :
       {Refusal{R"({"max_side": 0})", "max_side must be between 1 and 4096"},
        Refusal{R"({"max_side": 4097})", "max_side must be between 1 and 4096"},
        Refusal{R"({"max_side": 1.5})", "max_side must be an integer"},
        Refusal{R"({"page": 3})", "page is out of range"}, Refusal{R"({"page": "1"})", "page must be an integer"},
        Refusal{R"({"doc": "1"})", "doc must be an integer"}}) {
    SCOPED_TRACE(c.args);
    // The 7 is the length of "error: ". Only that much and the expected message are compared, so a
    // message may go on with details.
    EXPECT_EQ(call(a, "render_preview", args(c.args)).substr(0, 7 + c.message.size()),
              "error: " + std::string(c.message));
  }
  // The same path opened again becomes a second document with its own id. With two open, automatic
  // selection has no single candidate and is refused again.
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], Value(2));
  EXPECT_EQ(call(a, "render_preview", json::Object{}),
            "error: give doc from doc_list (a single open document is selected automatically)");
}

}  // namespace
}  // namespace tavrel::automation
