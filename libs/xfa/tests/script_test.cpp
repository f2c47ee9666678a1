// The form tree as scripts see it: SOM names, instances, values and events
// of the template's nodes, with the stored presence and access changes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "layout_fixtures.h"
#include "xfa/data.h"
#include "xfa/parse.h"
#include "xfa/script.h"

namespace tavrel::xfa::script {
namespace {

using layout::fixtures::datasets;
using layout::fixtures::parsed;

// Every node's SOM in walk order (depth first), the root's included.
void soms(const FormNode& node, std::vector<std::string>& out) {
  out.push_back(node.som);
  for (const FormNode& c : node.children) soms(c, out);
}
std::vector<std::string> soms_of(const LiveForm& form) {
  std::vector<std::string> out;
  soms(form.root, out);
  return out;
}

// Returns the first match, depth first, or null. SOM expressions can repeat, as those of unnamed
// fields do, so later nodes with the same one are not reachable this way. The pointer is into the
// tree and ends with it.
const FormNode* find(const FormNode& node, std::string_view som) {
  if (node.som == som) return &node;
  for (const FormNode& c : node.children)
    if (const FormNode* f = find(c, som)) return f;
  return nullptr;
}

TEST(FormTree, SomNames) {
  struct Case {
    const char* what;
    const char* content;
    std::vector<std::string> soms;
  };
  // An index counts earlier siblings of the same name, whatever their kind: an area x and a field
  // x become x[0] and x[1]. Unnamed fields are not counted, so both are field[0]. An unnamed
  // subform repeats its parent's expression, which is why form1[0] is listed twice in that case.
  const std::vector<Case> cases = {
      {"two unnamed fields both take field[0]",
       "<field/><field/>",
       {"form1[0]", "form1[0].field[0]", "form1[0].field[0]"}},
      {"an unnamed node does not raise a later index",
       "<field name='name'/><field/><field name='name'/>",
       {"form1[0]", "form1[0].name[0]", "form1[0].field[0]", "form1[0].name[1]"}},
      {"same names count across kinds",
       "<draw name='a'/><subform name='b'/><area name='x'/><field name='x'/>",
       {"form1[0]", "form1[0].a[0]", "form1[0].b[0]", "form1[0].x[0]", "form1[0].x[1]"}},
      {"an unnamed subform adds no step",
       "<subform><field name='a'/></subform>",
       {"form1[0]", "form1[0]", "form1[0].a[0]"}},
      {"an unnamed group is group[0], its members counted among themselves",
       "<field name='field'/><exclGroup><field/><field name='r'/><field name='r'/></exclGroup>",
       {"form1[0]", "form1[0].field[0]", "form1[0].group[0]", "form1[0].group[0].field[0]", "form1[0].group[0].r[0]",
        "form1[0].group[0].r[1]"}},
  };
  for (const Case& c : cases) {
    // Without data and overrides the names come from the template alone.
    const LiveForm form = form_tree(parsed(c.content), nullptr, {});
    EXPECT_EQ(soms_of(form), c.soms) << c.what;
  }
  // The expression gives no hint of an unnamed subform, but the node still has a name to show.
  const LiveForm unnamed = form_tree(parsed("<subform/>"), nullptr, {});
  EXPECT_EQ(unnamed.root.children.at(0).name, "#subform");
}

TEST(FormTree, InstancesFromData) {
  // A max of -1 means no upper limit.
  const std::string row = "<subform name='row'><occur max='-1'/><field name='v'/></subform>";
  auto rows = [](std::size_t n) {
    std::string s;
    // The value is the record's number, so a test can tell which record an instance was given.
    for (std::size_t i = 0; i < n; ++i) s += fmt::format("<row><v>{}</v></row>", i);
    return s;
  };
  struct Case {
    const char* what;
    std::string content;
    std::size_t records;
    std::vector<std::string> rows;
  };
  // Expected expressions for n instances, counted from index `from`.
  auto names = [](std::string_view name, std::size_t from, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(fmt::format("form1[0].{}[{}]", name, from + i));
    return out;
  };
  // The number of instances follows the records when the subform may repeat, with a ceiling of 50,
  // and follows initial when there are none, but is at least one. In the last case both subforms
  // take the three records. The second starts at 1, for the one sibling of its name before it in
  // the template, and not at 3, so row[1] and row[2] occur twice.
  const std::vector<Case> cases = {
      {"five records", row, 5, names("row", 0, 5)},
      {"no record: initial", "<subform name='row'><occur initial='3' max='-1'/></subform>", 0, names("row", 0, 3)},
      {"never fewer than one", "<subform name='row'><occur min='0' initial='0' max='-1'/></subform>", 0,
       names("row", 0, 1)},
      {"80 records: 50", row, 80, names("row", 0, 50)},
      {"max 1 ignores the data", "<subform name='row'><occur initial='1' max='1'/></subform>", 5, names("row", 0, 1)},
      {"a second same-named subform starts after its template siblings",
       row + "<subform name='row'><occur max='-1'/></subform>",
       3,
       {"form1[0].row[0]", "form1[0].row[1]", "form1[0].row[2]", "form1[0].row[1]", "form1[0].row[2]",
        "form1[0].row[3]"}},
  };
  for (const Case& c : cases) {
    const model::Template tmpl = parsed(c.content);
    const data::DataNode data = datasets(rows(c.records));
    const LiveForm form = form_tree(tmpl, &data, {});
    std::vector<std::string> got;
    // Only the root's direct children are instances; the fields inside them are left out of the
    // comparison.
    for (const FormNode& n : form.root.children) got.push_back(n.som);
    EXPECT_EQ(got, c.rows) << c.what;
  }
  const model::Template tmpl = parsed(row);
  const data::DataNode data = datasets(rows(2));
  const LiveForm two = form_tree(tmpl, &data, {});
  const FormNode& second = two.root.children.at(1);
  EXPECT_EQ(second.index, 1u);
  // The unlimited max is handed on as unset, not as -1.
  EXPECT_FALSE(second.max);
  EXPECT_TRUE(second.repeatable);
  // The second instance reads the second record, whose value is 1.
  EXPECT_EQ(second.children.at(0).value, "1");
}

TEST(FormTree, Values) {
  const model::Template tmpl = parsed(
      "<field name='a'><value><text>default</text></value></field>"
      "<field name='b'><value><text>other</text></value></field>"
      "<draw name='d'><value><text>Heading</text></value></draw>"
      "<exclGroup name='size'>"
      "<field name='s'><items><integer>1</integer><integer>0</integer></items></field>"
      "<field name='m'><items><integer>2</integer><integer>0</integer></items></field></exclGroup>");
  // The data for a is only white space, so the template's default stays. The other two are
  // trimmed, which the group needs in order to match " 2 " with the item 2.
  const data::DataNode data = datasets("<a>  </a><b> from data </b><size> 2 </size>");
  const LiveForm form = form_tree(tmpl, &data, {});
  struct Case {
    const char* som;
    const char* value;
  };
  // A group has the value chosen in it. Of its members, the one whose first item equals that value
  // shows it and the others are empty: m gives 2 and s gives nothing.
  for (const Case& c : std::vector<Case>{{"form1[0].a[0]", "default"},
                                         {"form1[0].b[0]", "from data"},
                                         {"form1[0].d[0]", "Heading"},
                                         {"form1[0].size[0]", "2"},
                                         {"form1[0].size[0].s[0]", ""},
                                         {"form1[0].size[0].m[0]", "2"}}) {
    const FormNode* node = find(form.root, c.som);
    // Stops here when the node is missing, since the next line reads through the pointer.
    ASSERT_NE(node, nullptr) << c.som;
    EXPECT_EQ(node->value, c.value) << c.som;
  }
  EXPECT_EQ(find(form.root, "form1[0].d[0]")->kind, FormNode::Draw);
  EXPECT_EQ(find(form.root, "form1[0].size[0]")->kind, FormNode::Group);
}

// A list whose items come from the data gives scripts its saved texts: a
// shown text in the data reads as the code it stands for.
TEST(FormTree, ListsFromTheDataGiveTheirSavedTexts) {
  // The shown text is the content of each p and the saved text its code attribute. The list lies
  // beside form1 in the data, so the reference starts at $data.
  constexpr std::string_view kList =
      "<ui><choiceList/></ui><bindItems ref='$data.lists.p[*]' labelRef='$' valueRef='code'/>";
  const std::string xdp = fmt::format(
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1'><field name='a'>{0}</field><field name='b'>{0}</field></subform></template>"
      "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1><a>BC</a><b>07</b>"
      "</form1><lists><p code='11'>BC</p><p code='07'>MB</p></lists></xfa:data></xfa:datasets></xdp:xdp>",
      kList);
  auto tmpl = parse::parse(xdp);
  ASSERT_TRUE(tmpl) << tmpl.error().display();
  const auto data = data::parse_datasets(xdp);
  ASSERT_TRUE(data);
  const LiveForm form = form_tree(tmpl->model, &*data, {});
  ASSERT_NE(find(form.root, "form1[0].a[0]"), nullptr);
  // The data holds the shown text BC, which belongs to code 11.
  EXPECT_EQ(find(form.root, "form1[0].a[0]")->value, "11");
  // The data already holds a code, so it stays 07 and does not turn into the shown text MB.
  EXPECT_EQ(find(form.root, "form1[0].b[0]")->value, "07");
}

TEST(FormTree, Events) {
  // Three scripts go in and two events come out: the calculate script is only white space and is
  // dropped.
  const model::Template tmpl = parsed(
      "<event activity='initialize'><script contentType='application/x-javascript'>go()</script></event>"
      "<field name='a'><calculate><script>  </script></calculate>"
      "<validate><message><text>Too big</text></message><script>a lt 3</script></validate></field>");
  const LiveForm form = form_tree(tmpl, nullptr, {});
  ASSERT_EQ(form.events.size(), 2u);
  // An event on the root subform has the root's own expression. There is no message, as that
  // belongs to validations.
  EXPECT_EQ(form.events[0],
            (ScriptEvent{"form1[0]", "initialize", "go()", std::nullopt, model::ScriptLanguage::JavaScript}));
  EXPECT_EQ(form.events[1].activity, "validate");
  EXPECT_EQ(form.events[1].message, "Too big");
  EXPECT_TRUE(has_scripts(tmpl));
  // A blank script does not count here either, so has_scripts agrees with the events of the tree.
  EXPECT_FALSE(has_scripts(parsed("<field name='a'><calculate><script> </script></calculate></field>")));
}

TEST(FormTree, EventCap) {
  // Makes one field with n click events, so that the number of events reached before each field is
  // known exactly.
  auto script = [](std::size_t n) {
    model::Field f;
    f.common.name = "f";
    for (std::size_t i = 0; i < n; ++i) f.events.push_back({"click", "x()", model::ScriptLanguage::FormCalc});
    return f;
  };
  model::Subform root;
  root.common.name = "form1";
  root.children.emplace_back(script(kMaxEvents - 1));
  root.children.emplace_back(script(2));
  root.children.emplace_back(script(1));
  Overrides none;
  // The walker is used directly because the test needs its truncated flag. The walk starts with an
  // empty parent expression at depth 1.
  Walker walker{{}, root, none};
  walker.children(root.children, "", 1);
  // Reached with 19,999 events the second field adds both; the third none.
  EXPECT_EQ(walker.events.size(), kMaxEvents + 1);
  // The limit is tested before a field and not for each event, so the total can pass it. The flag
  // tells that something was left out.
  EXPECT_TRUE(walker.truncated);
}

TEST(FormTree, DepthLimit) {
  // 70 nested subforms, each with a field carrying a script.
  model::Subform inner;
  // Built from the innermost subform outwards, each level moved into the next, so s1 ends up
  // directly below the root.
  for (int level = 70; level >= 1; --level) {
    model::Subform s;
    s.common.name = fmt::format("s{}", level);
    model::Field f;
    f.common.name = "f";
    // Scripts stand only below level 64, so a single event would show that the walk went too deep.
    if (level > 64) f.events.push_back({"click", "x()", model::ScriptLanguage::FormCalc});
    s.children.emplace_back(std::move(f));
    // The subform is added after the field, so the last child leads downwards. The innermost level
    // has nothing to hold yet.
    if (level < 70) s.children.emplace_back(std::move(inner));
    inner = std::move(s);
  }
  model::Template tmpl;
  tmpl.root.common.name = "form1";
  tmpl.root.children.emplace_back(std::move(inner));
  const LiveForm form = form_tree(tmpl, nullptr, {});
  std::size_t depth = 0;
  // Follows the last child and counts the nodes that have children: the root and s1 to s63 make
  // 64.
  for (const FormNode* n = &form.root; !n->children.empty(); n = &n->children.back()) ++depth;
  EXPECT_EQ(depth, 64u);
  EXPECT_TRUE(form.events.empty());
  // has_scripts keeps to the same depth as the tree.
  EXPECT_FALSE(has_scripts(tmpl));
}

TEST(FormTree, PageAreas) {
  // Page areas stand beside the root's expression, without form1[0] in front. Named ones are not
  // numbered, so both are Page1[0], while the unnamed one gets its position, 2. The area without
  // content gives no node.
  const model::Template tmpl = parsed(
      "<pageSet><pageArea name='Page1'><field name='a'/></pageArea><pageArea name='Page1'><draw name='b'/>"
      "</pageArea><pageArea><field name='c'/></pageArea><pageArea name='Empty'/></pageSet>");
  const LiveForm form = form_tree(tmpl, nullptr, {});
  std::vector<std::string> got;
  for (const FormNode& n : form.root.children) got.push_back(n.som + " " + n.name + " " + n.children.at(0).som);
  EXPECT_EQ(got, (std::vector<std::string>{"Page1[0] Page1 Page1[0].a[0]", "Page1[0] Page1 Page1[0].b[0]",
                                           "#pageArea[2] #pageArea #pageArea[2].c[0]"}));
  EXPECT_EQ(form.root.children.at(0).kind, FormNode::Area);
}

TEST(FormTree, OverridesGiveTheTexts) {
  const model::Template tmpl = parsed("<field name='a' access='readOnly'/><field name='b' presence='hidden'/>");
  Overrides o;
  o.presence["form1[0].a[0]"] = "invisible";
  o.access["form1[0].b[0]"] = "protected";
  // Each field has one override and one property of the template's own, so an override of presence
  // must not disturb access, nor the other way round.
  const LiveForm form = form_tree(tmpl, nullptr, o);
  EXPECT_EQ(find(form.root, "form1[0].a[0]")->presence, "invisible");
  EXPECT_EQ(find(form.root, "form1[0].a[0]")->access, "readOnly");
  EXPECT_EQ(find(form.root, "form1[0].b[0]")->presence, "hidden");
  EXPECT_EQ(find(form.root, "form1[0].b[0]")->access, "protected");
}

TEST(ApplyOverrides, SetsPresenceAndAccess) {
  const model::Template tmpl = parsed(
      "<subform><field name='a'/><field name='b'/></subform>"
      "<exclGroup name='g'><field name='r'/></exclGroup>");
  Overrides o;
  // The spaces are deliberate: presence is trimmed before it is read, while access must match
  // exactly, so " readOnly" for b leaves the field open.
  o.presence["form1[0].a[0]"] = " hidden ";
  o.access["form1[0].b[0]"] = " readOnly";
  o.access["form1[0].a[0]"] = "readOnly";
  o.presence["form1[0].g[0].r[0]"] = "invisible";
  // For a member of a group only the presence is taken over; its access stays open.
  o.access["form1[0].g[0].r[0]"] = "readOnly";
  const model::Template changed = apply_overrides(tmpl, o);
  // The fields lie one subform deeper than their expressions say, because an unnamed subform adds
  // no step.
  const auto& inner = changed.root.children.at(0).subform()->children;
  EXPECT_EQ(inner.at(0).field()->common.presence, model::Presence::Hidden);
  EXPECT_EQ(inner.at(0).field()->access, model::Access::ReadOnly);
  EXPECT_EQ(inner.at(1).field()->access, model::Access::Open);
  const model::Field& radio = changed.root.children.at(1).excl_group()->fields.at(0);
  EXPECT_EQ(radio.common.presence, model::Presence::Invisible);
  EXPECT_EQ(radio.access, model::Access::Open);
  // Without overrides the result equals the input. The first call must not have changed tmpl for
  // this to mean anything.
  EXPECT_EQ(apply_overrides(tmpl, {}), tmpl);
}

TEST(ChildSom, Forms) {
  // An empty parent gives no leading dot.
  EXPECT_EQ(child_som("", "form1", 0), "form1[0]");
  EXPECT_EQ(child_som("form1[0]", "a", 12), "form1[0].a[12]");
  // Without a name the parent's expression comes back as it is and the index is ignored, which is
  // how an unnamed subform adds no step.
  EXPECT_EQ(child_som("form1[0]", std::nullopt, 3), "form1[0]");
}

}  // namespace
}  // namespace tavrel::xfa::script
