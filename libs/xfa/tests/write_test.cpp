// The form writer: widgets as fields, pages as content streams with shared
// pictures, and the AcroForm with its layout record.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/writer.h"
#include "image_fixtures.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::pdf {
namespace {

using layout::Item;
using layout::Widget;
using layout::WidgetKind;
using testing::Bytes;

// A null pointer prints as "(absent)", so a table row can demand that a key is missing in the same
// way as it demands a value, and a lookup that finds nothing fails a comparison instead of
// crashing.
std::string pdf(const cos::Object* object) { return object ? cos::writer::to_pdf(*object) : "(absent)"; }

// Follows one reference and copies the dictionary out, so the result does not depend on how long
// the fetched object lives. A null pointer, a direct object or a target without a dictionary all
// give an empty dictionary. Callers that may meet a direct dictionary must therefore handle it
// themselves, as acroform() does, and one test uses the empty result to show that a value is
// direct.
cos::Dict dict_at(const cos::Document& doc, const cos::Object* ref) {
  if (!ref || !ref->as_ref()) return {};
  const auto object = doc.get(*ref->as_ref());
  const cos::Dict* d = object ? object->dict_of() : nullptr;
  return d ? *d : cos::Dict{};
}

// Keeps the order in which the dictionary iterates, so comparisons built on it check the order of
// the entries as well as their presence.
std::vector<std::string> keys(const cos::Dict& dict) {
  std::vector<std::string> out;
  for (const auto& [key, value] : dict) out.push_back(key);
  return out;
}

// The baseline that the widget tests alter. Layout measures y downwards from the top of the page
// while PDF measures upwards from the bottom: on the default page, 792 high, y 100 and height 20
// give a top edge of 792 - 100 = 692 and a bottom edge of 672, the Rect expected below.
Widget text_field() {
  Widget w;
  w.name = "name";
  w.som = "form1[0].name[0]";
  w.x = 50;
  w.y = 100;
  w.w = 100;
  w.h = 20;
  w.border.style = 1;
  w.border.width = 0.5;
  return w;
}

// The widget sits behind a unique_ptr, so an Item can be moved but not copied. This is why the
// tests fill their vectors with push_back: an initializer list would have to copy its elements.
Item item(Widget w) { return Item{Item::Widget{std::make_unique<Widget>(std::move(w))}}; }

// Each inner vector becomes one page of the default size, in order. An empty inner vector still
// makes a page, just a blank one.
layout::Form form_of(std::vector<std::vector<Item>> pages) {
  layout::Form form;
  for (auto& items : pages) {
    layout::Page page;
    page.items = std::move(items);
    form.pages.push_back(std::move(page));
  }
  return form;
}

// Holds the document after writing together with what the writer reported. The accessors start
// from the trailer at each call and return copies, so they show what a reader of the finished
// document would reach.
struct Out {
  cos::Document doc = cos::Document::new_empty();
  Written written;
  // The catalog's AcroForm, resolved.
  cos::Dict acroform() const {
    const cos::Dict& catalog = dict_at(doc, doc.trailer().get("Root"));
    const cos::Object* a = catalog.get("AcroForm");
    // The AcroForm may be a reference or a dictionary placed directly in the catalog; both forms
    // occur in these tests, and dict_at alone would return an empty dictionary for the second.
    return a && a->as_ref() ? dict_at(doc, a) : (a && a->as_dict() ? *a->as_dict() : cos::Dict{});
  }
  std::vector<cos::Dict> pages() const {
    const cos::Dict& catalog = dict_at(doc, doc.trailer().get("Root"));
    const cos::Dict root = dict_at(doc, catalog.get("Pages"));
    std::vector<cos::Dict> out;
    // Reads a single level of Kids, so it relies on the writer hanging its pages directly under
    // the root. Kids has to be present as an array, because the pointer is used without a check.
    for (const cos::Object& kid : *root.get("Kids")->as_array()) out.push_back(dict_at(doc, &kid));
    return out;
  }
  std::string content(std::size_t page) const {
    const auto stream = doc.get(*pages()[page].reference("Contents"));
    // Decoding first lets the tests compare plain operators whatever filter the stream uses. A
    // stream that fails to decode gives the same empty string as a page that draws nothing.
    const auto decoded = stream->as_stream()->decoded();
    return decoded ? std::string(decoded->begin(), decoded->end()) : "";
  }
  // The page's first annotation.
  cos::Dict annot(std::size_t page = 0, std::size_t index = 0) const {
    // The page is kept in a named copy because the pointer to Annots points into it. The index
    // follows the order of the widgets on the page, and at() throws when there are too few
    // annotations.
    const cos::Dict dict = pages()[page];
    return dict_at(doc, &dict.get("Annots")->as_array()->at(index));
  }
};

// Takes the document by value because write_form edits it in place; the caller reads the result
// from the returned Out. Passing a prepared document tests how existing content is merged.
Out write(layout::Form form, cos::Document doc = cos::Document::new_empty()) {
  Out out;
  out.doc = std::move(doc);
  auto written = write_form(out.doc, form);
  // An EXPECT is used since the ASSERT macros return void and cannot stand in a function with a
  // result. After a failure the test goes on with an empty Written.
  EXPECT_TRUE(written) << written.error().display();
  if (written) out.written = std::move(*written);
  return out;
}

Out write_items(std::vector<Item> items) {
  std::vector<std::vector<Item>> pages;
  pages.push_back(std::move(items));
  return write(form_of(std::move(pages)));
}

// Returns the merged dictionary of field and annotation. For a radio button it would hold just the
// widget's part, as the field entries go to a parent there.
cos::Dict write_one(Widget w) {
  std::vector<Item> items;
  items.push_back(item(std::move(w)));
  return write_items(std::move(items)).annot();
}

// --- Widgets ---

TEST(PdfWidgets, FieldEntriesByKind) {
  using Expect = std::vector<std::pair<const char*, const char*>>;
  // Starts from a fresh text field for each row, so a change made for one case cannot leak into
  // another.
  const auto with = [](auto change) {
    Widget w = text_field();
    change(w);
    return w;
  };
  // Each option has the same text in both halves of its pair, which is why Opt is expected to list
  // plain strings such as (a) rather than two-element arrays.
  const auto choice = [](bool list_box, bool multi, bool editable) {
    WidgetKind::Choice c{{{"a", "a"}, {"b", "b"}, {"c", "c"}}, list_box, multi, editable};
    return WidgetKind{c};
  };
  // A row names just the entries that matter to it, with "(absent)" for a key that must not be
  // written. Among the limits covered is MaxLen, where a maximum of 250000 characters is cut to
  // 100000.
  const struct {
    const char* name;
    Widget widget;
    Expect expect;
  } cases[] = {
      {"text field",
       text_field(),
       {{"Rect", "[50.0 672.0 150.0 692.0]"},
        {"FT", "/Tx"},
        {"T", "(name)"},
        {"LVSom", "(form1[0].name[0])"},
        {"DA", "(/Helv 10 Tf 0 0 0 rg)"},
        {"MaxLen", "(absent)"},
        {"Ff", "(absent)"},
        {"BS", "<</W 0.5/S /S>>"}}},
      {"long max chars", with([](Widget& w) { w.max_chars = 250000; }), {{"MaxLen", "100000"}}},
      {"read-only multiline password",
       with([](Widget& w) {
         // The flags add up bit by bit: read-only is 1, multiline 4096 and password 8192, together
         // 12289.
         w.kind.kind = WidgetKind::Password{};
         w.read_only = w.multiline = true;
       }),
       {{"Ff", "12289"}}},
      {"values and alignment",
       with([](Widget& w) {
         w.value = "v";
         w.default_value = "d";
         w.align = 2;
         w.tooltip = "tip";
       }),
       {{"V", "(v)"}, {"DV", "(d)"}, {"Q", "2"}, {"TU", "(tip)"}}},
      {"editable combo box",
       with([&](Widget& w) { w.kind = choice(false, false, true); }),
       {{"FT", "/Ch"}, {"Ff", "393216"}, {"Opt", "[(a) (b) (c)]"}}},
      {"multi-select list",
       with([&](Widget& w) {
         w.kind = choice(true, true, false);
         w.value = "a\nc\r\na";
       }),
       {{"Ff", "2097152"}, {"V", "[(a) (c) (a)]"}, {"I", "[0 2]"}}},
      {"multi-select list, one line",
       with([&](Widget& w) {
         // A single selected line is written as a plain string even though the list allows
         // several; an array appears from two lines on, as DV shows in the same row.
         w.kind = choice(true, true, false);
         w.value = "a";
         w.default_value = "b\nc";
       }),
       {{"V", "(a)"}, {"I", "[0]"}, {"DV", "[(b) (c)]"}}},
      {"choice value matching no item",
       with([&](Widget& w) {
         w.kind = choice(false, false, false);
         // A value that is not among the options is kept in V, but without a matching index there
         // is no I. The flag 131072 alone marks a combo box; the editable one above adds 262144 to
         // reach 393216.
         w.value = "z";
       }),
       {{"V", "(z)"}, {"I", "(absent)"}, {"Ff", "131072"}}},
      {"options as pairs",
       with([](Widget& w) {
         // An option whose two halves agree shrinks to one string, while differing halves need the
         // pair form, with the first half in front.
         w.kind.kind = WidgetKind::Choice{{{"Red", "Red"}, {"R", "Red"}}};
       }),
       {{"Opt", "[(Red) [(R) (Red)]]"}}},
      {"check box on \"Off\"",
       with([](Widget& w) {
         // PDF reserves the name Off for the unchecked state, so an on value that trims to "Off"
         // has to be renamed or the box could not show as checked. V and AS share the new name,
         // and LVItems keeps the untrimmed originals.
         w.kind.kind = WidgetKind::CheckBox{" Off ", false};
         w.states = {" Off ", ""};
         w.value = " Off ";
       }),
       {{"FT", "/Btn"}, {"V", "/Yes"}, {"AS", "/Yes"}, {"LVItems", "[( Off ) ()]"}, {"DV", "(absent)"}}},
      {"check box off",
       with([](Widget& w) {
         w.kind.kind = WidgetKind::CheckBox{"1", false};
         w.states = {"1", "0"};
         // The default does not check the box: with no value V and AS are both Off, and the
         // default shows up in DV alone, under the on state's name.
         w.default_value = "1";
       }),
       {{"V", "/Off"}, {"AS", "/Off"}, {"DV", "/1"}}},
      {"button opening an address",
       with([](Widget& w) {
         w.kind.kind = WidgetKind::Button{"Go"};
         // An address turns into a standard URI action that a viewer can carry out by itself, so
         // no script mark is set. The flag 65536 is the push button bit.
         w.action = layout::Action{layout::Action::OpenUrl{"http://example.com/a"}};
       }),
       {{"FT", "/Btn"}, {"Ff", "65536"}, {"A", "<</S /URI/URI (http://example.com/a)>>"}, {"LVXfaClick", "(absent)"}}},
      {"button running a script",
       with([](Widget& w) {
         w.kind.kind = WidgetKind::Button{"Go"};
         // A script does not become a PDF action; the annotation just gets the LVXfaClick mark.
         // The script's text is not part of the checked entries.
         w.action = layout::Action{layout::Action::Script{"x()"}};
       }),
       {{"A", "(absent)"}, {"LVXfaClick", "true"}, {"MK", "<</CA (Go)>>"}}},
      {"button printing",
       with([](Widget& w) {
         w.kind.kind = WidgetKind::Button{""};
         w.action = layout::Action{layout::Action::Print{}};
       }),
       {{"A", "<</S /Named/N /Print>>"}}},
      {"no frame",
       with([](Widget& w) {
         // Style 0 forces the width to 0.0 although the baseline asks for 0.5, and the border
         // colour is dropped from MK. The background is still written, with its components clamped
         // to the range 0 to 1: 2 becomes 1.0 and -1 becomes 0.0.
         w.border.style = 0;
         w.border.border_color = model::Color{1, 0, 0};
         w.border.background = model::Color{2, 0.5, -1};
       }),
       {{"BS", "<</W 0.0/S /S>>"}, {"MK", "<</BG [1.0 0.5 0.0]>>"}}},
      {"underline",
       with([](Widget& w) {
         w.border.style = 2;
         // Widths are capped at 12, so 40 comes out as 12.0.
         w.border.width = 40;
         w.border.border_color = model::Color{0, 0, 1};
       }),
       {{"BS", "<</W 12.0/S /U>>"}, {"MK", "<</BC [0.0 0.0 1.0]>>"}}},
      {"date",
       with([](Widget& w) { w.kind.kind = WidgetKind::Date{"dd.mm.yyyy"}; }),
       {{"FT", "/Tx"},
        {"AA",
         "<</F <</S /JavaScript/JS (AFDate_FormatEx\\(\"dd.mm.yyyy\"\\);)>>/K <</S /JavaScript/JS "
         "(AFDate_KeystrokeEx\\(\"dd.mm.yyyy\"\\);)>>>>"}}},
  };
  for (const auto& c : cases) {
    // The table is const and write_one takes its widget by value, so a copy is made here and then
    // moved on.
    Widget w = c.widget;
    const cos::Dict annot = write_one(std::move(w));
    for (const auto& [key, value] : c.expect) EXPECT_EQ(pdf(annot.get(key)), value) << c.name << " " << key;
  }
}

// Pins the sequence of the entries, which the table above does not look at. Code that adds an
// entry elsewhere in the dictionary, or moves one, fails here even if the values stay right.
TEST(PdfWidgets, KeysInOrder) {
  Widget w = text_field();
  w.tooltip = "t";
  w.value = "v";
  w.border.background = model::Color{1, 1, 1};
  w.read_only = true;
  EXPECT_EQ(keys(write_one(std::move(w))), (std::vector<std::string>{"Type", "Subtype", "F", "P", "Rect", "DA", "TU",
                                                                     "LVSom", "BS", "FT", "V", "MK", "Ff", "T"}));
}

TEST(PdfWidgets, StateNames) {
  // The text is trimmed first and then each character unfit for a name becomes one underscore, so
  // the two-byte no-break space gives a single one. Empty text and "Off" fall back to "Yes"; the
  // test for "Off" respects case, so "off" stays. The literal with \xA0 is split because the
  // following b would otherwise be read as a hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1"},
      {"  Yes please ", "Yes_please"},
      {"A/B", "A_B"},
      {"Off", "Yes"},
      {" Off\t", "Yes"},
      {"", "Yes"},
      {"off", "off"},
      {"(x)#%", "_x___"},
      {"a\xC2\xA0"
       "b",
       "a_b"},
      {"\x7F", "_"},
      {"é", "é"},
  };
  for (const auto& [on, name] : cases) EXPECT_EQ(state_name(on), name) << on;
}

