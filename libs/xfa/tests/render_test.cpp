// Dynamic forms laid out into the small documents the tests write, and the
// document's side of the script model: the stored overrides, the fields
// found by SOM expression and the layout made again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/writer.h"
#include "test_files.h"
#include "xfa/pdf.h"
#include "xfa/render.h"
#include "xfa/script.h"

namespace tavrel::xfa {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

// Builds small PDF documents around XFA packets, lays them out with render_into and looks at the
// report, the warnings and the objects that result. A Form describes the packets and the AcroForm
// entries, and document turns it into a cos::Document. The later tests use the same documents for
// the script side: overrides stored in the AcroForm, the map from SOM expression to field name,
// and rerender. Order matters there: a layout marks the document, so a second render_into is
// refused and a new layout goes through rerender with the template from template_of.
const std::string kTemplate =
    "<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1' layout='tb'>"
    "<pageSet><pageArea><contentArea w='8in' h='10in'/><medium short='8.5in' long='11in'/></pageArea></pageSet>"
    "<draw name='title' w='200pt' h='20pt'><value><text>Hello</text></value></draw>"
    "<field name='name' w='200pt' h='20pt'/></subform></template>";
// The path form1/name repeats the names of the template's subform and field, which is how the
// value finds its field.
const std::string kDatasets =
    "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1><name>Ann</name></form1>"
    "</xfa:data></xfa:datasets>";

// With the defaults alone, as in document({}), this is a form with one page, one field and a value
// for it.
struct Form {
  // (packet name, text) of the XFA array.
  std::vector<std::pair<std::string, std::string>> packets = {{"template", kTemplate}, {"datasets", kDatasets}};
  // Entries of the AcroForm besides XFA.
  Dict acroform;
  // Unset leaves the entry out of the catalog, which is not the same as false: a false here wins
  // over a true in the AcroForm.
  std::optional<bool> catalog_needs_rendering;
};

// Object 2 is the catalog of a new empty document. It is copied, extended and stored under the
// same number, so references to it still hold.
cos::Document document(const Form& f) {
  cos::Document doc = cos::Document::new_empty();
  Dict catalog = *doc.get(2)->as_dict();
  Dict form = f.acroform;
  // An empty Fields array is added only when the case brings none, so a case can decide between a
  // form with fields and one without.
  if (!form.contains("Fields")) form.set("Fields", Array{});
  Array xfa;
  // The XFA array alternates packet names with references to streams. The preamble opens the
  // xdp:xdp element and the postamble closes it, so the streams joined in order make one XML
  // document. Packets must therefore stay between the two.
  xfa.push_back(Object(cos::PdfString::text("preamble")));
  xfa.push_back(
      Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'>"))), 0}));
  for (const auto& [name, text] : f.packets) {
    xfa.push_back(Object(cos::PdfString::text(name)));
    xfa.push_back(Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, text))), 0}));
  }
  xfa.push_back(Object(cos::PdfString::text("postamble")));
  xfa.push_back(Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, "</xdp:xdp>"))), 0}));
  form.set("XFA", std::move(xfa));
  catalog.set("AcroForm", Object(ObjRef{doc.add(std::move(form)), 0}));
  if (f.catalog_needs_rendering) catalog.set("NeedsRendering", *f.catalog_needs_rendering);
  doc.set(2, 0, Object(std::move(catalog)));
  // The tests get the document as testing::reread returns it, not the one put together above.
  return testing::reread(doc);
}

// A success gets a text of its own, so a form that is laid out against expectation fails with a
// readable mismatch.
std::string error_of(const XfaResult<Report>& r) { return r ? "(laid out)" : r.error().display(); }

