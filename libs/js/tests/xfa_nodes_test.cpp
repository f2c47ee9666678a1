// Node objects, lists, instance managers and node-name globals of XFA
// JavaScript, through whole runs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "js/xfa_run.h"
#include "xfa_form.h"

namespace tavrel::js::xfa {
namespace {

using namespace std::chrono_literals;
using E = XfaEffect;
using testing::field;
using testing::node;

// Runs one script as an event on the node whose SOM is target, within 1,000,000 loops and three
// seconds. The form is taken by value and moved into the run, so a caller that passes an lvalue
// keeps its own tree unchanged.
XfaOutcome run_on(XfaNode root, std::string_view source, std::string_view target = "form1[0]") {
  return run_xfa_within(source, XfaEvent{"click", std::string(target), "", ""}, XfaDocFacts{"", 0, 1}, std::move(root),
                        1'000'000, 256, 3s);
}

// form1: numeric fields num (" 42 "), zeros ("007") and empty, a text field
// text ("42"), three repeatable rows each with a numeric field a (1, 2, 3)
// and a draw label.
XfaNode nodes_form() {
  XfaNode root = node("form1", "form1[0]", 1);
  root.children.push_back(field("form1[0]", "num", " 42 "));
  root.children.push_back(field("form1[0]", "zeros", "007"));
  root.children.push_back(field("form1[0]", "empty", ""));
  root.children.push_back(field("form1[0]", "text", "42", false));
  for (int i = 0; i < 3; ++i) {
    const std::string som = fmt::format("form1[0].row[{}]", i);
    XfaNode row = node("row", som, 1, {}, {field(som, "a", std::to_string(i + 1))});
    row.repeatable = true;
    row.min = 1;
    row.index = static_cast<std::uint64_t>(i);
    root.children.push_back(std::move(row));
  }
  root.children.push_back(node("label", "form1[0].label[0]", 4, "Label"));
  return root;
}

// An absent result is expected when the script's value is undefined, unlike an empty string, which
// null or an empty text gives. Leaving effects out demands that the script changed nothing.
struct Case {
  std::string script;
  std::optional<std::string> result;
  std::vector<E> effects = {};
};

// Each case runs on its own copy of the form, so no case sees what another changed and their order
// does not matter. The script is printed on failure, as the table gives the cases no other name.
void expect_cases(const XfaNode& form, const std::vector<Case>& cases, std::string_view target = "form1[0]") {
  for (const Case& c : cases) {
    const XfaOutcome out = run_on(form, c.script, target);
    EXPECT_EQ(out.error, std::nullopt) << c.script;
    EXPECT_EQ(out.result, c.result) << c.script;
    EXPECT_EQ(out.effects, c.effects) << c.script;
  }
}

TEST(XfaNodes, ReadsAndWrites) {
  // Several results rest on counting. The list kept in l still has 3 rows after addInstance, while
  // row.all is read anew and has 4; form1 starts with 4 fields, 3 rows and a draw, so the addition
  // makes 9 nodes. Writing formattedValue and then value on one field leaves a single SetValue
  // holding the last text. Presence and access names match by exact case, so 'Hidden' and
  // 'readonly' have no effect. In join(), null and undefined both show as nothing between the
  // commas.
  const std::vector<Case> cases = {
      {"typeof num.rawValue + ' ' + num.value", "number 42"},
      {"[zeros.rawValue === '007', text.rawValue === '42', label.rawValue, num.formattedValue].join('|')",
       "true|true|Label| 42 "},
      {"[empty.rawValue === null, empty.formattedValue === '', empty.isNull, num.isNull].join()",
       "true,true,true,false"},
      {"num.rawValue = null; [num.rawValue, num.isNull].join()", ",true", {E{E::SetValue{"form1[0].num[0]", ""}}}},
      {"num.rawValue = 12.5; num.rawValue + 1", "13.5", {E{E::SetValue{"form1[0].num[0]", "12.5"}}}},
      {"num.formattedValue = 'a'; num.value = 'b'; num.rawValue", "b", {E{E::SetValue{"form1[0].num[0]", "b"}}}},
      // Subforms and draws take no value; other keys take nothing.
      {"row.rawValue = 'x'; label.rawValue = 'y'; num.name = 'z'; num.somExpression = 'q'; "
       "[row.rawValue, label.rawValue, num.name, num.somExpression].join()",
       ",Label,num,form1[0].num[0]"},
      {"num.presence = 'Hidden'; num.access = 'readonly'; num.presence = 'hidden'; num.access = 'readOnly'; "
       "num.presence + ' ' + num.access",
       "hidden readOnly",
       {E{E::SetPresence{"form1[0].num[0]", "hidden"}}, E{E::SetAccess{"form1[0].num[0]", "readOnly"}}}},
      {"[xfa.form.parent === null, xfa.form.className, form1.className, num.className, label.className, "
       "xfa.form.name, num.parent.name, num.mandatory, row.all.item(2).index].join()",
       "true,form,subform,field,draw,form,form1,disabled,2"},
      {"var l = xfa.resolveNodes('row[*]'); "
       "[l.length, l.item(-1), l.item(l.length), l.item('x'), l.item(), l.item(1.9).somExpression, "
       "l.item(-0).index].join()",
       "3,,,,,form1[0].row[1],0"},
      {"var l = row.all; var n = _row.addInstance(); "
       "[l.length, row.all.length, form1.nodes.length, n.somExpression, n.a.rawValue].join()",
       "3,4,9,form1[0].row[3],",
       {E{E::AddInstance{"form1[0].row[3]"}}}},
      {"num.font.size = 12; xfa.template.a = 1; typeof num.font.size + '|' + num.font.size + '|' + num.border.value",
       "object||"},
      {"[num._x, num.x, form1._nothing, typeof form1._row, form1._row.count, form1.num.rawValue, num.length].join()",
       ",,,object,3,42,"},
      {"['x' in num, 'rawValue' in xfa.form, Symbol.iterator in num, num[Symbol.iterator]].join()", "true,true,true,"},
      // Node objects stand for their value in conversions.
      {"[num + '', '' + text, JSON.stringify({n: zeros}), `${label}`, text * 2].join('|')",
       " 42 |42|{\"n\":\"007\"}|Label|84"},
      {"[this.somExpression, event.target.somExpression, __xfa_this.name, xfa.form.form1.row.a.rawValue].join()",
       "form1[0],form1[0],form1,1"},
      {"[xfa.resolveNode('row[1].a').rawValue, form1.resolveNode('row[2]').a.rawValue, "
       "row.resolveNodes('a').item(0).rawValue, xfa.resolveNode('nowhere') === null].join()",
       "2,3,1,true"},
      {"var r = row.all.item(1); "
       "[r.resolveNodes('..a[*]').length, xfa.resolveNodes('..a[*]').length, xfa.resolveNodes('..a').length].join()",
       "1,3,1"},
      {"num.recalculate(); xfa.form.remerge(); num.execCalculate(); num.getAttribute('x')",
       {},
       {E{E::Recalculate{}}, E{E::Relayout{}}}},
      // A removed instance, and what lies inside it, changes nothing:
      // the live instance that took its SOM keeps its state.
      {"var r = row.all.item(1); var a = r.a; _row.removeInstance(1); "
       "r.presence = 'hidden'; r.access = 'readOnly'; a.rawValue = '5'; a.presence = 'hidden'; "
       "var live = row.all.item(1); [live.somExpression, live.presence, live.access, live.a.rawValue].join()",
       "form1[0].row[1],visible,open,3",
       {E{E::RemoveInstance{"form1[0].row[1]"}}}},
  };
  expect_cases(nodes_form(), cases);

  // Texts that become numbers in a numeric field, and those that stay text.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"12", "number"},  {" 12 ", "number"}, {"-3.5", "number"}, {"0", "number"},    {"0.25", "number"},
      {".5", "number"},  {"5.", "number"},   {"1e3", "number"},  {"1E+3", "number"}, {"-007", "number"},
      {"+5", "string"},  {"007", "string"},  {"00", "string"},   {"0e5", "string"},  {"1,5", "string"},
      {"inf", "string"}, {"nan", "string"},  {"12a", "string"},
  };
  // One script reads the types of all the texts, field n0 for the first, n1 for the next, so the
  // table costs a single run. In the table, a text that starts with 0 turns into a number only as
  // plain 0 or with a point behind the zero, as 0.25; 007 keeps its zeros as text. The same digits
  // behind a minus sign do become a number.
  XfaNode form = node("form1", "form1[0]", 1);
  std::string script = "[";
  std::string expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    form.children.push_back(field("form1[0]", fmt::format("n{}", i), texts[i].first));
    script += fmt::format("{}typeof n{}.rawValue", i ? ", " : "", i);
    expected += (i ? "," : "") + texts[i].second;
  }
  EXPECT_EQ(run_on(form, script + "].join()").result, expected);