// Three buttons that share a group name must become one field with three kids, since PDF stores
// the choice of a radio group once, on the parent.
TEST(PdfWidgets, RadioGroupHasOneParent) {
  std::vector<Item> items;
  for (int i = 0; i < 3; ++i) {
    Widget w = text_field();
    w.som = fmt::format("form1[0].choice[0].r{}[0]", i);
    w.kind.kind = WidgetKind::Radio{"choice", std::to_string(i + 1), true};
    // A button is on when its value equals its own on value, so here the second of the three is
    // selected.
    if (i == 1) w.value = "2";
    items.push_back(item(std::move(w)));
  }
  const Out out = write_items(std::move(items));
  // The count is of fields, not of widgets: the three buttons count once.
  EXPECT_EQ(out.written.field_count, 1u);
  const cos::Dict acroform = out.acroform();
  const cos::Array& fields = *acroform.get("Fields")->as_array();
  ASSERT_EQ(fields.size(), 1u);
  const cos::Dict& parent = dict_at(out.doc, &fields[0]);
  EXPECT_EQ(keys(parent), (std::vector<std::string>{"FT", "Ff", "T", "V", "DA", "Kids", "LVSom"}));
  // 32768 marks a radio group and 16384 says that clicking the selected button does not switch it
  // off; the sum is 49152.
  EXPECT_EQ(pdf(parent.get("Ff")), "49152");
  EXPECT_EQ(pdf(parent.get("V")), "/2");
  // The parent takes the path of its buttons without their last step: form1[0].choice[0].r0[0]
  // becomes form1[0].choice[0].
  EXPECT_EQ(pdf(parent.get("LVSom")), "(form1[0].choice[0])");
  // Kids and the page's Annots must hold the same references in the same order, as each button is
  // both a kid of the field and an annotation of the page.
  EXPECT_EQ(*parent.get("Kids")->as_array(), *out.pages()[0].get("Annots")->as_array());
  for (int i = 0; i < 3; ++i) {
    const cos::Dict annot = out.annot(0, i);
    EXPECT_EQ(annot.reference("Parent"), fields[0].as_ref());
    EXPECT_EQ(pdf(annot.get("AS")), i == 1 ? "/2" : "/Off");
    // Name, type and default appearance belong to the parent. A T on a button would make it a
    // field of its own instead of a mere widget of the group.
    EXPECT_FALSE(annot.contains("T") || annot.contains("FT") || annot.contains("DA"));
    // dict_at returns an empty dictionary for anything but a reference, so empty keys here show
    // that N is stored directly; the next check then reads its two states.
    EXPECT_EQ(keys(dict_at(out.doc, annot.get("AP")->as_dict()->get("N"))), (std::vector<std::string>{}));
    EXPECT_EQ(keys(*annot.get("AP")->as_dict()->get("N")->as_dict()),
              (std::vector<std::string>{std::to_string(i + 1), "Off"}));
  }

  // None on: the parent stays off.
  std::vector<Item> off;
  Widget w = text_field();
  // A group of one button gets a parent too, so its V is read from the entry in Fields and not
  // from the annotation.
  w.kind.kind = WidgetKind::Radio{"g", "1", false};
  off.push_back(item(std::move(w)));
  const Out none = write_items(std::move(off));
  const cos::Dict none_form = none.acroform();
  EXPECT_EQ(pdf(dict_at(none.doc, &none_form.get("Fields")->as_array()->at(0)).get("V")), "/Off");
  EXPECT_EQ(pdf(none.annot().get("AS")), "/Off");
}