TEST(RenderInto, WhichFormsAreLaidOut) {
  // One entry is enough here: the cases need a Fields array that is not empty, not a working
  // field.
  const Dict one_field{{"Fields", Array{Object(ObjRef{1, 0})}}};
  struct Case {
    const char* what;
    Dict acroform;
    std::optional<bool> catalog_flag;
    bool dynamic;
  };
  // The order of the decision: without fields the form is dynamic whatever the flags are. With
  // fields it needs NeedsRendering to be true, and the catalog's flag, when present, is taken
  // before the AcroForm's.
  const std::vector<Case> cases = {
      {"no fields, no flag", {}, std::nullopt, true},
      {"fields, no flag", one_field, std::nullopt, false},
      {"fields, flag false", Dict{{"Fields", Array{Object(ObjRef{1, 0})}}, {"NeedsRendering", false}}, std::nullopt,
       false},
      {"fields, the AcroForm's flag true", Dict{{"Fields", Array{Object(ObjRef{1, 0})}}, {"NeedsRendering", true}},
       std::nullopt, true},
      {"fields, the catalog's flag true", one_field, true, true},
      {"the catalog's false flag comes first", Dict{{"Fields", Array{Object(ObjRef{1, 0})}}, {"NeedsRendering", true}},
       false, false},
  };
  for (const Case& c : cases) {
    Form f;
    f.acroform = c.acroform;
    f.catalog_needs_rendering = c.catalog_flag;
    cos::Document doc = document(f);
    EXPECT_EQ(is_dynamic(doc), c.dynamic) << c.what;
    // Only the static cases are passed to render_into, to see that it refuses them by the same
    // test as is_dynamic.
    if (!c.dynamic) {
      EXPECT_EQ(error_of(render_into(doc)), "the document is not an XFA form") << c.what;
    }
  }
}

TEST(RenderInto, LaysOutTheFormAndRecordsIt) {
  cos::Document doc = document({});
  auto report = render_into(doc);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->pages, 1u);
  EXPECT_EQ(report->fields, 1u);
  // The bound is strict because the preamble and postamble streams belong to the XFA array as well
  // as the two packets.
  EXPECT_GT(report->xfa_bytes, kTemplate.size() + kDatasets.size());
  EXPECT_TRUE(report->warnings.empty());
  // The datasets gave the field its value; the record keeps it from being
  // laid out again.
  const auto by_som = script::fields_by_som(doc);
  // The layout leaves the SOM expression on the field it makes, so the field can be found again
  // from the document alone.
  ASSERT_EQ(by_som.count("form1[0].name[0]"), 1u);
  EXPECT_FALSE(is_dynamic(doc));
  EXPECT_EQ(error_of(render_into(doc)), "the document is not an XFA form");
  // Asked of a reread copy, so the record of the layout has to be in the document's objects and
  // not just in memory.
  EXPECT_TRUE(pdf::existing_layout(testing::reread(doc)));
}

// An AcroForm signature field kept beside the XFA, its widget on the page
// the layout replaces, keeps the widget on the new first page, once, also
// when the form is laid out again.
TEST(RenderInto, AWidgetOfAFieldBesideTheFormStaysOnTheFirstPage) {
  // Its fields would make it static without the flag.
  Form f;
  f.catalog_needs_rendering = true;
  cos::Document doc = document(f);
  const Dict catalog = *doc.get(*doc.root())->as_dict();
  const auto tree = catalog.reference("Pages");
  const auto acroform_ref = catalog.reference("AcroForm");
  ASSERT_TRUE(tree && acroform_ref);
  // Field, widget and page refer to one another. Each is added first with the references already
  // known, and Kids and Annots follow once the widget has its number.
  const std::uint32_t field = doc.add(Object(Dict{{"T", Object(cos::PdfString::text("form1[0]"))}}));
  const std::uint32_t page = doc.add(Object(Dict{{"Type", Object::name("Page")}, {"Parent", Object(*tree)}}));
  const std::uint32_t widget = doc.add(Object(Dict{{"Type", Object::name("Annot")},
                                                   {"Subtype", Object::name("Widget")},
                                                   {"FT", Object::name("Sig")},
                                                   {"T", Object(cos::PdfString::text("Sign[0]"))},
                                                   {"Parent", Object(ObjRef{field, 0})},
                                                   {"P", Object(ObjRef{page, 0})},
                                                   {"Rect", Array{0, 0, 0, 0}}}));
  // The dictionary is copied, changed and stored under the old number, as with the page, the page
  // tree and the AcroForm below. A new number would leave the other objects pointing at the old
  // version.
  Dict field_dict = *doc.get(field)->as_dict();
  field_dict.set("Kids", Array{Object(ObjRef{widget, 0})});
  doc.set(field, 0, Object(std::move(field_dict)));
  Dict page_dict = *doc.get(page)->as_dict();
  page_dict.set("Annots", Array{Object(ObjRef{widget, 0})});
  doc.set(page, 0, Object(std::move(page_dict)));
  Dict pages = *doc.get(*tree)->as_dict();
  // The tree gets this single page, the one the layout will replace. Count has to agree with Kids.
  pages.set("Kids", Array{Object(ObjRef{page, 0})});
  pages.set("Count", 1);
  doc.set(tree->num, tree->gen, Object(std::move(pages)));
  Dict acroform = *doc.get(*acroform_ref)->as_dict();
  acroform.set("Fields", Array{Object(ObjRef{field, 0})});
  doc.set(acroform_ref->num, acroform_ref->gen, Object(std::move(acroform)));

  // Lists the widgets on the first page that carry no LVSom, which leaves out those of the
  // laid-out fields. The page is looked up through the tree on each call, because the layout
  // changes which page comes first.
  const auto first_page_widgets = [&](const cos::Document& d) {
    std::vector<ObjRef> out;
    const auto kids = d.resolve(*d.get(*tree)->as_dict()->get("Kids"));
    const auto first = d.get(*(*kids->as_array())[0].as_ref());
    // A page without Annots gives null here and an empty array in the loop, so the result is an
    // empty list and the comparison fails with a message instead of a crash.
    const auto annots = first->as_dict()->get("Annots") ? d.resolve(*first->as_dict()->get("Annots")) : nullptr;
    for (const Object& a : annots ? *annots->as_array() : Array{}) {
      const auto ref = a.as_ref();
      const auto entry = ref ? d.get(*ref) : nullptr;
      if (!entry || entry->as_dict()->name("Subtype") != "Widget" || entry->as_dict()->contains("LVSom")) continue;
      // Being listed in Annots is not enough: the widget's P must name the new page too, or it
      // would still point at the replaced one.
      EXPECT_EQ(entry->as_dict()->reference("P"), (*kids->as_array())[0].as_ref());
      out.push_back(*ref);
    }
    return out;
  };
  auto report = render_into(doc);
  ASSERT_TRUE(report) << report.error().display();
  // Comparing the whole list catches a lost widget and a doubled one alike. The reference must
  // also be the old one, so the widget is moved and not copied.
  EXPECT_EQ(first_page_widgets(doc), (std::vector<ObjRef>{{widget, 0}}));
  const auto tmpl = script::template_of(doc);
  ASSERT_TRUE(tmpl);
  // rerender does not refuse a document that is already laid out, so this is the way to reach the
  // second layout.
  ASSERT_TRUE(script::rerender(doc, *tmpl));
  EXPECT_EQ(first_page_widgets(doc), (std::vector<ObjRef>{{widget, 0}})) << "laid out again";
}

