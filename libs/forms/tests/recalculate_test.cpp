// Recalculation and the script seam: calculation order, the value lookup,
// what scripts change, the commit check, and the field and document scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/writer.h"
#include "forms/listing.h"
#include "forms/scripting.h"
#include "forms/value.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using scripting::FieldChange;
using scripting::FieldEvent;
using scripting::ScriptResult;
using testing::Doc;

FieldValue text(std::string t) { return FieldValue{FieldValue::Text{std::move(t)}}; }

// A script engine whose answer the test decides; it records every run.
struct FakeScripts final : scripting::Scripts {
  // Strings are copied because the views passed to run need not outlive the call.
  struct Run {
    FieldEvent event;
    std::string script;
    std::string field;
    std::string value;
  };
  // Left empty, the engine accepts and echoes the value it was given, which makes it neutral for
  // tests that only count runs.
  std::function<ScriptResult(FieldEvent, std::string_view script, std::string_view value)> answer;
  std::vector<Run> runs;

  ScriptResult run(FieldEvent event, std::string_view script, const Field& field, std::string_view value,
                   const std::vector<Field>&) override {
    // Recorded before the answer is asked for, so refused runs are counted too.
    runs.push_back({event, std::string(script), field.name, std::string(value)});
    if (answer) return answer(event, script, value);
    return ScriptResult{std::string(value), {}, std::nullopt, true};
  }
};

// The script sits in a PDF literal string, so unbalanced parentheses or a backslash in it must
// already be escaped by the caller. Balanced pairs, as in "x()", need nothing.
std::string js(std::string_view script) { return "<< /S /JavaScript /JS (" + std::string(script) + ") >>"; }

// Text fields on one page: objects 10 onwards, in the order given, each
// "name" or "name|extra entries".
Doc text_fields(const std::vector<std::string>& specs, std::string_view form_extra = "") {
  // Each object is field and widget in one, and the same list serves as /Annots and /Fields, so
  // list order equals the order of the specs. A test that adds more objects must call form again
  // with the longer list.
  Doc d;
  std::string annots, kids;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const std::string num = std::to_string(10 + i);
    const auto bar = specs[i].find('|');
    // Without a bar, find gives npos and substr takes the whole spec as the name.
    const std::string name = specs[i].substr(0, bar);
    const std::string extra = bar == std::string::npos ? "" : specs[i].substr(bar + 1);
    d.obj(static_cast<std::uint32_t>(10 + i),
          "<< /Subtype /Widget /T (" + name + ") /FT /Tx /Rect [0 0 100 20] " + extra + " >>");
    annots += num + " 0 R ";
  }
  d.pages({"/Annots [" + annots + "]"});
  d.form("/Fields [" + annots + "] " + std::string(form_extra));
  return d;
}

// "-" stands for a field without a value and "?" for no such field, so an expectation cannot mix
// up the two. An empty string that is stored is a value and comes back as "". Of several values
// only the first is returned.
std::string value_of(const cos::Document& doc, std::string_view name) {
  for (const Field& f : fields(doc))
    if (f.name == name) return f.value.empty() ? "-" : f.value.front();
  return "?";
}

TEST(Recalculation, OrderOfTheForm) {
  // A = 2 × C (object 10), B = A + 1 (11), C (12).
  const std::string a = "A|/V (4) /AA << /C " + js("BVCALC C * 2 EVCALC") + " >>";
  const std::string b = "B|/AA << /C " + js("BVCALC A + 1 EVCALC") + " >>";
  struct Case {
    const char* co;
    const char* a;
    const char* b;
  };
  // Setting C to 5 gives A = 10. When B runs after A it sees 10 and becomes 11; when it runs first
  // it still sees the old 4 and becomes 5. There is one pass only, with no repeat until the values
  // settle.
  const Case cases[] = {
      {"/CO [10 0 R 11 0 R]", "10", "11"},
      {"/CO [11 0 R 10 0 R]", "10", "5"},  // B one step behind: from the A before the run
      {"/CO [11 0 R]", "10", "5"},         // A, missing from /CO, comes after B
      {"", "10", "11"},                    // list order
  };
  for (const Case& c : cases) {
    // Built anew for each case, since set_value leaves results behind that would change the next
    // case's starting A.
    Doc d = text_fields({a, b, "C"}, c.co);
    ASSERT_TRUE(set_value(d.doc, "C", text("5"))) << c.co;
    EXPECT_EQ(value_of(d.doc, "A"), c.a) << c.co;
    EXPECT_EQ(value_of(d.doc, "B"), c.b) << c.co;
  }
}

