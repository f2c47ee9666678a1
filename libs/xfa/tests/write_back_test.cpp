// Field values and script changes written into the datasets of small PDF
// files the tests write, and read back from them.
#include <gtest/gtest.h>

#include <functional>

#include "cos/document.h"
#include "cos/writer.h"
#include "test_files.h"
#include "xfa/packets.h"
#include "xfa/write_back.h"

namespace tavrel::xfa::data {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;
using Kind = packets::PacketEncoding::Kind;

const std::string kNs = "http://www.xfa.org/schema/xfa-data/1.0/";
// Names the fields the tests fill. The `area` element is there because it is part of a field's
// name, form1.area.name, but not of its path in the data, form1/name.
const std::string kTemplate =
    "<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1'><area name='area'>"
    "<field name='name'/></area><field name='agree'/><exclGroup name='size'/><field name='when'/></subform>"
    "</template>";

// The element opened here is closed by the postamble packet, so the packets are one well-formed
// XML document only when joined in order. That is why a new packet has to go in before the
// postamble.
const std::string kPreamble = "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'>";

Object text(std::string_view s) { return Object(cos::PdfString(std::string(s))); }

std::string str(const cos::Buffer& b) { return std::string(b.begin(), b.end()); }

// A document with an indirect AcroForm whose XFA value `xfa` makes, written
// and read back.
cos::Document written(const std::function<Object(cos::Document&)>& xfa, bool direct_form = false) {
  cos::Document doc = cos::Document::new_empty();
  // Relies on new_empty() keeping the catalog as object 2. The dictionary is a copy, so the edited
  // one has to be stored again with set() below.
  Dict catalog = *doc.get(2)->as_dict();
  Dict form{{"Fields", Array{}}};
  // The callback may add streams to the document, and it has to run before the form is moved into
  // its object or into the catalog.
  form.set("XFA", xfa(doc));
  catalog.set("AcroForm", direct_form ? Object(std::move(form)) : Object(ObjRef{doc.add(std::move(form)), 0}));
  doc.set(2, 0, Object(std::move(catalog)));
  return testing::reread(doc);
}

// Adds the data as a new object on every call and returns a reference to it, which is the shape an
// XFA array needs for its packets.
Object stream(cos::Document& doc, std::string_view data) {
  return Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, data))), 0});
}

// An XFA array of these packets, in order.
std::function<Object(cos::Document&)> packets_of(std::vector<std::pair<std::string, std::string>> list) {
  // Captures the list by value because the callback runs later, inside written(), when the
  // parameter of packets_of() is gone. The streams are then added to the document that written()
  // is building.
  return [=](cos::Document& doc) {
    Array a;
    for (const auto& [name, data] : list) {
      a.push_back(text(name));
      a.push_back(stream(doc, data));
    }
    return Object(std::move(a));
  };
}

// resolve() lets this serve a form held directly in the catalog as well as one held by reference.
// The result is a copy: changing it does not change the document.
Dict form_of(const cos::Document& doc) {
  return *doc.resolve(*doc.get(*doc.root())->as_dict()->get("AcroForm"))->as_dict();
}

// The packet names of the XFA array, and the decoded bytes of the named
// packet (or of the XFA stream).
std::vector<std::string> names(const cos::Document& doc) {
  std::vector<std::string> out;
  // Only for an XFA value that is an array; for a single stream as_array() has nothing to
  // dereference. Names stand at the even indices, each followed by its packet.
  const cos::SharedObject xfa = doc.resolve(*form_of(doc).get("XFA"));
  const Array& a = *xfa->as_array();
  for (std::size_t i = 0; i < a.size(); i += 2) out.push_back(a[i].as_string()->to_text());
  return out;
}

// Returns "none" when no packet has the name, a text that no expected XML equals, so a comparison
// fails with a readable message.
std::string bytes_of(const cos::Document& doc, std::string_view packet = "datasets") {
  const cos::SharedObject xfa = doc.resolve(*form_of(doc).get("XFA"));
  if (const cos::Stream* s = xfa->as_stream()) return str(*s->decoded());
  const Array& a = *xfa->as_array();
  for (std::size_t i = 0; i + 1 < a.size(); i += 2)
    if (a[i].as_string()->to_text() == packet) {
      const cos::SharedObject s = doc.resolve(a[i + 1]);
      return str(*s->as_stream()->decoded());
    }
  return "none";
}

