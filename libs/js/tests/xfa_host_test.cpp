/*
 * Builds hosts from hand-made trees and reads their public fields back, so that node order, links,
 * limits and clipping are checked without running a script. A node's position in host.nodes is its
 * identity: parent, children and current all hold such positions, and the expected numbers depend
 * on the order in which the tree is flattened. The clipping tests call the helpers directly and
 * need no host.
 */
#include <gtest/gtest.h>

#include <string>

#include "formcalc_show.h"
#include "js/xfa_host.h"

namespace tavrel::js::xfa {
namespace {

using formcalc::testing::repeat;

// The default kind 255 means that none was given; the flattening test uses it to see such a node
// come out as kind 1.
XfaNode node(std::string name, std::string som, std::uint8_t kind = 255) {
  XfaNode n;
  n.name = std::move(name);
  n.som = std::move(som);
  n.kind = kind;
  return n;
}

TEST(XfaHost, FlattensTheTreeBelowASyntheticRoot) {
  XfaNode root = node("form1", "form1[0]", 1);
  XfaNode row = node("row", "form1[0].row[0]");
  row.max = 5;
  row.min = 1;
  row.repeatable = true;
  XfaNode amount = node("amount", "form1[0].row[0].amount[0]", 2);
  amount.value = "12";
  amount.numeric = true;
  amount.presence = "hidden";
  row.children.push_back(amount);
  root.children.push_back(row);
  // The copy brings the child along, so the SOM of both row and child must be rewritten; otherwise
  // the target given below would name no node.
  XfaNode second = row;
  second.index = 1;
  second.som = "form1[0].row[1]";
  second.children[0].som = "form1[0].row[1].amount[0]";
  root.children.push_back(second);

  const XHost host(root, "form1[0].row[1].amount[0]", XfaDocFacts{"Invoice", 2, 5});
  // Nodes are listed parent first, each subtree in full before the next: 0 form, 1 form1, 2 and 3
  // the first row and its amount, 4 and 5 the second.
  ASSERT_EQ(host.nodes.size(), 6u);
  EXPECT_EQ(host.nodes[0].name, "form");
  EXPECT_EQ(host.nodes[0].kind, 0);
  EXPECT_EQ(host.nodes[0].parent, std::nullopt);
  EXPECT_EQ(host.nodes[0].children, (std::vector<std::size_t>{1}));
  EXPECT_EQ(host.nodes[1].children, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(host.nodes[2].kind, 1);  // none reads as a subform
  EXPECT_EQ(host.nodes[2].max, 5u);
  EXPECT_TRUE(host.nodes[2].repeatable);
  EXPECT_EQ(host.nodes[3].parent, 2u);
  EXPECT_EQ(host.nodes[3].presence, "hidden");
  EXPECT_EQ(host.nodes[3].access, "open");
  EXPECT_EQ(host.nodes[2].presence, "visible");
  EXPECT_EQ(host.nodes[4].index, 1u);
  EXPECT_EQ(host.current, 5u);
  EXPECT_EQ(host.title, "Invoice");
  EXPECT_EQ(host.current_page, 2u);
  EXPECT_EQ(host.page_count, 5u);

  EXPECT_EQ(XHost(root, "nowhere", {}).current, 1u);
  // The synthetic root is never the target.
  EXPECT_EQ(XHost(root, "", {}).current, 1u);
}

TEST(XfaHost, TreeBounds) {
  // 70 levels: the form's top node is level 1, and level 64 is the last kept.
  XfaNode chain = node("leaf", "");
  for (int i = 0; i < 69; ++i) {
    XfaNode parent = node("n" + std::to_string(i), "");
    parent.children.push_back(std::move(chain));
    chain = std::move(parent);
  }
  // The 70 levels give 64 kept nodes plus the synthetic root, so 65; the last kept one must not
  // link to a child that was left out.
  const XHost deep(chain, "", {});
  ASSERT_EQ(deep.nodes.size(), 65u);
  EXPECT_TRUE(deep.nodes[64].children.empty());

  XfaNode wide = node("form1", "");
  wide.children.assign(250'000, node("f", ""));
  // Child k lands at position k + 2, behind the synthetic root and form1, so child 199,997 takes
  // the last place, 199,999.
  wide.children[199'997].name = "last kept";
  wide.children[199'998].name = "first left out";
  const XHost host(wide, "", {});
  ASSERT_EQ(host.nodes.size(), kMaxNodes);
  EXPECT_EQ(host.nodes.back().name, "last kept");
  EXPECT_EQ(host.nodes[1].children.size(), kMaxNodes - 2);
}

TEST(XfaHost, Notes) {
  XHost host(XfaNode{}, "", {});
  EXPECT_TRUE(host.notes().empty());
  host.dropped_changes = 1;
  host.dropped_messages = 2;
  host.dropped_lines = 3;
  host.cut_values = 4;
  EXPECT_EQ(host.notes(), (std::vector<std::string>{
                              "the script made more than 10000 changes; 1 more were left out",
                              "the script showed more than 100 messages; 2 more were left out",
                              "the script printed more than 1000 console lines; 3 more were left out",
                              "the script set 4 value(s) longer than 65536 characters; they were cut",
                          }));
}

TEST(XfaHost, ClipsCountCharacters) {
  // Each é is two bytes in UTF-8, so 4,096 of them are 8,192 bytes and still pass uncut.
  EXPECT_EQ(clip(repeat("é", 4096)), repeat("é", 4096));
  EXPECT_EQ(clip(repeat("é", 4097)), repeat("é", 4096) + "\u2026");
  EXPECT_EQ(clip(repeat("x", 4097)), repeat("x", 4096) + "\u2026");
  EXPECT_EQ(clip(""), "");

  // Values are cut without an ellipsis; the flag beside the text tells that it happened.
  EXPECT_EQ(clip_value(repeat("€", 65'536)), std::pair(repeat("€", 65'536), false));
  EXPECT_EQ(clip_value(repeat("€", 65'537)), std::pair(repeat("€", 65'536), true));

  XfaOutcome out;
  out.result = repeat("y", 65'536);
  clip_result(out);
  EXPECT_TRUE(out.notes.empty());
  out.result = repeat("y", 65'537);
  clip_result(out);
  EXPECT_EQ(out.result, repeat("y", 65'536));
  EXPECT_EQ(out.notes, (std::vector<std::string>{"the script's result was longer than 65536 characters; it was cut"}));
  XfaOutcome none;
  clip_result(none);
  EXPECT_FALSE(none.result);
}

}  // namespace
}  // namespace tavrel::js::xfa