TEST(Recalculation, LookupAndKinds) {
  // "totals" is there to catch a plain prefix match: the name "total" covers itself and names that
  // continue with a dot, so SUM is 2 + 3 = 5 and not 105. The field "same" already holds 5.
  Doc d = text_fields({"total.a|/V (2)", "total.b|/V (3)", "totals|/V (100)",
                       "sum|/AA << /C " + js("AFSimple_Calculate\\(\"SUM\", \"total\"\\)") + " >>",
                       "same|/V (5) /AA << /C " + js("BVCALC 2 + 3 EVCALC") + " >>"});
  // The form is written again after the check box is added, because text_fields listed only its
  // own five fields.
  d.obj(15, "<< /Subtype /Widget /T (box) /FT /Btn /Rect [0 0 12 12] /AA << /C " + js("BVCALC 1 EVCALC") +
                " >> /AP << /N << /On 30 0 R /Off 31 0 R >> >> >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>")
      .form("/Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R]");
  EXPECT_EQ(lookup_values(fields(d.doc), "total"), (std::vector<std::string>{"2", "3"}));
  // Taken before the run, so the later comparison covers the whole object and not just its value.
  const std::string box = d.text(15);
  const auto count = recalculate(d.doc);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u) << "the field already holding its result is not counted";
  EXPECT_EQ(value_of(d.doc, "sum"), "5");
  EXPECT_EQ(d.text(15), box) << "a check box is never written";

  // A /CO that points to an object which does not exist is treated as no order, not as an error.
  Doc none = text_fields({"a|/V (1)"}, "/CO 99 0 R");
  EXPECT_EQ(*recalculate(none.doc), 0u);
}

TEST(Recalculation, ScriptedCalculations) {
  Doc d = text_fields({"s|/V (old) /AA << /C " + js("custom()") + " >>", "other"});
  FakeScripts scripts;
  // The script also tries to change its own field. That change is dropped and the returned value
  // decides, so "s" ends empty and not as "own".
  scripts.answer = [](FieldEvent, std::string_view, std::string_view) {
    return ScriptResult{
        "",
        {FieldChange{"other", std::vector<std::string>{"side"}}, FieldChange{"s", std::vector<std::string>{"own"}}},
        std::nullopt,
        true};
  };
  // Only the calculated field is counted; the side change to "other" is not.
  ASSERT_EQ(*recalculate_with(d.doc, scripts), 1u);
  EXPECT_NE(d.text(10).find("/V ()"), std::string::npos) << "an empty result is written as an empty string";
  EXPECT_EQ(value_of(d.doc, "other"), "side");
  EXPECT_EQ(scripts.runs.at(0).event, FieldEvent::Calculate);
  EXPECT_EQ(scripts.runs.at(0).value, "old");

  // A refused calculation leaves its field, but its changes to others stay.
  Doc e = text_fields({"s|/V (old) /AA << /C " + js("custom()") + " >>", "other"});
  scripts.answer = [](FieldEvent, std::string_view, std::string_view) {
    // The last member is the verdict: false means the returned "new" must not be stored.
    return ScriptResult{"new", {FieldChange{"other", std::vector<std::string>{"side"}}}, std::nullopt, false};
  };
  EXPECT_EQ(*recalculate_with(e.doc, scripts), 0u);
  EXPECT_EQ(value_of(e.doc, "s"), "old");
  EXPECT_EQ(value_of(e.doc, "other"), "side");
}