// Gives the reference itself, not the stream behind it, so that tests can tell a replaced object
// from a new one.
std::optional<ObjRef> packet_ref(const cos::Document& doc) {
  const cos::SharedObject xfa = doc.resolve(*form_of(doc).get("XFA"));
  const Array& a = *xfa->as_array();
  for (std::size_t i = 0; i + 1 < a.size(); i += 2)
    if (a[i].as_string()->to_text() == "datasets") return a[i + 1].as_ref();
  return std::nullopt;
}

// A field dictionary with these entries, as the datum's id.
ObjRef field(cos::Document& doc, Dict entries = {}) { return ObjRef{doc.add(std::move(entries)), 0}; }

FieldDatum datum(std::string name, FieldData::Text v, ObjRef id) { return {std::move(name), {std::move(v)}, id}; }

// Serves both as input and as expected output, and the comparisons are byte for byte. The quotes
// and the prefix must therefore stay as write_datasets_with() writes them for a packet it creates.
std::string datasets(std::string_view body) {
  return "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data>" + std::string(body) + "</xfa:data></xfa:datasets>";
}

TEST(WriteBack, NewPacketBeforePostamble) {
  cos::Document doc =
      written(packets_of({{"preamble", kPreamble}, {"template", kTemplate}, {"postamble", "</xdp:xdp>"}}));
  const ObjRef name = field(doc);
  // The template drops the area from the data path.
  const auto w = write_datasets_with(doc, nullptr, {datum("form1.area.name", {"Ann"}, name)}, std::nullopt);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->written);
  EXPECT_EQ(w->notes, std::vector<std::string>{});
  EXPECT_EQ(names(doc), (std::vector<std::string>{"preamble", "template", "datasets", "postamble"}));
  // The returned reference must be the one now in the array, since a caller passes it back as
  // `reuse` on the next write.
  EXPECT_EQ(w->stream, packet_ref(doc));
  EXPECT_EQ(bytes_of(doc), datasets("<form1><name>Ann</name></form1>"));

  // Without values the packet is still added, here at the end.
  cos::Document bare = written(packets_of({{"template", kTemplate}}));
  // The packet without values is the bare frame: the datasets element with an empty data element
  // and no form1 in it.
  const auto empty = write_datasets_with(bare, nullptr, {}, std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->written);
  EXPECT_EQ(names(bare), (std::vector<std::string>{"template", "datasets"}));
  EXPECT_EQ(bytes_of(bare), datasets(""));

  // No ops: nothing is read or written.
  const std::uint32_t next = bare.next_number();
  EXPECT_EQ(write_data_ops(bare, {}, std::nullopt), DatasetsWrite{});
  EXPECT_EQ(bare.next_number(), next);
}

// A stream is overwritten only if it is the one given for reuse and the packet refers to it at
// that moment. In the three writes, "a" gets a new object, "b" goes into that same object, and "c"
// gets another new one because the packet no longer refers to `original`.
TEST(WriteBack, ReuseReplacesOnlyItsOwnStream) {
  cos::Document doc = written(packets_of({{"template", kTemplate}, {"datasets", datasets("<form1><name/></form1>")}}));
  const ObjRef original = *packet_ref(doc);
  const ObjRef id = field(doc);
  auto write = [&](std::string_view v, std::optional<ObjRef> reuse) {
    auto w = write_datasets_with(doc, nullptr, {datum("form1.name", {std::string(v)}, id)}, reuse);
    EXPECT_TRUE(w && w->written);
    return w ? w->stream : std::nullopt;
  };
  // The packet still refers to the document's own stream: a new object,
  // even when another object is given for reuse.
  const auto first = write("a", ObjRef{1, 0});
  ASSERT_TRUE(first);
  EXPECT_NE(*first, original);
  const std::uint32_t next = doc.next_number();
  EXPECT_EQ(write("b", first), first);
  EXPECT_EQ(doc.next_number(), next);
  EXPECT_EQ(bytes_of(doc), datasets("<form1><name>b</name></form1>"));
  EXPECT_NE(write("c", original), first);
  EXPECT_EQ(doc.next_number(), next + 1);
}

