/*
 * Checks attachments from two sides: the bytes that attachment_data returns for a source, and the
 * record that Inspector::attachment makes of a file specification. Most tests share one generated
 * document, whose name tree and page annotations cover files that can be had and several ways in
 * which they cannot. The data tests pass raw bytes, while the record tests open a view and run
 * once for each reader.
 */
#include <gtest/gtest.h>

#include "inspect_files.h"

namespace tavrel::inspect {
namespace {

using testing::Reader;

std::string as_text(const cos::Buffer& b) { return std::string(b.begin(), b.end()); }

// 1234 bytes that Flate packs to far fewer.
std::string payload() {
  std::string s;
  // Each line has 7 bytes, so the loop stops after 177 lines with 1239 bytes and the resize cuts
  // the last line short.
  for (int i = 0; s.size() < 1234; ++i) s += "line " + std::to_string(i % 10) + "\n";
  s.resize(1234);
  return s;
}

// The name tree has an inner node, 40, above the leaf 39, so a lookup has to go through Kids. The
// first page has three annotations and the second has no Annots at all.
cos::SharedBuffer attachments_file() {
  const std::string plain = payload();
  const cos::Buffer packed = filters::encode_flate(filters::as_bytes(plain));
  const std::string packed_text(packed.begin(), packed.end());

  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 40 0 R >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /Annots [50 0 R 51 0 R 52 0 R] >>");
  f.object(4, "<< /Type /Page /Parent 2 0 R >>");
  f.object(40, "<< /Kids [39 0 R] >>");
  f.object(39,
           "<< /Names [(plain.txt) 41 0 R (packed.bin) 42 0 R (external) 43 0 R (nostream) 44 0 R "
           "(notstream) 45 0 R (unstated) 49 0 R] >>");
  f.object(41, "<< /Type /Filespec /F (plain.txt) /UF (unicode.txt) /Desc (a note) /EF << /F 46 0 R >> >>");
  f.stream(46, "hello world", "/Type /EmbeddedFile");
  f.object(42, "<< /Type /Filespec /F (packed.bin) /EF << /UF 47 0 R >> >>");
  // The stream is stored packed but states the unpacked size, so a test can tell a stated size
  // from a stored one.
  f.stream(47, packed_text, "/Filter /FlateDecode /Params << /Size 1234 >>");
  f.object(43, "<< /Type /Filespec /F (external.pdf) >>");
  f.object(44, "<< /F (x) /EF << >> >>");
  f.object(45, "<< /F (y) /EF << /F 48 0 R >> >>");
  f.object(48, "<< /A 1 >>");
  // F and UF lead to different streams, 47 and 46, which shows which of the two keys is preferred.
  f.object(49, "<< /F (unstated.bin) /EF << /F 47 0 R /UF 46 0 R >> >>");
  f.object(50, "<< /Type /Annot /Subtype /FileAttachment /FS 41 0 R >>");
  f.object(51, "<< /Type /Annot /Subtype /Text >>");
  f.object(52, "<< /Type /Annot /Subtype /FileAttachment /FS 5 >>");
  // Size is one more than the highest object number, 52.
  f.xref_table("/Size 53 /Root 1 0 R");
  return f.buffer();
}

AttachmentSource in_tree(std::string key) { return {AttachmentSource::NameTree{std::move(key)}}; }
// Both numbers count from 0: on_page(0, 0) is annotation 50 on the page that is object 3.
AttachmentSource on_page(std::uint64_t page, std::uint64_t index) {
  return {AttachmentSource::Annotation{page, index}};
}

TEST(AttachmentData, ReturnsTheStoredOrDecodedBytes) {
  const auto bytes = attachments_file();
  auto plain = attachment_data(bytes, std::nullopt, in_tree("plain.txt"));
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(as_text(*plain), "hello world");
  auto packed = attachment_data(bytes, std::nullopt, in_tree("packed.bin"));
  ASSERT_TRUE(packed.has_value()) << packed.error();
  EXPECT_EQ(as_text(*packed), payload());
  // For the data "UF" comes before "F".
  auto unstated = attachment_data(bytes, std::nullopt, in_tree("unstated"));
  ASSERT_TRUE(unstated.has_value()) << unstated.error();
  EXPECT_EQ(as_text(*unstated), "hello world");
  // Annotation 50 names the same file specification, 41, as the tree key plain.txt, so the two
  // routes must give equal bytes.
  auto from_annotation = attachment_data(bytes, std::nullopt, on_page(0, 0));
  ASSERT_TRUE(from_annotation.has_value()) << from_annotation.error();
  EXPECT_EQ(as_text(*from_annotation), "hello world");
}

TEST(AttachmentData, SaysWhyTheBytesCannotBeHad) {
  const auto bytes = attachments_file();
  // Each row breaks off one step of the lookup. Page index 2 is past the two pages, annotation 51
  // is not a file attachment, the FS of 52 is a number, and index 3 is past the three annotations.
  const struct {
    AttachmentSource source;
    std::string error;
  } cases[] = {
      {in_tree("missing"), "attachment not found"},
      {in_tree("external"), "the file is not embedded (external reference)"},
      {in_tree("nostream"), "no embedded stream"},
      {in_tree("notstream"), "object has wrong type; expected type Stream but found type Dictionary"},
      {on_page(2, 0), "page not found"},
      {on_page(1, 0), "missing required dictionary key \"Annots\""},
      {on_page(0, 1), "annotation has no file"},
      {on_page(0, 2), "bad file specification"},
      {on_page(0, 3), "annotation not found"},
  };
  for (const auto& c : cases) {
    auto data = attachment_data(bytes, std::nullopt, c.source);
    // The case's expected message is printed on failure to show which row it was.
    ASSERT_FALSE(data.has_value()) << c.error;
    EXPECT_EQ(data.error(), c.error);
  }

  const auto no_names = testing::pdf_file(testing::document_objects({{3, ""}}));
  EXPECT_EQ(attachment_data(no_names, std::nullopt, in_tree("a")).error(), "no /Names");
  const auto no_files = testing::pdf_file(testing::document_objects({{3, ""}}, "/Names << /Dests << >> >>"));
  EXPECT_EQ(attachment_data(no_files, std::nullopt, in_tree("a")).error(), "no /EmbeddedFiles");
  auto unreadable =
      attachment_data(std::make_shared<const cos::Buffer>(cos::Buffer{'n', 'o'}), std::nullopt, in_tree("a"));
  ASSERT_FALSE(unreadable.has_value());
  // Two bytes are no PDF. The wording comes from the failed opening, so the test asks only for
  // some message.
  EXPECT_FALSE(unreadable.error().empty());
}

class Attachments : public ::testing::TestWithParam<Reader> {};

TEST_P(Attachments, RecordsTakeNameSizeAndDescriptionFromTheFileSpecification) {
  auto view = testing::open_view(attachments_file(), GetParam());
  ASSERT_TRUE(view);
  const Inspector in(*view);
  // Uses the key both as fallback name and in the source, as the name tree walk does.
  const auto record = [&](std::uint32_t num, std::string key) {
    return in.attachment(Object(ObjRef{num, 0}), key, in_tree(key));
  };

  // "UF" names the file; the size is the one stated in "Params".
  EXPECT_EQ(record(41, "plain.txt"), (Attachment{"unicode.txt", "a note", 11, in_tree("plain.txt")}));
  EXPECT_EQ(record(42, "packed.bin"), (Attachment{"packed.bin", std::nullopt, 1234, in_tree("packed.bin")}));
  EXPECT_EQ(record(43, "external").size, std::nullopt);
  // For the size "F" comes before "UF"; without "Params" the stored length counts.
  EXPECT_EQ(in.attachment(Object(ObjRef{49, 0}), "k", in_tree("k")).size, 1234u);
  // Stream 46 has no Params, so the 11 bytes of "hello world" are counted.
  EXPECT_EQ(in.attachment(Object(ObjRef{41, 0}), "k", in_tree("k")).size, 11u);

  // A plain string as file specification gives the fallback name alone.
  EXPECT_EQ(in.attachment(Object::string("just-a-name.txt"), "Attachment", on_page(0, 4)),
            (Attachment{"Attachment", std::nullopt, std::nullopt, on_page(0, 4)}));
}

TEST_P(Attachments, WithoutParamsTheStoredSizeCounts) {
  auto objects = testing::document_objects({{3, ""}});
  objects[10] = "<< /F (a.bin) /EF << /F 11 0 R >> >>";
  // The bytes claim to be Flate but do not start with a zlib header. The expected 300 is therefore
  // the stored length, not a decoded one.
  objects[11] = "<< /Length 300 /Filter /FlateDecode >>\nstream\n" + std::string(300, 'z') + "\nendstream";
  auto view = testing::open_view(testing::pdf_file(objects), GetParam());
  ASSERT_TRUE(view);
  const Inspector in(*view);
  EXPECT_EQ(in.attachment(Object(ObjRef{10, 0}), "k", in_tree("k")).size, 300u);
}

// Both readers must give the same records for the same file; the suite runs each test with either
// one.
INSTANTIATE_TEST_SUITE_P(Readers, Attachments, ::testing::Values(Reader::Lazy, Reader::Fallback), testing::reader_name);

}  // namespace
}  // namespace tavrel::inspect