TEST(Recalculation, EachFieldOnceHoweverOftenTheOrderRepeatsIt) {
  Doc d = text_fields({"s|/AA << /C " + js("custom()") + " >>"});
  // A million references to one field, then one to a missing object. The order has to be reduced
  // to distinct fields before any script runs, and the dangling entry must not make the run fail.
  cos::Array order(1000000, cos::Object(cos::ObjRef{10, 0}));
  order.emplace_back(cos::ObjRef{99, 0});
  d.doc.set(40, 0, cos::Object(std::move(order)));
  d.form("/Fields [10 0 R] /CO 40 0 R");
  FakeScripts scripts;
  ASSERT_TRUE(recalculate_with(d.doc, scripts));
  EXPECT_EQ(scripts.runs.size(), 1u);

  // Written into the form dictionary itself, and met again at every change.
  Doc e = text_fields({"s|/AA << /C " + js("custom()") + " >>", "v"});
  std::string repeated;
  for (int i = 0; i < 100000; ++i) repeated += "10 0 R ";
  e.form("/Fields [10 0 R 11 0 R] /CO [" + repeated + "11 0 R]");
  FakeScripts counted;
  // Only the calculation returns "sum". Other events echo their input, so the value being entered
  // passes through unchanged.
  counted.answer = [](FieldEvent event, std::string_view, std::string_view value) {
    return ScriptResult{event == FieldEvent::Calculate ? "sum" : std::string(value), {}, std::nullopt, true};
  };
  for (const char* value : {"1", "2", "3"}) {
    // Cleared for each value, so the count below is per change and not a running total.
    counted.runs.clear();
    ASSERT_TRUE(set_value_with(e.doc, "v", text(value), counted)) << value;
    EXPECT_EQ(std::count_if(counted.runs.begin(), counted.runs.end(),
                            [](const FakeScripts::Run& r) { return r.event == FieldEvent::Calculate; }),
              1)
        << value;
  }
  EXPECT_EQ(value_of(e.doc, "s"), "sum");
}

TEST(ScriptSeam, ApplyChanges) {
  Doc d = text_fields({"t|/V (x)", "own|/V (o)"});
  // The empty dictionaries 30 and 31 are enough here, since the keys under /N are what name the
  // button states.
  d.obj(12, "<< /Subtype /Widget /T (c) /FT /Btn /Rect [0 0 12 12] /AP << /N << /On 30 0 R /Off 31 0 R >> >> >>")
      .obj(13,
           "<< /Subtype /Widget /T (r) /FT /Btn /Ff 49152 /V /On /F 4 /Rect [0 0 12 12] "
           "/AP << /N << /On 30 0 R /Off 31 0 R >> >> >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>")
      .form("/Fields [10 0 R 11 0 R 12 0 R 13 0 R]");
  // An empty list clears the value, while an unset one would leave it alone. A change for an
  // unknown name is skipped without failing the rest. Any text turns the check box on with its own
  // state name, so "anything" ends as "On".
  const std::vector<FieldChange> changes = {
      {"t", std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt},
      {"nobody", std::vector<std::string>{"z"}, std::nullopt, std::nullopt, std::nullopt},
      {"c", std::vector<std::string>{"anything"}, 2, true, true},
      {"r", std::vector<std::string>{}, 3, std::nullopt, std::nullopt},
      {"own", std::vector<std::string>{"changed"}, std::nullopt, std::nullopt, std::nullopt},
  };
  // The third argument names the field whose changes are passed over, here "own", whose value must
  // still be "o" afterwards.
  ASSERT_TRUE(scripting::apply_changes(d.doc, changes, "own"));
  EXPECT_EQ(value_of(d.doc, "t"), "-");
  EXPECT_EQ(value_of(d.doc, "c"), "On");
  // 3 is read-only (1) plus required (2), from the two true members of the change.
  EXPECT_NE(d.text(12).find("/Ff 3"), std::string::npos) << d.text(12);
  EXPECT_EQ(d.text(12).find("/F "), std::string::npos) << "display 2 sets nothing";
  EXPECT_EQ(value_of(d.doc, "r"), "-") << "cleared despite no-toggle-to-off";
  // Display 3 adds the no-view flag 32 to the 4 already there, giving 36.
  EXPECT_NE(d.text(13).find("/F 36"), std::string::npos) << d.text(13);
  EXPECT_EQ(value_of(d.doc, "own"), "o");

  // Equal texts write no value but still apply the flags.
  Doc e = text_fields({"t|/V (x)"});
  ASSERT_TRUE(scripting::apply_changes(e.doc, {{"t", std::vector<std::string>{"x"}, 1, true, std::nullopt}}, ""));
  EXPECT_EQ(e.text(10).find("/AP"), std::string::npos) << "not redrawn";
  EXPECT_NE(e.text(10).find("/Ff 1"), std::string::npos);
  // Display 1 sets hidden (2) and print (4), together 6.
  EXPECT_NE(e.text(10).find("/F 6"), std::string::npos);
}