// A document whose AcroForm lists signed signature fields.
cos::Document with_signed_fields() {
  cos::Document doc = cos::Document::new_empty();
  // The same text goes into the signature's Contents and into the appearance, where it serves as a
  // marker: a test can tell from either entry which signature a widget took over.
  const auto sig = [&](const char* contents) {
    const std::uint32_t v =
        doc.add(cos::Dict{{"Type", cos::Object::name("Sig")}, {"Contents", cos::Object::string(contents)}});
    return doc.add(cos::Dict{{"FT", cos::Object::name("Sig")},
                             {"T", cos::Object::string("sig[0]")},
                             {"V", cos::ObjRef{v, 0}},
                             {"AP", cos::Dict{{"N", cos::Object::string(contents)}}}});
  };
  // Both fields carry the full name sig[0], which sets up the question of which one wins when a
  // widget asks for that name.
  const std::uint32_t first = sig("first");
  const std::uint32_t last = sig("last");
  // Parent "form1[0]" with a kid: the full name is form1[0].sig[0].
  const std::uint32_t kid = sig("kid");
  const std::uint32_t parent =
      doc.add(cos::Dict{{"T", cos::Object::string("form1[0]")}, {"Kids", cos::Array{cos::ObjRef{kid, 0}}}});
  // In a new empty document object 2 is the catalog, and object 1 the root of the page tree; the
  // tests rely on both numbers. The AcroForm is placed directly in the catalog here.
  doc.update_dict(2, 0, [&](cos::Dict& catalog) {
    catalog.set("AcroForm",
                cos::Dict{{"Fields", cos::Array{cos::ObjRef{first, 0}, cos::ObjRef{last, 0}, cos::ObjRef{parent, 0}}}});
  });
  return doc;
}