// The packet is decoded, changed and encoded again in the form it was found in, with or without
// the byte order mark. The last case is big-endian UTF-16 without a mark, which has to be
// recognised from the bytes alone. Old and new values are both outside ASCII, so a wrong encoding
// changes the bytes.
TEST(WriteBack, PacketsKeepTheirEncoding) {
  const std::string before = datasets("<form1><name>\xC3\xA9t\xC3\xA9</name></form1>");
  const std::string after = datasets("<form1><name>\xE2\x82\xAC 5</name></form1>");
  for (const packets::PacketEncoding enc :
       {packets::PacketEncoding{Kind::Utf16Le, true}, packets::PacketEncoding{Kind::Utf16Be, true},
        packets::PacketEncoding{Kind::Utf8, true}, packets::PacketEncoding{Kind::Utf16Be, false}}) {
    const auto raw = packets::encode(before, enc);
    cos::Document doc = written(packets_of({{"datasets", std::string(raw.begin(), raw.end())}}));
    const auto w = write_datasets_with(doc, nullptr, {datum("form1.name", {"\xE2\x82\xAC 5"}, field(doc))}, {});
    ASSERT_TRUE(w && w->written);
    const auto expected = packets::encode(after, enc);
    EXPECT_EQ(bytes_of(doc), std::string(expected.begin(), expected.end()))
        << static_cast<int>(enc.kind) << " " << enc.bom;
  }
}

TEST(WriteBack, UnreadablePacketsStayUnchanged) {
  struct Case {
    const char* name;
    std::function<Object(cos::Document&)> xfa;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {"an XFA dictionary",
       [](cos::Document&) {
         // An XFA value that is neither an array nor a stream is passed over without a note,
         // unlike the cases below.
         return Object(Dict{{"datasets", 1}});
       },
       {}},
      {"a broken filter",
       [](cos::Document& doc) {
         return Object(
             Array{text("datasets"),
                   Object(ObjRef{
                       doc.add(Object(cos::Stream::from_raw(Dict{{"Filter", Object::name("Bogus")}}, {1, 2}))), 0})});
       },
       {"The XFA data could not be decoded (stream data could not be decoded: unsupported filter: Bogus); the field "
        "values were not written to it"}},
      {"a packet that is no stream",
       [](cos::Document&) {
         return Object(Array{text("datasets"), text("<xfa:datasets/>")});
       },
       {"The XFA data packet is not a stream; the field values were not written to it"}},
      {"UTF-16 of odd length",
       [](cos::Document& doc) {
         // The length is given because the literal contains a zero byte, at which a plain
         // conversion would stop. After the two bytes of the mark and the two of `<`, a single
         // byte is left over, which cannot be a UTF-16 unit.
         return Object(Array{text("datasets"), stream(doc, std::string("\xFF\xFE<\0x", 5))});
       },
       {"The XFA data is neither UTF-8 nor UTF-16; the field values were not written to it, so it stays as it was"}},
  };
  for (const Case& c : cases) {
    cos::Document doc = written(c.xfa);
    // Taken before the field is added, so the check at the end expects exactly one more number:
    // the field's own, and none from the write.
    const std::uint32_t next = doc.next_number();
    const ObjRef id = field(doc);
    const auto w = write_datasets_with(doc, nullptr, {datum("form1.name", {"x"}, id)}, std::nullopt);
    ASSERT_TRUE(w) << c.name;
    EXPECT_EQ(*w, (DatasetsWrite{c.notes, std::nullopt, false})) << c.name;
    EXPECT_EQ(doc.next_number(), next + 1) << c.name;
  }
}

TEST(WriteBack, DatasetsWithABareAmpersandAreWrittenMended) {
  // Filled values are written into the data read from the damaged packet, and
  // the packet stored is the mended one: no stale data stays beside them.
  cos::Document doc =
      written(packets_of({{"preamble", kPreamble},
                          {"template", kTemplate},
                          {"datasets", datasets("<form1><name>Smith & Sons</name><agree>1</agree></form1>")},
                          {"postamble", "</xdp:xdp>"}}));
  const ObjRef plain = field(doc);
  // Reading mends the bare ampersand as well, and the value comes back with a plain `&`; only the
  // stored XML has it escaped.
  EXPECT_EQ(read_values(doc, {{"form1.area.name", {FieldData::Text{}}, plain}}),
            (std::vector<std::pair<std::string, FieldData>>{{"form1.area.name", {FieldData::Text{"Smith & Sons"}}}}));
  const auto w = write_datasets_with(doc, nullptr, {datum("form1.agree", {"0"}, plain)}, std::nullopt);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->notes.empty());
  EXPECT_EQ(bytes_of(doc), datasets("<form1><name>Smith &amp; Sons</name><agree>0</agree></form1>"));
}