TEST(ScriptSeam, AcceptRunsKeystrokeThenValidate) {
  struct Case {
    std::string scripts;  // the field's /AA entries
    bool keystroke_accepts;
    bool validate_accepts;
    const char* result;  // the value stored or the error
    std::size_t runs;
  };
  const std::string k = "/K " + js("k()"), v = "/V " + js("v()");
  // Each accepted script adds one "!", and validate receives what keystroke returned: "typed"
  // becomes "typed!" and then "typed!!", which is stored. A refused keystroke ends the commit, so
  // validate does not run and the count is 1. Without scripts the engine is not asked at all, so
  // its refusals have no effect.
  const Case cases[] = {
      {"", true, true, "typed", 0},
      {"", false, false, "typed", 0},
      {v, true, true, "typed!", 1},
      {k + " " + v, true, true, "typed!!", 2},
      {k + " " + v, false, true, "The value entered does not match the format of the field [ t ]", 1},
      {k + " " + v, true, false, "The value entered is not valid for the field [ t ]", 2},
  };
  for (const Case& c : cases) {
    Doc d = text_fields({std::string("t|/AA << ") + c.scripts + " >>"});
    FakeScripts scripts;
    scripts.answer = [&](FieldEvent event, std::string_view, std::string_view value) {
      const bool ok = event == FieldEvent::Keystroke ? c.keystroke_accepts : c.validate_accepts;
      return ScriptResult{std::string(value) + "!", {}, std::nullopt, ok};
    };
    const auto r = set_value_with(d.doc, "t", text("typed"), scripts);
    // On failure the error text takes the place of the value, so one column serves both outcomes.
    EXPECT_EQ(r ? value_of(d.doc, "t") : r.error().display(), c.result) << c.scripts;
    EXPECT_EQ(scripts.runs.size(), c.runs) << c.scripts;
  }
  // The script's own message wins over the fallback.
  Doc d = text_fields({"t|/AA << /V " + js("v()") + " >>"});
  FakeScripts scripts;
  scripts.answer = [](FieldEvent, std::string_view, std::string_view v) {
    return ScriptResult{std::string(v), {}, "Too big", false};
  };
  EXPECT_EQ(set_value_with(d.doc, "t", text("9"), scripts).error().display(), "Too big");
}

TEST(ScriptSeam, FormatScriptShowsItsValue) {
  Doc d = text_fields({"t|/AA << /F " + js("fmt()") + " >>"});
  FakeScripts scripts;
  scripts.answer = [](FieldEvent, std::string_view, std::string_view) {
    return ScriptResult{"SHOWN", {}, std::nullopt, true};
  };
  // The format result is for display only: "SHOWN" must not reach the stored value, or the next
  // calculation would work with formatted text.
  ASSERT_TRUE(set_value_with(d.doc, "t", text("stored"), scripts));
  EXPECT_EQ(value_of(d.doc, "t"), "stored");
  ASSERT_EQ(scripts.runs.size(), 1u);
  EXPECT_EQ(scripts.runs[0].event, FieldEvent::Format);
}