// Widgets find their old signature by comparing their path with the full field name, built by
// joining the names of parent and kid with a dot.
TEST(PdfWidgets, SignedFieldKeepsItsSignature) {
  const auto signature = [](const char* som) {
    Widget w = text_field();
    w.som = som;
    w.kind.kind = WidgetKind::Signature{};
    return item(std::move(w));
  };
  std::vector<std::vector<Item>> pages(1);
  pages[0].push_back(signature("sig[0]"));
  pages[0].push_back(signature("form1[0].sig[0]"));
  pages[0].push_back(signature("other[0]"));
  const Out out = write(form_of(std::move(pages)), with_signed_fields());
  // Of the two fields called sig[0] the one listed later supplies V and AP. The widget also
  // becomes read-only, flag 1, as it now carries a signature.
  const cos::Dict last = out.annot(0, 0);
  EXPECT_EQ(pdf(last.get("Ff")), "1");
  EXPECT_EQ(pdf(last.get("AP")), "<</N (last)>>");
  EXPECT_EQ(pdf(dict_at(out.doc, last.get("V")).get("Contents")), "(last)");
  EXPECT_EQ(pdf(out.annot(0, 1).get("AP")), "<</N (kid)>>");
  const cos::Dict other = out.annot(0, 2);
  // Without a field of the same name nothing is carried over, and the signature field stays open
  // for signing.
  EXPECT_FALSE(other.contains("V") || other.contains("AP") || other.contains("Ff"));
  // The document's own fields stay listed before the new ones.
  EXPECT_EQ(out.acroform().get("Fields")->as_array()->size(), 6u);
}

