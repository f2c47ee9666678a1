// xfa-layout --pdf and --existing: a generated XFA form laid out into its
// document, saved, and checked with qpdf, poppler's tools and pdftk.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>
#include <filesystem>
#include <sstream>

#include "cos/document.h"
#include "cos/writer.h"
#include "image_fixtures.h"
#include "json/read.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_files.h"

namespace tavrel::xfa::pdf {
namespace {

namespace fs = std::filesystem;

using testing::Output;
using testing::run;

json::Value tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TAVREL_XFA_LAYOUT};
  argv.insert(argv.end(), args.begin(), args.end());
  const Output o = run(argv);
  EXPECT_EQ(o.status, 0) << o.out;
  auto parsed = json::parse(o.out);
  EXPECT_TRUE(parsed) << o.out;
  return parsed ? std::move(*parsed) : json::Value();
}

// Two pages: a picture in the page area, so on both, and one field of
// each common kind on the first.
std::string xdp() {
  testing::PngSpec spec;
  spec.width = 2;
  spec.values = {255, 0, 0, 0, 0, 255};
  const testing::Bytes png = testing::png(spec);
  const std::string picture =
      platform::base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return fmt::format(
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea name='page'><contentArea x='36pt' y='36pt' w='540pt' "
      "h='720pt'/><medium stock='letter' short='612pt' long='792pt'/><draw name='logo' x='560pt' y='4pt' w='20pt' "
      "h='10pt'><value><image contentType='image/png'>{}</image></value></draw></pageArea></pageSet>"
      "<draw w='200pt' h='20pt'><value><text>Hello form</text></value></draw>"
      "<field name='name' w='200pt' h='20pt'><ui><textEdit/></ui><value><text>Ann</text></value></field>"
      "<field name='agree' w='20pt' h='20pt'><ui><checkButton/></ui><items><integer>1</integer><integer>0</integer>"
      "</items><value><integer>1</integer></value></field>"
      "<field name='colour' w='100pt' h='20pt'><ui><choiceList/></ui><items><text>Red</text><text>Blue</text>"
      "</items><value><text>Blue</text></value></field>"
      "<exclGroup name='size'><field name='s' w='20pt' h='20pt'><ui><checkButton shape='round'/></ui><items>"
      "<text>S</text></items></field><field name='l' w='20pt' h='20pt'><ui><checkButton shape='round'/></ui>"
      "<items><text>L</text></items><value><text>L</text></value></field></exclGroup>"
      "<draw w='200pt' h='640pt'><value><text>Tall</text></value></draw>"
      "<draw w='200pt' h='20pt'><value><text>Second page</text></value></draw>"
      "</subform></template></xdp:xdp>",
      picture);
}

fs::path xfa_pdf(const fs::path& dir) {
  cos::Document doc = cos::Document::new_empty();
  const std::uint32_t placeholder = doc.add(cos::Dict{
      {"Type", cos::Object::name("Page")}, {"Parent", cos::ObjRef{1, 0}}, {"MediaBox", cos::Array{0, 0, 612, 792}}});
  doc.set(
      1, 0,
      cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Array{cos::ObjRef{placeholder, 0}}}, {"Count", 1}});
  const std::uint32_t xfa = doc.add(cos::Stream::flate(cos::Dict{}, xdp()));
  const std::uint32_t acroform = doc.add(cos::Dict{{"Fields", cos::Array{}}, {"XFA", cos::ObjRef{xfa, 0}}});
  doc.update_dict(2, 0, [&](cos::Dict& c) { c.set("AcroForm", cos::ObjRef{acroform, 0}); });
  auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  const fs::path path = dir / "form.pdf";
  EXPECT_TRUE(platform::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  return path;
}

bool have(std::string_view program) { return platform::find_program(program).has_value(); }

// The object numbers of the images pdfimages lists.
std::vector<std::string> image_objects(const fs::path& pdf) {
  const Output o = run({"pdfimages", "-list", pdf.string()});
  std::vector<std::string> out;
  std::istringstream lines(o.out);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i < 2) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() > 10 && w[2] == "image") out.push_back(w[10]);
  }
  return out;
}

TEST(XfaLayoutTool, WrittenFormPassesThePeers) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("tavrel-xfa-write-{}", ::getpid());
  fs::create_directories(dir);
  const fs::path in = xfa_pdf(dir);
  const fs::path out = dir / "out.pdf";

  const json::Value written = tool({"--pdf", out.string(), in.string()});
  const json::Object& w = *written.as_object();
  EXPECT_EQ(w.find("pages")->as_u64(), 2u);
  // Text, check box, choice and the radio group's parent.
  EXPECT_EQ(w.find("field_count")->as_u64(), 4u);
  EXPECT_EQ(*w.find("warnings"), json::Array{});
  EXPECT_TRUE(w.contains("layout_warnings"));
  EXPECT_EQ(
      tool({"--existing", out.string()}),
      (json::Object{{"existing_layout", json::Object{{"pages", 2}, {"fields", 4}, {"warnings", json::Array{}}}}}));
  EXPECT_EQ(tool({"--existing", in.string()}), (json::Object{{"existing_layout", nullptr}}));

  if (have("qpdf")) {
    const Output check = run({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  }
  if (have("pdfinfo")) EXPECT_NE(run({"pdfinfo", out.string()}).out.find("Pages:           2\n"), std::string::npos);
  if (have("pdftotext")) {
    const std::string text = run({"pdftotext", out.string(), "-"}).out;
    for (const char* shown : {"Hello form", "Tall", "Second page"})
      EXPECT_NE(text.find(shown), std::string::npos) << shown;
  }
  if (have("pdftk")) {
    const std::string fields = run({"pdftk", out.string(), "dump_data_fields_utf8"}).out;
    for (const char* entry : {"FieldType: Text\nFieldName: name\nFieldFlags: 0\nFieldValue: Ann",
                              "FieldType: Button\nFieldName: agree\nFieldFlags: 0\nFieldValue: 1",
                              "FieldType: Choice\nFieldName: colour\nFieldFlags: 131072\nFieldValue: Blue",
                              "FieldType: Button\nFieldName: size\nFieldFlags: 49152\nFieldValue: ",
                              "FieldStateOption: S", "FieldStateOption: L"})
      EXPECT_NE(fields.find(entry), std::string::npos) << entry << "\n" << fields;
  }
  if (have("pdfimages")) {
    const std::vector<std::string> images = image_objects(out);
    ASSERT_EQ(images.size(), 2u) << run({"pdfimages", "-list", out.string()}).out;
    EXPECT_EQ(images[0], images[1]);
    const fs::path again = dir / "again.pdf";
    tool({"--pdf", again.string(), out.string()});
    EXPECT_EQ(image_objects(again), images);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::xfa::pdf
