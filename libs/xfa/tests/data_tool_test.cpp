// xfa-data on a real form and on generated ones: the datasets packet as qpdf
// shows it differs from the original only at the written values, qpdf
// checks the saved file, and reading it back gives the values written.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>

#include "cos/document.h"
#include "cos/writer.h"
#include "json/read.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_files.h"
#include "xfa/packets.h"

namespace tavrel::xfa::data {
namespace {

namespace fs = std::filesystem;
using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

using xfa::testing::Output;
using xfa::testing::run;

// The tool's output lines, each parsed.
std::vector<json::Value> tool(std::vector<std::string> args) {
  // The program goes in front of its arguments, since run takes the whole command line, as the
  // qpdf calls below also show.
  args.insert(args.begin(), TAVREL_XFA_DATA);
  const Output o = run(args);
  EXPECT_EQ(o.status, 0) << o.out;
  std::vector<json::Value> lines;
  // `at` is the start of the current line and `lf` its newline. For "a\nb\n" the lines are [0, 1)
  // and [2, 3), and the search from 4 then ends the loop. Text after the last newline is not
  // parsed and adds no line.
  std::size_t at = 0;
  for (std::size_t lf = o.out.find('\n'); lf != std::string::npos; at = lf + 1, lf = o.out.find('\n', at)) {
    auto parsed = json::parse(std::string_view(o.out).substr(at, lf - at));
    EXPECT_TRUE(parsed) << o.out;
    // A line that does not parse fails the test but is left out, which moves the later ones down.
    // Callers therefore assert the number of lines before they index them.
    if (parsed) lines.push_back(std::move(*parsed));
  }
  return lines;
}

// The line must be a JSON object. A "stream" that is absent or not a string gives "none", so two
// such lines would compare equal; the tests also pass the result to shown, which needs a real
// object.
std::string stream_of(const json::Value& line) {
  const json::Value* s = line.as_object()->find("stream");
  return s && s->as_string() ? *s->as_string() : "none";
}

// The decoded data of object N as qpdf shows it.
std::string shown(const fs::path& pdf, std::string_view object) {
  // Only the object number goes to qpdf: "7 0" has its blank at index 1 and gives "7". Text
  // without a blank is passed whole.
  const std::string num(object.substr(0, object.find(' ')));
  // The filters are undone before the data is printed, so comparisons see the packet's own bytes
  // and do not depend on how either file compresses its streams.
  const Output o = run({"qpdf", "--show-object=" + num, "--filtered-stream-data", pdf.string()});
  EXPECT_EQ(o.status, 0);
  return o.out;
}

// qpdf exits with a status other than 0 for warnings too, so a file that it merely warns about
// also counts as not clean.
bool qpdf_clean(const fs::path& pdf) { return run({"qpdf", "--check", pdf.string()}).status == 0; }

// ASSERT_NE returns from this helper only, which is why it must return void. The caller goes on
// with unchanged text, and the test is already marked as failed.
void replace_once(std::string& text, std::string_view from, std::string_view to, std::size_t after = 0) {
  const std::size_t at = text.find(from, after);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Each test works in a directory of its own, and a skip in SetUp keeps the test body from running.
// TearDown runs even then, with dir_ still empty, and takes filesystem errors through `ec` instead
// of an exception.
class XfaDataTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::find_program("qpdf")) GTEST_SKIP() << "no qpdf";
    // The process id keeps runs that go on at the same time apart, and the test name does so for
    // the tests within one run.
    dir_ = fs::temp_directory_path() / fmt::format("tavrel-xfa-data-{}-{}", ::getpid(),
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(XfaDataTool, RealFormChangesOnlyAtTheWrittenValues) {
  const fs::path in = fs::path(TAVREL_CORPUS_DIR) / "pdfjs" / "annotation-button-widget.pdf";
  if (!fs::exists(in)) GTEST_SKIP() << "no corpus";
  const fs::path out = dir_ / "out.pdf";
  const std::string prefix = "formulier1[0].#subform[0].";
  // "--then" separates two writes within one run of the tool, and each of them prints a line of
  // its own.
  const auto lines = tool({"write", in.string(), out.string(), prefix + "Selectievakje1[0]=on",
                           prefix + "LijstKeuzerondje[1]=1", "--then", prefix + "Selectievakje3[0]=off"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(*lines[0].as_object()->find("notes"), json::Value(json::Array{}));
  EXPECT_EQ(*lines[0].as_object()->find("written"), json::Value(true));
  // The second write overwrites the stream the first one made.
  EXPECT_EQ(stream_of(lines[1]), stream_of(lines[0]));
  ASSERT_TRUE(qpdf_clean(out));

  // The expected packet is the input's own, object 7, with three edits. Comparing it whole shows
  // that everything else, even the line breaks inside the tags, comes through unchanged.
  std::string expected = shown(in, "7 0");
  replace_once(expected, "<Selectievakje1\n>0<", "<Selectievakje1\n>1<");
  replace_once(expected, "<Selectievakje3\n>1<", "<Selectievakje3\n><");
  // The pattern finds the first empty LijstKeuzerondje. That is occurrence 1, because occurrence 0
  // holds "2"; occurrence 2 stays empty and reads back as null below.
  replace_once(expected, "<LijstKeuzerondje\n/>", "<LijstKeuzerondje\n>1</LijstKeuzerondje>");
  EXPECT_EQ(shown(out, stream_of(lines[0])), expected);

  // A new run reads the saved file, so these values come from its bytes and not from anything the
  // write kept in memory.
  const auto read = tool({"read", out.string()});
  ASSERT_EQ(read.size(), 1u);
  const json::Object& v = *read[0].as_object();
  EXPECT_EQ(*v.find(prefix + "Selectievakje1[0]"), json::Value(true));
  EXPECT_EQ(*v.find(prefix + "Selectievakje2[0]"), json::Value(false));
  EXPECT_EQ(*v.find(prefix + "Selectievakje3[0]"), json::Value(false));
  EXPECT_EQ(*v.find(prefix + "LijstKeuzerondje[0]"), json::Value("2"));
  EXPECT_EQ(*v.find(prefix + "LijstKeuzerondje[1]"), json::Value("1"));
  EXPECT_EQ(*v.find(prefix + "LijstKeuzerondje[2]"), json::Value());
}

// The names match the widgets made in generated. The subform "row" may repeat without limit and
// has no widget; the ops test makes instances of it.
const std::string kTemplate =
    "<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1'><field name='name'/>"
    "<field name='agree'/><field name='when'/><exclGroup name='size'/><subform name='row'><occur max='-1'/>"
    "</subform></subform></template>";

// A form with a text field, a check box with its on and off values, a date
// field and a radio group, and the given datasets packet (none: no packet),
// in UTF-16 big-endian with a byte-order mark.
fs::path generated(const fs::path& dir, std::optional<std::string> datasets) {
  cos::Document doc = cos::Document::new_empty();
  auto text = [](std::string_view s) { return Object(cos::PdfString(std::string(s))); };
  // PDF streams have to be indirect objects, so each one is added to the document and the array
  // gets a reference to it.
  auto stream = [&](std::string_view s) { return Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, s))), 0}); };
  Array xfa{text("preamble"), stream("<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'>"), text("template"),
            stream(kTemplate)};
  // The XFA array alternates names and streams, and the streams joined in order must form one XML
  // document. The datasets packet therefore goes in before the postamble, which closes the xdp
  // element that the preamble opened.
  if (datasets) {
    const auto bytes = packets::encode(*datasets, {packets::PacketEncoding::Kind::Utf16Be, true});
    xfa.push_back(text("datasets"));
    // The length is passed explicitly because UTF-16 text contains zero bytes: "<" is 00 3C. A
    // view made from the pointer alone would end at the first of them.
    xfa.push_back(stream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  }
  xfa.push_back(text("postamble"));
  xfa.push_back(stream("</xdp:xdp>"));
  auto widget = [&](Dict d) {
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name("Widget"));
    d.set("Rect", Array{0, 0, 10, 10});
    return Object(ObjRef{doc.add(std::move(d)), 0});
  };
  // This format action is what ties the typed date to the stored one: the test writes 31.12.2024,
  // finds 2024-12-31 in the packet and reads 31.12.2024 back.
  const Dict date{{"F", Dict{{"S", Object::name("JavaScript")}, {"JS", text("AFDate_FormatEx(\"dd.mm.yyyy\");")}}}};
  const Array fields{
      widget({{"FT", Object::name("Tx")}, {"T", text("form1[0].name[0]")}}),
      widget({{"FT", Object::name("Btn")},
              {"T", text("form1[0].agree[0]")},
              {"V", Object::name("Off")},
              {"LVItems", Array{text("Yes"), text("No")}}}),
      widget({{"FT", Object::name("Tx")}, {"T", text("form1[0].when[0]")}, {"AA", date}}),
      widget({{"FT", Object::name("Btn")}, {"T", text("form1[0].size[0]")}, {"Ff", 49152}}),
  };
  // The form dictionary comes last because it refers to the widgets and packet streams, whose
  // object numbers are known only once they have been added.
  const std::uint32_t form = doc.add(Dict{{"Fields", fields}, {"XFA", xfa}});
  // AcroForm is an entry of the document catalog, which in the new empty document is object 2.
  EXPECT_TRUE(doc.update_dict(2, 0, [&](Dict& c) { c.set("AcroForm", ObjRef{form, 0}); }));
  auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  const fs::path path = dir / (datasets ? "form.pdf" : "bare.pdf");
  EXPECT_TRUE(platform::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  return path;
}

// This is the encoding that generated gives its packet, so comparing with it also checks that the
// tool keeps UTF-16 and the byte-order mark when it writes.
std::string utf16be(std::string_view text) {
  const auto bytes = packets::encode(text, {packets::PacketEncoding::Kind::Utf16Be, true});
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(XfaDataTool, GeneratedFormsKeepTheirPacket) {
  const std::string original =
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n<xfa:data>\n<form1>\n"
      "  <name>Old</name>\n  <agree>No</agree>\n  <old>1</old>\n  <size>x</size>\n</form1>\n</xfa:data>\n"
      "</xfa:datasets>\n";
  const fs::path in = generated(dir_, original);
  const fs::path out = dir_ / "out.pdf";
  // One value for each kind of field: text with a non-ASCII letter and XML markup characters, a
  // check box, a date, and an empty value that clears the radio group.
  const auto lines = tool({"write", in.string(), out.string(), "form1[0].name[0]=\xC3\x9C & <b>",
                           "form1[0].agree[0]=on", "form1[0].when[0]=31.12.2024", "form1[0].size[0]="});
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(qpdf_clean(out));
  std::string expected = original;
  replace_once(expected, "Old", "\xC3\x9C &amp; &lt;b&gt;");
  replace_once(expected, ">No<", ">Yes<");
  replace_once(expected, "<size>x</size>", "<size></size>");
  // The data has no "when" element, so it becomes the last child of form1, right before the end
  // tag and after the line break already there. The "old" element, which the template does not
  // know, stays.
  replace_once(expected, "\n</form1>", "\n<when>2024-12-31</when></form1>");
  EXPECT_EQ(shown(out, stream_of(lines[0])), utf16be(expected));

  const auto read = tool({"read", out.string()});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], json::Value(json::Object{{"form1[0].name[0]", "\xC3\x9C & <b>"},
                                              {"form1[0].agree[0]", true},
                                              {"form1[0].when[0]", "31.12.2024"},
                                              {"form1[0].size[0]", nullptr}}));