TEST(PdfWidgets, HostileFieldTreesAreWalkedBoundedly) {
  cos::Document doc = with_signed_fields();
  // A field that lists itself as its kids 2,000 times, and a Fields array
  // longer than the walk: the signed field at its end is still found.
  const std::uint32_t loop = doc.add(cos::Dict{});
  // The object number has to exist before the array can refer to it, hence the empty dictionary
  // added first and replaced below. Following each kid would meet 2,000 more at every level
  // without end, and the joined name would grow by 1,000 characters each time.
  cos::Array self(2000, cos::Object(cos::ObjRef{loop, 0}));
  doc.set(loop, 0, cos::Dict{{"T", cos::Object::string(std::string(1000, 'x'))}, {"Kids", self}});
  const cos::Dict catalog = *doc.get(2)->as_dict();
  // The 30,000 looping entries come first and the three real fields last, so a walk that spends
  // its whole allowance from the front would not reach the one the widget needs.
  cos::Array fields(30'000, cos::Object(cos::ObjRef{loop, 0}));
  for (const cos::Object& f : *catalog.get("AcroForm")->as_dict()->get("Fields")->as_array()) fields.push_back(f);
  doc.update_dict(2, 0, [&](cos::Dict& c) { c.set("AcroForm", cos::Dict{{"Fields", fields}}); });
  Widget w = text_field();
  w.som = "form1[0].sig[0]";
  w.kind.kind = WidgetKind::Signature{};
  std::vector<std::vector<Item>> pages(1);
  pages[0].push_back(item(std::move(w)));
  EXPECT_EQ(pdf(write(form_of(std::move(pages)), std::move(doc)).annot().get("AP")), "<</N (kid)>>");
}

// --- Pages ---

std::array<std::uint8_t, 32> sha256(const Bytes& bytes) {
  // The digest is a fixed array of 32 bytes because the emitter's picture map uses that type as
  // its key.
  std::array<std::uint8_t, 32> out{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, EVP_sha256(), nullptr);
  return out;
}

// The box is fixed at y 20, width 30 and height 40, so on the default page its lower edge lies at
// 792 - 20 - 40 = 732. The bytes are shared, so copying a picture out of a table does not copy
// them.
Item::Image picture(Bytes bytes, std::string type = "image/png", double x = 10) {
  return Item::Image{std::move(type), std::make_shared<const Bytes>(std::move(bytes)), x, 20, 30, 40};
}

Item image(Bytes bytes, std::string type = "image/png", double x = 10) {
  return Item{picture(std::move(bytes), std::move(type), x)};
}

// Places the text at y 30, which becomes 792 - 30 = 762 in the content stream.
Item span(std::string text, text::Family family = text::Family::Sans, bool bold = false, bool italic = false) {
  text::Span s;
  s.text = std::move(text);
  s.family = family;
  s.bold = bold;
  s.italic = italic;
  s.size = 12;
  s.x = 10;
  s.y = 30;
  return Item{Item::Text{s}};
}

Bytes rgba_png(std::uint16_t alpha) {
  testing::PngSpec spec;
  spec.colour_type = 6;
  spec.width = 2;
  // Two pixels of four values each. The first is opaque and the second takes the given alpha, so
  // 255 makes a picture that needs no mask and 0 one that does.
  spec.values = {255, 0, 0, 255, 0, 0, 255, alpha};
  return testing::png(spec);
}

// Builds headers without any compressed picture data. That is enough for these tests, which look
// at the dictionary made from the component count and from the presence of APP14, not at pixels.
Bytes jpeg(std::uint8_t components, bool app14) {
  Bytes out{0xFF, 0xD8};
  if (app14) out.insert(out.end(), {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
  out.insert(out.end(), {0xFF, 0xC0, 0, 11, 8, 0, 3, 0, 4, components, 1, 0x11, 0, 0xFF, 0xD9});
  return out;
}

TEST(PdfPages, ContentOfShapesAndText) {
  std::vector<Item> items;
  // PDF places a rectangle by its lower left corner: 792 - 20 - 40 = 732.
  items.push_back(Item{Item::Rect{10, 20, 30, 40, {1, 0, 0}}});
  const Out rect = write_items(std::move(items));
  EXPECT_EQ(rect.content(0), "1 0 0 rg 10 732 30 40 re f\n");
  const cos::Dict page = rect.pages()[0];
  // A page without widgets has no Annots entry, whereas Font is written even when it is empty.
  EXPECT_EQ(keys(page), (std::vector<std::string>{"Type", "Parent", "MediaBox", "Resources", "Contents"}));
  EXPECT_EQ(pdf(page.get("Resources")), "<</Font <<>>>>");
  EXPECT_EQ(pdf(page.get("MediaBox")), "[0.0 0.0 612.0 792.0]");

  std::vector<Item> more;
  // The dash pattern and line width are part of the graphics state, so each line is wrapped in q
  // and Q; otherwise the dashes of the first would carry over to the second, which is solid.
  more.push_back(Item{Item::Line{0, 10, 100, 10, 0.5, {0.5, 0.5, 0.5}, true}});
  more.push_back(Item{Item::Line{0, 0, 1, 1, 2, {}, false}});
  // The brackets have to be escaped inside a PDF string. This span and the next use the same font,
  // which must appear once in the resources; Helv is listed before TiBI although it is used later.
  more.push_back(span("(a)", text::Family::Serif, true, true));
  more.push_back(span("b", text::Family::Serif, true, true));
  more.push_back(span("c"));
  const Out out = write_items(std::move(more));
  EXPECT_EQ(out.content(0),
            "q 0.5 0.5 0.5 RG 0.5 w [2 2] 0 d 0 782 m 100 782 l S Q\n"
            "q 0 0 0 RG 2 w 0 792 m 1 791 l S Q\n"
            "BT /TiBI 12 Tf 0 0 0 rg 1 0 0 1 10 762 Tm (\\(a\\)) Tj ET\n"
            "BT /TiBI 12 Tf 0 0 0 rg 1 0 0 1 10 762 Tm (b) Tj ET\n"
            "BT /Helv 12 Tf 0 0 0 rg 1 0 0 1 10 762 Tm (c) Tj ET\n");
  EXPECT_EQ(pdf(out.pages()[0].get("Resources")),
            "<</Font <</Helv <</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>/TiBI "
            "<</Type /Font/Subtype /Type1/BaseFont /Times-BoldItalic/Encoding /WinAnsiEncoding>>>>>>");
  EXPECT_TRUE(out.written.warnings.empty());
}

TEST(PdfPages, TextOutsideWinAnsiIsWarnedOnce) {
  std::vector<std::vector<Item>> pages(2);
  pages[0].push_back(span("αβ café"));
  pages[1].push_back(span("γ"));
  const Out out = write(form_of(std::move(pages)));
  // Each character outside the encoding is replaced by one question mark, while é is kept as its
  // single byte E9.
  EXPECT_NE(out.content(0).find("(?? caf\xE9)"), std::string::npos) << out.content(0);
  // Three characters on two pages cannot be shown, yet the warning is listed once and without a
  // count. The layout record in the AcroForm has to hold the same list.
  EXPECT_EQ(out.written.warnings, std::vector<std::string>{std::string(kUnshownCharacters)});
  EXPECT_EQ(*out.acroform().get("LVXfaLayout")->as_dict()->get("Warnings"),
            cos::Object(cos::Array{cos::PdfString::text(kUnshownCharacters)}));
}

TEST(PdfPages, PictureOnTwoPagesIsStoredOnce) {
  std::vector<std::vector<Item>> pages(2);
  // The rectangle takes index 0, so the picture after it is called Im1: names follow the position
  // of the item on its page, not the number of pictures.
  pages[0].push_back(Item{Item::Rect{}});
  pages[0].push_back(image(rgba_png(255)));
  pages[1].push_back(image(rgba_png(255), "image/png", 5));
  pages[1].push_back(image(rgba_png(255), "image/png", 7));
  const Out out = write(form_of(std::move(pages)));
  const auto xobjects = [&](std::size_t page) {
    return *out.pages()[page].get("Resources")->as_dict()->get("XObject")->as_dict();
  };
  EXPECT_EQ(keys(xobjects(0)), (std::vector<std::string>{"Im1"}));
  EXPECT_EQ(keys(xobjects(1)), (std::vector<std::string>{"Im0", "Im1"}));
  // Equal references show that one stored image serves both pages and also both placements on the
  // second page, although the pictures came in as separate byte buffers.
  EXPECT_EQ(*xobjects(0).get("Im1"), *xobjects(1).get("Im0"));
  EXPECT_EQ(*xobjects(1).get("Im0"), *xobjects(1).get("Im1"));
  EXPECT_NE(out.content(0).find("q 30 0 0 40 10 732 cm /Im1 Do Q\n"), std::string::npos);
  const auto picture = out.doc.get(*xobjects(0).reference("Im1"));
  const cos::Dict& dict = picture->as_stream()->dict;
  EXPECT_EQ(keys(dict), (std::vector<std::string>{"LVXfaSHA256", "Type", "Subtype", "BitsPerComponent", "Width",
                                                  "Height", "ColorSpace", "Filter"}));
  // The digest is stored as text, two hex digits for each of 32 bytes, so that a later run can
  // recognise the picture.
  EXPECT_EQ(dict.get("LVXfaSHA256")->as_string()->bytes.size(), 64u);
  EXPECT_FALSE(dict.contains("SMask"));
  EXPECT_EQ(pdf(dict.get("ColorSpace")), "/DeviceRGB");
}

TEST(PdfPages, PictureKinds) {
  // A row either names a warning, in which case nothing may be drawn, or a key to look up in the
  // stored image. The value "ref" accepts any reference, and the warning "*" any text.
  const struct {
    const char* name;
    Item::Image item;
    const char* key;
    const char* value;
    const char* warning;
  } cases[] = {
      {"transparent PNG", picture(rgba_png(0)), "SMask", "ref", nullptr},
      {"CMYK JPEG with APP14", picture(jpeg(4, true), "image/jpeg"), "Decode", "[1 0 1 0 1 0 1 0]", nullptr},
      {"CMYK JPEG without APP14", picture(jpeg(4, false), "image/jpeg"), "Decode", "(absent)", nullptr},
      {"grey JPEG", picture(jpeg(1, false), "image/jpeg"), "ColorSpace", "/DeviceGray", nullptr},
      {"unknown bytes, no type", picture({1, 2, 3}, ""), nullptr, nullptr,
       "a picture image is not a JPEG, PNG or GIF and is left out"},
      {"broken JPEG", picture({0xFF, 0xD8, 0xFF}, "image/jpeg"), nullptr, nullptr,
       "an image/jpeg image is not a readable JPEG and is left out"},
      {"broken PNG", picture({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), nullptr, nullptr, "*"},
  };
  for (const auto& c : cases) {
    std::vector<Item> items;
    items.push_back(Item{c.item});
    const Out out = write_items(std::move(items));
    const cos::Dict resources = *out.pages()[0].get("Resources")->as_dict();
    if (c.warning) {
      EXPECT_FALSE(resources.contains("XObject")) << c.name;
      ASSERT_EQ(out.written.warnings.size(), 1u) << c.name;
      if (std::string_view(c.warning) != "*") {
        EXPECT_EQ(out.written.warnings[0], c.warning) << c.name;
      }
      // A picture that is left out must leave no drawing operator behind, since that would name a
      // resource the page does not have.
      EXPECT_EQ(out.content(0), "") << c.name;
      continue;
    }
    const auto picture = out.doc.get(*resources.get("XObject")->as_dict()->reference("Im0"));
    const cos::Object* value = picture->as_stream()->dict.get(c.key);
    if (std::string_view(c.value) == "ref")
      EXPECT_TRUE(value && value->as_ref()) << c.name;
    else
      EXPECT_EQ(pdf(value), c.value) << c.name;
  }
}

TEST(PdfPages, AWarningThatComesAgainIsListedOnceWithItsCount) {
  // Each BMP differs, so none is a reuse of another.
  std::vector<std::vector<Item>> pages(2);
  // The loop spreads eight pictures over both pages and a ninth follows after the JPEG, so the
  // count has to add up across pages and across a different warning in between. The list keeps the
  // order of first appearance.
  for (std::uint8_t i = 0; i < 8; ++i) pages[i % 2].push_back(Item{picture({'B', 'M', i}, "image/bmp")});
  pages[1].push_back(Item{picture({0xFF, 0xD8, 0xFF}, "image/jpeg")});
  pages[1].push_back(Item{picture({'B', 'M', 9}, "image/bmp")});
  const Out out = write(form_of(std::move(pages)));
  const std::vector<std::string> expected{"an image/bmp image is not a JPEG, PNG or GIF and is left out (9 times)",
                                          "an image/jpeg image is not a readable JPEG and is left out"};
  EXPECT_EQ(out.written.warnings, expected);
  // The saved record must carry the finished texts, count included, and not the single messages.
  cos::Array record;
  for (const std::string& w : expected) record.push_back(cos::PdfString::text(w));
  EXPECT_EQ(*out.acroform().get("LVXfaLayout")->as_dict()->get("Warnings"), cos::Object(std::move(record)));
}

TEST(PdfPages, StaleDigestMakesANewImage) {
  cos::Document doc = cos::Document::new_empty();
  // The digest is made to point at a font, as if the number had been given to another object. A
  // match in the map is therefore not enough: the target has to be an image before it is reused.
  const std::uint32_t stale = doc.add(cos::Dict{{"Type", cos::Object::name("Font")}});
  Emitter e(doc);
  const Bytes bytes = rgba_png(255);
  e.images[sha256(bytes)] = cos::ObjRef{stale, 0};
  layout::Page page;
  page.items.push_back(image(bytes));
  const auto ref = e.page(page, cos::ObjRef{1, 0});
  ASSERT_TRUE(ref);
  const auto written = doc.get(*ref);
  const auto im = written->as_dict()->get("Resources")->as_dict()->get("XObject")->as_dict()->reference("Im0");
  ASSERT_TRUE(im);
  EXPECT_NE(im->num, stale);
  EXPECT_EQ(doc.get(*im)->as_stream()->dict.name("Subtype"), "Image");
  // The entry is replaced by the new image, so the next picture with these bytes finds the right
  // object.
  EXPECT_EQ(e.images.at(sha256(bytes)), *im);
}

// --- The form ---

// The document saved and opened again, so that edits show.
cos::Document reopened(const cos::Document& doc) {
  auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)));
  EXPECT_TRUE(opened);
  return std::move(*opened);
}

TEST(PdfForm, WithoutAcroFormADirectOneIsAdded) {
  std::vector<Item> items;
  items.push_back(item(text_field()));
  const Out out = write_items(std::move(items));
  const cos::Dict& catalog = dict_at(out.doc, out.doc.trailer().get("Root"));
  // Checked on the catalog itself, because acroform() would hide whether the dictionary is direct
  // or referenced.
  ASSERT_TRUE(catalog.get("AcroForm")->as_dict());
  const cos::Dict acroform = out.acroform();
  EXPECT_EQ(keys(acroform), (std::vector<std::string>{"Fields", "DR", "DA", "LVXfaLayout"}));
  EXPECT_EQ(pdf(acroform.get("DA")), "(/Helv 0 Tf 0 g)");
  // Four styles for each of three families plus ZaDb make thirteen. All of them are listed
  // although this form uses Helv alone; ZaDb has no Encoding, as a symbol font uses its own.
  EXPECT_EQ(keys(*acroform.get("DR")->as_dict()->get("Font")->as_dict()),
            (std::vector<std::string>{"Helv", "HeBo", "HeOb", "HeBO", "Cour", "CoBo", "CoOb", "CoBO", "TiRo", "TiBo",
                                      "TiIt", "TiBI", "ZaDb"}));
  EXPECT_EQ(pdf(acroform.get("DR")->as_dict()->get("Font")->as_dict()->get("ZaDb")),
            "<</Type /Font/Subtype /Type1/BaseFont /ZapfDingbats>>");
  EXPECT_EQ(pdf(acroform.get("LVXfaLayout")), "<</Pages 1/Fields 1/Warnings []>>");
  // Outside radio groups field and widget are one object, so Fields and Annots hold the same
  // reference.
  EXPECT_EQ(*acroform.get("Fields")->as_array(), *out.pages()[0].get("Annots")->as_array());
  EXPECT_EQ(out.written.pages, 1u);
  EXPECT_EQ(out.written.field_count, 1u);
  EXPECT_FALSE(acroform.contains("NeedAppearances"));
}

TEST(PdfForm, IndirectAcroFormIsUpdatedInPlace) {
  cos::Document doc = cos::Document::new_empty();
  const std::uint32_t old_field =
      doc.add(cos::Dict{{"FT", cos::Object::name("Tx")}, {"T", cos::Object::string("old")}});
  // Uses the name Helv for a different font, to show that an entry already in the form's resources
  // is kept and not overwritten.
  const cos::Object helv = cos::Dict{{"Type", cos::Object::name("Font")}, {"BaseFont", cos::Object::name("Arial")}};
  const std::uint32_t acroform = doc.add(cos::Dict{{"XFA", cos::Object::string("x")},
                                                   {"DA", cos::Object::string("/Cour 9 Tf 0 g")},
                                                   {"Fields", cos::Array{cos::ObjRef{old_field, 0}}},
                                                   {"DR", cos::Dict{{"Font", cos::Dict{{"Helv", helv}}}}},
                                                   {"LVXfaLayout", cos::Dict{{"Pages", 9}}}});
  doc.update_dict(2, 0, [&](cos::Dict& c) { c.set("AcroForm", cos::ObjRef{acroform, 0}); });
  cos::Document opened = reopened(doc);
  // The number is read now because the document is moved into write below.
  const std::uint32_t catalog = opened.root()->num;

  std::vector<std::vector<Item>> pages(1);
  pages[0].push_back(item(text_field()));
  const Out out = write(form_of(std::move(pages)), std::move(opened));
  // The form has an object of its own, so the change goes there and the catalog must stay
  // unedited.
  EXPECT_FALSE(out.doc.is_edited(catalog));
  const cos::Dict form = out.acroform();
  EXPECT_EQ(keys(form), (std::vector<std::string>{"XFA", "DA", "Fields", "DR", "LVXfaLayout"}));
  EXPECT_EQ(pdf(form.get("DA")), "(/Cour 9 Tf 0 g)");
  const cos::Dict& fonts = *form.get("DR")->as_dict()->get("Font")->as_dict();
  EXPECT_EQ(*fonts.get("Helv"), helv);
  // The twelve missing fonts join the existing Helv.
  EXPECT_EQ(fonts.size(), 13u);
  EXPECT_EQ(form.get("Fields")->as_array()->size(), 2u);
  // The old record, which claimed 9 pages, is replaced as a whole rather than merged.
  EXPECT_EQ(pdf(form.get("LVXfaLayout")), "<</Pages 1/Fields 1/Warnings []>>");
}

TEST(PdfForm, PageTreeRoot) {
  // No Pages in the catalog: a new root, and the catalog stored again.
  cos::Document bare = cos::Document::new_empty();
  bare.update_dict(2, 0, [](cos::Dict& c) { c.remove("Pages"); });
  std::vector<std::vector<Item>> two(2);
  const Out out = write(form_of(std::move(two)), std::move(bare));
  const cos::Dict& catalog = dict_at(out.doc, out.doc.trailer().get("Root"));
  ASSERT_TRUE(catalog.reference("Pages"));
  // Object 1, the root that is no longer linked, is not picked up again; the new root has a number
  // of its own.
  EXPECT_NE(catalog.reference("Pages")->num, 1u);
  const cos::Dict& root = dict_at(out.doc, catalog.get("Pages"));
  EXPECT_EQ(pdf(root.get("Count")), "2");
  EXPECT_EQ(pdf(root.get("Type")), "/Pages");
  EXPECT_EQ(out.pages()[1].reference("Parent"), catalog.reference("Pages"));

  // No laid-out pages: an empty tree, its Parent gone.
  cos::Document nested = cos::Document::new_empty();
  // The root of a page tree may not have a Parent, so the writer must remove this one while it
  // keeps using object 1.
  nested.update_dict(1, 0, [](cos::Dict& r) { r.set("Parent", cos::ObjRef{7, 0}); });
  const Out empty = write(layout::Form{}, std::move(nested));
  EXPECT_EQ(pdf(empty.doc.get(1).get()), "<</Type /Pages/Kids []/Count 0>>");
  EXPECT_EQ(pdf(empty.acroform().get("LVXfaLayout")), "<</Pages 0/Fields 0/Warnings []>>");
}

TEST(PdfForm, PicturesOfTheReplacedPagesAreReused) {
  const Bytes bytes = rgba_png(255);
  const std::array<std::uint8_t, 32> digest = sha256(bytes);
  std::string good;
  // Two upper-case hex digits per byte, the form in which the digest is looked up in existing
  // images.
  for (std::uint8_t b : digest) good += fmt::format("{:02X}", b);
  cos::Document doc = cos::Document::new_empty();
  const auto picture = [&](std::string digest_text) {
    cos::Dict dict{{"Subtype", cos::Object::name("Image")}, {"LVXfaSHA256", cos::Object::string(digest_text)}};
    return doc.add(cos::Stream::from_raw(std::move(dict), {}));
  };
  cos::Dict xobjects;
  // One digit too few, one too many, and the right length with a character that is not hex: none
  // of these may count as a match for the picture.
  for (const std::string& bad : {good.substr(0, 63), good + "0", "g" + good.substr(1)})
    xobjects.set(fmt::format("X{}", xobjects.size()), cos::ObjRef{picture(bad), 0});
  const std::uint32_t old_page =
      doc.add(cos::Dict{{"Type", cos::Object::name("Page")}, {"Resources", cos::Dict{{"XObject", xobjects}}}});
  doc.update_dict(1, 0, [&](cos::Dict& r) { r.set("Kids", cos::Array{cos::ObjRef{old_page, 0}}); });
  const auto placed = [](const Out& out) {
    return *out.pages()[0].get("Resources")->as_dict()->get("XObject")->as_dict()->reference("Im0");
  };
  // New objects get higher numbers, so this empty one serves as a mark: a picture numbered above
  // it was added by the write.
  const std::uint32_t before = doc.add(cos::Dict{});
  std::vector<std::vector<Item>> pages(1);
  pages[0].push_back(image(bytes));
  // Works on a clone because the same document is used again below, with a good digest added.
  const Out bad = write(form_of(std::move(pages)), doc.clone());
  EXPECT_GT(placed(bad).num, before);

  const std::uint32_t good_image = picture(good);
  doc.update_dict(old_page, 0, [&](cos::Dict& p) {
    // The good image joins the three bad ones instead of replacing them, so unusable digests on a
    // page must not end the search.
    xobjects.set("Good", cos::ObjRef{good_image, 0});
    p.set("Resources", cos::Dict{{"XObject", xobjects}});
  });
  std::vector<std::vector<Item>> again(1);
  again[0].push_back(image(bytes));
  EXPECT_EQ(placed(write(form_of(std::move(again)), std::move(doc))).num, good_image);
}

TEST(PdfForm, CatalogErrors) {
  cos::Document no_root = cos::Document::new_empty();
  // Two different failures: here the trailer names no catalog at all, while below it points to an
  // object that is an integer.
  no_root.trailer_mut().remove("Root");
  EXPECT_EQ(write_form(no_root, layout::Form{}).error().display(),
            "the XFA template could not be read: the document has no catalog");
  cos::Document bad = cos::Document::new_empty();
  bad.set(2, 0, cos::Object::integer(3));
  EXPECT_EQ(write_form(bad, layout::Form{}).error(), XfaError::bad_template("the catalog is not a dictionary"));
}

TEST(PdfForm, ExistingLayoutIsReadBack) {
  std::vector<std::vector<Item>> pages(2);
  pages[0].push_back(item(text_field()));
  pages[1].push_back(span("\xCE\xB1"));
  const Out out = write(form_of(std::move(pages)));
  // The warnings, 2 pages and 1 field come back from the saved record. A document without a record
  // gives nullopt, which is distinct from a record full of zeros.
  EXPECT_EQ(existing_layout(out.doc), (Report{{std::string(kUnshownCharacters)}, 2, 1, 0}));
  EXPECT_EQ(existing_layout(cos::Document::new_empty()), std::nullopt);

  const auto record = [](cos::Dict layout_record) {
    cos::Document doc = cos::Document::new_empty();
    doc.update_dict(2, 0, [&](cos::Dict& c) {
      c.set("AcroForm", cos::Dict{{"LVXfaLayout", std::move(layout_record)}});
    });
    return existing_layout(doc);
  };
  cos::Array many;
  for (int i = 0; i < 150; ++i)
    many.push_back(i == 3 ? cos::Object::integer(1) : cos::PdfString::text(std::to_string(i)));
  // Counts below zero become 0, and so does 2.5, which is not a whole number.
  const auto clamped = record(cos::Dict{{"Pages", -3}, {"Fields", 2.5}, {"Warnings", many}});
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->pages, 0u);
  EXPECT_EQ(clamped->fields, 0u);
  EXPECT_EQ(clamped->warnings.size(), 100u);
  EXPECT_EQ(clamped->warnings[3], "4");
  // A count too large is cut to 100,000, and 7.0 is accepted since it is whole. Warnings that are
  // not an array read as an empty list.
  const auto big = record(cos::Dict{{"Pages", 1e9}, {"Fields", 7.0}, {"Warnings", 3}});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->pages, 100'000u);
  EXPECT_EQ(big->fields, 7u);
  EXPECT_TRUE(big->warnings.empty());
  // An empty record still counts as a layout; its presence decides, not its entries.
  EXPECT_TRUE(record(cos::Dict{}));
}

}  // namespace
}  // namespace tavrel::xfa::pdf
