// Batch actions from the console: the list of actions and steps, and runs
// over many files into one folder that never replace a file.
#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Value;

// Returns a reference into the list, so the list must outlive it. The value has to be an array
// with more than i items, as neither is checked here.
const Value& at(const Value& list, std::size_t i) { return (*list.as_array())[i]; }

TEST(ActionTools, TheListOfActionsAndSteps) {
  Automation a;
  const Value list = call_value(a, "action_list", json::Object{});
  ASSERT_EQ(list["actions"].as_array()->size(), 5u);
  ASSERT_EQ(list["steps"].as_array()->size(), 12u);
  const json::Array& steps = *list["steps"].as_array();
  // Positions are part of what is tested: the header step is eighth and the footer step ninth, so
  // a step inserted before them breaks these lines.
  EXPECT_EQ(steps[7], Value(json::Object{{"label", "Add header"}, {"step", "add_header"}, {"takes_arg", true}}));
  EXPECT_EQ(steps[8]["step"], Value("add_footer"));
  EXPECT_EQ(steps[0]["takes_arg"], Value(false));
  const Value& numbers = (*list["actions"].as_array())[2];
  EXPECT_EQ(numbers["name"], Value("Add Page Numbers"));
  EXPECT_EQ(json::write(numbers["steps"]), R"([{"arg":"Page <<1>> of <<n>>","step":"add_footer"}])");
  // A step that takes no text still lists its arg, as null.
  EXPECT_EQ(json::write(at((*list["actions"].as_array())[0]["steps"], 0)),
            R"({"arg":null,"step":"remove_hidden_information"})");
}

// Two inputs share the name a.pdf in different folders and differ in page count, and a third has
// an upper-case extension; the naming tests build on both. The folder is declared before the
// session, so the session is destroyed first and the files outlive it.
struct Batch {
  TempDir dir;
  Automation a;
  Batch() {
    fs::create_directories(dir / "i1");
    fs::create_directories(dir / "i2");
    write_pdf(dir / "i1" / "a.pdf", 2);
    write_pdf(dir / "i2" / "a.pdf", 3);
    write_pdf(dir / "i1" / "Scan.PDF", 1);
  }
  std::string p(std::string_view name) const { return (dir / name).string(); }
  Value run(json::Object args) { return call_value(a, "action_run", Value(std::move(args))); }
};

TEST(ActionTools, RunsChooseTheirActionOrRefuse) {
  Batch b;
  struct Refusal {
    std::string_view args;
    std::string message;
  };
  const std::string folder = b.p("out");
  // An action of the wrong type is refused as such and not taken as absent, a step that is no
  // object is reported with an empty name, and steps that are no array count as not given.
  for (const Refusal& c : {Refusal{R"({"action": "Foo"})", R"(error: no built-in action "Foo")"},
                           Refusal{R"({"action": 5})", "error: action must be a string"},
                           Refusal{R"({"steps": [{"step": "Sanitize"}]})", R"(error: unknown step "Sanitize")"},
                           Refusal{R"({"steps": [5]})", R"(error: unknown step "")"},
                           Refusal{R"({"steps": "sanitize"})", "error: give action or steps"},
                           Refusal{R"({})", "error: give action or steps"}}) {
    // Each case gets a valid folder and input file, so only its action or steps can cause the
    // refusal.
    json::Object args = *testing::args(c.args).as_object();
    args.insert("folder", folder);
    args.insert("paths", json::Array{Value(b.p("i1/a.pdf"))});
    EXPECT_EQ(call(b.a, "action_run", Value(std::move(args))), c.message) << c.args;
  }
  // All the refusals came before the output folder was created.
  EXPECT_FALSE(fs::exists(folder));

  // Lower case finds the action; steps beside it are not even read.
  const Value ran = b.run(json::Object{{"action", "mark as confidential"},
                                       {"steps", "not steps"},
                                       {"folder", folder},
                                       {"paths", json::Array{Value(b.p("i1/a.pdf"))}}});
  // The answer carries the built-in spelling of the name, not the caller's lower case.
  EXPECT_EQ(ran["action"], Value("Mark as Confidential"));
  EXPECT_EQ(json::write(at(ran["files"], 0)["log"]), R"(["Add watermark"])");
  // A step without its text gets the empty text; no steps at all still
  // writes every file.
  const Value custom = b.run(json::Object{{"steps", json::Array{Value(json::Object{{"step", "set_title"}})}},
                                          {"folder", folder},
                                          {"paths", json::Array{Value(b.p("i1/a.pdf"))}}});
  EXPECT_EQ(custom["action"], Value("Custom"));
  EXPECT_EQ(json::write(at(custom["files"], 0)["log"]), R"(["Set document title"])");
  const Value bare =
      b.run(json::Object{{"steps", json::Array{}}, {"folder", folder}, {"paths", json::Array{Value(b.p("i1/a.pdf"))}}});
  EXPECT_EQ(json::write(at(bare["files"], 0)["log"]), "[]");
  const Value none =
      b.run(json::Object{{"steps", json::Array{}}, {"folder", b.p("empty/deeper")}, {"paths", json::Array{}}});
  EXPECT_EQ(json::write(none["files"]), "[]");
  // The folder and its missing parent are made even when there is no file to write.
  EXPECT_TRUE(fs::is_directory(b.dir / "empty" / "deeper"));
}

