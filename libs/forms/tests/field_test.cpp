// The field walk: names, inherited attributes, kinds, values, options,
// widgets, scripts and the bounds that hostile trees meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::names;

// One page holding the widgets 10 to 19, and a form with the given /Fields.
Doc with_form(std::string_view fields) {
  Doc d;
  // A widget's page is found through these /Annots, so an object outside 10 to 19 is on no page.
  // Numbers listed here that a test never defines do no harm.
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R]"});
  d.form("/Fields [" + std::string(fields) + "]");
  return d;
}

TEST(Walk, Names) {
  // The objects are added on top of with_form, whose /Fields names object 20 alone, so each case
  // has to hang its tree under 20.
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, const char*>> objects;
    std::vector<std::string> names;
  };
  // Partial names are joined with a dot from the top down, and a node without a usable /T adds
  // nothing, not even a dot. A field without any name is still listed, as "". Once one kid has a
  // name, the kids are taken as fields and the nameless widget beside it is dropped. A /T may also
  // be a name, with its escapes decoded: /q#20r gives "q r".
  const Case cases[] = {
      {"a kid named b under a, its widget without a name",
       {{20, "<< /T (a) /FT /Tx /Kids [21 0 R] >>"},
        {21, "<< /T (b) /Parent 20 0 R /Kids [10 0 R] >>"},
        {10, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 10 10] >>"}},
       {"a.b"}},
      {"no name anywhere",
       {{20, "<< /FT /Tx /Kids [10 0 R] >>"}, {10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>"}},
       {""}},
      {"a kid with a name beside a widget without: the widget is dropped",
       {{20, "<< /T (p) /FT /Tx /Kids [10 0 R 21 0 R] >>"},
        {10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>"},
        {21, "<< /T /q#20r /Parent 20 0 R /Rect [0 0 1 1] >>"}},
       {"p.q r"}},
      {"a /T that is neither a string nor a name keeps the parent's name",
       {{20, "<< /T (p) /FT /Tx /Kids [21 0 R] >>"}, {21, "<< /T 7 /Parent 20 0 R /Rect [0 0 1 1] >>"}},
       {"p"}},
      {"an indirect /T is read", {{20, "<< /T 22 0 R /FT /Tx /Rect [0 0 1 1] >>"}, {22, "(indirect)"}}, {"indirect"}},
  };
  for (const Case& c : cases) {
    Doc d = with_form("20 0 R");
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    // One comparison checks the names, how many fields there are and their order.
    EXPECT_EQ(names(fields(d.doc)), c.names) << c.what;
  }
}

TEST(Walk, MergedFieldIgnoresItsKids) {
  Doc d = with_form("20 0 R");
  // The field has a /Rect of its own, which makes it its own widget, so the kid 10 must not appear
  // as a second one.
  d.obj(20, "<< /T (m) /FT /Tx /Rect [10 20 5 4] /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>");
  const auto list = fields(d.doc);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].widgets.size(), 1u);
  EXPECT_EQ(list[0].widgets[0].object, (cos::ObjRef{20, 0}));
  // The corners are stored in the wrong order, [10 20 5 4], and come out sorted with the lower
  // left first.
  EXPECT_EQ(list[0].widgets[0].rect, (Rect{5, 4, 10, 20}));
  EXPECT_EQ(list[0].widgets[0].page, std::nullopt) << "the field itself is on no page";
  // Field and widget are the same object here, so a change through either reference reaches the
  // same dictionary.
  EXPECT_EQ(list[0].object, (cos::ObjRef{20, 0}));
}

TEST(Walk, InheritedAttributes) {
  struct Case {
    const char* parent;
    const char* kid;
    std::uint32_t flags;
    std::optional<std::uint64_t> max_length;
    std::string da;
    std::int64_t alignment;
  };
  // A kid's value replaces the parent's only when it is usable. Flags must be whole and fit 32
  // bits: 8.0 is read as 8, while 8.5, -1 and 4294967296 fall back to the parent's 3. /MaxLen
  // differs: -1 is whole, so it overrides the parent's 10 and then means no limit, while 4.5 is
  // not whole and leaves the 10 in force. "/Helv 0 Tf 0 g" is what comes out when neither node has
  // a usable /DA.
  const Case cases[] = {
      {"/Ff 3", "/Ff 8.0", 8, std::nullopt, "/Helv 0 Tf 0 g", 0},
      {"/Ff 3", "/Ff 8.5", 3, std::nullopt, "/Helv 0 Tf 0 g", 0},
      {"/Ff 3", "/Ff -1", 3, std::nullopt, "/Helv 0 Tf 0 g", 0},
      {"/Ff 3", "/Ff 4294967296", 3, std::nullopt, "/Helv 0 Tf 0 g", 0},
      {"/Ff 3", "/Ff 4294967295", 4294967295u, std::nullopt, "/Helv 0 Tf 0 g", 0},
      {"/MaxLen 10", "/MaxLen -1", 0, std::nullopt, "/Helv 0 Tf 0 g", 0},
      {"/MaxLen 10", "/MaxLen 4.0", 0, 4, "/Helv 0 Tf 0 g", 0},
      {"/MaxLen 10", "/MaxLen 4.5", 0, 10, "/Helv 0 Tf 0 g", 0},
      {"/DA (/Cour 9 Tf 0 g) /Q 2", "", 0, std::nullopt, "/Cour 9 Tf 0 g", 2},
      {"/DA (/Cour 9 Tf 0 g) /Q 2", "/DA 5 /Q 1.0", 0, std::nullopt, "/Cour 9 Tf 0 g", 1},
  };
  for (const Case& c : cases) {
    Doc d = with_form("20 0 R");
    // The parent has no /Rect and its kid has a name, so the kid is the one field in the list. /FT
    // is inherited too, as the kid has none.
    d.obj(20, std::string("<< /T (p) /FT /Tx ") + c.parent + " /Kids [21 0 R] >>")
        .obj(21, std::string("<< /T (k) /Parent 20 0 R /Rect [0 0 1 1] ") + c.kid + " >>");
    const auto list = fields(d.doc);
    // Both halves are printed, since many cases share the same parent entries.
    const std::string what = std::string(c.parent) + " then " + c.kid;
    ASSERT_EQ(list.size(), 1u) << what;
    EXPECT_EQ(list[0].flags, c.flags) << what;
    EXPECT_EQ(list[0].max_length, c.max_length) << what;
    EXPECT_EQ(list[0].da, c.da) << what;
    EXPECT_EQ(list[0].alignment, c.alignment) << what;
  }
}

TEST(Walk, FormDefaultsAndKinds) {
  struct Case {
    const char* entries;
    // Empty means that the field must be missing from the list, not that it is listed with an
    // unknown kind.
    std::optional<FieldKind> kind;
  };
  // Within /Ch and /Btn, single bits of /Ff choose the kind: 131072 makes a combo box, 65536 a
  // push button and 32768 a radio button. With no bit set the result is a list or a check box. /FT
  // is not followed through a reference, so 22 0 R gives no field although object 22 holds /Tx.
  const Case cases[] = {
      {"/FT /Tx", FieldKind::Text},
      {"/FT /Ch /Ff 131072", FieldKind::Combo},
      {"/FT /Ch", FieldKind::List},
      {"/FT /Sig", FieldKind::Signature},
      {"/FT /Btn /Ff 65536", FieldKind::PushButton},
      {"/FT /Btn /Ff 32768", FieldKind::Radio},
      {"/FT /Btn", FieldKind::CheckBox},
      {"/FT /Xx", std::nullopt},
      {"/FT 22 0 R", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    Doc d = with_form("20 0 R");
    // The form now has a /DA and a /Q, which the field lacks, so both have to come from the form.
    d.form("/Fields [20 0 R] /DA (/TiRo 12 Tf 0 g) /Q 1").obj(22, "/Tx");
    d.obj(20, std::string("<< /T (f) /Rect [0 0 1 1] ") + c.entries + " >>");
    const auto list = fields(d.doc);
    if (!c.kind) {
      EXPECT_TRUE(list.empty()) << c.entries;
      // There is no entry to look at, so the checks below would not apply.
      continue;
    }
    ASSERT_EQ(list.size(), 1u) << c.entries;
    EXPECT_EQ(list[0].kind, *c.kind) << c.entries;
    EXPECT_EQ(list[0].da, "/TiRo 12 Tf 0 g");
    EXPECT_EQ(list[0].alignment, 1);
  }
}

TEST(Walk, ValuesOptionsAndTooltip) {
  struct Case {
    const char* entries;
    std::vector<std::string> value;
    std::vector<std::pair<std::string, std::string>> options;
  };
  // A single /Off or empty string means no value, but inside an array both are kept, as "Off" and
  // "". Numbers are skipped, names are decoded and text in UTF-16 becomes UTF-8. An option is a
  // string or a pair of texts, so [(a)] and [(e) 5] are dropped. /I counts only when /V gives no
  // option, and keeps its own order: [2 0] gives e3, then e1. One index out of range, such as 2
  // with two options, discards the whole of /I, the valid 0 included.
  const Case cases[] = {
      {"/V /Off", {}, {}},
      {"/V [/Off]", {"Off"}, {}},
      {"/V ()", {}, {}},
      {"/V [() (x) 5 /A#20B]", {"", "x", "A B"}, {}},
      {"/V 22 0 R", {"from a stream"}, {}},
      {"/V <FEFF00E9>", {"\xC3\xA9"}, {}},
      {"/Opt [[(a)] (x) [(e) /d] [(e) 5] 23 0 R [23 0 R (l)]]", {}, {{"x", "x"}, {"e", "d"}, {"r", "r"}, {"r", "l"}}},
      // Chosen options written into /V as their [export display] pairs.
      {"/Opt [[(e1) (d1)] [(e2) (d2)] [(e3) (d3)]] /V [[(e1) (d1)] [<FEFF00650033> <FEFF00640033>]] /I [0 2]",
       {"e1", "e3"},
       {{"e1", "d1"}, {"e2", "d2"}, {"e3", "d3"}}},
      // No option in /V: the ones /I selects, when it selects options.
      {"/Opt [[(e1) (d1)] [(e2) (d2)] [(e3) (d3)]] /V [5] /I [2 0]",
       {"e3", "e1"},
       {{"e1", "d1"}, {"e2", "d2"}, {"e3", "d3"}}},
      {"/Opt [[(e1) (d1)] [(e2) (d2)]] /I [0 2]", {}, {{"e1", "d1"}, {"e2", "d2"}}},
      {"/Opt [(e1)] /I (0)", {}, {{"e1", "e1"}}},
  };
  for (const Case& c : cases) {
    Doc d = with_form("20 0 R");
    // Object 22 serves the case whose /V is a stream and 23 the options that are references. The
    // other cases leave both unused.
    d.stream(22, "from a stream")
        .obj(23, "(r)")
        .obj(20, std::string("<< /T (f) /FT /Ch /TU (tip) /Rect [0 0 1 1] /DV [(d)] ") + c.entries + " >>");
    const auto list = fields(d.doc);
    ASSERT_EQ(list.size(), 1u) << c.entries;
    EXPECT_EQ(list[0].value, c.value) << c.entries;
    EXPECT_EQ(list[0].options, c.options) << c.entries;
    // /DV holds an array with one string in every case, so it must come out the same whatever /V,
    // /Opt and /I contain.
    EXPECT_EQ(list[0].default_value, std::vector<std::string>{"d"});
    EXPECT_EQ(list[0].tooltip, "tip");
  }
}

TEST(Walk, Widgets) {
  struct Case {
    const char* type;
    const char* widget;
    Rect rect;
    std::optional<std::string> on_state;
    std::optional<std::string> state;
    int rotation;
    bool locked;
    bool hidden;
  };
  // on_state is the name in /AP /N that is not Off, and it is given for buttons only. state is
  // taken from /AS for a text field too, but not when /AS is a string. A /Rect with three entries
  // or a non-number becomes all zeros. Rotation is rounded and brought into one turn: -90 gives
  // 270, 450 gives 90, 179.5 gives 180 and -630 gives 90. Anything that is then no quarter turn,
  // such as 45, gives 0. /F 128 locks a widget, and 2 or 32 hides it.
  const Case cases[] = {
      {"/Btn",
       "/Rect [10 20 5 4] /AP << /N << /Off 1 0 R /Yes 1 0 R >> >> /AS /Yes",
       {5, 4, 10, 20},
       "Yes",
       "Yes",
       0,
       false,
       false},
      {"/Tx",
       "/Rect [10 20 5 4] /AP << /N << /Off 1 0 R /Yes 1 0 R >> >> /AS /Yes",
       {5, 4, 10, 20},
       std::nullopt,
       "Yes",
       0,
       false,
       false},
      {"/Btn",
       "/Rect [1 2 3] /AP << /N << /Off 1 0 R >> >>",
       {0, 0, 0, 0},
       std::nullopt,
       std::nullopt,
       0,
       false,
       false},
      {"/Btn", "/Rect [1 2 3 /x]", {0, 0, 0, 0}, std::nullopt, std::nullopt, 0, false, false},
      {"/Tx", "/Rect [0 0 1 1] /F 128 /MK << /R -90 >>", {0, 0, 1, 1}, std::nullopt, std::nullopt, 270, true, false},
      {"/Tx", "/Rect [0 0 1 1] /F 2 /MK << /R 450 >>", {0, 0, 1, 1}, std::nullopt, std::nullopt, 90, false, true},
      {"/Tx", "/Rect [0 0 1 1] /F 32.0 /MK << /R 45 >>", {0, 0, 1, 1}, std::nullopt, std::nullopt, 0, false, true},
      {"/Tx", "/Rect [0 0 1 1] /MK << /R 179.5 >>", {0, 0, 1, 1}, std::nullopt, std::nullopt, 180, false, false},
      {"/Tx", "/Rect [0 0 1 1] /MK << /R 1e30 >>", {0, 0, 1, 1}, std::nullopt, std::nullopt, 0, false, false},
      {"/Tx", "/Rect [0 0 1 1] /MK << /R 1000000000.5 >>", {0, 0, 1, 1}, std::nullopt, std::nullopt, 0, false, false},
      {"/Tx",
       "/Rect [0 0 1 1] /MK << /R -630.0 >> /AS (str)",
       {0, 0, 1, 1},
       std::nullopt,
       std::nullopt,
       90,
       false,
       false},
  };
  for (const Case& c : cases) {
    Doc d = with_form("20 0 R");
    // Three kids, of which 30 is no dictionary. It must be skipped without ending the walk, so
    // that 11 after it is still found.
    d.obj(20, std::string("<< /T (f) /FT ") + c.type + " /Kids [10 0 R 30 0 R 11 0 R] >>")
        .obj(10, std::string("<< /Subtype /Widget /Parent 20 0 R ") + c.widget + " >>")
        .obj(11, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>")
        .obj(30, "(not a dictionary)");
    const auto list = fields(d.doc);
    ASSERT_EQ(list.size(), 1u) << c.widget;
    ASSERT_EQ(list[0].widgets.size(), 2u) << c.widget;
    // The first widget carries the entries of the case. Widget 11 is plain, with neither lock nor
    // rotation.
    const Widget& w = list[0].widgets[0];
    EXPECT_EQ(w.object, (cos::ObjRef{10, 0}));
    EXPECT_EQ(w.page, 0u);
    EXPECT_EQ(w.rect, c.rect) << c.widget;
    EXPECT_EQ(w.on_state, c.on_state) << c.widget;
    EXPECT_EQ(w.state, c.state) << c.widget;
    EXPECT_EQ(w.rotation, c.rotation) << c.widget;
    EXPECT_EQ(w.locked, c.locked) << c.widget;
    EXPECT_EQ(w.hidden, c.hidden) << c.widget;
    // Widget 11 has no /F, so the field counts as locked although just one of its two widgets is.
    EXPECT_EQ(list[0].locked(), c.locked) << c.widget;
  }
}

TEST(Walk, Scripts) {
  // The script goes into a PDF literal string unescaped, so its parentheses must balance and it
  // must contain no backslash. The tab in the blank script is a real tab character by then.
  const auto js = [](const std::string& script) { return "<< /S /JavaScript /JS (" + script + ") >>"; };
  struct Case {
    std::string aa;
    // Names the scripts that were found but not understood, in the order format, keystroke,
    // calculate in these cases.
    std::vector<std::string_view> unparsed;
    af::Format format;
    std::optional<std::string> format_script;
    std::optional<std::string> keystroke_script;
    bool validated;
    bool calculated;
  };
  // A format that is understood makes the keystroke script irrelevant: "whatever()" is neither
  // reported nor kept. Without /F, a mask keystroke gives the format by itself, while a date
  // keystroke gives none and isn't reported either. A script that is not understood is listed in
  // unparsed, and the format and keystroke ones are kept as text. In the last case, the byte FF of
  // the stream is not valid UTF-8 and becomes the replacement character EF BF BD.
  const Case cases[] = {
      {"/F " + js("AFNumber_Format(2,0,0,0,\"\",true)") + " /K " + js("whatever()"),
       {},
       af::Format{af::Format::Number{2, 0, 0, "", true}},
       std::nullopt,
       std::nullopt,
       false,
       false},
      {"/K " + js("AFSpecial_KeystrokeEx(\"999\")"),
       {},
       af::Format{af::Format::Mask{"999"}},
       std::nullopt,
       std::nullopt,
       false,
       false},
      {"/K " + js("AFDate_FormatEx(\"mm\")") + " /V " + js("AFRange_Validate(true,0,false,0)"),
       {},
       af::Format{},
       std::nullopt,
       std::nullopt,
       true,
       false},
      {"/F " + js("event.value = 1") + " /K " + js("check()") + " /V " + js(" \t ") + " /C " +
           js("AFSimple_Calculate(\"SUM\", \"a\")"),
       {"format", "keystroke"},
       af::Format{},
       "event.value = 1",
       "check()",
       false,
       true},
      {"/F 40 0 R /C " + js("x()"),
       {"format", "calculate"},
       af::Format{},
       "from a stream \xEF\xBF\xBD",
       std::nullopt,
       false,
       false},
  };
  for (const Case& c : cases) {
    Doc d = with_form("20 0 R");
    // Two steps lie between /F and its text: the action is a reference to 40, and its /JS is a
    // reference to the stream 41.
    d.obj(40, "<< /S /JavaScript /JS 41 0 R >>")
        .stream(41, "from a stream \xFF")
        .obj(20, "<< /T (f) /FT /Tx /Rect [0 0 1 1] /AA << " + c.aa + " >> >>");
    const auto list = fields(d.doc);
    ASSERT_EQ(list.size(), 1u) << c.aa;
    const af::Actions& a = list[0].actions;
    EXPECT_EQ(a.unparsed, c.unparsed) << c.aa;
    EXPECT_EQ(a.format, c.format) << c.aa;
    EXPECT_EQ(a.format_script, c.format_script) << c.aa;
    EXPECT_EQ(a.keystroke_script, c.keystroke_script) << c.aa;
    // Only whether a range was recognised is checked here, not its ends. The same goes for the
    // calculation below.
    EXPECT_EQ(a.validate.has_value(), c.validated) << c.aa;
    EXPECT_EQ(a.calculate.has_value(), c.calculated) << c.aa;
    // Holds for every case: /V is absent, understood as a range, or blank.
    EXPECT_EQ(a.validate_script, std::nullopt) << "a blank script is dropped";
  }
}

TEST(Walk, ScriptsOfTheOnlyWidget) {
  // Neither field has an /AA of its own. The scripts sit on widgets, and these actions have no /S
  // entry, which doesn't keep them from being read.
  Doc d = with_form("20 0 R 21 0 R");
  d.obj(20, "<< /T (one) /FT /Tx /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /AA << /C << /JS (one()) >> >> >>")
      .obj(21, "<< /T (two) /FT /Tx /Kids [11 0 R 12 0 R] >>")
      .obj(11, "<< /Subtype /Widget /Parent 21 0 R /AA << /C << /JS (two()) >> >> >>")
      .obj(12, "<< /Subtype /Widget /Parent 21 0 R >>");
  const auto list = fields(d.doc);
  ASSERT_EQ(list.size(), 2u);
  // With a single widget, its scripts count as the field's.
  EXPECT_EQ(list[0].actions.calculate_script, "one()");
  EXPECT_EQ(list[1].actions.calculate_script, std::nullopt) << "two widgets: neither one's scripts";
}

TEST(Walk, DepthAndSharedNodes) {
  // A chain of named nodes from depth 0 to 65, each with a widget kid at the
  // end of its own: only the terminal one is a field, and it is cut at 65.
  for (const int depth : {64, 65}) {
    // A fresh document for each depth, with its objects numbered from 200, clear of the widgets
    // that the page lists.
    Doc d = with_form("200 0 R");
    // Node 200 + i has 201 + i as its one kid, so the leaf at 200 + depth lies exactly that many
    // levels below the top.
    for (int i = 0; i < depth; ++i) d.obj(200 + i, "<< /T (n) /FT /Tx /Kids [" + std::to_string(201 + i) + " 0 R] >>");
    d.obj(200 + depth, "<< /T (leaf) /Rect [0 0 1 1] >>");
    const auto list = fields(d.doc);
    // At 65 the leaf is not read, and its parent does not become a field in its place, so the list
    // is empty.
    EXPECT_EQ(list.size(), depth == 64 ? 1u : 0u) << depth;
  }
  // A field under two parents, and a loop back to the top, are read once.
  Doc d = with_form("20 0 R 21 0 R");
  // Object 22 is a kid of both fields and 20 is also its own kid. Without a record of visited
  // nodes, the loop would run down to the depth limit.
  d.obj(20, "<< /T (a) /FT /Tx /Kids [22 0 R 20 0 R] >>")
      .obj(21, "<< /T (b) /FT /Tx /Kids [22 0 R] >>")
      .obj(22, "<< /T (c) /Rect [0 0 1 1] >>");
  // The first path to reach the shared node names it: 20 comes before 21 in /Fields, so it is
  // "a.c" and there is no "b.c". Field b, left without a kid to read, is not listed either.
  EXPECT_EQ(names(fields(d.doc)), std::vector<std::string>{"a.c"});
}

TEST(Names, TextAndBytes) {
  // The # is escaped even in plain text, as otherwise a name containing "#23" could not be told
  // from an escaped one.
  EXPECT_EQ(name_text("a#b c"), "a#23b c");
  EXPECT_EQ(name_text("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(name_text("A\xFF"), "A#FF");
  // These bytes are no valid UTF-8, so the space is escaped as #20 too, while the valid text of
  // the first check keeps its space.
  EXPECT_EQ(name_text(std::string("#\x01 \xC3", 4)), "#23#01#20#C3");
  // Hex digits of either case are accepted. A # without two hex digits after it stays as it is and
  // is no error, so "#zz" and "a#2" come back unchanged.
  const std::pair<std::string, std::string> back[] = {{"#23", "#"},   {"#4a#4B", "JK"}, {"#zz", "#zz"},
                                                      {"a#2", "a#2"}, {"#", "#"},       {"A#FF", "A\xFF"}};
  for (const auto& [text, bytes] : back) EXPECT_EQ(name_bytes(text), bytes) << text;
  // The round trip must give back the same bytes, also for invalid UTF-8 and control characters.
  // The reverse need not hold: "#zz" would come back from name_text as "#23zz".
  for (const std::string bytes : {"a#b c", "A\xFF", "\x01#\x7F"}) EXPECT_EQ(name_bytes(name_text(bytes)), bytes);
}

TEST(FieldValues, DebugForm) {
  // A quote inside the text is escaped. The filling tests compare against these forms, so changing
  // the notation breaks them too.
  EXPECT_EQ(FieldValue{FieldValue::Text{"a\"b"}}.debug(), "Text(\"a\\\"b\")");
  EXPECT_EQ(FieldValue{FieldValue::Check{true}}.debug(), "Check(true)");
  // A Radio without an option prints None, which is distinct from one holding an option, printed
  // as Some.
  EXPECT_EQ(FieldValue{FieldValue::Radio{}}.debug(), "Radio(None)");
  EXPECT_EQ(FieldValue{FieldValue::Radio{"x"}}.debug(), "Radio(Some(\"x\"))");
  // The whole call is in parentheses because the preprocessor would split the macro's arguments at
  // the comma between "A" and "B".
  EXPECT_EQ((FieldValue{FieldValue::Choice{{"A", "B"}}}.debug()), "Choice([\"A\", \"B\"])");
  EXPECT_EQ(kind_name(FieldKind::PushButton), "PushButton");
}

}  // namespace
}  // namespace tavrel::forms
