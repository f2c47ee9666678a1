/*
 * Resolves path expressions against small in-memory forms and changes those forms through an
 * XHost, comparing the outcome with expected text. Nodes are passed around as indices into
 * host.nodes and checked by their som, several results being joined with a space. Changes to a
 * host show up twice, in its nodes and in the ordered list host.effects, and the host tests check
 * both. Each host is built inside the block that uses it, so counters and removals do not carry
 * over between cases.
 */
#include "js/xfa_som.h"

#include <gtest/gtest.h>

#include "xfa_form.h"

namespace tavrel::js::xfa {
namespace {

using testing::index_of;
using testing::soms;

TEST(SomResolution, Table) {
  const XHost host(testing::small_form(), "form1[0]", {});
  const std::size_t form1 = index_of(host, "form1[0]");
  const std::size_t amount1 = index_of(host, "form1[0].row[1].amount[0]");
  std::string seventy;
  // Builds 32 pairs of row.parent, which is 64 steps, and the six names after them make 70. Each
  // pair leads back to form1, so the expected form1[0] shows that the walk ends there and the last
  // six steps are not followed.
  for (int i = 0; i < 32; ++i) seventy += (i ? ".row" : "row") + std::string(".parent");
  seventy += ".a.b.c.d.e.f";
  // start is the node a relative expression begins at. found holds the expected soms in order, and
  // an empty string means that nothing may be found.
  struct Case {
    std::size_t start;
    std::string expression;
    std::string found;
  };
  const Case cases[] = {
      {form1, "", "form1[0]"},
      {form1, "   ", "form1[0]"},
      {form1, "this", "form1[0]"},
      {form1, "$", "form1[0]"},
      {form1, "$form", "(form)"},
      {form1, "$form.form1", "form1[0]"},
      {amount1, "$form.form1.total", "form1[0].total[0]"},
      {amount1, "$record.form1.total", "form1[0].total[0]"},
      {amount1, "xfa.datasets.data.form1.total", "form1[0].total[0]"},
      {amount1, "xfa.form.form1.total", "form1[0].total[0]"},
      {amount1, "xfa.record.form1.total", "form1[0].total[0]"},
      // No prefix: a name of its own, found through the ancestors.
      {amount1, "$formal", "form1[0].$formal[0]"},
      {form1, "$form[0]", ""},
      {form1, "this[0]", ""},
      // The first step searches the ancestors; later steps only children.
      {amount1, "total", "form1[0].total[0]"},
      {amount1, "sub.code", "form1[0].sub[0].code[0]"},
      {amount1, "sub.amount", ""},
      {amount1, "nothing", ""},
      {form1, "row[*]", "form1[0].row[0] form1[0].row[1] form1[0].row[2]"},
      {amount1, "row[*]", "form1[0].row[0] form1[0].row[1] form1[0].row[2]"},
      {form1, "row", "form1[0].row[0]"},
      {form1, "row[2]", "form1[0].row[2]"},
      {form1, "row[ 2 ]", "form1[0].row[2]"},
      {form1, "row[+2]", "form1[0].row[2]"},
      {form1, "row[3]", ""},
      {form1, "row[-1]", ""},
      {form1, "row[b]", ""},
      {form1, "row[]", ""},
      {form1, "row[+]", ""},
      {form1, "row[99999999999999999999]", ""},
      {form1, "row[2", "form1[0].row[2]"},
      {form1, "..amount", "form1[0].row[0].amount[0]"},
      {form1, "..amount[*]", "form1[0].row[0].amount[0] form1[0].row[1].amount[0] form1[0].row[2].amount[0]"},
      // A found total is not searched further.
      {form1, "..total[*]", "form1[0].total[0] form1[0].sub[0].total[0]"},
      {form1, "row[*].amount", "form1[0].row[0].amount[0] form1[0].row[1].amount[0] form1[0].row[2].amount[0]"},
      {form1, "row[*].parent", "form1[0]"},
      {amount1, "parent", "form1[0].row[1]"},
      {amount1, "this.parent", "form1[0].row[1]"},
      {amount1, "parent[5]", "form1[0].row[1]"},
      {form1, "$form.parent", ""},
      {form1, seventy, "form1[0]"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the expression is streamed to tell which
  // row failed.
  for (const Case& c : cases) EXPECT_EQ(soms(host, resolve_som(host, c.start, c.expression)), c.found) << c.expression;
}

TEST(SomResolution, RemovedNodesAreNotFound) {
  XHost host(testing::small_form(), "form1[0]", {});
  const std::size_t form1 = index_of(host, "form1[0]");
  // Removal is a flag: the node keeps its place in host.nodes, so the indices of other nodes stay
  // valid. Setting it by hand also leaves the soms alone, which is why the first live row is still
  // called row[1] below.
  host.nodes[index_of(host, "form1[0].row[0]")].removed = true;
  EXPECT_EQ(soms(host, resolve_som(host, form1, "row")), "form1[0].row[1]");
  EXPECT_EQ(soms(host, instances(host.nodes, form1, "row")), "form1[0].row[1] form1[0].row[2]");
  // Only the row is flagged, not the amount inside it, so a removed node must hide its whole
  // subtree.
  EXPECT_EQ(soms(host, descendants_named(host.nodes, form1, "amount", 0)),
            "form1[0].row[1].amount[0] form1[0].row[2].amount[0]");
  EXPECT_EQ(child_named(host.nodes, form1, "row"), index_of(host, "form1[0].row[1]"));
  // An index at or past the end of the node list counts as a parent without children, giving an
  // empty list or no value.
  EXPECT_TRUE(instances(host.nodes, host.nodes.size(), "row").empty());
  EXPECT_FALSE(child_named(host.nodes, host.nodes.size() + 5, "row"));
}

TEST(SomResolution, Identifiers) {
  for (const char* yes : {"$x", "_1", "a2", "form1", "$"}) EXPECT_TRUE(is_identifier(yes)) << yes;
  // Besides bad characters and a leading digit, words with a meaning in JavaScript are refused,
  // and so are letters outside ASCII, here given as UTF-8 bytes.
  for (const char* no : {"", "2a", "a-b", "caf\xc3\xa9", "null", "typeof", "if", "undefined", "a b"})
    EXPECT_FALSE(is_identifier(no)) << no;
}

TEST(XfaInstances, AddRemoveAndSet) {
  {
    // Three items with a maximum of three: the addition is refused and must leave neither a node
    // nor an effect behind. Node 1 is the parent of the items.
    XHost host(testing::items_form(3, 1, 3), "", {});
    EXPECT_FALSE(host.add_instance(1, "item"));
    EXPECT_EQ(instances(host.nodes, 1, "item").size(), 3u);
    EXPECT_TRUE(host.effects.empty());
  }
  {
    XHost host(testing::items_form(1, 0, std::nullopt), "", {});
    host.remove_instance(1, "item", 0);  // at least one always stays
    EXPECT_EQ(instances(host.nodes, 1, "item").size(), 1u);
    EXPECT_TRUE(host.effects.empty());
  }
  {
    XHost host(testing::items_form(3, 2, std::nullopt), "", {});
    host.remove_instance(1, "item", 0);
    host.remove_instance(1, "item", 0);  // the minimum holds
    host.remove_instance(1, "item", 7);
    // One of the three calls takes effect. The two remaining items are then numbered from 0 again,
    // and the next line checks that the soms of their children follow.
    EXPECT_EQ(soms(host, instances(host.nodes, 1, "item")), "form1[0].item[0] form1[0].item[1]");
    EXPECT_EQ(soms(host, instances(host.nodes, instances(host.nodes, 1, "item")[1], "v")), "form1[0].item[1].v[0]");
    EXPECT_EQ(host.effects, (std::vector{XfaEffect{XfaEffect::RemoveInstance{"form1[0].item[0]"}}}));
  }
  {
    XHost host(testing::items_form(1, 0, std::nullopt), "", {});
    // Gives the first item a value, so that the check further down can tell an emptied copy from a
    // plain one.
    host.nodes[index_of(host, "form1[0].item[0].v[0]")].value = "kept";
    host.set_instances(1, "item", 5);
    const auto items = instances(host.nodes, 1, "item");
    ASSERT_EQ(items.size(), 5u);
    // Going from one item to five takes four additions, each with an effect of its own, the last
    // for item[4].
    EXPECT_EQ(host.effects.size(), 4u);
    EXPECT_EQ(host.effects.back(), (XfaEffect{XfaEffect::AddInstance{"form1[0].item[4]"}}));
    const auto v = instances(host.nodes, items[4], "v");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(host.nodes[v[0]].som, "form1[0].item[4].v[0]");
    EXPECT_EQ(host.nodes[v[0]].value, "");
    EXPECT_EQ(host.nodes[items[0]].children.size(), 1u);
  }
  {
    XHost host(testing::items_form(1, 0, std::nullopt), "", {});
    // The request for 2000 stops at 1000 items: one was there and 999 were added.
    host.set_instances(1, "item", 2000);
    EXPECT_EQ(instances(host.nodes, 1, "item").size(), 1000u);
    EXPECT_EQ(host.added, 999u);
    // Removing instances does not give additions back. After 999 of them one is left, so the next
    // request for 1000 ends at two items.
    host.set_instances(1, "item", 1);
    host.set_instances(1, "item", 1000);  // the additions of the run are spent
    EXPECT_EQ(instances(host.nodes, 1, "item").size(), 2u);
  }
  {
    // Inside a copied instance, a repeated subform keeps its first instance.
    XfaNode root = testing::items_form(1, 0, std::nullopt);
    XfaNode& item = root.children[0];
    for (int i = 0; i < 2; ++i) {
      XfaNode line = testing::node("line", fmt::format("form1[0].item[0].line[{}]", i), 1);
      line.repeatable = true;
      line.index = static_cast<std::uint64_t>(i);
      item.children.push_back(std::move(line));
    }
    // The unnamed subform carries its parent's som, adding no step of its own. The field w below
    // it must still move from item[0] to item[1] in the copy.
    XfaNode unnamed = testing::node("#subform", "form1[0].item[0]", 1, {}, {testing::field("form1[0].item[0]", "w")});
    item.children.push_back(std::move(unnamed));
    // root is moved into the host, so neither it nor the reference item may be used from here on.
    XHost host(std::move(root), "", {});
    const auto copy = host.add_instance(1, "item");
    ASSERT_TRUE(copy);
    EXPECT_EQ(soms(host, instances(host.nodes, *copy, "line")), "form1[0].item[1].line[0]");
    EXPECT_EQ(soms(host, descendants_named(host.nodes, *copy, "w", 0)), "form1[0].item[1].w[0]");
  }
}

TEST(XfaHost, PushCoalescesAndLimits) {
  XHost host(testing::small_form(), "", {});
  const std::size_t total = index_of(host, "form1[0].total[0]");
  // A later value for the same node replaces the earlier entry where it stands, even with a
  // SetPresence in between: the list keeps two entries, with "2" first.
  EXPECT_TRUE(host.set_value(total, "1"));
  host.push(XfaEffect{XfaEffect::SetPresence{"form1[0].total[0]", "hidden"}});
  EXPECT_TRUE(host.set_value(total, "2"));
  EXPECT_EQ(host.effects, (std::vector{XfaEffect{XfaEffect::SetValue{"form1[0].total[0]", "2"}},
                                       XfaEffect{XfaEffect::SetPresence{"form1[0].total[0]", "hidden"}}}));
  // AddInstance ends the merging. The value "3" gets a new entry behind it, so the list holds four
  // and the change is not moved ahead of the new instance.
  host.push(XfaEffect{XfaEffect::AddInstance{"x"}});
  EXPECT_TRUE(host.set_value(total, "3"));
  EXPECT_EQ(host.effects.size(), 4u);
  EXPECT_EQ(host.effects[3], (XfaEffect{XfaEffect::SetValue{"form1[0].total[0]", "3"}}));
  // A row, a label and an index past the end all refuse a value, and the field keeps its "3".
  EXPECT_FALSE(host.set_value(index_of(host, "form1[0].row[0]"), "x"));
  EXPECT_FALSE(host.set_value(index_of(host, "form1[0].label[0]"), "x"));
  EXPECT_FALSE(host.set_value(host.nodes.size(), "x"));
  EXPECT_EQ(host.nodes[total].value, "3");

  // One byte over the limit of 65,536: the value is cut and counted, but the call still succeeds.
  EXPECT_TRUE(host.set_value(total, std::string(65'537, 'x')));
  EXPECT_EQ(host.nodes[total].value.size(), 65'536u);
  EXPECT_EQ(host.cut_values, 1u);

  // Messages have a limit of their own: 100 of the 101 are kept, and the dropped one is not
  // counted among the dropped changes below.
  for (int i = 0; i < 101; ++i) host.push(XfaEffect{XfaEffect::Message{"m"}});
  EXPECT_EQ(host.dropped_messages, 1u);
  while (host.effects.size() < kMaxEffects) host.push(XfaEffect{XfaEffect::Beep{}});
  // The list is full now. The SetValue names a som without an earlier entry to merge into, so it
  // needs a new place and is dropped like the Beep.
  host.push(XfaEffect{XfaEffect::Beep{}});
  host.push(XfaEffect{XfaEffect::SetValue{"elsewhere", "1"}});
  EXPECT_EQ(host.effects.size(), kMaxEffects);
  EXPECT_EQ(host.dropped_changes, 2u);
  EXPECT_EQ(host.notes().front(), "the script made more than 10000 changes; 2 more were left out");
}

}  // namespace
}  // namespace tavrel::js::xfa