TEST(ActionTools, OutputsNeverReplaceAFile) {
  Batch b;
  // Taken before the run, to be compared with the same file afterwards.
  const std::string in1 = read_file(b.dir / "i1" / "a.pdf");
  // Two inputs of one name, a missing one between them, into the folder of
  // the first: neither input is replaced.
  const Value ran = b.run(
      json::Object{{"action", "Add Page Numbers"},
                   {"folder", b.p("i1")},
                   {"paths", json::Array{Value(b.p("i1/a.pdf")), Value(b.p("nope.pdf")), Value(b.p("i2/a.pdf"))}}});
  // One entry for each path, in the order given; the missing file fails alone and the one after it
  // is still processed.
  const json::Array& files = *ran["files"].as_array();
  ASSERT_EQ(files.size(), 3u);
  // The input already holds a.pdf in this folder, so the first output becomes "a (2).pdf" and,
  // with that taken too, the third entry becomes "a (3).pdf".
  EXPECT_EQ(files[0]["output"], Value(b.p("i1/a (2).pdf")));
  EXPECT_EQ(files[1]["path"], Value(b.p("nope.pdf")));
  EXPECT_TRUE(files[1]["error"].is_string());
  EXPECT_FALSE(files[1].as_object()->contains("output"));
  EXPECT_EQ(files[2]["output"], Value(b.p("i1/a (3).pdf")));
  EXPECT_EQ(read_file(b.dir / "i1" / "a.pdf"), in1);
  EXPECT_EQ(json::write(files[2]["log"]), R"(["Add footer"])");

  // Scan.PDF keeps its name while it is free, then Scan.pdf, Scan (2).pdf.
  const auto scan = [&] {
    const Value ran = b.run(json::Object{
        {"steps", json::Array{}}, {"folder", b.p("o")}, {"paths", json::Array{Value(b.p("i1/Scan.PDF"))}}});
    // The lambda returns a copy, so the value outlives the local answer it was read from.
    return at(ran["files"], 0)["output"];
  };
  // The three runs share one folder, and each finds the files the earlier ones left. The first two
  // names differ only in case, so this expects a file system that tells them apart.
  EXPECT_EQ(scan(), Value(b.p("o/Scan.PDF")));
  EXPECT_EQ(scan(), Value(b.p("o/Scan.pdf")));
  EXPECT_EQ(scan(), Value(b.p("o/Scan (2).pdf")));
}

TEST(ActionTools, WhatFailsAFile) {
  Batch b;
  // Scripts switched off in the session stay off in each file's session.
  ASSERT_EQ(call(b.a, "js_enabled", json::Object{{"enabled", false}}), R"({"enabled":false})");
  const Value js =
      b.run(json::Object{{"steps", json::Array{Value(json::Object{{"step", "run_javascript"}, {"arg", "1"}})}},
                         {"folder", b.p("o")},
                         {"paths", json::Array{Value(b.p("i1/a.pdf"))}}});
  // The message starts with the label of the step that failed.
  EXPECT_EQ(at(js["files"], 0)["error"],
            Value("Run a JavaScript: JavaScript is turned off (Preferences ▸ JavaScript)"));
  // A failing step leaves no output file behind, not even a partial one.
  EXPECT_FALSE(fs::exists(b.dir / "o" / "a.pdf"));

  // Each step's line, in order.
  const Value clean = b.run(json::Object{
      {"action", "Prepare for Distribution"}, {"folder", b.p("o")}, {"paths", json::Array{Value(b.p("i1/a.pdf"))}}});
  EXPECT_EQ(json::write(at(clean["files"], 0)["log"]),
            R"(["Remove hidden information","Flatten comments","Flatten form fields"])");

  // A signed file: a watermark goes into an update after the signed bytes;
  // sanitising would rewrite it, so it fails and writes nothing.
  const fs::path signed_pdf = fs::path(TAVREL_CORPUS_DIR) / "qpdf" / "digitally-signed.pdf";
  // A skip leaves the test here, so the checks that need no corpus file come first and have
  // already run.
  if (!fs::exists(signed_pdf)) GTEST_SKIP() << "no corpus file " << signed_pdf;
  fs::copy_file(signed_pdf, b.dir / "signed.pdf");
  const Value marked = b.run(json::Object{
      {"action", "Mark as Confidential"}, {"folder", b.p("s")}, {"paths", json::Array{Value(b.p("signed.pdf"))}}});
  const std::string original = read_file(b.dir / "signed.pdf");
  const std::string output = read_file(b.dir / "s" / "signed.pdf");
  EXPECT_GT(output.size(), original.size());
  // The original must be an exact prefix of the output: a signature covers fixed byte ranges of
  // the file, and changing any of those bytes would invalidate it.
  EXPECT_EQ(output.substr(0, original.size()), original);
  const Value sanitized = b.run(json::Object{
      {"action", "Sanitize Documents"}, {"folder", b.p("t")}, {"paths", json::Array{Value(b.p("signed.pdf"))}}});
  // The step label leads the message again; what follows it is left open.
  EXPECT_TRUE(at(sanitized["files"], 0)["error"].as_string()->starts_with("Sanitize document: "))
      << json::write(sanitized);
  EXPECT_FALSE(fs::exists(b.dir / "t" / "signed.pdf"));
}

}  // namespace
}  // namespace tavrel::automation