  // Errors reach the script: conversions, and objects that are no nodes.
  const XfaOutcome thrown = run_on(nodes_form(), "num.rawValue = {toString: function () { throw 'no'; }}");
  EXPECT_EQ(thrown.error, "uncaught exception: no");
  // The conversion runs before anything is stored, so a throw in it leaves no half-made change.
  EXPECT_TRUE(thrown.effects.empty());
  const XfaOutcome foreign = run_on(nodes_form(), "num.toString.call({})");
  ASSERT_TRUE(foreign.error);
  EXPECT_NE(foreign.error->find("not an XFA node"), std::string::npos) << *foreign.error;
}

TEST(XfaNodes, InstanceManagers) {
  using testing::items_form;
  // An absent maximum means no upper limit, which scripts read as -1.
  const std::optional<std::uint64_t> none;
  // The expected additions for indexes from up to, but not including, to: adds(1, 5) names item[1]
  // to item[4], in the order they are made.
  const auto adds = [](int from, int to) {
    std::vector<E> out;
    for (int i = from; i < to; ++i) out.push_back(E{E::AddInstance{fmt::format("form1[0].item[{}]", i)}});
    return out;
  };
  struct Instances {
    XfaNode form;
    Case c;
  };
  // An addition at the maximum gives null and leaves the count at 3. The last instance stays even
  // where the minimum is 0, so count = 0 on two instances removes only item[1]. What remains after
  // a removal is numbered afresh from 0. insertInstance(0) on two instances appends item[2]
  // instead of shifting the others, and its field is empty rather than holding the "x" of its
  // siblings. Indexes and counts that make no sense here, NaN, -1, 'x' and 7, are ignored.
  const std::vector<Instances> cases = {
      {items_form(3, 0, 3),
       {"[_item.addInstance(), _item.count, _item.max, _item.className].join()", ",3,3,instanceManager"}},
      {items_form(1, 0, none), {"_item.removeInstance(0); [_item.count, _item.min, _item.max].join()", "1,0,-1"}},
      {items_form(3, 2, none),
       {"_item.removeInstance(0); var l = item.all; "
        "[_item.count, l.item(0).somExpression, l.item(1).somExpression, l.item(1).index].join()",
        "2,form1[0].item[0],form1[0].item[1],1",
        {E{E::RemoveInstance{"form1[0].item[0]"}}}}},
      {items_form(1, 0, none), {"_item.setInstances(5); _item.count", "5", adds(1, 5)}},
      {items_form(2, 0, none),
       {"_item.count = 0; _item.setInstances(NaN); _item.setInstances(-1); _item.removeInstance('x'); "
        "_item.removeInstance(7); _item.count",
        "1",
        {E{E::RemoveInstance{"form1[0].item[1]"}}}}},
      {items_form(2, 0, none),
       {"var n = _item.insertInstance(0); [n.somExpression, n.index, n.v.rawValue, n.v.somExpression].join()",
        "form1[0].item[2],2,,form1[0].item[2].v[0]", adds(2, 3)}},
      // One manager keeps working after additions; so does one reached
      // through a node.
      {items_form(1, 0, none),
       {"var m = _item; m.addInstance(); var k = item.instanceManager; k.addInstance(); m.moveInstance(0, 1); "
        "[m.count, k.count, form1._item.count].join()",
        "3,3,3", adds(1, 3)}},
      // Non-repeatable nodes have no manager global and add nothing.
      {items_form(1, 0, none), {"[typeof _v, item.v.instanceManager.addInstance()].join()", "undefined,"}},
  };
  for (const Instances& c : cases) expect_cases(c.form, {c.c});

  // 2,000 stops at 1,000 instances, and no run adds more than 1,000.
  XfaOutcome out = run_on(items_form(1, 0, none),
                          "_item.setInstances(2000); var a = _item.count; _item.setInstances(0); var b = _item.count; "
                          "_item.setInstances(2000); [a, b, _item.count].join()");
  EXPECT_EQ(out.error, std::nullopt);
  // The first call goes from 1 to 1,000 by 999 additions, and the second goes down to the one
  // instance that stays by 999 removals. One addition is then left of the run's 1,000, so the
  // third call gets from 1 to 2 only.
  EXPECT_EQ(out.result, "1000,1,2");
  EXPECT_EQ(out.effects.size(), 999u + 999u + 1u);
  // Only item[0] was left by then, so the new instance takes index 1 again, not a number never
  // used before.
  EXPECT_EQ(out.effects.back(), E{E::AddInstance{"form1[0].item[1]"}});
}