TEST(RenderInto, Failures) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> packets;
    std::string error;
  };
  // The two stop at different points. A packet of white space counts as no template at all, while
  // an empty template element is read but has no subform to lay out.
  const std::vector<Case> cases = {
      {"blank text", {{"template", "  \n "}}, "the XFA template could not be read: the XFA packets hold no template"},
      {"no root subform",
       {{"template", "<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'/>"}},
       "the XFA template could not be read: the template has no root subform"},
  };
  for (const Case& c : cases) {
    Form f;
    f.packets = c.packets;
    cos::Document doc = document(f);
    // Taken after the document is built, so that only what render_into does can change it. A
    // failed layout has to leave the document's set of modified objects as it was.
    const auto before = doc.modified_objects();
    const auto result = render_into(doc);
    EXPECT_EQ(error_of(result), c.error) << c.what;
    EXPECT_EQ(doc.modified_objects(), before) << c.what;
  }
}

// Data is optional: the field is still laid out, and data_of reports nothing instead of empty
// data.
TEST(RenderInto, WithoutDatasets) {
  Form f;
  f.packets = {{"template", kTemplate}};
  cos::Document doc = document(f);
  auto report = render_into(doc);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->fields, 1u);
  EXPECT_FALSE(script::data_of(doc));
}

TEST(RenderInto, PacketsThatDoNotReadAreLeftOutWithAWarning) {
  // Neither element is closed, so this packet fails in every case and adds the second warning. The
  // expected list thus also fixes the order, datasets before form.
  const std::string form = "<form xmlns='http://www.xfa.org/schema/xfa-form/2.8/'><subform name='form1'>";
  const std::string left_out = "the XFA form packet is not well-formed XML and was left out";
  struct Case {
    // Goes into the XML without escaping, which is what makes the datasets packet malformed.
    std::string name;
    // Unset means the whole packet was dropped, so data_of has nothing to look in.
    std::optional<std::string> value;
    std::string warning;
  };
  const std::vector<Case> cases = {
      // A bare "&" costs no data: the packet is read with it taken as text.
      {"Smith & Sons", "Smith & Sons",
       "the XFA datasets packet is not well-formed XML; it was read with each stray \"&\" taken as text"},
      {"Smith </b> & Sons", std::nullopt, "the XFA datasets packet is not well-formed XML and was left out"},
  };
  for (const Case& c : cases) {
    Form f;
    f.packets = {{"template", kTemplate},
                 {"datasets",
                  "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>"
                  "<name>" +
                      c.name + "</name></form1></xfa:data></xfa:datasets>"},
                 {"form", form}};
    cos::Document doc = document(f);
    EXPECT_TRUE(script::template_of(doc));
    const auto data = script::data_of(doc);
    // A packet without data gives nullopt, which keeps "no data" apart from an empty value.
    EXPECT_EQ(data ? std::optional(data->value_at({{"form1", 0}, {"name", 0}})) : std::nullopt, c.value) << c.name;
    auto report = render_into(doc);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->warnings, (std::vector<std::string>{c.warning, left_out})) << c.name;
    // The field comes from the template, so it is there even when the datasets packet was left
    // out.
    EXPECT_EQ(report->fields, 1u);
  }

  Form f;

  // A readable datasets packet is still read beside one that is not.
  f.packets[1].second = kDatasets;
  cos::Document with_data = document(f);
  const auto data = script::data_of(with_data);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->value_at({{"form1", 0}, {"name", 0}}), "Ann");

  // Without a readable template the form's error is the template's.
  f.packets[0].second = "<template><subform name='form1'>";
  // The datasets are readable here and the template's elements are not closed, so the error has to
  // come from the template.
  cos::Document broken = document(f);
  // Only the beginning is compared, because the rest is the XML reader's own message.
  EXPECT_TRUE(error_of(render_into(broken)).starts_with("the XFA template could not be read: template XML: "));
}