TEST(WriteBack, WholeDocumentAndDirectForm) {
  const std::string xdp = "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'>" + kTemplate + "\n" +
                          datasets("<form1><name>Old</name></form1>") + "\n</xdp:xdp>";
  // Here the XFA value is one stream with the whole document, and the form lies directly in the
  // catalog. The new reference therefore has to be stored in the catalog's own dictionary.
  cos::Document doc = written([&](cos::Document& d) { return stream(d, xdp); }, true);
  const auto w = write_datasets_with(doc, nullptr, {datum("form1.area.name", {"New"}, field(doc))}, std::nullopt);
  ASSERT_TRUE(w && w->written);
  EXPECT_EQ(form_of(doc).get("XFA")->as_ref(), w->stream);
  std::string expected = xdp;
  // Everything outside the value must keep its bytes, including the single quotes in the template
  // and the line breaks, so the expected text is the input with three characters exchanged.
  expected.replace(expected.find("Old"), 3, "New");
  EXPECT_EQ(bytes_of(doc), expected);
}

TEST(WriteBack, FieldKinds) {
  cos::Document doc = written(packets_of({{"datasets", datasets("<form1><agree>x</agree><size>L</size><when/>"
                                                                "<other>1</other><no>1</no></form1>")}}));
  // The format action tells how the field shows its date. With it, 12/31/2024 is stored as
  // 2024-12-31, while 2/30/2024 is no real date and is stored as typed.
  const Dict date{{"AA", Dict{{"F", Dict{{"JS", text("AFDate_FormatEx(\"mm/dd/yyyy\");")}}}}}};
  const ObjRef plain = field(doc), when = field(doc, date);
  // The texts replace the default 1 and empty value of a check box: `Yes` is stored when checked
  // and `No` when not. The number between them is not taken for the unchecked value.
  const ObjRef items = field(doc, Dict{{"LVItems", Array{text("Yes"), 3, text("No")}}});
  // This path takes precedence over the field's name, so a datum named `ignored` reaches `other`.
  // Its `#subform` step has no element in the data and is skipped.
  const ObjRef som = field(doc, Dict{{"LVSom", text("form1[0].#subform[0].other[0]")}});
  struct Case {
    std::vector<FieldDatum> data;
    std::string body;
  };
  // A cleared value is written as a start and an end tag, while an element that no datum touches
  // keeps its form, as `<when/>` does. NoData leaves `no` at 1, and a name made only of `#subform`
  // writes nothing.
  const std::vector<Case> cases = {
      {{{"form1.agree", {FieldData::Check{true}}, plain}, {"form1.size", {FieldData::Radio{}}, plain}},
       "<agree>1</agree><size></size><when/><other>1</other>"},
      {{{"form1.agree", {FieldData::Check{false}}, plain}, {"form1.size", {FieldData::Radio{"S"}}, plain}},
       "<agree></agree><size>S</size><when/><other>1</other>"},
      {{{"form1.agree", {FieldData::Check{true}}, items}}, "<agree>Yes</agree><size>L</size><when/><other>1</other>"},
      {{{"form1.agree", {FieldData::Check{false}}, items}}, "<agree>No</agree><size>L</size><when/><other>1</other>"},
      {{{"form1.when", {FieldData::Text{"12/31/2024"}}, when}, {"form1.no", {FieldData::NoData{}}, plain}},
       "<agree>x</agree><size>L</size><when>2024-12-31</when><other>1</other>"},
      {{{"form1.when", {FieldData::Text{"2/30/2024"}}, when}},
       "<agree>x</agree><size>L</size><when>2/30/2024</when><other>1</other>"},
      {{{"ignored", {FieldData::Text{"2"}}, som}, {"#subform", {FieldData::Text{"y"}}, plain}},
       "<agree>x</agree><size>L</size><when/><other>2</other>"},
  };
  for (const Case& c : cases) {
    // Each case starts from the same data. The field references stay valid in the copy because the
    // fields were added before it was made.
    cos::Document copy = doc.clone();
    const auto w = write_datasets_with(copy, nullptr, c.data, std::nullopt);
    ASSERT_TRUE(w && w->written) << c.body;
    EXPECT_EQ(bytes_of(copy), datasets("<form1>" + c.body + "<no>1</no></form1>")) << c.body;
  }
}

