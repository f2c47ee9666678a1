// The PDF/A conversion as an edit: its permission on encrypted documents,
// the queries, and the modification date that a save writes into both the
// information dictionary and the XMP metadata of a PDF/A file.
#include <gtest/gtest.h>

#include "cos/writer.h"
#include "crypt/security.h"
#include "engine/session.h"
#include "engine_fixture.h"
#include "optimize/optimize.h"
#include "pdf_fixture.h"
#include "preflight/xmp.h"

namespace tavrel::engine {
namespace {

// 2026-01-15 12:00:00 UTC.
constexpr std::int64_t kNoon = 1768478400;

// One page painted in DeviceRGB, nothing else: it converts to a compliant
// file. `catalog` is added to its catalog.
cos::SharedBuffer painted(const std::string& catalog = "") {
  return render::testing::shared(
      render::testing::one_page("0 0 1 rg 0 0 10 10 re f", "/MediaBox [0 0 612 792]", "", catalog));
}

cos::SharedBuffer encrypted(std::int32_t permissions) {
  auto doc = cos::Document::open(painted());
  crypt::EncryptionRequest request;
  request.user_password = "user";
  request.owner_password = "owner";
  request.permissions = permissions;
  request.level = crypt::EncryptLevel::Aes_128;
  doc->set_encryption(request);
  auto written = cos::writer::write_full(*doc, {});
  return std::make_shared<const cos::Buffer>(std::move(*written));
}

std::string text_of(const cos::SharedBuffer& bytes) { return std::string(bytes->begin(), bytes->end()); }

// The saved file's /ModDate and its XMP modification date.
std::pair<std::optional<std::string>, std::optional<std::string>> dates(const cos::SharedBuffer& saved) {
  auto doc = cos::Document::open(saved);
  EXPECT_TRUE(doc);
  if (!doc) return {};
  const auto packet = preflight::metadata(*doc);
  return {preflight::xmp::info(*doc, "ModDate"),
          packet ? preflight::xmp::value(*packet, "xmp:ModifyDate") : std::nullopt};
}

TEST(PreflightRows, ConversionIsOneUndoableEdit) {
  Session session;
  const DocId id = *session.open("a.pdf", std::nullopt, painted(), std::nullopt);
  const Document& doc = *session.get(id);
  EXPECT_EQ(doc.pdfa_verify(preflight::Level::A2b)->size(), 2u);
  ASSERT_TRUE(session.apply(id, Edit::ConvertToPdfA{1}));
  EXPECT_EQ(doc.editor->undo.back().label, "Save as PDF/A-3b");
  EXPECT_EQ(doc.pdfa_verify(preflight::Level::A3b), std::vector<preflight::Issue>{});
  EXPECT_EQ(doc.standards().pdfa, (std::pair<std::uint8_t, std::string>{3, "B"}));
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(doc.standards(), preflight::Declared{});
}

// Removing the encryption needs what removing security needs, not just the
// right to change the document.
TEST(PreflightRows, AnEncryptedDocumentNeedsTheRightToChangeSecurity) {
  Session session;
  const DocId limited = *session.open("a.pdf", std::nullopt, encrypted(0x008 | 0x004), std::string("user"));
  ASSERT_TRUE(session.apply(limited, Edit::SetInfo{"Title", "Allowed"}));
  auto refused = session.apply(limited, Edit::ConvertToPdfA{0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "the document's security settings don't allow changing security; open it with the owner password to make "
            "this change");
  const DocId open = *session.open("b.pdf", std::nullopt, encrypted(-1), std::string("user"));
  ASSERT_TRUE(session.apply(open, Edit::ConvertToPdfA{0}));
  EXPECT_FALSE(session.get(open)->editor->graph.trailer().contains("Encrypt"));
  const DocId owner = *session.open("c.pdf", std::nullopt, encrypted(0x008), std::string("owner"));
  EXPECT_TRUE(session.apply(owner, Edit::ConvertToPdfA{0}));
}

TEST(PreflightRows, SavesOfAPdfaFileWriteOneModificationInstant) {
  Session session;
  session.set_clock([] { return kNoon; });
  const DocId id = *session.open("a.pdf", std::nullopt, painted(), std::nullopt);
  ASSERT_TRUE(session.apply(id, Edit::ConvertToPdfA{0}));
  const std::pair<std::optional<std::string>, std::optional<std::string>> expected{"D:20260115120000Z",
                                                                                   "2026-01-15T12:00:00Z"};
  EXPECT_EQ(dates(*session.save_bytes(id)), expected);
  EXPECT_EQ(dates(*session.save_full_bytes(id)), expected);
  // The optimised copy carries the same instant in both places.
  auto optimized = session.optimized_bytes(id, optimize::OptimizeSettings{}, {});
  ASSERT_TRUE(optimized) << optimized.error().display();
  EXPECT_EQ(dates(optimized->bytes), expected);

  // Metadata that can't take the date: no /ModDate at all.
  const std::string packet = R"(<x pdfaid:part="2" pdfaid:conformance="B"/>)";
  const DocId bare = *session.open("b.pdf", std::nullopt, painted("/Metadata 9 0 R"), std::nullopt);
  session.get(bare)->editor->graph.set(9, 0, cos::Stream::from_raw({}, cos::Buffer(packet.begin(), packet.end())));
  ASSERT_TRUE(session.apply(bare, Edit::SetInfo{"Title", "T"}));
  const cos::SharedBuffer saved = *session.save_bytes(bare);
  EXPECT_EQ(text_of(saved).find("/ModDate"), std::string::npos);
  EXPECT_EQ(dates(saved).second, std::nullopt);
}

}  // namespace
}  // namespace tavrel::engine
