// The signature list the engine keeps: validated at opening and after a
// signing, with a digest cache that never serves bytes it was not filled
// from.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <any>

#include "engine/signatures.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

// 2026-01-15 12:00:00 UTC.
constexpr std::int64_t kNoon = 1768478400;

const sign::pdf::SignatureInfo& details(const SignatureInfo& s) {
  return std::any_cast<const sign::pdf::SignatureInfo&>(s.details);
}

std::string verdict(const Document& doc) {
  std::string out;
  for (const SignatureInfo& s : *doc.signatures) {
    const auto& d = details(s);
    out += s.field + (d.status == sign::pdf::SignatureStatus::Unknown   ? " unknown"
                      : d.status == sign::pdf::SignatureStatus::Invalid ? " invalid"
                                                                        : " valid");
    for (const std::string& m : d.messages) out += " | " + m;
  }
  return out;
}

// Whether a byte at `at` of n bytes lies in one of the 64 fingerprint windows.
bool sampled(std::uint64_t at, std::uint64_t n) {
  const std::uint64_t s = n > 1024 ? n - 1024 : 0;
  for (std::uint64_t k = 0; k < 64; ++k) {
    const std::uint64_t start = k * s / 63;
    if (at >= start && at < start + 1024) return true;
  }
  return false;
}

TEST(EngineSignatures, ValidatedAfterSigningAndNewCacheForRewrittenBytes) {
  // A page with a large stream of padding, so that the fingerprint's
  // windows leave gaps.
  const std::string padding(200000, 'A');
  const cos::SharedBuffer source =
      testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                       "<< /Length " + std::to_string(padding.size()) + " >>\nstream\n" + padding + "\nendstream"},
                      "/Root 1 0 R");
  Session session;
  session.set_clock([] { return kNoon; });
  const DocId id = *session.open("a.pdf", std::nullopt, source, std::nullopt);
  EXPECT_TRUE(session.get(id)->signatures->empty());

  const sign::pkcs12::DigitalId identity = testing::ann_example_id();
  auto signed_bytes = session.sign(id, identity, sign::pdf::SignOptions{});
  ASSERT_TRUE(signed_bytes) << signed_bytes.error().display();
  ASSERT_TRUE(session.mark_signed(id, *signed_bytes, std::nullopt));
  const Document& doc = *session.get(id);
  const std::string intact_lines =
      " | This document has not been modified since this signature was applied. | The signer's identity is {}. | "
      "Signing time is from the clock on the signer's computer.";
  const std::string untrusted = fmt::format(
      fmt::runtime(intact_lines),
      "unknown because it has not been included in your list of trusted certificates and none of its parent "
      "certificates are trusted certificates");
  EXPECT_EQ(verdict(doc), "Signature1 unknown" + untrusted);
  EXPECT_EQ(details(doc.signatures->front()).revision, 2u);
  // The store's certificates reach the library: the signer becomes trusted.
  session.set_trusted_certificates(TrustStore{{LibraryRecord(identity.certificate)}});
  EXPECT_EQ(verdict(doc), "Signature1 valid" + fmt::format(fmt::runtime(intact_lines), "valid"));
  session.set_trusted_certificates(TrustStore{});
  const void* cache = doc.digest_cache.get();

  // Saving the same bytes again keeps the cache: they begin with its source.
  ASSERT_TRUE(session.mark_saved(id, *signed_bytes, std::nullopt));
  EXPECT_EQ(doc.digest_cache.get(), cache);

  // One byte of the padding changed where no window samples it: the cache's
  // keys cannot tell, so the engine must start a new cache.
  const std::string text((*signed_bytes)->begin(), (*signed_bytes)->end());
  std::size_t at = text.find(padding.substr(0, 64));
  while (sampled(at, text.size())) ++at;
  ASSERT_EQ(text[at], 'A');
  cos::Buffer flipped((*signed_bytes)->begin(), (*signed_bytes)->end());
  flipped[at] = 'B';
  ASSERT_TRUE(session.mark_saved(id, std::make_shared<const cos::Buffer>(std::move(flipped)), std::nullopt));
  EXPECT_NE(doc.digest_cache.get(), cache);
  EXPECT_EQ(verdict(doc),
            "Signature1 invalid | The document has been altered or corrupted since the signature was applied.");
}

}  // namespace
}  // namespace tavrel::engine