// --- The document's side of the script model ---

TEST(StoredOverrides, WrittenReadAndRemoved) {
  cos::Document doc = document({});
  script::Overrides o;
  o.presence["form1[0].a[0]"] = "hidden";
  ASSERT_TRUE(script::set_overrides(doc, o));
  const auto form = script::acroform(doc);
  ASSERT_TRUE(form);
  const Object* stored = form->dict.get("LVXfaOverrides");
  ASSERT_NE(stored, nullptr);
  // Square brackets are delimiters in PDF syntax and cannot stand in a name as they are, so "a[0]"
  // is written a#5B0#5D. The SOM expression is the key, the new presence a string.
  EXPECT_EQ(cos::writer::to_pdf(*stored), "<</Presence <</form1#5B0#5D.a#5B0#5D (hidden)>>>>");
  EXPECT_EQ(script::overrides(testing::reread(doc)), o);

  // A key outside ASCII has to come back unchanged after being written as a name.
  o.access["form1[0].é[0]"] = "readOnly";
  ASSERT_TRUE(script::set_overrides(doc, o));
  EXPECT_EQ(script::overrides(testing::reread(doc)), o);

  // Storing an empty set removes the entry from the AcroForm instead of leaving an empty
  // dictionary behind.
  ASSERT_TRUE(script::set_overrides(doc, {}));
  EXPECT_FALSE(script::acroform(doc)->dict.contains("LVXfaOverrides"));
  EXPECT_TRUE(script::overrides(doc).empty());
}

TEST(StoredOverrides, MalformedEntriesAreSkipped) {
  Form f;
  // Damage at two levels: a wrong value under a[0] costs that entry alone and b[0] is kept, while
  // an Access that is no dictionary counts as having no entries.
  f.acroform.set(
      "LVXfaOverrides",
      Dict{{"Presence", Dict{{"a[0]", Object::integer(3)}, {"b[0]", Object(cos::PdfString::text("hidden"))}}},
           {"Access", Object::integer(1)}});
  const script::Overrides o = script::overrides(document(f));
  EXPECT_EQ(o.presence, (std::map<std::string, std::string>{{"b[0]", "hidden"}}));
  EXPECT_TRUE(o.access.empty());
}

TEST(StoredOverrides, LayoutUsesThem) {
  cos::Document doc = document({});
  script::Overrides o;
  // The key is the SOM expression the layout gives the field. A hidden field is not counted in the
  // report, so the form's only field is gone.
  o.presence["form1[0].name[0]"] = "hidden";
  ASSERT_TRUE(script::set_overrides(doc, o));
  auto report = render_into(doc);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->fields, 0u);
}

// A document whose AcroForm Fields are made by `fields` over its objects.
cos::Document with_fields(const std::function<Array(cos::Document&)>& fields) {
  cos::Document doc = document({});
  auto form = script::acroform(doc);
  form->dict.set("Fields", fields(doc));
  // The changed dictionary goes back under the AcroForm's own reference, so the catalog's entry
  // still leads to it.
  doc.set(form->reference.num, form->reference.gen, Object(form->dict));
  return doc;
}