// The script runs on the field f inside sub, and a bare name is looked up from there outwards: x
// finds the one in sub before the one of form1, while y, which sub lacks, finds the first of
// form1's two.
TEST(XfaNodes, NodeNamesAsGlobals) {
  // form1: outer x, a subform sub holding an inner x and the field f the
  // script runs on; two y; children whose names are no global names or
  // reserved ones; a repeatable __proto__ and _proto__, a repeatable
  // _xfa_this.
  XfaNode form = node("form1", "form1[0]", 1);
  form.children.push_back(field("form1[0]", "x", "outer", false));
  form.children.push_back(
      node("sub", "form1[0].sub[0]", 1, {},
           {field("form1[0].sub[0]", "x", "inner", false), field("form1[0].sub[0]", "f", "7", false)}));
  // field() writes index 0 into the SOM, so the second y needs both its SOM and its index set by
  // hand to be an instance of its own.
  XfaNode second_y = field("form1[0]", "y", "second", false);
  second_y.som = "form1[0].y[1]";
  second_y.index = 1;
  form.children.push_back(field("form1[0]", "y", "first", false));
  form.children.push_back(std::move(second_y));
  // Each is repeatable so that it could also claim a manager global, its name with an underscore
  // in front. For _proto__ that would be __proto__, and for _xfa_this it would be __xfa_this, the
  // name that holds the script's target; the cases check that the global object's prototype and
  // the target both survive.
  for (const char* name : {"xfa", "event", "Math", "if", "a-b", "__proto__", "_proto__", "_xfa_this", "window"}) {
    XfaNode sub = node(name, fmt::format("form1[0].{}[0]", name), 1);
    sub.repeatable = true;
    form.children.push_back(std::move(sub));
  }
  // Assigning to a node's global is ignored without an error, so x = 5 leaves the inner x in
  // place. A script's own var and function stay off the global object. resolveNode('x') begins at
  // the target as a bare name does, whereas the paths through $form, $record and the datasets
  // begin at the top and reach the outer x. setFocus turns an object that is no node into text and
  // reports that.
  const std::vector<Case> cases = {
      {"[typeof xfa.host, event.name, Math.max(1, 2), typeof globalThis['if'], typeof globalThis['a-b'], "
       "typeof _xfa, typeof _event, typeof _Math, typeof globalThis._if, typeof globalThis['_a-b'], "
       "typeof window, typeof _window].join()",
       "object,click,2,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined"},
      {"[x.rawValue, y.rawValue, y.index, f.rawValue, sub.name, form1.name, _proto__.name].join()",
       "inner,first,0,7,sub,form1,_proto__"},
      {"[Object.getPrototypeOf(globalThis) === Object.prototype, "
       "Object.getOwnPropertyNames(globalThis).indexOf('__proto__'), typeof globalThis.hasOwnProperty].join()",
       "true,-1,function"},
      {"var local = 1; function g() {} [typeof globalThis.local, typeof globalThis.g].join()", "undefined,undefined"},
      {"[this.somExpression, this.rawValue, __xfa_this.name].join()", "form1[0].sub[0].f[0],7,f"},
      {"x = 5; f = 6; [x.rawValue, typeof f].join()", "inner,object"},
      {"xfa.host.setFocus(x); xfa.host.setFocus({}); xfa.host.setFocus(y)",
       {},
       {E{E::SetFocus{"form1[0].sub[0].x[0]"}}, E{E::SetFocus{"[object Object]"}}, E{E::SetFocus{"form1[0].y[0]"}}}},
      {"var a = xfa.resolveNode('$record.form1.x'), b = xfa.resolveNode('$form.form1.x'), "
       "c = xfa.datasets.data.resolveNode('form1.x'), d = xfa.record.resolveNode('form1.x'); "
       "[a.somExpression, a.somExpression === b.somExpression, c.somExpression === d.somExpression, "
       "a.somExpression === c.somExpression, xfa.resolveNode('x').somExpression, "
       "xfa.resolveNodes('$form.form1.y[*]').length].join()",
       "form1[0].x[0],true,true,true,form1[0].sub[0].x[0],2"},
      // A child named like a member is reached by its global or resolveNode
      // only.
      {"[form1.x.value, typeof form1.x.anything, form1.resolveNode('x').rawValue, form1.sub.f.rawValue].join()",
       ",object,outer,7"},
  };
  expect_cases(form, cases, "form1[0].sub[0].f[0]");
}

}  // namespace
}  // namespace tavrel::js::xfa