TEST(WriteBack, ReadsValuesBack) {
  cos::Document doc = written(packets_of(
      {{"preamble", kPreamble},
       {"template", kTemplate},
       {"datasets", datasets("<form1><name> Ann </name><agree>Yes</agree><size> </size><when>2024-12-31</when>"
                             "<x>OFF</x><y>L </y></form1>")},
       {"postamble", "</xdp:xdp>"}}));
  const Dict date{{"AA", Dict{{"F", Dict{{"JS", text("AFDate_FormatEx(\"mm/dd/yyyy\");")}}}}}};
  const ObjRef plain = field(doc), when = field(doc, date);
  const ObjRef items = field(doc, Dict{{"LVItems", Array{text("Yes")}}});
  // The same element can be read through several fields, and the field decides the result: `Yes`
  // is checked for the field that lists it, but unchecked for the plain one.
  const std::vector<FieldDatum> data = {
      {"form1.area.name", {FieldData::Text{}}, plain},
      {"form1.agree", {FieldData::Check{}}, items},
      {"form1.agree", {FieldData::Check{}}, plain},
      {"form1.size", {FieldData::Radio{}}, plain},
      {"form1.y", {FieldData::Radio{}}, plain},
      {"form1.when", {FieldData::Text{}}, when},
      {"form1.x", {FieldData::Check{}}, field(doc, Dict{{"LVItems", Array{text("")}}})},
      {"form1.x", {FieldData::NoData{}}, plain},
      {"form1.missing", {FieldData::Text{}}, plain},
  };
  // Seven results for nine fields: the NoData field and the one without an element are left out
  // instead of being returned empty. Text keeps its spaces, while a radio value is trimmed, so "L
  // " gives L and a blank gives no choice.
  const std::vector<std::pair<std::string, FieldData>> expected = {
      {"form1.area.name", {FieldData::Text{" Ann "}}},
      {"form1.agree", {FieldData::Check{true}}},
      {"form1.agree", {FieldData::Check{false}}},
      {"form1.size", {FieldData::Radio{}}},
      {"form1.y", {FieldData::Radio{"L"}}},
      {"form1.when", {FieldData::Text{"12/31/2024"}}},
      {"form1.x", {FieldData::Check{false}}},
  };
  EXPECT_EQ(read_values(doc, data), expected);
}

// Neighbouring sets are merged, and the last value for a path wins, so 1 and 2 become one want of
// 2. A removal ends the batch, which keeps the later set of 3 behind it. Operations with an empty
// path are dropped.
TEST(WriteBack, OpsBecomeBatches) {
  const DataPath a = som_to_path("f.a"), b = som_to_path("f.b");
  auto set = [](DataPath p, std::string v) { return DataOp{DataOp::Set{std::move(p), std::move(v)}}; };
  EXPECT_EQ(
      data_batches({set(a, "1"), set(a, "2"), {DataOp::Remove{b}}, set(a, "3"), set({}, "x"), {DataOp::Remove{}}}),
      (std::vector<DataBatch>{{DataBatch::Wants{{{"f[0].a[0]", a, "2"}}}},
                              {DataBatch::Remove{b}},
                              {DataBatch::Wants{{{"f[0].a[0]", a, "3"}}}}}));
  // A count of 0 gives no batch at all, so it does not remove the rows that exist.
  EXPECT_EQ(data_batches({{DataOp::Instances{som_to_path("f"), "row", 0}}}), std::vector<DataBatch>{});
  std::vector<Want> rows;
  // Three instances become three wants without a value, one for each index from 0 to 2; what
  // matters is that the element exists.
  for (std::uint64_t k = 0; k < 3; ++k)
    rows.push_back({"row[" + std::to_string(k) + "]", {{"f", 0}, {"row", k}}, {}, true});
  EXPECT_EQ(data_batches({{DataOp::Instances{som_to_path("f"), "row", 3}}}),
            std::vector<DataBatch>{{DataBatch::Wants{rows}}});

  cos::Document doc = written(packets_of({{"datasets", datasets("<f>\n <a>0</a>\n <b>x</b>\n <row/>\n</f>")}}));
  const auto w = write_data_ops(
      doc,
      {set(a, "1"), set(a, "2"), {DataOp::Remove{b}}, set(a, "3"), {DataOp::Instances{som_to_path("f"), "row", 3}}},
      std::nullopt);
  ASSERT_TRUE(w && w->written);
  EXPECT_EQ(w->notes, std::vector<std::string>{});
  // The one row already there counts as the first, so two are added, after the last line break in
  // `f`. Removing `b` also takes one line break and its indent away, which leaves no blank line.
  EXPECT_EQ(bytes_of(doc), datasets("<f>\n <a>3</a>\n <row/>\n<row></row><row></row></f>"));
}

}  // namespace
}  // namespace tavrel::xfa::data