  // Script changes: a value set, instances made and an element removed.
  const fs::path ops = dir_ / "ops.json";
  ASSERT_TRUE(platform::write_file_atomically(
      ops, R"([{"set": "form1.name", "value": "Zed"}, {"instances": "form1", "name": "row", "count": 2},
             {"remove": "form1.old"}])"));
  const fs::path changed = dir_ / "changed.pdf";
  // The ops start from the input again and not from the file written above, so "agree" is still No
  // in the expected text.
  const auto op_lines = tool({"ops", in.string(), changed.string(), ops.string()});
  ASSERT_EQ(op_lines.size(), 1u);
  ASSERT_TRUE(qpdf_clean(changed));
  std::string after_ops = original;
  replace_once(after_ops, "Old", "Zed");
  // No row exists yet, so a count of 2 makes two empty elements at the end of form1. The removal
  // below also takes the line break and indentation in front of "old" with it.
  replace_once(after_ops, "\n</form1>", "\n<row></row><row></row></form1>");
  replace_once(after_ops, "\n  <old>1</old>", "");
  EXPECT_EQ(shown(changed, stream_of(op_lines[0])), utf16be(after_ops));
}

TEST_F(XfaDataTool, MissingPacketIsAdded) {
  const fs::path in = generated(dir_, std::nullopt);
  const fs::path out = dir_ / "out.pdf";
  const auto lines = tool({"write", in.string(), out.string(), "form1[0].name[0]=Ann", "form1[0].agree[0]=off"});
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(qpdf_clean(out));
  // With no packet to follow, the new one is plain text without a byte-order mark and holds
  // elements for the written fields only. Off is stored as No, the second of the check box's
  // LVItems.
  EXPECT_EQ(shown(out, stream_of(lines[0])),
            "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1><name>Ann</name>"
            "<agree>No</agree></form1></xfa:data></xfa:datasets>");
  // The fields "when" and "size" have no element in the data and are left out of the result,
  // whereas the empty "size" element in the test above was read as null.
  const auto read = tool({"read", out.string()});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], json::Value(json::Object{{"form1[0].name[0]", "Ann"}, {"form1[0].agree[0]", false}}));
}

}  // namespace
}  // namespace tavrel::xfa::data