TEST(ScriptSeam, FieldScripts) {
  // Both fields stand in /CO without having a script yet, so the next steps show what setting and
  // removing do to an existing entry.
  Doc d = text_fields({"a", "b"}, "/CO [10 0 R 11 0 R]");
  ASSERT_TRUE(scripting::set_field_script(d.doc, "a", "calculate", std::string("x()")));
  EXPECT_NE(d.text(2).find("/CO [11 0 R 10 0 R]"), std::string::npos) << "moved to the end: " << d.text(2);
  ASSERT_TRUE(scripting::set_field_script(d.doc, "a", "keystroke", std::string("k()")));
  auto listed = fields(d.doc);
  EXPECT_EQ(listed[0].actions.calculate_script, "x()");
  EXPECT_EQ(listed[0].actions.keystroke_script, "k()");
  ASSERT_TRUE(scripting::set_field_script(d.doc, "a", "calculate", std::nullopt));
  // "b" never had a calculate script, yet removing it still takes the field out of /CO, which is
  // then empty.
  ASSERT_TRUE(scripting::set_field_script(d.doc, "b", "calculate", std::nullopt));
  EXPECT_EQ(d.text(2).find("/CO"), std::string::npos) << "the last one removed takes /CO with it";
  ASSERT_TRUE(scripting::set_field_script(d.doc, "a", "keystroke", std::nullopt));
  // Taking away the last script removes the /AA dictionary as well, so no empty one stays behind.
  EXPECT_EQ(d.text(10).find("/AA"), std::string::npos);
  ASSERT_TRUE(scripting::set_field_script(d.doc, "b", "mouse_up", std::string("go()")));
  // A mouse-up script goes into the widget's /A entry, not into /AA like the others.
  EXPECT_NE(d.text(11).find("/A "), std::string::npos);
  // An unknown event is refused even when the request is only a removal.
  EXPECT_EQ(scripting::set_field_script(d.doc, "a", "blur", std::nullopt).error().display(),
            "unknown field event \"blur\" (keystroke, format, validate, calculate, mouse_up)");
  EXPECT_EQ(scripting::set_field_script(d.doc, "zz", "format", std::nullopt).error().display(),
            "there is no field named \"zz\"");
}

TEST(ScriptSeam, DocumentScripts) {
  using Named = std::vector<std::pair<std::string, std::string>>;
  Doc d;
  d.pages({""});
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /Dests 5 0 R /JavaScript 20 0 R >> >>")
      .obj(20, "<< /Names [(b) 21 0 R (a) 22 0 R (a) 23 0 R (odd)] >>")
      .obj(21, js("bee()"))
      .obj(22, js("two()"))
      .obj(23, js("one()"));
  // Results are sorted, not given in tree order: "one()" comes before "two()" although the tree
  // lists them the other way round.
  EXPECT_EQ(scripting::document_scripts_named(d.doc), (Named{{"a", "one()"}, {"a", "two()"}, {"b", "bee()"}}));
  EXPECT_EQ(scripting::document_scripts(d.doc), (std::vector<std::string>{"one()", "two()", "bee()"}));

  // Setting a name that occurs twice leaves a single entry with the new script.
  ASSERT_TRUE(scripting::set_document_script(d.doc, "a", std::string("new()")));
  ASSERT_TRUE(scripting::set_document_script(d.doc, "C", std::string("cap()")));
  // Sorting is by byte value, so the capital "C" comes before "a".
  EXPECT_EQ(scripting::document_scripts_named(d.doc), (Named{{"C", "cap()"}, {"a", "new()"}, {"b", "bee()"}}));
  EXPECT_NE(d.text(2).find("/Dests 5 0 R"), std::string::npos) << "other trees kept";
  // Removing a name that is not there succeeds and changes no script.
  ASSERT_TRUE(scripting::set_document_script(d.doc, "missing", std::nullopt));
  ASSERT_TRUE(scripting::set_document_script(d.doc, "a", std::nullopt));
  ASSERT_TRUE(scripting::set_document_script(d.doc, "b", std::nullopt));
  ASSERT_TRUE(scripting::set_document_script(d.doc, "C", std::nullopt));
  // After the last removal the tree stays as an empty /Names array, now held directly in the
  // catalog instead of through object 20.
  EXPECT_NE(d.text(2).find("/JavaScript <</Names []>>"), std::string::npos) << d.text(2);

  // Scripts below /Kids can be read but not edited. The refusal has to come before any write,
  // which the comparison with the saved text checks.
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /JavaScript << /Kids [24 0 R] >> >> >>")
      .obj(24, "<< /Names [(k) 21 0 R] >>");
  EXPECT_EQ(scripting::document_scripts_named(d.doc), (Named{{"k", "bee()"}}));
  const std::string before = d.text(2);
  EXPECT_EQ(scripting::set_document_script(d.doc, "k", std::nullopt).error().display(),
            "the document's JavaScript name tree has kids; edit it with a full editor");
  EXPECT_EQ(d.text(2), before);
}

