// The datasets tree: reading it, lookups, changes along data paths, SOM
// expressions as data paths, the data path of a template node, check-box
// values, and what the data side reads of form fields.
#include <gtest/gtest.h>

#include "cos/document.h"
#include "show.h"
#include "xfa/data.h"
#include "xfa/parse.h"

namespace tavrel::xfa::data {
namespace {

using testing::Row;

// The tree as one line: name=value, children in parentheses.
std::string show(const DataNode& node) {
  // An empty value prints the bare name, so "b" stands for an element without text. Values are
  // printed as they are: " x " gives "a= x ".
  std::string out = node.name;
  if (!node.value.empty()) out += "=" + node.value;
  if (!node.children.empty()) {
    out += "(";
    for (std::size_t i = 0; i < node.children.size(); ++i) out += (i ? " " : "") + show(node.children[i]);
    out += ")";
  }
  return out;
}

std::string show(const DataPath& path) {
  std::string out;
  // Occurrences count from 0, so "a.f[2]" shows as "(a, 0) (f, 2)". The empty path gives an empty
  // string.
  for (const Step& s : path) out += fmt::format("{}({}, {})", out.empty() ? "" : " ", s.name, s.occurrence);
  return out;
}

template <class T>
std::string show(const std::optional<T>& v) {
  // The brackets tell an empty value, "[]", from a missing one, "none", and make blanks at either
  // end visible.
  return v ? "[" + std::string(*v) + "]" : "none";
}

std::string datasets(std::string_view data) {
  // The xfa prefix is declared here, so fragments can use xfa:data without declaring it
  // themselves.
  return fmt::format("<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'>{}</xfa:datasets>", data);
}

std::string tree_of(std::string_view text) {
  // A failed read becomes the text "none", so failures can stand in the same tables as trees.
  const auto root = parse_datasets(text);
  return root ? show(*root) : "none";
}

DataNode tree(std::string_view data) {
  // The fragment goes inside "data", which is the root of the tree. Paths in the tests therefore
  // start below it: "form1.item" and not "data.form1.item".
  auto root = parse_datasets(datasets("<xfa:data>" + std::string(data) + "</xfa:data>"));
  EXPECT_TRUE(root) << data;
  // A fragment that does not read fails the test, but the caller goes on with an empty node rather
  // than an empty optional.
  return root ? std::move(*root) : DataNode{};
}

// The tree after the ops.
std::string after(std::string_view data, const std::vector<DataOp>& ops) {
  DataNode root = tree(data);
  // The ops share one tree, so each sees what the earlier ones did; several cases below depend on
  // that order.
  for (const DataOp& op : ops) root.apply(op);
  return show(root);
}

DataPath p(std::string_view som) { return som_to_path(som); }

TEST(XfaDatasets, Reading) {
  const std::vector<Row> rows = {
      {"data without child elements", [] { return tree_of(datasets("<xfa:data> text </xfa:data>")); }, "data= text "},
      {"no data element", [] { return tree_of(datasets("<other/>")); }, "none"},
      {"malformed", [] { return tree_of(datasets("<xfa:data>")); }, "none"},
      {"a document type declaration", [] { return tree_of("<!DOCTYPE d><datasets><data/></datasets>"); }, "none"},
      {"text, a comment and text", [] { return show(tree("<a>x<!--y-->z</a>")); }, "data(a=xyz)"},
      {"spaces kept, attributes ignored, instructions give nothing",
       [] { return show(tree("<a> x </a><b attr='v'/><c>1<?pi data?>2<![CDATA[<3>]]></c>")); },
       "data(a= x  b c=12<3>)"},
      {"mixed content: the text between elements is dropped", [] { return show(tree("<a>before<b>1</b>after</a>")); },
       "data(a(b=1))"},
      {"prefixes and namespaces are ignored",
       [] {
         // The prefixes are bound to made-up namespaces, so only the local names can match. The
         // datasets element is also not the outermost one here and has to be searched for.
         return tree_of(
             "<xdp><x:datasets xmlns:x='urn:x'><x:data><y:f xmlns:y='urn:y'>1</y:f></x:data>"
             "</x:datasets></xdp>");
       },
       "data(f=1)"},
      {"the first datasets element decides",
       [] { return tree_of("<xdp><datasets><other/></datasets><datasets><data/></datasets></xdp>"); }, "none"},
      {"the first data child", [] { return tree_of(datasets("<xfa:data><a/></xfa:data><xfa:data><b/></xfa:data>")); },
       "data(a)"},
  };
  testing::check_rows(rows);
}

// An element 64 levels below "data" keeps no element children: its value
// takes their first text.
TEST(XfaDatasets, DepthLimit) {
  std::string open;
  std::string close;
  for (int level = 1; level <= 64; ++level) {
    // End tags are put in front, so the last element opened is the first one closed: after two
    // levels `close` is "</e2></e1>".
    open += fmt::format("<e{}>", level);
    close = fmt::format("</e{}>", level) + close;
  }
  // The element e64 gets "a", then "b" from the first deeper element, then "d". The second deeper
  // element begins with an element instead of text, so it gives nothing and its "c" is lost, which
  // makes "abd".
  const DataNode root = tree(open + "a<deeper>b<x/></deeper><deeper><x/>c</deeper>d" + close);
  const DataNode* node = &root;
  for (int level = 1; level <= 64; ++level) {
    // The check comes before the index below, so a tree that ends too early stops the test instead
    // of reading past the children.
    ASSERT_EQ(node->children.size(), 1u) << level;
    node = &node->children[0];
  }
  EXPECT_EQ(node->name, "e64");
  EXPECT_TRUE(node->children.empty());
  EXPECT_EQ(node->value, "abd");
}

TEST(XfaDatasets, Lookups) {
  // The blank value between "a" and "b" is left out of the joined text. In "mixed" the extra child
  // "other" rules out joining, and what remains is the node's own value, which is empty.
  const DataNode root = tree(
      "<form1><list><value>a</value><value> </value><value>b</value></list><mixed><value>v</value><other/></mixed>"
      "<item>1</item><note/><item>2</item></form1>");
  const std::vector<Row> rows = {
      {"values joined", [&] { return show(root.value_at(p("form1.list"))); }, "[a\nb]"},
      {"a child of another name: the node's own value", [&] { return show(root.value_at(p("form1.mixed"))); }, "[]"},
      {"occurrences count same-named children only",
       [&] { return show(root.text_at(p("form1.item[1]"))) + " " + show(root.text_at(p("form1.item[2]"))); },
       "[2] none"},
      {"the empty path is the node itself", [&] { return show(root.text_at({})) + show(root.value_at({})); }, "[][]"},
      {"count",
       [&] {
         // count takes the path of the parent and the name of the children to count; a parent that
         // does not exist gives 0 and not an error.
         return fmt::format("{} {} {}", root.count(p("form1"), "item"), root.count(p("form1"), "none"),
                            root.count(p("missing"), "item"));
       },
       "2 0 0"},
  };
  testing::check_rows(rows);

  // At most 1,000 values are joined.
  std::string many = "<v>";
  for (int i = 0; i < 1'001; ++i) many += fmt::format("<value>{}</value>", i % 10);
  const auto joined = tree(many + "</v>").value_at(p("v"));
  ASSERT_TRUE(joined);
  // Each value is one digit, so 1,000 of them with 999 line breaks between them make 1,999
  // characters. The value numbered 1,001 adds nothing.
  EXPECT_EQ(joined->size(), 1'000u * 2 - 1);
}

TEST(XfaDatasets, Changes) {
  using Set = DataOp::Set;
  using Instances = DataOp::Instances;
  using Remove = DataOp::Remove;
  const std::vector<Row> rows = {
      {"a missing occurrence fails in lookups", [] { return show(tree("<a><f>1</f></a>").text_at(p("a.f[2]"))); },
       "none"},
      {"ensure creates the missing same-named children at the end",
       [] {
         // With one "f" present, f[2] needs two more. Both go after "g", and only the last gets
         // the value, so f[1] stays empty.
         return after("<a><f>1</f><g/></a>", {{Set{p("a.f[2]"), "3"}}});
       },
       "data(a(f=1 g f f=3))"},
      {"set on a node with children keeps its value, still creating the path",
       [] {
         // Setting "a" has no effect because it has the child "b". The second op sets an empty
         // value, which shows only through the nodes it creates.
         return after("<a><b/></a>", {{Set{p("a"), "x"}}, {Set{p("n.m"), ""}}});
       },
       "data(a(b) n(m))"},
      {"set replaces a value whole",
       [] {
         return after("<a>old</a>", {{Set{p("a"), "new"}}});
       },
       "data(a=new)"},
      {"ensure stops at occurrence 10,000, keeping what the earlier steps made",
       [] {
         // Steps are taken one at a time: "a" is created, then occurrence 10,000 of "b" is refused
         // before any "b" is made, and the value is dropped.
         return after("", {{Set{{{"a", 0}, {"b", 10'000}}, "x"}}});
       },
       "data(a)"},
      {"removing occurrence 0 of three leaves two, now 0 and 1",
       [] {
         // Removal shifts the later siblings down, so a[1], which held 2 before, now finds 3.
         // Occurrences in ops that follow a removal have to allow for this.
         DataNode root = tree("<a>1</a><a>2</a><a>3</a>");
         root.apply({Remove{p("a[0]")}});
         return show(root) + " " + show(root.text_at(p("a[1]")));
       },
       "data(a=2 a=3) [3]"},
      {"removing what is not there, or nothing",
       [] {
         // The three cases are a missing parent, a missing occurrence and the empty path. The last
         // names the root itself, which is not removed.
         return after("<a/>", {{Remove{p("x.a")}}, {Remove{p("a[1]")}}, {Remove{{}}}});
       },
       "data(a)"},
      {"instances: 0 does nothing, 3 makes up to three, none removed",
       [] {
         // The count is a total to reach and not a number to add: with one "r" present, 3 adds
         // two, and the later 2 is already met.
         return after("<s><r>1</r></s>",
                      {{Instances{p("s"), "r", 0}}, {Instances{p("s"), "r", 3}}, {Instances{p("s"), "r", 2}}});
       },
       "data(s(r=1 r r))"},
  };
  testing::check_rows(rows);
}

// ensure and Instances create occurrence 9,999 and no more.
TEST(XfaDatasets, CreationLimit) {
  DataNode root;
  // Occurrences start at 0, so 9,999 is the 10,000th child, and reaching it creates all those
  // before it.
  ASSERT_NE(root.ensure({{"a", 9'999}}), nullptr);
  EXPECT_EQ(root.count({}, "a"), 10'000u);
  // A refused step returns null but does not undo the earlier ones: "b" stays, without a single
  // "a" in it.
  EXPECT_EQ(root.ensure({{"b", 0}, {"a", 10'000}}), nullptr);
  EXPECT_EQ(root.count({}, "b"), 1u);
  EXPECT_EQ(root.count({{"b", 0}}, "a"), 0u);

  DataNode instances;
  // Instances takes a count where ensure takes an occurrence, so 10,000 is still allowed here. The
  // larger request that follows finds the node at the limit and adds nothing.
  instances.apply({DataOp::Instances{{}, "i", 10'000}});
  EXPECT_EQ(instances.count({}, "i"), 10'000u);
  instances.apply({DataOp::Instances{{}, "i", 20'000}});
  EXPECT_EQ(instances.count({}, "i"), 10'000u);
}

// A path may be as long as the SOM text that made it; the tree it makes is
// taken apart without recursion.
TEST(XfaDatasets, DeepTreesAreFreed) {
  // At 500,000 levels, one stack frame for each level would be likely to overflow the stack, so
  // lookups, moves and destruction all have to work with loops.
  DataPath path(500'000, Step{"n", 0});
  {
    DataNode root;
    DataNode* deepest = root.ensure(path);
    ASSERT_NE(deepest, nullptr);
    deepest->value = "bottom";
    EXPECT_EQ(root.text_at(path), "bottom");
    // The tree goes through both move construction and move assignment and is freed at the end of
    // this scope. SUCCEED is reached only if that did not crash.
    DataNode moved = std::move(root);
    root = std::move(moved);
  }
  SUCCEED();
}

TEST(XfaDatasets, SomToPath) {
  // Reading never fails: an index that cannot be used becomes 0. 999999 is cut to 100000, but
  // twenty nines do not fit an integer and count as unreadable, so they give 0. Even the cut value
  // lies above the creation limit, so ensure refuses it. Blanks are trimmed around a whole piece
  // and not before its bracket, hence "a " in the last row.
  const std::vector<Row> rows = {
      {"indexes with zeros, plus signs and closing brackets", [] { return show(som_to_path("form1.sub[01].f[+2]]")); },
       "(form1, 0) (sub, 1) (f, 2)"},
      {"unreadable and negative indexes", [] { return show(som_to_path("f[x].f[-1].f[].f[+]")); },
       "(f, 0) (f, 0) (f, 0) (f, 0)"},
      {"clamped", [] { return show(som_to_path("f[999999].g[99999999999999999999]")); }, "(f, 100000) (g, 0)"},
      {"blanks, # and $ pieces", [] { return show(som_to_path("form1 . #subform[0].page1.item[3].$record. .")); },
       "(form1, 0) (page1, 0) (item, 3)"},
      {"a name keeps blanks before its bracket", [] { return show(som_to_path(" a [2]")); }, "(a , 2)"},
  };
  testing::check_rows(rows);
}

TEST(XfaDatasets, DataPathOfATemplateNode) {
  const auto parsed = parse::parse(
      "<template><subform name='form1'><subform name='page1'><area name='box'><field name='name'/></area>"
      "<subform><area><draw name='inner'/></area></subform><exclGroup name='g'/></subform><field name='total'/>"
      "<subform name='page1'/></subform></template>");
  ASSERT_TRUE(parsed) << parsed.error().display();
  // The root is the subform form1 itself, so the first step of a path has to name it before the
  // rest can be matched. The reference points into `parsed`, which must outlive it.
  const model::Subform& root = parsed->model.root;
  const std::vector<Row> rows = {
      {"a named area is dropped", [&] { return show(data_path(root, "form1[0].page1[0].box[0].name[2]")); },
       "(form1, 0) (page1, 0) (name, 2)"},
      {"unnamed containers are searched",
       [&] { return show(data_path(root, "form1.page1.#subform[0].#area[0].inner")); },
       "(form1, 0) (page1, 0) (inner, 0)"},
      {"after a field, draw or group the steps stay",
       [&] {
         // "box" names an area in page1 and would be dropped there. Behind the field "total" or
         // the group "g" there is no container left to search, so it is kept as a data step.
         return show(data_path(root, "form1.total.box.name")) + " / " + show(data_path(root, "form1.page1.g.box"));
       },
       "(form1, 0) (total, 0) (box, 0) (name, 0) / (form1, 0) (page1, 0) (g, 0) (box, 0)"},
      {"a step that names nothing loses the container",
       [&] { return show(data_path(root, "form1.nothing.page1.box")); }, "(form1, 0) (nothing, 0) (page1, 0) (box, 0)"},
      {"a first name other than the root's keeps every step",
       [&] { return show(data_path(root, "other.page1.box.name")); }, "(other, 0) (page1, 0) (box, 0) (name, 0)"},
      {"a step's occurrence does not choose the template node: the first of that name",
       [&] { return show(data_path(root, "form1.page1[1].box")); }, "(form1, 0) (page1, 1)"},
  };
  testing::check_rows(rows);
}

// A direct child wins over one inside an unnamed container; unnamed
// containers are searched 64 levels deep.
TEST(XfaDatasets, NamedNodeSearch) {
  // A field named x inside `levels` unnamed subforms.
  auto chain = [](int levels) {
    // Each round wraps the list so far in one more unnamed subform, so chain(2) has x two levels
    // down.
    model::Field x;
    x.common.name = "x";
    std::vector<model::Node> nodes;
    nodes.emplace_back(std::move(x));
    for (int i = 0; i < levels; ++i) {
      model::Subform s;
      s.children = std::move(nodes);
      // A vector that was moved from has no guaranteed content, so it is cleared before it is used
      // again.
      nodes.clear();
      nodes.emplace_back(std::move(s));
    }
    return nodes;
  };
  // The returned pointer leads into the temporary list, which is gone after this statement; it may
  // only be compared with null here.
  EXPECT_NE(named(chain(64), "x"), nullptr);
  EXPECT_EQ(named(chain(65), "x"), nullptr);
  // The nested x comes first in the document, so a search in document order would return "inner".
  // The result "direct" shows that the list's own nodes are tried before any container is entered.
  const auto parsed = parse::parse(
      "<template><subform name='form1'><subform><field name='x' id='inner'/></subform><field name='x' id='direct'/>"
      "</subform></template>");
  ASSERT_TRUE(parsed);
  const model::Node* x = named(parsed->model.root.children, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->common().id, "direct");
}

TEST(XfaDatasets, CheckBoxValues) {
  struct Case {
    std::string_view value, on;
    bool expected;
  };
  // The value is trimmed and then has to equal the on value, which is not trimmed: " Yes " matches
  // "Yes", but "Yes" does not match " Yes". If the on value is empty or blank, the box is on
  // unless the value is an off word, such as OFF, No or 0 here; "1", "x" and even an empty value
  // count as on.
  const Case cases[] = {
      {" Yes ", "Yes", true}, {"OFF", "", false}, {"1", "", true},   {"2", "1", false},
      {"", "", true},         {"", "1", false},   {"No", "", false}, {" false ", "x", false},
      {"on", " on ", false},  {"x", "  ", true},  {" 0", "", false}, {"Yes", " Yes", false},
  };
  // The brackets in the message keep leading and trailing blanks visible when a case fails.
  for (const Case& c : cases) EXPECT_EQ(is_on(c.value, c.on), c.expected) << "[" << c.value << "] [" << c.on << "]";
}

TEST(XfaDatasets, WhatFormFieldsTell) {
  using cos::Dict;
  using cos::Object;
  cos::Document doc = cos::Document::new_empty();
  // This string is an object of its own so that LVSom can refer to it. It holds a non-ASCII
  // letter, so it has to be decoded to come back as the same UTF-8 text.
  const std::uint32_t som_text = doc.add(Object(cos::PdfString::text("form1.page1.f\xC3\xA9[0]")));
  const std::uint32_t with_som = doc.add(Dict{{"T", Object::string("f")}, {"LVSom", Object(cos::ObjRef{som_text, 0})}});
  const std::uint32_t name_som = doc.add(Dict{{"LVSom", Object::name("form1.x")}});
  const std::uint32_t stream = doc.add(Object(cos::Stream::flate(Dict{{"LVSom", Object::string("s.t")}}, "")));
  const std::uint32_t not_dict = doc.add(Object(7));
  const std::vector<Row> rows = {
      {"LVSom through a reference, decoded",
       [&] {
         // The last argument is the fallback, returned when the object gives no usable LVSom. Here
         // the result differs from "f", so it must come from the entry.
         return som_of(doc, {with_som, 0}, "f");
       },
       "form1.page1.f\xC3\xA9[0]"},
      {"a stream's dictionary",
       [&] {
         return som_of(doc, {stream, 0}, "full");
       },
       "s.t"},
      {"LVSom that is no string",
       [&] {
         // A PDF name is not a string, even though its text would look like a path, so the
         // fallback is returned.
         return som_of(doc, {name_som, 0}, "full.name");
       },
       "full.name"},
      {"not a dictionary, or no object",
       [&] {
         // Object 7 is a number and object 999 was never added; both give the fallback and not an
         // error.
         return som_of(doc, {not_dict, 0}, "a") + " " + som_of(doc, {999, 0}, "b");
       },
       "a b"},
      {"text_of: strings only, the first entry",
       [&] {
         // The entry "C" is a reference and is followed to its string. The number in "B" and the
         // missing "D" both give none.
         const Dict d{{"A", Object::string("one")}, {"B", Object(3)}, {"C", Object(cos::ObjRef{som_text, 0})}};
         return show(text_of(doc, d, "A")) + show(text_of(doc, d, "B")) + show(text_of(doc, d, "C")) +
                show(text_of(doc, d, "D"));
       },
       "[one]none[form1.page1.f\xC3\xA9[0]]none"},
  };
  testing::check_rows(rows);
}

}  // namespace
}  // namespace tavrel::xfa::data
