#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "organize/name_tree.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using testing::Doc;
using testing::parse;
using testing::syntax;

// "key=value" for each entry of the tree at object 10, in order.
std::vector<std::string> entries(const Doc& d, const char* node = "10 0 R") {
  std::vector<NameTreeEntry> out;
  name_tree_entries(d.doc, parse(node), 0, out);
  std::vector<std::string> shown;
  for (const auto& [key, value] : out) shown.push_back(key + "=" + syntax(&value));
  return shown;
}

std::string lookup(const Doc& d, const char* key, const char* node = "10 0 R") {
  const auto found = name_tree_lookup(d.doc, parse(node), key, 0);
  return found ? syntax(&*found) : "(none)";
}

TEST(NameTree, OwnPairsBeforeKidsAndFirstMatchWins) {
  Doc d;
  d.obj(10, "<< /Names [(b) 1 (a) 20 0 R] /Kids [11 0 R 12 0 R] >>")
      .obj(11, "<< /Names [(a) 3 (c) 4] >>")
      .obj(12, "<< /Kids 13 0 R >>")
      .obj(13, "[<< /Names [(d) 5] >>]")
      .obj(20, "[7 0 R /Fit]");
  // Entries keep values as stored and the tree's order, repeats included.
  EXPECT_EQ(entries(d), (std::vector<std::string>{"b=1", "a=20 0 R", "a=3", "c=4", "d=5"}));
  // A lookup resolves what it finds; the node's own pair wins over a kid's.
  EXPECT_EQ(lookup(d, "a"), "[7 0 R /Fit]");
  EXPECT_EQ(lookup(d, "c"), "4");
  EXPECT_EQ(lookup(d, "d"), "5");
  EXPECT_EQ(lookup(d, "A"), "(none)");
  EXPECT_EQ(lookup(d, "a", "<< /Kids [11 0 R] >>"), "3");
}

TEST(NameTree, MalformedPartsContributeNothing) {
  Doc d;
  d.obj(10,
        "<< /Names [(a) 1 5 2 /n 3 21 0 R 4 (odd)] /Kids [11 0 R 99 0 R 7 "
        "(x) 12 0 R] >>")
      .obj(11, "<< /Names (not an array) /Kids 7 >>")
      .obj(12, "[(not a node)]")
      .obj(21, "(b)");
  // A number or a name is no key; a key given by reference is; the last
  // unpaired element is ignored.
  EXPECT_EQ(entries(d), (std::vector<std::string>{"a=1", "b=4"}));
  EXPECT_EQ(lookup(d, "odd"), "(none)");
  EXPECT_EQ(lookup(d, "n"), "(none)");
  for (const char* node : {"null", "7", "99 0 R", "[(a) 1]"}) {
    EXPECT_TRUE(entries(d, node).empty()) << node;
    EXPECT_EQ(lookup(d, "a", node), "(none)") << node;
  }
}

TEST(NameTree, RepeatedNodesAreReadOnceAndCyclesEnd) {
  Doc d;
  d.obj(10, "<< /Kids [11 0 R 11 0 R 10 0 R 12 0 R] >>")
      .obj(11, "<< /Names [(a) 1] /Kids [10 0 R 11 0 R] >>")
      .obj(12, "<< /Names [(b) 2] /Kids [12 0 R] >>");
  EXPECT_EQ(entries(d), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(lookup(d, "b"), "2");
}

TEST(NameTree, NodesBelowThirtyTwoLevelsAreNotRead) {
  // Objects 10 (depth 0) to 43 (depth 33), each with one key naming its depth.
  Doc d;
  for (int depth = 0; depth <= 33; ++depth) {
    const std::string kid = depth < 33 ? "/Kids [" + std::to_string(11 + depth) + " 0 R]" : "";
    d.obj(10 + depth, "<< /Names [(k" + std::to_string(depth) + ") " + std::to_string(depth) + "] " + kid + " >>");
  }
  EXPECT_EQ(entries(d).size(), 33u);
  EXPECT_EQ(lookup(d, "k32"), "32");
  EXPECT_EQ(lookup(d, "k33"), "(none)");
}

TEST(NamedDest, DictionaryBeforeTree) {
  struct Case {
    const char* catalog;  // entries of the catalog besides /Pages
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"/Dests << /A [1 0 R /Fit] >> /Names << /Dests 10 0 R >>", "A", "[1 0 R /Fit]"},
      {"/Dests 30 0 R /Names << /Dests 10 0 R >>", "B", "<</D [2 /XYZ null null null]>>"},
      {"/Dests << /A [1 0 R /Fit] >> /Names 31 0 R", "B", "[3 /Fit]"},
      {"/Dests << /A [1 0 R /Fit] >> /Names << /Dests 10 0 R >>", "C", "(none)"},
      // A value given by reference is resolved; an old-style table or a
      // name tree of the wrong type is passed over.
      {"/Dests << /R 20 0 R >>", "R", "[4 /FitH 100]"},
      {"/Dests [/B 1] /Names << /Dests 10 0 R >>", "B", "[3 /Fit]"},
      {"/Names << /Dests 10 0 R >>", "A", "(none)"},
      {"/Names [/Dests 10 0 R]", "B", "(none)"},
  };
  for (const Case& c : cases) {
    Doc d;
    d.obj(2, std::string("<< /Type /Catalog /Pages 1 0 R ") + c.catalog + " >>")
        .obj(10, "<< /Names [(B) [3 /Fit]] >>")
        .obj(20, "[4 /FitH 100]")
        .obj(30, "<< /B 32 0 R >>")
        .obj(31, "<< /Dests 10 0 R >>")
        .obj(32, "<< /D [2 /XYZ null null null] >>");
    const auto found = named_dest(d.doc, c.name);
    EXPECT_EQ(found ? syntax(&*found) : "(none)", c.expected) << c.catalog << " " << c.name;
  }
  Doc direct_root;
  direct_root.doc.trailer_mut().set("Root", parse("<< /Dests << /A [1 0 R /Fit] >> >>"));
  EXPECT_FALSE(named_dest(direct_root.doc, "A"));
}

}  // namespace
}  // namespace tavrel::organize::import