// Needs the qpdf program on the path; it acts as an independent reader of the written file.
TEST(ScriptSeam, SavedScriptsReadByQpdf) {
  Doc d = text_fields({"a"});
  ASSERT_TRUE(scripting::set_field_script(d.doc, "a", "keystroke", std::string("checkKey()")));
  ASSERT_TRUE(scripting::set_field_script(d.doc, "a", "calculate", std::string("sumUp()")));
  ASSERT_TRUE(scripting::set_document_script(d.doc, "init", std::string("startUp()")));
  const auto bytes = cos::writer::write_full(d.doc, {});
  ASSERT_TRUE(bytes);
  // The process id keeps test processes running at the same time from sharing one file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tavrel-scripts-" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before qpdf opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  const auto run = cos::testing::capture({"qpdf", "--json", path.string()});
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->status, 0) << run->out;
  // qpdf marks text strings in its JSON with "u:", so these fragments also show that the scripts
  // and the name were read as text.
  for (const char* expected :
       {"\"/AA\": {", "\"/K\": \"", "\"/C\": \"", "\"/JS\": \"u:checkKey()\"", "\"/JS\": \"u:sumUp()\"",
        "\"/JavaScript\": {", "\"u:init\"", "\"/JS\": \"u:startUp()\"", "\"/CO\": ["})
    EXPECT_NE(run->out.find(expected), std::string::npos) << expected << "\n" << run->out;
}

TEST(ScriptSeam, NameTreeWalkStopsAt10000Nodes) {
  Doc d;
  d.pages({""});
  // A chain of 10,001 nodes, each holding one script: the last is not read.
  const std::uint32_t first = 1000;
  // Node i is object 1000 + i and links to the next; the last, object 11000, has no /Kids. Since
  // each node carries both /Kids and /Names, the number of scripts found equals the number of
  // nodes visited, the root included.
  for (std::uint32_t i = 0; i <= 10000; ++i) {
    const std::string kids = i < 10000 ? "/Kids [" + std::to_string(first + i + 1) + " 0 R] " : "";
    d.obj(first + i, "<< " + kids + "/Names [(n" + std::to_string(i) + ") 20 0 R] >>");
  }
  d.obj(20, js("s()")).obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /JavaScript 1000 0 R >> >>");
  const auto named = scripting::document_scripts_named(d.doc);
  // Reaching the limit is not an error: the scripts found so far are returned and only "n10000" is
  // missing.
  EXPECT_EQ(named.size(), 10000u);
  EXPECT_TRUE(std::none_of(named.begin(), named.end(), [](const auto& p) { return p.first == "n10000"; }));
}

}  // namespace
}  // namespace tavrel::forms