Object ref(std::uint32_t num) { return Object(ObjRef{num, 0}); }
Object text(std::string_view s) { return Object(cos::PdfString::text(s)); }

TEST(FieldsBySom, FullNames) {
  const cos::Document doc = with_fields([](cos::Document& d) {
    const auto b = d.add(Dict{{"T", text("b")}, {"LVSom", text("form1[0].b[0]")}});
    const auto widget = d.add(Dict{{"LVSom", text("form1[0].w[0]")}});
    const auto a = d.add(Dict{{"T", text("a")}, {"Kids", Array{ref(b), ref(widget)}}});
    return Array{ref(a), Object(Dict{{"T", text("direct")}, {"LVSom", text("x[0]")}})};
  });
  // Only b qualifies. The second kid has a SOM expression but no T, so it is no field with a name,
  // and the third dictionary stands in Fields directly, without a reference. The full name joins
  // the T of parent and child with a dot: a.b.
  EXPECT_EQ(script::fields_by_som(doc), (std::map<std::string, std::string>{{"form1[0].b[0]", "a.b"}}));
}

TEST(FieldsBySom, RepeatedKidsAreVisitedOnce) {
  // 40 levels, each field listing the next one twice: 2^40 paths.
  std::uint32_t top = 0;
  const cos::Document doc = with_fields([&](cos::Document& d) {
    std::uint32_t below = d.add(Dict{{"T", text("leaf")}, {"LVSom", text("form1[0].leaf[0]")}});
    // Built from the leaf upwards, so l0 is the leaf's parent and l39 ends on top.
    for (int level = 0; level < 40; ++level)
      below = d.add(Dict{{"T", text(fmt::format("l{}", level))}, {"Kids", Array{ref(below), ref(below)}}});
    top = below;
    // The top is listed twice as well. With 41 objects in all, the walk ends quickly only if it
    // remembers what it has visited.
    return Array{ref(below), ref(below)};
  });
  const auto map = script::fields_by_som(doc);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.at("form1[0].leaf[0]").starts_with("l39.l38."));
  EXPECT_TRUE(map.at("form1[0].leaf[0]").ends_with(".l0.leaf"));
  // A field that lists itself ends the walk there.
  const cos::Document cycle = with_fields([](cos::Document& d) {
    // The empty dictionary is there to get a number, since the real one has to hold a reference to
    // itself.
    const auto self = d.add(Dict{});
    d.set(self, 0, Object(Dict{{"T", text("c")}, {"LVSom", text("c[0]")}, {"Kids", Array{ref(self)}}}));
    return Array{ref(self)};
  });
  EXPECT_EQ(script::fields_by_som(cycle), (std::map<std::string, std::string>{{"c[0]", "c"}}));
}

TEST(Rerender, DropsOnlyTheFieldsOfTheEarlierLayout) {
  cos::Document doc = document({});
  ASSERT_TRUE(render_into(doc));
  // A field made by other means, before and after the laid-out ones.
  auto form = script::acroform(doc);
  // It has no LVSom, which is what sets it apart from the fields of a layout.
  const auto own = doc.add(Dict{{"T", text("own")}, {"FT", Object::name("Tx")}});
  Array fields = *form->dict.get("Fields")->as_array();
  // Inserting at the front moves the laid-out field to index 1, which the last comparison with
  // fields[1] relies on.
  fields.insert(fields.begin(), ref(own));
  fields.push_back(ref(own));
  form->dict.set("Fields", fields);
  doc.set(form->reference.num, form->reference.gen, Object(form->dict));
  const auto tmpl = script::template_of(doc);
  ASSERT_TRUE(tmpl);

  auto report = script::rerender(doc, *tmpl);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->fields, 1u);
  const auto entry = script::acroform(doc);
  const Array& after = *entry->dict.get("Fields")->as_array();
  // Both references to the foreign field stay, in order and without being merged, and the new
  // layout's field follows: own, own, new.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], ref(own));
  EXPECT_EQ(after[1], ref(own));
  // The field must be a new object, not the one from the first layout kept in place.
  EXPECT_NE(after[2], fields[1]);
  // A second entry would mean that the earlier layout's field is still reachable.
  EXPECT_EQ(script::fields_by_som(doc).size(), 1u);
}

}  // namespace
}  // namespace tavrel::xfa
