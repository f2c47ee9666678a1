// FormCalc over a form: names, members, indexes, descendant searches,
// assignments, method calls and instance managers.
#include <gtest/gtest.h>

#include "formcalc_show.h"
#include "js/formcalc.h"
#include "xfa_form.h"

namespace tavrel::js::formcalc {
namespace {

using xfa::XfaEffect;

// The root is taken by value, so a run works on a form of its own and the caller's tree stays as
// it was. The whole outcome is returned, because the effects matter to some tests as much as the
// text. The target is the path of the node the event fired on, which this and relative indexes
// start from.
xfa::XfaOutcome run_on(xfa::XfaNode root, std::string_view source, std::string target = "form1[0]",
                       std::uint64_t nesting = 128) {
  // These fixed facts are what the tables below read back: newText and prevText join to newold,
  // title is Invoice and numPages is 4. The 0 is a page counted from zero, so absPage() gives 0
  // while page() gives 1.
  return run_formcalc_here(source, xfa::XfaEvent{"click", std::move(target), "new", "old"},
                           xfa::XfaDocFacts{"Invoice", 0, 4}, std::move(root), 1'000'000, nesting,
                           std::chrono::seconds(60));
}

// A new small_form is built for every call, so an assignment in one script cannot change what the
// next one reads.
std::string on_form(std::string_view source, std::string target = "form1[0]") {
  return testing::outcome_text(run_on(xfa::testing::small_form(), source, std::move(target)));
}

TEST(FormCalcReferences, Table) {
  // With this target the script runs as the amount in row 1, so row[+1] is row 2, row[-1] is row 0
  // and row[-2] falls before the first row and gives none. With the default target no row encloses
  // the script, and row[+1] gives row 1.
  const std::string in_row1 = "form1[0].row[1].amount[0]";
  struct Case {
    std::string source;
    // The text of the result comes after the equals sign, followed by whether it counts as true.
    // Text that is no number, such as form, counts as false, while 007 counts as true. A result
    // without a value shows as none.
    std::string outcome;
    // The default lets a case leave out its third initializer and run from the form root.
    std::string target = "form1[0]";
  };
  // The three rows hold the amounts 1, 2 and null. Gathering row[*].amount.rawValue drops the
  // null, so Sum gives 1 + 2 = 3 and Count gives 2, and the list used as a plain value shows its
  // first entry, 1. Node names are case-sensitive, so Total is unknown, although $Form is found.
  // An index is cut to a whole number, so 2.9 picks row 2, and the text "x" picks row 0.
  const Case cases[] = {
      {"var total = 1 total", "=1 true"},
      {"total", "=10 true"},
      {"$FORM.form1.total", "=10 true"},
      {"$Form.className", "=form false"},
      {"Total", "error: unknown name Total"},
      {"this.name", "=form1 false"},
      {"$.name", "=amount false", in_row1},
      {"$record.somExpression", "=form1[0] false"},
      {"xfa.record.name", "=form1 false"},
      {"_row.count", "=3 true"},
      {"_nothing", "error: unknown instance manager _nothing"},
      {"_$form", "error: unknown instance manager _$form"},
      // Member access on lists gathers, drops nulls and keeps single values.
      {"Sum(row[*].amount.rawValue)", "=3 true"},
      {"row[*].amount.rawValue", "=1 true"},
      {"Count(row[*].amount.rawValue)", "=2 true"},
      {"Count(row[0].amount.rawValue, row[2].amount.rawValue)", "=1 true"},
      {"row[2].amount.value", "= none"},
      {"sub.code.value", "=007 true"},
      {"sub.code.value + 1", "=8 true"},
      {"total.value", "=10 true"},
      {"total.isNull", "=0 false"},
      {"row[2].amount.isNull", "=1 true"},
      {"label.className", "=draw false"},
      {"row[1].index + row[1].instanceIndex", "=2 true"},
      {"row[1].all.name", "=row true"},
      {"Count(row[1].all)", "=3 true"},
      {"$form.all.className", "=form false"},
      {"Count(row[0].nodes)", "=2 true"},
      {"row.instanceManager.count", "=3 true"},
      {"row.parent.name", "=form1 false"},
      {"$form.parent", "= none"},
      {"total.mandatory", "=disabled false"},
      {"total.font", "= true"},
      {"total.font.size", "= true"},
      {"sub._total.count", "=1 true"},
      {"sub._row", "= none"},
      {"sub.nothing", "= none"},
      // Indexes.
      {"row[0].amount", "=1 true"},
      {"row[2.9].name", "=row false"},
      {"row[2.9].index", "=2 true"},
      {"row[-1]", "= none"},
      {"row[1/0]", "error: division by zero"},
      {"row[\"x\"].index", "=0 false"},
      {"row[7]", "= none"},
      {"Count(row[*])", "=3 true"},
      {"Count(sub[*])", "=1 true"},
      {"row[+1].index", "=2 true", in_row1},
      {"row[-1].index", "=0 false", in_row1},
      {"row[-2]", "= none", in_row1},
      {"row[+1].index", "=1 true"},
      {"form1.row[*].amount[0]", "=1 true"},
      {"$form.form1[0].total", "=10 true"},
      // Variables hold values: a node becomes its value.
      {"var r = row[*] r[1]", "= none"},
      // Descendant searches.
      {"form1..total", "=10 true"},
      {"Count(form1..total)", "=2 true"},
      {"form1..total[*].somExpression", "=form1[0].total[0] true"},
      {"Sum(form1..amount)", "=3 true"},
      {"sub..total.className", "=subform false"},
      {"$form..nothing", "= none"},
      {"(1)..x", "= none"},
      // Host objects; their member names ignore letter case.
      {"xfa.host.name", "=Acrobat false"},
      {"$host.Version", "=11 true"},
      {"$host.title", "=Invoice false"},
      {"$host.numPages", "=4 true"},
      {"$host.whatever", "= true"},
      {"$event.name", "=click false"},
      {"Concat($event.newText, $event.prevText)", "=newold false"},
      {"$event.target.name", "=form1 false"},
      {"xfa.event.change", "= false"},
      {"$layout.x", "= true"},
      {"xfa.form.form1.total", "=10 true"},
      {"$template", "=xfa true"},
      {"$host.x.y", "= true"},
  };
  // The source is printed on a failure, since the loop gives no other hint of which case it was.
  for (const Case& c : cases) EXPECT_EQ(on_form(c.source, c.target), c.outcome) << c.source;
}

TEST(FormCalcReferences, Assignments) {
  struct Case {
    std::string source;
    std::string outcome;
    // The effects are compared in the order the script caused them, so a case fails on a missing,
    // extra or swapped one.
    std::vector<XfaEffect> effects;
  };
  using SV = XfaEffect::SetValue;
  // An assignment to a list goes node by node and is not rolled back. In form1..total = 1 the
  // first match is a field and is set, then the subform of the same name raises the error, and the
  // first effect stays in the outcome. An effect is recorded even if the field already holds the
  // value, as with row[0].amount = 1. A presence or access word that is not accepted, such as
  // "Hidden", is still the result of the expression but changes nothing, and so is a value given
  // to a host member or to a row that does not exist.
  const Case cases[] = {
      {"total = 5", "=5 true", {{SV{"form1[0].total[0]", "5"}}}},
      {"total = 5 total + 1", "=6 true", {{SV{"form1[0].total[0]", "5"}}}},
      {"row[2].amount = 7 row[2].amount", "=7 true", {{SV{"form1[0].row[2].amount[0]", "7"}}}},
      {"form1..total = 1", "error: form1[0].sub[0].total[0] is not a field", {{SV{"form1[0].total[0]", "1"}}}},
      {"row[*].amount = 0",
       "=0 false",
       {{SV{"form1[0].row[0].amount[0]", "0"}},
        {SV{"form1[0].row[1].amount[0]", "0"}},
        {SV{"form1[0].row[2].amount[0]", "0"}}}},
      {"row[0].amount.formattedValue = \"x\"", "=x false", {{SV{"form1[0].row[0].amount[0]", "x"}}}},
      {"total.presence = \"hidden\"", "=hidden false", {{XfaEffect::SetPresence{"form1[0].total[0]", "hidden"}}}},
      {"total.presence = \"Hidden\" total.presence", "=visible false", {}},
      {"total.access = \"readOnly\" total.access",
       "=readOnly false",
       {{XfaEffect::SetAccess{"form1[0].total[0]", "readOnly"}}}},
      {"total.access = \"closed\"", "=closed false", {}},
      {"sub.value = 1", "error: form1[0].sub[0] is not a field", {}},
      {"$form.value = 1", "error: the form is not a field", {}},
      {"label = 1", "error: form1[0].label[0] is not a field", {}},
      {"row[0].nothing = 1", "error: form1[0].row[0] has no nothing to assign to", {}},
      {"row[0].amount = 1 row[1].note = 2 row[0].note = 3",
       "=3 true",
       {{SV{"form1[0].row[0].amount[0]", "1"}},
        {SV{"form1[0].row[1].note[0]", "2"}},
        {SV{"form1[0].row[0].note[0]", "3"}}}},
      {"row[0].amount = 8", "=8 true", {{SV{"form1[0].row[0].amount[0]", "8"}}}},
      {"$host.name = 1 $event.x = 2 row[9] = 3", "=3 true", {}},
  };
  for (const Case& c : cases) {
    const auto out = run_on(xfa::testing::small_form(), c.source);
    EXPECT_EQ(testing::outcome_text(out), c.outcome) << c.source;
    // This is checked for failing scripts too, because effects made before an error must survive
    // it.
    EXPECT_EQ(out.effects, c.effects) << c.source;
  }
}

TEST(FormCalcReferences, InstanceManagers) {
  struct Case {
    std::string source;
    std::string outcome;
    // Only the numbers of added and removed instances are compared, not their paths.
    std::size_t added;
    std::size_t removed;
  };
  // The form starts with one item, a minimum of 0 and no maximum, which max reports as -1. In the
  // Concat case the arguments run from left to right: addInstance returns item[1], Count then sees
  // 2 items, and isNull gives 1 for the new empty field, hence "form1[0].item[1] 21". Negative
  // counts and text that is no number leave the count alone, but "2" is converted. After
  // removeInstance(0) the remaining items are numbered again from 0, so item[1] is still found
  // among the two left.
  const Case cases[] = {
      {"_item = 3 _item.count", "=3 true", 2, 0},
      {"item.instanceManager.count = 3 _item.count", "=3 true", 2, 0},
      {"$form.form1._item = 3 _item.count", "=3 true", 2, 0},
      {"_item = -1 _item.count", "=1 true", 0, 0},
      {"_item = \"many\" _item.count", "=1 true", 0, 0},
      {"_item = \"2\" _item.count", "=2 true", 1, 0},
      {"_item.max + _item.min * 10", "=-1 true", 0, 0},
      {"_item.className", "=instanceManager false", 0, 0},
      {"Concat(_item.addInstance().somExpression, \" \", Count(item[*]), item[1].v.isNull)",
       "=form1[0].item[1] 21 false", 1, 0},
      {"_item.setInstances(-1) _item.count", "=1 true", 0, 0},
      {"_item.setInstances(3) _item.removeInstance(0) _item.count", "=2 true", 2, 1},
      {"_item.setInstances(3) _item.removeInstance(0) item[1].somExpression", "=form1[0].item[1] false", 2, 1},
      {"_item.insertInstance(0) item[1].index", "=1 true", 1, 0},
      {"_item.moveInstance(0, 1)", "= none", 0, 0},
  };
  for (const Case& c : cases) {
    const auto out = run_on(xfa::testing::items_form(1, 0, std::nullopt), c.source);
    EXPECT_EQ(testing::outcome_text(out), c.outcome) << c.source;
    std::size_t added = 0;
    std::size_t removed = 0;
    for (const XfaEffect& e : out.effects) {
      // The bool adds 0 or 1, and effects of other kinds are passed over.
      added += std::holds_alternative<XfaEffect::AddInstance>(e.kind);
      removed += std::holds_alternative<XfaEffect::RemoveInstance>(e.kind);
    }
    EXPECT_EQ(added, c.added) << c.source;
    EXPECT_EQ(removed, c.removed) << c.source;
  }
  // Two instances with a minimum of 0: a count of 0 keeps one.
  const auto out = run_on(xfa::testing::items_form(2, 0, std::nullopt), "_item.count = 0 _item.count");
  EXPECT_EQ(testing::outcome_text(out), "=1 true");
  // The last instance goes and the first one stays, with no other effect.
  EXPECT_EQ(out.effects, (std::vector{XfaEffect{XfaEffect::RemoveInstance{"form1[0].item[1]"}}}));
  // A maximum of 3 reached: nothing added.
  EXPECT_EQ(testing::outcome_text(run_on(xfa::testing::items_form(3, 0, 3), "_item.addInstance()")), "= none");
}

TEST(FormCalcCalls, Methods) {
  struct Case {
    std::string source;
    std::string outcome;
    std::vector<XfaEffect> effects;
  };
  // Method names ignore letter case, as MESSAGEBOX shows. resetData splits its text at commas,
  // trims the parts and drops empty ones, so " a , , b " becomes a and b. setFocus turns a node or
  // a path it can resolve into the full path, and passes on text it cannot resolve, such as
  // nowhere, unchanged. Unknown methods do nothing on host objects and nodes, but are errors on a
  // plain value or null.
  const Case cases[] = {
      {"$host.messageBox(\"hi\", \"title\", 3)", "=1 true", {{XfaEffect::Message{"hi"}}}},
      {"xfa.host.MESSAGEBOX(1 + 1)", "=1 true", {{XfaEffect::Message{"2"}}}},
      {"$host.resetData(\" a , , b \")", "= none", {{XfaEffect::ResetData{{"a", "b"}}}}},
      {"$host.resetData()", "= none", {{XfaEffect::ResetData{}}}},
      {"$host.setFocus(total)", "= none", {{XfaEffect::SetFocus{"form1[0].total[0]"}}}},
      {"$host.setFocus(\"row[1]\")", "= none", {{XfaEffect::SetFocus{"form1[0].row[1]"}}}},
      {"$host.setFocus(\"nowhere\")", "= none", {{XfaEffect::SetFocus{"nowhere"}}}},
      {"$host.setFocus()", "= none", {{XfaEffect::SetFocus{""}}}},
      {"$host.gotoURL(\"https://example.org\")", "= none", {{XfaEffect::GotoUrl{"https://example.org"}}}},
      {"$host.print() $host.beep()", "= none", {{XfaEffect::Print{}}, {XfaEffect::Beep{}}}},
      {"$host.unknown(1)", "= none", {}},
      {"$layout.page() * 10 + $layout.absPage()", "=10 true", {}},
      {"$layout.pageCount() + $layout.absPageCount()", "=8 true", {}},
      {"$layout.h(total)", "=0 false", {}},
      {"$layout.relayout()", "= none", {{XfaEffect::Relayout{}}}},
      {"$form.recalculate() xfa.form.remerge()", "= none", {{XfaEffect::Recalculate{}}, {XfaEffect::Relayout{}}}},
      {"$event.anything(1)", "= none", {}},
      {"row[*].x()", "= none", {}},
      {"$form.resolveNode(\"form1.total\")", "=10 true", {}},
      {"Count(xfa.resolveNodes(\"row[*]\"))", "=3 true", {}},
      {"Count(row[1].resolveNodes(\"amount\"))", "=1 true", {}},
      {"xfa.resolveNode(\"nothing\")", "= none", {}},
      {"row[0].resolveNodes(\"nothing\")", "= none", {}},
      {"var x = 5 x.foo()", "error: 5 has no method foo", {}},
      {"null.foo()", "error: no object to call foo on", {}},
  };
  for (const Case& c : cases) {
    const auto out = run_on(xfa::testing::small_form(), c.source);
    EXPECT_EQ(testing::outcome_text(out), c.outcome) << c.source;
    EXPECT_EQ(out.effects, c.effects) << c.source;
  }
}

TEST(FormCalcCalls, DeclaredFunctionsAndBuiltins) {
  // A declared function wins over the builtin of the same name, and the argument beyond its one
  // parameter is ignored.
  EXPECT_EQ(on_form("func Sum(a) do 99 endfunc Sum(1, 2)"), "=99 true");
  // A declaration counts only from the point where it runs. The first Sum is still the builtin and
  // gives 3, the later one gives 99, so the result is 3 * 1000 + 99 = 3099.
  EXPECT_EQ(on_form("var before = Sum(1, 2) func SUM(a) do 99 endfunc before * 1000 + sum(1)"), "=3099 true");
  EXPECT_EQ(on_form("func abs(x) do 5 endfunc ABS(-1)"), "=5 true");
  EXPECT_EQ(on_form("Nope(1)"), "error: unknown function Nope");
  // The function calls itself without end, so the script can only finish through the nesting
  // limit.
  EXPECT_EQ(on_form("func f(n) do f(n) endfunc f(Sum(row[*].amount))"), "error: the script is nested too deeply");
  // Arguments pass by value: a field's value, not the field.
  EXPECT_EQ(on_form("func f(x) do x = 4 endfunc f(total) total"), "=10 true");
}

TEST(FormCalcReferences, ListsStopAtTheLimit) {
  xfa::XfaNode root = xfa::testing::node("form1", "form1[0]", 1);
  // Every field holds 1, so the sum over the list equals its length.
  for (int i = 0; i < 100'001; ++i) root.children.push_back(xfa::testing::field("form1[0]", "f", "1"));
  // The root is copied here, as the later runs need it again.
  EXPECT_EQ(testing::outcome_text(run_on(root, "Count(form1.f[*])")), "error: a list is too long");
  EXPECT_EQ(testing::outcome_text(run_on(root, "Count(form1..f)")), "error: a list is too long");
  // Even Exists, which needs just one match, gets the error for the full list.
  EXPECT_EQ(testing::outcome_text(run_on(root, "Exists(form1..f)")), "error: a list is too long");
  root.children.pop_back();
  root.children.pop_back();
  // Two fields fewer leave 99,999, which both forms of search accept: 99,999 + 99,999 = 199,998.
  EXPECT_EQ(testing::outcome_text(run_on(std::move(root), "Sum(form1.f[*]) + Count(form1..f)")), "=199998 true");
}

}  // namespace
}  // namespace tavrel::js::formcalc
