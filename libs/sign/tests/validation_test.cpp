// Validation of a document's signatures: the digest cache and its keys, the
// byte-range checks and /Contents, the records of signature fields (place,
// texts, certification), the CMS check, document time-stamps, a real-world
// signed file against pdfsig, and threads sharing one cache.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "cms_fixture.h"
#include "corpus.h"
#include "oids.h"
#include "sign/validation.h"
#include "sign_document_fixture.h"
#include "test_file.h"
#include "timestamp_fixture.h"

namespace tavrel::sign::pdf {
namespace {

using keys::DigestAlg;
using testing::must;

Bytes sha256(std::initializer_list<ByteView> slices) { return DigestAlg(DigestAlg::Sha256).digest(slices); }

std::string shown(const std::array<std::uint8_t, 32>& fp) { return testing::hex(fp); }

// The status and the message lines of a record, in one line.
std::string verdict(const SignatureInfo& r) {
  // Any status other than Valid or Unknown prints as "invalid", so a status added to the enum
  // would show up here under that word until it gets its own branch.
  std::string out = r.status == SignatureStatus::Valid     ? "valid"
                    : r.status == SignatureStatus::Unknown ? "unknown"
                                                           : "invalid";
  // The messages keep the order of the record, so an expected text fixes the order of the lines as
  // well as their wording. A record without messages gives the bare status, which is what an empty
  // signature field is expected to show.
  for (const std::string& m : r.messages) out += " | " + m;
  return out;
}

// The lines of an intact signature whose signer is not trusted, with the
// line that explains the files after the signed version.
const std::string kUntrusted =
    "The signer's identity is unknown because it has not been included in your list of trusted certificates and none "
    "of its parent certificates are trusted certificates.";
const std::string kClockLine = "Signing time is from the clock on the signer's computer.";
// The result has four parts: the status, what happened to the file since signing, the trust line
// and the clock line. A caller replaces the second part alone, for example with kChangedAfter when
// a later update added a signed field.
std::string intact(std::string_view changes = "This document has not been modified since this signature was applied.") {
  return fmt::format("unknown | {} | {} | {}", changes, kUntrusted, kClockLine);
}
// The same for a signature without a time of its own, judged at kNow.
std::string intact_untimed() {
  // The prefix "unknown | " is 10 characters long, so substr(10) drops the status of intact() and
  // leaves its three lines. The missing-time line then comes between status and changes, which is
  // where the record puts it. The time in the text is kNow written out, so the two must change
  // together.
  return "unknown | The signature carries no signing time, so the signer's certificate was checked at the current "
         "time (2026.03.04 05:06:07 UTC). | " +
         intact().substr(10);
}
// After a later field holding a signature: the form gained a field.
const std::string kChangedAfter =
    "The document has been modified since this signature was applied, but the changes are permitted (form fill, "
    "signature).";

// --- Files with a signature made here ---

// The clock of every listing here.
constexpr der::Time kNow{2026, 3, 4, 5, 6, 7};

// The slot is 34 characters: a 0 and three numbers of ten digits. Since the range is written over
// it in place, no byte of the file moves and the offsets in the cross-reference table stay right.
// The repeated digits make the text easy to find with a plain search.
constexpr std::string_view kRangeSlot = "0 1111111111 2222222222 3333333333";

// What a signed file is built from; each case changes a part.
struct Recipe {
  // Entries of the signature dictionary besides /Type /Sig, /ByteRange and
  // /Contents.
  std::string entries = "/Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /M (D:20250601120000Z)";
  // The field's own entries besides its type, name and /V.
  std::string field = "/Type /Annot /Subtype /Widget /Rect [100 700 50 650] /P 3 0 R";
  // The /V entry; "6 0 R" is the dictionary written as object 6.
  std::string value = "6 0 R";
  // The /ByteRange text from the gap's start, end and the file's length;
  // none: the exact range.
  std::function<std::string(std::uint64_t, std::uint64_t, std::uint64_t)> range;
  // The signature value from the signed bytes; none: a detached CMS value.
  std::function<Bytes(const Bytes&)> contents;
  // Objects written before the signature dictionary (numbered from 7).
  std::vector<std::string> before;
  // Objects after it (numbered on).
  std::vector<std::string> after;
  // This is the /Fields array of the form as text. Object 5 is the usual field; a case that adds
  // fields lists them here with the numbers that `before` and `after` give them.
  std::string fields = "[5 0 R]";
};

// The CMS value is built from the SHA-256 digest of the bytes and does not contain them. It
// therefore verifies against a file only if the reader hashes exactly the same bytes, which is how
// the cases about altered documents work.
Bytes detached_cms(const Bytes& signed_bytes) {
  const testing::Identity& s = testing::rsa_signer();
  return must(cms::build(s.key, s.cert, {}, DigestAlg::Sha256, sha256({signed_bytes})));
}

// The gap is the /Contents string with its angle brackets: gap_start is the offset of "<" and
// gap_end is one past ">". The last hexadecimal digit is therefore at gap_end - 2.
struct Made {
  cos::SharedBuffer bytes;
  std::uint64_t gap_start = 0, gap_end = 0;
};

// Builds the whole file with placeholders first, then fills in the range, and last the signature.
// That order matters: the range text lies inside the signed bytes, so it must be final before they
// are collected, while the signature lies in the gap and may be written after them.
Made make(const Recipe& r) {
  cos::testing::TestFile file;
  file.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>");
  file.object(4, "<< /Fields " + r.fields + " /SigFlags 3 >>");
  file.object(5, "<< /FT /Sig /T (Sig) " + r.field + " /V " + r.value + " >>");
  // Numbering starts at 7 because 1 to 6 are fixed. It runs on from `before` to `after`: with one
  // object in `before`, that one is 7 and the first of `after` is 8. Cases refer to these numbers
  // in their own text, so adding an object to a recipe shifts the ones behind it.
  std::uint32_t num = 7;
  for (const std::string& body : r.before) file.object(num++, body);
  // Two digits for each byte leave room for a signature value of 4096 bytes. The part a shorter
  // value does not use stays as zeros behind it.
  const std::string placeholder(2 * 4096, '0');
  const std::uint64_t at = file.object(6, "<< /Type /Sig " + r.entries + " /ByteRange [" + std::string(kRangeSlot) +
                                              "] /Contents <" + placeholder + "> >>");
  for (const std::string& body : r.after) file.object(num++, body);
  // At this point num is one past the highest object written, which is what /Size has to hold.
  file.xref_table("/Size " + std::to_string(num) + " /Root 1 0 R");
  std::string text = file.text();
  // A field with an inline /V carries its placeholder in object 5.
  const std::size_t slot = text.find(std::string(kRangeSlot), r.value == "6 0 R" ? at : 0);
  // "/Contents <" has its bracket at index 10, so adding 10 puts b on the "<" itself. The search
  // starts at the slot, which keeps it from stopping at the /Contents of an object written earlier
  // in the file.
  const std::size_t b = text.find("/Contents <", slot) + 10;
  const std::size_t c = text.find('>', b) + 1;
  std::string range_text;
  if (r.range) {
    // The range function gets the final length of the file, because none of the replacements below
    // changes it. The text it returns may lie about any of the three numbers.
    range_text = r.range(b, c, text.size());
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "0 %010zu %010zu %010zu", b, c, text.size() - c);
    range_text = buf;
  }
  // Shorter text is padded with spaces, which mean nothing inside a PDF array, and longer text is
  // cut at 34 characters. A range function must therefore keep its numbers short enough to fit.
  range_text.resize(kRangeSlot.size(), ' ');
  text.replace(slot, kRangeSlot.size(), range_text);
  // The signed bytes are everything but the gap, whatever the range in the file claims. A case
  // with a wrong range thus carries a signature that is right for the exact range, and its verdict
  // comes from the range checks and not from a bad digest.
  Bytes signed_bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(b));
  signed_bytes.insert(signed_bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(c), text.end());
  const Bytes value = r.contents ? r.contents(signed_bytes) : detached_cms(signed_bytes);
  const std::string digits = testing::hex(value);
  // The digits start after the "<" and overwrite the placeholder in place. A value of more than
  // 4096 bytes is not written at all, and the contents then stay all zeros, so a recipe with a
  // larger value needs a larger placeholder.
  if (digits.size() <= placeholder.size()) text.replace(b + 1, digits.size(), digits);
  return {std::make_shared<const cos::Buffer>(text.begin(), text.end()), b, c};
}

// Opens the bytes anew for each call and lists them at the fixed time kNow, which keeps verdicts
// that depend on the current time the same on every run. With the default trust store no
// certificate is trusted, so an intact signature comes out as unknown and not as valid.
std::vector<SignatureInfo> listed(const cos::SharedBuffer& bytes, DigestCache& cache, const TrustStore& trust = {}) {
  const cos::Document doc = testing::must_open(bytes);
  return list_cached(doc, bytes, trust, cache, kNow);
}
std::vector<SignatureInfo> listed(const cos::SharedBuffer& bytes) {
  DigestCache cache;
  return listed(bytes, cache);
}
// Throws on an empty list, since front() on an empty vector is undefined. The test then fails with
// a message instead of reading a record that does not exist.
SignatureInfo first(const Recipe& r) {
  auto records = listed(make(r).bytes);
  if (records.empty()) throw std::runtime_error("no record");
  return records.front();
}

// --- The cache ---

TEST(DigestCache, FingerprintSamplesWindows) {
  // Empty input has no windows to sample, so what gets hashed is its length alone: eight zero
  // bytes.
  EXPECT_EQ(shown(fingerprint({})), testing::hex(sha256({Bytes(8, 0)})));
  // Writes the length as eight bytes with the highest first. For 1024, which is 0x400, the last
  // two bytes are 04 and 00 and the rest are zero.
  const auto length_bytes = [](std::uint64_t n) {
    Bytes out(8);
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    return out;
  };
  // 1087 is 1024 + 63, so 64 windows of 1024 bytes fit with starts at 0, 1, 2 and so on up to 63,
  // and the last one ends exactly at the end of the data. That gives each window a start that can
  // be written down without rounding.
  Bytes data(1087);
  // Multiples of 7 alone would repeat every 256 bytes. The term i / 251 breaks that: byte 0 is 0,
  // but byte 256 is 1792 + 1, which is 1 modulo 256. A window read from a wrong offset therefore
  // changes the digest.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const ByteView kilo = ByteView(data).first(1024);
  // With exactly 1024 bytes there is one possible window, so the fingerprint hashes it 64 times
  // over, followed by the length.
  std::vector<ByteView> whole(64, kilo);
  const Bytes n1024 = length_bytes(1024), n1087 = length_bytes(1087);
  whole.push_back(n1024);
  EXPECT_EQ(shown(fingerprint(kilo)), testing::hex(DigestAlg(DigestAlg::Sha256).digest(whole)));
  std::vector<ByteView> shifted;
  for (std::size_t k = 0; k < 64; ++k) shifted.push_back(ByteView(data).subspan(k, 1024));
  shifted.push_back(n1087);
  EXPECT_EQ(shown(fingerprint(data)), testing::hex(DigestAlg(DigestAlg::Sha256).digest(shifted)));
}

TEST(DigestCache, MapsEmptyWhenFull) {
  DigestCache cache;
  const Bytes data(200, 'x');
  // Each i is a different key, because it sets the length of the first slice: the digest covers
  // the bytes from 0 to i and then those from 100 to 150. All 65 results are kept side by side.
  for (std::uint64_t i = 0; i < 65; ++i) cache.digest(DigestAlg::Sha256, data, i, 100, 150);
  EXPECT_EQ(cache.digest_entries(), 65u);
  // Asking again for i = 10 must give the digest of the two slices joined, and the count after it
  // stays at 65, so a key that is already held neither adds an entry nor empties the map.
  EXPECT_EQ(testing::hex(cache.digest(DigestAlg::Sha256, data, 10, 100, 150)),
            testing::hex(sha256({ByteView(data).first(10), ByteView(data).subspan(100, 50)})));
  EXPECT_EQ(cache.digest_entries(), 65u);
  // The algorithm is part of the key: i = 1 is held for SHA-256, yet SHA-1 over the same slices is
  // new. As the 66th entry it finds the map full, so all 65 are dropped and it remains alone.
  cache.digest(DigestAlg::Sha1, data, 1, 100, 150);
  EXPECT_EQ(cache.digest_entries(), 1u);

  // The same rule with a smaller limit. The value of /N makes each file different, so nine
  // revisions add up to nine entries, and the tenth empties the map and is the one entry left.
  for (int i = 0; i < 10; ++i) {
    const cos::Document doc = testing::open_file({"<< /Type /Catalog /N " + std::to_string(i) + " >>"});
    ASSERT_TRUE(cache.revision(doc.source(), doc.source()->size()));
    EXPECT_EQ(cache.revision_entries(), i < 9 ? static_cast<std::size_t>(i + 1) : 1u);
  }
  // Forty bytes that are no PDF give no revision, on the second try as on the first, and the count
  // stays at 1, so the failure takes up no entry.
  const cos::SharedBuffer junk = std::make_shared<const cos::Buffer>(40, 'j');
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(cache.revision(junk, 40));
  EXPECT_EQ(cache.revision_entries(), 1u);
}

TEST(DigestCache, IsDocTimestamp) {
  // Both /Type and /SubFilter must be names and must match exactly. A string with the same text,
  // another letter case, a longer name or a missing /Type each makes the answer false. Of the
  // types, /Sig and /DocTimeStamp are accepted.
  const struct {
    const char* dict;
    bool expected;
  } cases[] = {
      {"<< /Type /Sig /SubFilter /ETSI.RFC3161 >>", true},
      {"<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 >>", true},
      {"<< /SubFilter /ETSI.RFC3161 >>", false},
      {"<< /Type /Sig /SubFilter (ETSI.RFC3161) >>", false},
      {"<< /Type /Sig /SubFilter /ETSI.RFC3161x >>", false},
      {"<< /Type /Annot /SubFilter /ETSI.RFC3161 >>", false},
      {"<< /Type (Sig) /SubFilter /ETSI.RFC3161 >>", false},
      {"<< /Type /sig /SubFilter /ETSI.RFC3161 >>", false},
  };
  for (const auto& c : cases) {
    const cos::Document doc = testing::open_file({"<< /Type /Catalog >>", c.dict});
    EXPECT_EQ(is_doc_timestamp(*doc.get(2)->as_dict()), c.expected) << c.dict;
  }
}

TEST(DigestCache, CandidatesMergeOrScanInFull) {
  // The bodies become objects 1 to 4. Object 2 is a plain dictionary that qualifies, object 3 has
  // the type but no /SubFilter and no /ByteRange, and object 4 is a stream whose dictionary
  // qualifies, hence the expected {2, 4}.
  const std::string stamp = "<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [] >>";
  const std::vector<std::string> bodies = {"<< /Type /Catalog >>", stamp, "<< /Type /DocTimeStamp >>",
                                           "<< /Length 0 /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 "
                                           "/ByteRange [] >>\nstream\n\nendstream"};
  {
    DigestCache cache;
    cos::Document doc = testing::open_file(bodies);
    EXPECT_EQ(cache.timestamp_candidates(doc), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_TRUE(cache.candidates_stored());
    EXPECT_EQ(cache.timestamp_candidates(doc), (std::vector<std::uint32_t>{2, 4}));
    // Edits are merged: one added, one turned into something else.
    cos::Dict added;
    // These three entries are what makes object 3 a candidate. Object 2 becomes an empty
    // dictionary just below, so the answer moves from {2, 4} to {3, 4}: one number has to be
    // added, one removed and one kept from the earlier scan.
    added.set("Type", cos::Object::name("Sig"));
    added.set("SubFilter", cos::Object::name("ETSI.RFC3161"));
    added.set("ByteRange", cos::Object(cos::Array{}));
    doc.set(3, 0, cos::Object(std::move(added)));
    doc.set(2, 0, cos::Object(cos::Dict{}));
    EXPECT_EQ(cache.timestamp_candidates(doc), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_TRUE(cache.candidates_stored());
  }
  // Cases where nothing may be kept, each answering the full scan.
  cos::testing::TestFile repaired;
  // The file has no cross-reference table and its startxref points far beyond the end, so it can
  // be opened only by rebuilding the list of objects from the text.
  repaired.object(1, "<< /Type /Catalog >>");
  repaired.object(2, stamp);
  repaired.raw("trailer\n<< /Root 1 0 R >>\nstartxref\n99999\n%%EOF\n");
  cos::Document encrypted = testing::open_file(bodies);
  // The document was not encrypted to begin with, but the call still counts as a change of
  // encryption, and from then on nothing may be stored for it.
  encrypted.remove_encryption();
  cos::testing::TestFile packed;
  packed.object(1, "<< /Type /Catalog >>");
  // Objects 2 and 3 live inside object stream 5. Replacing object 5 with an empty dictionary takes
  // the time-stamp in object 2 away, although object 2 itself was not edited. A merge that looks
  // at edited numbers would still report it, so this case needs the full scan, which finds
  // nothing.
  packed.object_stream(5, {{2, stamp}, {3, "<< >>"}});
  packed.xref_stream(6, "/Root 1 0 R");
  cos::Document objstm_edit = testing::must_open(packed.buffer());
  objstm_edit.set(5, 0, cos::Object(cos::Dict{}));
  struct Case {
    const char* name;
    cos::Document doc;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"repaired", testing::must_open(repaired.buffer()), {2}},
      {"without source revisions", cos::Document::new_empty(), {}},
      {"encryption changed", std::move(encrypted), {2, 4}},
      {"an object stream edited", std::move(objstm_edit), {}},
  };
  for (Case& c : cases) {
    DigestCache cache;
    // The second round shows that the answer is right again when nothing was kept from the first.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(cache.timestamp_candidates(c.doc), c.expected) << c.name;
    EXPECT_FALSE(cache.candidates_stored()) << c.name;
  }
}

// Saving an update keeps what the scan found, for every object the update
// did not write: the carried candidates answer what a full scan of the
// saved file answers. A full rewrite, or candidates of another file, carry
// nothing.
TEST(DigestCache, CandidatesCarryOverASavedUpdate) {
  const std::string stamp = "<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [] >>";
  const std::vector<std::string> bodies = {"<< /Type /Catalog >>", stamp, "<< /Type /DocTimeStamp >>",
                                           "<< /Length 0 /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 "
                                           "/ByteRange [] >>\nstream\n\nendstream"};
  cos::Document before = testing::open_file(bodies);
  DigestCache cache;
  ASSERT_EQ(cache.timestamp_candidates(before), (std::vector<std::uint32_t>{2, 4}));
  // The edits come after the cache was filled, so the cache still describes the document with {2,
  // 4}. Object 3 receives a copy of a qualifying dictionary taken from a small file opened just
  // for this, and object 2 stops qualifying.
  before.set(3, 0, testing::open_file({"<< /Type /Catalog >>", stamp}).get(2)->clone());
  before.set(2, 0, cos::Object(cos::Dict{}));
  const cos::Document after = testing::must_open(cos::writer::write_incremental_shared(before, {}).value());
  DigestCache carried;
  carried.carry_candidates(cache, before, after);
  // The candidates must be in place before the first question is asked. Otherwise the comparison
  // below could be met by a fresh scan and would prove nothing about carrying over.
  EXPECT_TRUE(carried.candidates_stored());
  EXPECT_EQ(carried.timestamp_candidates(after), (std::vector<std::uint32_t>{3, 4}));
  DigestCache scanned;
  EXPECT_EQ(scanned.timestamp_candidates(after), (std::vector<std::uint32_t>{3, 4}));
  // The same cache may take them over.
  cache.carry_candidates(cache, before, after);
  EXPECT_EQ(cache.timestamp_candidates(after), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_TRUE(cache.candidates_stored());

  // The full rewrite contains the same objects as the update, but it is a new file and not
  // `before` with bytes appended, so the candidates may not be taken over.
  const cos::Document rewritten =
      testing::must_open(std::make_shared<const cos::Buffer>(cos::writer::write_full(before, {}).value()));
  const cos::Document other = testing::open_file(bodies);
  struct Case {
    const char* name;
    const cos::Document& from;
    const cos::Document& to;
  } refused[] = {{"a full rewrite", before, rewritten}, {"another file", other, after}};
  // The candidates in `found` belong to `before` with its edits, hence {3, 4}. In the second case
  // they are offered with `other` as their source; it was built from the same bodies, but that is
  // not enough for them to be accepted.
  for (const Case& c : refused) {
    DigestCache found;
    ASSERT_EQ(found.timestamp_candidates(before), (std::vector<std::uint32_t>{3, 4})) << c.name;
    DigestCache to;
    to.carry_candidates(found, c.from, c.to);
    EXPECT_FALSE(to.candidates_stored()) << c.name;
  }
}

// --- Byte ranges and contents ---

TEST(Validation, Unhex) {
  // White space between digits is skipped, and an odd last digit counts as if a 0 followed, so
  // "ABC" gives ab c0. Any other character makes the whole string unreadable, and here that
  // includes a zero byte. That case needs the explicit length of 5, because a plain literal would
  // end at the zero.
  const struct {
    std::string_view text;
    std::optional<std::string> expected;
  } cases[] = {
      {"", ""},        {" \t\r\n\f", ""},     {"0A 1b\n2C", "0a1b2c"},
      {"ABC", "abc0"}, {"A G", std::nullopt}, {std::string_view("AB\0CD", 5), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = unhex(testing::view(c.text));
    EXPECT_EQ(got ? std::optional<std::string>(testing::hex(*got)) : std::nullopt, c.expected) << c.text;
  }
}

TEST(Validation, ByteRangeCases) {
  using R = std::function<std::string(std::uint64_t, std::uint64_t, std::uint64_t)>;
  const auto range = [](auto f) { return R(f); };
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  // The variable hides the function of the same name from its own initializer onwards, so the call
  // has to be qualified.
  const std::string intact = pdf::intact();
  // The failures come in three stages. Too many numbers or a negative one is no range at all. Four
  // usable numbers must then start at 0, stay within the file and leave a large enough gap. Last,
  // the gap must be exactly /Contents. The overlapping and one-byte cases adjust the last number
  // so the range still ends inside the file, which leaves the gap as their single error. Names in
  // the array are skipped, fractions are cut off, and 1e30 fails as too large for the file, not as
  // unreadable.
  const struct {
    const char* name;
    R range;
    std::string expected;
  } cases[] = {
      {"exact", nullptr, intact},
      {"four numbers and a name",
       range([&](auto b, auto c, auto len) { return "0 " + n(b) + " /X " + n(c) + " " + n(len - c); }), intact},
      {"five numbers",
       range([&](auto b, auto c, auto len) { return "0 " + n(b) + " " + n(c) + " " + n(len - c) + " 1"; }),
       "invalid | The signature has no valid byte range."},
      {"a negative number", range([&](auto b, auto c, auto) { return "0 " + n(b) + " " + n(c) + " -1"; }),
       "invalid | The signature has no valid byte range."},
      {"not at 0", range([&](auto b, auto c, auto len) { return "1 " + n(b) + " " + n(c) + " " + n(len - c); }),
       "invalid | The signature's byte range does not match the file."},
      {"past the end", range([&](auto b, auto c, auto len) { return "0 " + n(b) + " " + n(c) + " " + n(len - c + 1); }),
       "invalid | The signature's byte range does not match the file."},
      {"overlapping", range([&](auto b, auto, auto len) { return "0 " + n(b) + " " + n(b - 1) + " " + n(len - b); }),
       "invalid | The signature's byte range does not match the file."},
      {"a one-byte gap",
       range([&](auto b, auto, auto len) { return "0 " + n(b) + " " + n(b + 1) + " " + n(len - b - 1); }),
       "invalid | The signature's byte range does not match the file."},
      {"the gap one byte late",
       range([&](auto b, auto c, auto len) { return "0 " + n(b + 1) + " " + n(c) + " " + n(len - c); }),
       "invalid | The signature's byte range does not exclude exactly its contents."},
      {"a fraction is dropped",
       range([&](auto b, auto c, auto len) { return "0 " + n(b) + ".75 " + n(c) + " " + n(len - c) + ".5"; }), intact},
      {"2^64", range([&](auto b, auto c, auto) { return "0 " + n(b) + " " + n(c) + " 1e30"; }),
       "invalid | The signature's byte range does not match the file."},
  };
  for (const auto& c : cases) {
    Recipe r;
    r.range = c.range;
    EXPECT_EQ(verdict(first(r)), c.expected) << c.name;
  }
}

// A range that fails its tests leaves the verdict Invalid, but the signer
// and certificate its contents hold are still named, and a range running past
// the file ends its signed version at the claimed end.
TEST(Validation, AFailedRangeStillNamesItsSigner) {
  const std::string signer = testing::rsa_signer().cert.subject.display_name();
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  // In the first case the signed part includes the "<" of /Contents, so the gap starts one byte
  // late. In the second the last length is 7 too large, so the range ends at the size of the file
  // plus 7.
  const struct {
    const char* name;
    std::function<std::string(std::uint64_t, std::uint64_t, std::uint64_t)> range;
    std::uint64_t past_end;
  } cases[] = {
      {"the gap one byte late",
       [&](auto b, auto c, auto len) { return "0 " + n(b + 1) + " " + n(c) + " " + n(len - c); }, 0},
      {"past the end", [&](auto b, auto c, auto len) { return "0 " + n(b) + " " + n(c) + " " + n(len - c + 7); }, 7},
  };
  for (const auto& c : cases) {
    Recipe r;
    r.range = c.range;
    const Made made = make(r);
    const SignatureInfo record = listed(made.bytes).at(0);
    EXPECT_EQ(record.status, SignatureStatus::Invalid) << c.name;
    EXPECT_EQ(record.signer, signer) << c.name;
    ASSERT_TRUE(record.certificate) << c.name;
    EXPECT_EQ(record.certificate->der, testing::rsa_signer().cert.der) << c.name;
    // The two failures differ here: a range that merely runs past the end keeps its claimed end, 7
    // bytes beyond the file, while a gap that misses its contents leaves the covered length at 0.
    EXPECT_EQ(record.covered_length, c.past_end ? made.bytes->size() + c.past_end : 0) << c.name;
  }
}

// A signature dictionary that the object parser refuses (a bare NaN in the
// range, a letter that is no digit in /Contents) is still a signature, and
// a damaged one: it must not be listed as an empty field.
TEST(Validation, DamagedDictionariesAreSignedAndInvalid) {
  const Made made = make(Recipe{});
  const std::string original(made.bytes->begin(), made.bytes->end());
  // "/ByteRange [" is 12 characters long, so the pair holds the offset of the first number and
  // that of the closing bracket.
  const auto range_numbers = [&] {
    const std::size_t open = original.find("/ByteRange [") + 12;
    return std::pair{open, original.find(']', open)};
  }();
  // Both kinds of damage keep the length of the file, so the cross-reference table still leads to
  // the right objects and the dictionary is the one thing that cannot be parsed. The G replaces
  // the last digit before the ">".
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string expected;
  } cases[] = {
      {"NaN in the range",
       [&](std::string& t) {
         // The exact range fills its slot without padding, so the last space before the bracket
         // stands in front of the third ten-digit number. "NaN" with seven spaces takes up the
         // same ten characters.
         const std::size_t last = t.rfind(' ', range_numbers.second - 1) + 1;
         t.replace(last, 10, "NaN       ");
       },
       "invalid | The signature has no valid byte range."},
      {"a G among the digits", [&](std::string& t) { t[static_cast<std::size_t>(made.gap_end) - 2] = 'G'; },
       "invalid | The signature contents are not hexadecimal."},
  };
  for (const auto& c : cases) {
    std::string text = original;
    c.damage(text);
    const auto records = listed(std::make_shared<const cos::Buffer>(text.begin(), text.end()));
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_TRUE(records[0].is_signed) << c.name;
    EXPECT_EQ(records[0].field_name, "Sig") << c.name;
    EXPECT_EQ(verdict(records[0]), c.expected) << c.name;
  }
}

// A dictionary that no signed bytes hold must not borrow another's range:
// a field added later, or an earlier dictionary whose /Contents differs.
TEST(Validation, ByteRangeBelongsToItsDictionary) {
  // The range and the contents are copied out of a file whose signature is good. A dictionary
  // carrying both would pass a check that looked only at digest and signature value, so it has to
  // be refused for where it lies in the file.
  const Made made = make(Recipe{});
  const std::string original(made.bytes->begin(), made.bytes->end());
  const std::size_t range_at = original.find("/ByteRange [");
  const std::string range = original.substr(range_at, original.find(']', range_at) + 1 - range_at);
  const std::string contents = original.substr(made.gap_start, static_cast<std::size_t>(made.gap_end - made.gap_start));
  const std::string forged_sig =
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /Name (Mallory) " + range + " /Contents " +
      contents + " >>";
  // "startxref\n" is 10 characters, so this is where the offset of the last cross-reference table
  // begins. The update needs it for /Prev, without which the objects of the first version could
  // not be found.
  const std::size_t xref = original.rfind("startxref\n") + 10;
  const std::string previous = original.substr(xref, original.find('\n', xref) - xref);
  // Appends an incremental update by hand: the form again with a second field, that field as
  // object 20 and, if asked for, the signature dictionary as object 21. The original bytes stay
  // untouched in front, so the first signature still covers what it covered before.
  const auto updated = [&](const std::string& field_body, bool sig_object) {
    std::string text = original;
    std::vector<std::pair<std::uint32_t, std::size_t>> offsets;
    const auto add = [&](std::uint32_t num, const std::string& body) {
      // The offset is taken before the object is appended, since the table must point at its first
      // byte.
      offsets.emplace_back(num, text.size());
      text += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(4, "<< /Fields [5 0 R 20 0 R] /SigFlags 3 >>");
    add(20, field_body);
    if (sig_object) add(21, forged_sig);
    const std::size_t at = text.size();
    text += "xref\n";
    for (const auto& [num, off] : offsets) {
      char line[40];
      // Each object gets a subsection of its own, because the numbers 4, 20 and 21 do not follow
      // one another. An entry must be exactly 20 bytes: ten digits, a space, five digits, a space,
      // "n", a space and the line feed.
      std::snprintf(line, sizeof line, "%u 1\n%010zu 00000 n \n", num, off);
      text += line;
    }
    text +=
        "trailer\n<< /Size 22 /Root 1 0 R /Prev " + previous + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return cos::SharedBuffer(std::make_shared<const cos::Buffer>(text.begin(), text.end()));
  };
  const std::string not_excluded = "invalid | The signature's byte range does not exclude exactly its contents.";
  for (const auto& [name, bytes] : {
           std::pair{"a new field's /V object", updated("<< /FT /Sig /T (Forged) /V 21 0 R >>", true)},
           std::pair{"a new field with an inline /V",
                     updated("<< /FT /Sig /T (Forged) /V " + forged_sig + " >>", false)},
       }) {
    // The genuine field keeps its verdict and reports the later field as a permitted change. The
    // added one is refused, although its range describes a gap that does exist in the file with
    // the very same contents.
    const auto records = listed(bytes);
    ASSERT_EQ(records.size(), 2u) << name;
    EXPECT_EQ(records[0].field_name + " " + verdict(records[0]), "Sig " + intact(kChangedAfter)) << name;
    EXPECT_EQ(records[1].field_name + " " + verdict(records[1]), "Forged " + not_excluded) << name;
  }
  // An object before the gap, claiming the same range with other contents:
  // the first pass finds the offsets, which the second writes (same widths).
  const auto early = [](const std::string& numbers) {
    Recipe r;
    r.fields = "[5 0 R 8 0 R]";
    r.before = {"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /ByteRange [" + numbers +
                    "] /Contents <00> >>",
                "<< /FT /Sig /T (Early) /V 7 0 R >>"};
    return r;
  };
  // The zeros have the width of the final numbers, so the gap has the same offsets in both passes.
  // The second file can then state its own real gap in an object that precedes it.
  const Made pass = make(early("0 0000000000 0000000000 0000000000"));
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "0 %010llu %010llu %010llu", static_cast<unsigned long long>(pass.gap_start),
                static_cast<unsigned long long>(pass.gap_end),
                static_cast<unsigned long long>(pass.bytes->size() - pass.gap_end));
  const auto records = listed(make(early(numbers)).bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(verdict(records[0]), intact());
  EXPECT_EQ(records[1].field_name + " " + verdict(records[1]), "Early " + not_excluded);
}

// --- Records of fields ---

TEST(Validation, FieldRecords) {
  // The reference for /FieldMDP comes first, so the certification has to be looked for through the
  // whole array and not just in its first entry.
  const auto with_p = [](std::string p) {
    Recipe r;
    r.entries += " /Reference [<< /TransformMethod /FieldMDP >> << /TransformMethod /DocMDP /TransformParams << " + p +
                 " >> >>]";
    return r;
  };
  // The permission is cut to a whole number and held between 1 and 3: 2.5 becomes 2, 7 becomes 3
  // and 0 becomes 1. A certification that names no permission counts as 2, whether /P or all of
  // /TransformParams is absent.
  const struct {
    const char* name;
    Recipe recipe;
    std::string expected;
  } cases[] = {
      {"/P 3.0", with_p("/P 3.0"), "certified 3"},
      {"/P 2.5", with_p("/P 2.5"), "certified 2"},
      {"/P 7", with_p("/P 7"), "certified 3"},
      {"/P 0", with_p("/P 0"), "certified 1"},
      {"no /P", with_p(""), "certified 2"},
      {"no /TransformParams",
       [] {
         Recipe r;
         r.entries += " /Reference [<< /TransformMethod /DocMDP >>]";
         return r;
       }(),
       "certified 2"},
      {"no DocMDP", Recipe{}, "not certified"},
  };
  for (const auto& c : cases) {
    const SignatureInfo r = first(c.recipe);
    EXPECT_EQ(r.certified ? "certified " + std::to_string(r.docmdp_permission) : std::string("not certified"),
              c.expected)
        << c.name;
  }

  // Pages count from 0. The rectangle appears only if the record has one, which makes a missing
  // rectangle distinguishable from one that is merely too small to see.
  const auto place = [](const SignatureInfo& r) {
    std::string out = r.page ? "page " + std::to_string(*r.page) : std::string("no page");
    if (r.rect) out += fmt::format(" ({},{},{},{})", (*r.rect)[0], (*r.rect)[1], (*r.rect)[2], (*r.rect)[3]);
    return out + (r.visible ? " visible" : " hidden");
  };
  const auto field_with = [](std::string field) {
    Recipe r;
    r.field = std::move(field);
    return r;
  };
  // The corners [100 700 50 650] are put in order as 50, 650, 100, 700. A width of 0.4 hides the
  // field but keeps its rectangle, while two numbers give no rectangle at all. Without its widget
  // entries the field has no page, even though the page still lists object 5 among its
  // annotations.
  const struct {
    const char* name;
    Recipe recipe;
    std::string expected;
  } places[] = {
      {"reversed corners", Recipe{}, "page 0 (50,650,100,700) visible"},
      {"too narrow", field_with("/Type /Annot /Subtype /Widget /Rect [10 10 10.4 50] /P 3 0 R"),
       "page 0 (10,10,10.4,50) hidden"},
      {"two numbers", field_with("/Type /Annot /Subtype /Widget /Rect [1 2] /P 3 0 R"), "page 0 hidden"},
      {"no widget", field_with(""), "no page hidden"},
  };
  for (const auto& c : places) EXPECT_EQ(place(first(c.recipe)), c.expected) << c.name;

  Recipe with_texts;
  with_texts.entries += " /Name (Ann Signer) /Reason (Approved) /Location 12 0 R /ContactInfo (  )";
  // The objects get the numbers 7 to 12, so 12 0 R is the last "(Cape Town)" and /Location has to
  // be resolved through a reference. The contact text consists of blanks and is reported as
  // absent.
  with_texts.after = {"(Cape Town)", "<< >>", "<< >>", "<< >>", "<< >>", "(Cape Town)"};
  const Made made = make(with_texts);
  const SignatureInfo texts = listed(made.bytes).at(0);
  EXPECT_EQ(texts.reason.value_or("-") + "/" + texts.location.value_or("-") + "/" + texts.contact.value_or("-") + "/" +
                texts.date.value_or("-") + "/" + texts.subfilter.value_or("-"),
            "Approved/Cape Town/-/D:20250601120000Z/ETSI.CAdES.detached");
  // The certificate's subject replaces /Name once the signer is found.
  EXPECT_EQ(texts.signer.value_or("-") + " / " + texts.algorithm.value_or("-"),
            "RSA Signer / RSA 2048-bit with SHA-256");
  // Nothing was appended after signing, so the signature belongs to the first revision and covers
  // the file up to its last byte.
  EXPECT_EQ(texts.revision, 1u);
  EXPECT_EQ(texts.covered_length, made.bytes->size());
  ASSERT_TRUE(texts.certificate);
  EXPECT_EQ(texts.chain.size(), 1u);
  EXPECT_EQ(texts.signing_time.value_or(der::Time{}).display().substr(0, 10), "2025.06.01");
}

TEST(Validation, ADocumentWithoutSignatureFieldsReadsNoPage) {
  // The page's annotations would be read into a table of their pages.
  const cos::Document doc = testing::open_file(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://example.org) >> >>"});
  DigestCache cache;
  EXPECT_TRUE(list_cached(doc, doc.source(), {}, cache, kNow).empty());
  // Object 3 must not have been loaded: with no signature field to place, the listing has no
  // reason to read the pages.
  EXPECT_FALSE(doc.held(3));
}

TEST(Validation, SubFilterDispatchAndValues) {
  // Replaces all entries, including /M. The signatures in these cases therefore have no signing
  // time, and those that verify are expected with the text of intact_untimed().
  const auto with_entries = [](std::string entries) {
    Recipe r;
    r.entries = std::move(entries);
    return r;
  };
  const auto with_contents = [](std::function<Bytes(const Bytes&)> f) {
    Recipe r;
    r.contents = std::move(f);
    return r;
  };
  const testing::Identity& rsa = testing::rsa_signer();
  // Puts the SHA-1 digest of the signed bytes inside the CMS value, where a detached value has no
  // content. If `matching` is false, one bit of that digest is changed before signing, so the CMS
  // value is consistent in itself and fails only when its content is compared with the file.
  const auto encapsulated = [&rsa](bool matching) {
    return [&rsa, matching](const Bytes& signed_bytes) {
      Bytes content = DigestAlg(DigestAlg::Sha1).digest({signed_bytes});
      if (!matching) content[0] ^= 1;
      testing::Assembly a = testing::assembly(rsa.cert, content);
      a.encap = der::seq(
          {der::oid(oids::kData), der::tlv(der::context_constructed(0), der::tlv(der::kOctetString, content))});
      return a.build(must(rsa.key.sign(DigestAlg::Sha256, a.signed_set())));
    };
  };
  const std::string altered = "invalid | The document has been altered or corrupted since the signature was applied.";
  // The cases fail at successive points: reading the value (a sequence that claims three bytes but
  // holds two), finding the certificate, comparing the digest and checking the signature value. An
  // unknown or absent /SubFilter does not fail at all but is treated as a CMS signature. The
  // legacy format is refused here because the dictionary has no /Cert.
  const struct {
    const char* name;
    Recipe recipe;
    std::string expected;
  } cases[] = {
      {"adbe.pkcs7.detached", with_entries("/SubFilter /adbe.pkcs7.detached"), intact_untimed()},
      {"an unknown name", with_entries("/SubFilter /Example.Sig"), intact_untimed()},
      {"no /SubFilter", with_entries(""), intact_untimed()},
      {"adbe.x509.rsa_sha1", with_entries("/SubFilter /adbe.x509.rsa_sha1"),
       "invalid | The signer's certificate is not in the signature."},
      {"a time-stamp held by the field", with_entries("/SubFilter /ETSI.RFC3161"),
       "invalid | The timestamp token could not be read (malformed data: RFC 3161: token content is not TSTInfo)."},
      {"encapsulated SHA-1 of the ranges", with_contents(encapsulated(true)), intact()},
      {"different encapsulated content", with_contents(encapsulated(false)), altered},
      {"an unreadable value", with_contents([](const Bytes&) {
         return Bytes{0x30, 0x03, 0x02, 0x01};
       }),
       "invalid | The signature could not be read (malformed data: CMS: ContentInfo)."},
      {"another document's digest",
       with_contents([](const Bytes& signed_bytes) { return detached_cms(Bytes(signed_bytes.size(), 0)); }), altered},
      {"no certificate", with_contents([&rsa](const Bytes& signed_bytes) {
         testing::Assembly a = testing::assembly(rsa.cert, signed_bytes);
         a.certificates.clear();
         return a.build(must(rsa.key.sign(DigestAlg::Sha256, a.signed_set())));
       }),
       "invalid | The signer's certificate is not in the signature."},
      {"a corrupt signature value", with_contents([&rsa](const Bytes& signed_bytes) {
         testing::Assembly a = testing::assembly(rsa.cert, signed_bytes);
         Bytes value = must(rsa.key.sign(DigestAlg::Sha256, a.signed_set()));
         // The bit is changed after signing, so the digest of the document still matches and what
         // fails is the signature value itself.
         value[5] ^= 1;
         return a.build(value);
       }),
       "invalid | The signature value does not match the signer's certificate: the signature is corrupt."},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(first(c.recipe)), c.expected) << c.name;
}

TEST(Validation, UnsignedFieldsAndTimestamps) {
  Recipe unsigned_field;
  // The dictionary in object 6 is still written, but no field points to it. As it is no document
  // time-stamp either, it must not appear in the list, and the empty field is the one record.
  unsigned_field.value = "null";
  const auto records = listed(make(unsigned_field).bytes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].field_name + " " + verdict(records[0]) + (records[0].is_signed ? " signed" : " unsigned"),
            "Sig unknown unsigned");
  EXPECT_EQ(records[0].revision, 0u);

  // A document time-stamp that no field holds comes after the fields; one
  // that a field holds is listed once, under the field.
  const std::string stamp = "<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 4 1] /Contents <> >>";
  Recipe unheld;
  // The stamp becomes object 7 in both files. In the second it goes into `before`, so the field
  // that holds it gets number 8 and can be listed in `fields`.
  unheld.after = {stamp};
  Recipe held;
  held.fields = "[5 0 R 8 0 R]";
  held.after = {"<< /FT /Sig /T (Stamp) /V 7 0 R >>"};
  held.before = {stamp};
  const std::string ts = "invalid | The timestamp's byte range does not exclude exactly its contents.";
  const auto names = [](const std::vector<SignatureInfo>& list) {
    std::string out;
    for (const SignatureInfo& r : list) out += r.field_name + (r.doc_timestamp ? " (stamp) " : " ") + verdict(r) + "; ";
    return out;
  };
  EXPECT_EQ(names(listed(make(unheld).bytes)), "Sig " + intact() + "; DocumentTimestamp (stamp) " + ts + "; ");
  EXPECT_EQ(names(listed(make(held).bytes)), "Sig " + intact() + "; Stamp (stamp) " + ts + "; ");
}

// --- Document time-stamps, legacy signatures, embedded time-stamps ---

// The file with an update appended: a note added to the page.
cos::SharedBuffer with_note(const cos::SharedBuffer& bytes) {
  const std::string text(bytes->begin(), bytes->end());
  // "startxref" is 9 characters long, and stoull skips the line break in front of the number.
  const std::uint64_t previous = std::stoull(text.substr(text.rfind("startxref") + 9));
  cos::testing::TestFile file(text);
  // The page is written again under its old number with one more entry in /Annots. The later
  // definition wins, which is how an update changes an object without touching the signed bytes.
  file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 30 0 R] >>");
  file.object(30, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (Later) >>");
  file.xref_table("/Size 31 /Root 1 0 R /Prev " + std::to_string(previous));
  return file.buffer();
}

cos::SharedBuffer with_tail(const cos::SharedBuffer& bytes, std::string_view tail) {
  std::string text(bytes->begin(), bytes->end());
  text += tail;
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

TEST(Validation, DocumentTimestamps) {
  // Makes a file whose contents are a time-stamp token over the signed bytes. If `matching` is
  // false the token is made for a copy with one bit changed, so the token is sound but speaks of
  // another document. `name` selects the certificate that signs it.
  const auto stamp = [](std::string gen_time, std::string name, bool matching) {
    Recipe r;
    r.entries = "/Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 /M (D:20260102030405Z)";
    r.contents = [=](const Bytes& signed_bytes) {
      Bytes data = signed_bytes;
      if (!matching) data[0] ^= 1;
      return testing::token_over(data, gen_time, name);
    };
    return make(r).bytes;
  };
  const cos::SharedBuffer sound = stamp("20260102030405Z", "tsa", true);
  const std::vector<x509::Certificate> by_ca = {testing::tsa().ca["ca"]};
  const std::string unchanged = "This document has not been modified since this timestamp was applied.";
  const std::string untrusted =
      "The timestamp token is valid, but the timestamp authority is not in your list of trusted certificates.";
  // Trust and validity are judged apart. Certificates are accepted through the authority that
  // issued them, but the one for "plain" still fails because it is not meant for time-stamping. A
  // token from 2037 lies outside the validity of its certificate, so trusting that certificate
  // directly does not help. White space after the signed end is not a change, while an added note
  // is one that is permitted.
  const struct {
    const char* name;
    cos::SharedBuffer bytes;
    std::vector<x509::Certificate> trusted;
    std::string expected;
  } cases[] = {
      {"untrusted", sound, {}, "unknown | " + unchanged + " | " + untrusted},
      {"white space after", with_tail(sound, "\n   "), {}, "unknown | " + unchanged + " | " + untrusted},
      {"trusted", sound, by_ca,
       "valid | " + unchanged + " | The timestamp token is valid and its authority is trusted."},
      {"a later note", with_note(sound), by_ca,
       "valid | The document has been modified since this timestamp was applied, but the changes are permitted "
       "(comments). | The timestamp token is valid and its authority is trusted."},
      {"expired but trusted",
       stamp("20370101000000Z", "tsa", true),
       {testing::tsa().ca["tsa"]},
       "unknown | The timestamp authority's certificate was not valid at the time of timestamping. | " + unchanged},
      {"imprint mismatch", stamp("20260102030405Z", "tsa", false), by_ca,
       "invalid | The document has been altered or corrupted since the timestamp was applied."},
      {"authority not issued for time-stamping", stamp("20260102030405Z", "plain", true), by_ca,
       "unknown | " + unchanged + " | The timestamp authority's certificate is not issued for time-stamping."},
  };
  for (const auto& c : cases) {
    DigestCache cache;
    const auto records = listed(c.bytes, cache, TrustStore{c.trusted});
    ASSERT_EQ(records.size(), 1u) << c.name;
    const SignatureInfo& r = records[0];
    EXPECT_EQ(verdict(r), c.expected) << c.name;
    // The token's time and algorithm stay whatever the verdict.
    EXPECT_EQ(r.timestamp_time.value_or(der::Time{}).display().substr(0, 10),
              c.name == std::string("expired but trusted") ? "2037.01.01" : "2026.01.02")
        << c.name;
    EXPECT_EQ(r.algorithm.value_or("-") + " / " + r.date.value_or("-") + (r.doc_timestamp ? " / stamp" : ""),
              "RFC 3161 timestamp (SHA-256) / D:20260102030405Z / stamp")
        << c.name;
    if (r.status != SignatureStatus::Invalid) {
      // The pointers are compared, so this picks out the seventh row, the one signed by "plain".
      // Adding or moving rows above it means changing the index.
      EXPECT_EQ(r.signer.value_or("-"), c.bytes == cases[6].bytes ? "Plain Signer" : "Test TSA") << c.name;
    }
  }
}

// The PKCS #1 v1.5 SHA-1 signature of the test's RSA signer over `data`,
// made by openssl.
Bytes rsa_sha1(const Bytes& data) {
  const testing::TempDir dir;
  const testing::Identity& rsa = testing::rsa_signer();
  const std::string key = testing::write(dir, "key.der", rsa.key.pkcs8());
  const std::string in = testing::write(dir, "data", data);
  testing::openssl({"dgst", "-sha1", "-sign", key, "-keyform", "DER", "-out", (dir / "sig").string(), in});
  // The file is read before `dir` goes out of scope, as the temporary folder goes with it.
  return testing::read_file((dir / "sig").string());
}

TEST(Validation, LegacySignatures) {
  const testing::Identity& rsa = testing::rsa_signer();
  const testing::Identity& other = testing::identity("Other");
  // In this format the certificate is not in the signature value but in /Cert, given here as PDF
  // text so that a case can pass one string or an array.
  const auto legacy = [&](std::string certs, std::function<Bytes(const Bytes&)> value) {
    Recipe r;
    r.entries = "/Filter /Adobe.PPKLite /SubFilter /adbe.x509.rsa_sha1 /M (D:20250601120000Z) /Cert " + certs;
    r.contents = std::move(value);
    return r;
  };
  const std::string cert = "<" + testing::hex(rsa.cert.der) + ">";
  // The array starts with an empty sequence, which is no certificate, then has the signer, another
  // certificate and a number. The unreadable entry must be skipped and the first readable one
  // taken as the signer.
  const std::string three = "[<3000> " + cert + " <" + testing::hex(other.cert.der) + "> 12]";
  const auto octets = [](const Bytes& signed_bytes) { return der::tlv(der::kOctetString, rsa_sha1(signed_bytes)); };
  const auto segmented = [](const Bytes& signed_bytes) {
    const Bytes value = rsa_sha1(signed_bytes);
    const Bytes half(value.begin(), value.begin() + 100), rest(value.begin() + 100, value.end());
    // 0x24 is a constructed OCTET STRING and 0x80 an indefinite length. The 256 bytes of the
    // signature follow in two segments of 100 and 156 bytes, and two zero bytes end the value. The
    // reader has to join the segments before it can check the signature.
    Bytes out = {0x24, 0x80};
    for (const Bytes& part : {half, rest}) {
      const Bytes segment = der::tlv(der::kOctetString, part);
      out.insert(out.end(), segment.begin(), segment.end());
    }
    out.insert(out.end(), {0, 0});
    return out;
  };
  const std::string verified = "The signature uses the legacy adbe.x509.rsa_sha1 format. | " +
                               std::string(cms::kNoteSha1) + " | " + intact().substr(10);
  const struct {
    const char* name;
    Recipe recipe;
    std::vector<x509::Certificate> trusted;
    std::string expected;
  } cases[] = {
      {"verified, first /Cert unreadable", legacy(three, octets), {}, "unknown | " + verified},
      {"one certificate string", legacy(cert, octets), {}, "unknown | " + verified},
      {"segmented value", legacy(cert, segmented), {}, "unknown | " + verified},
      {"trusted",
       legacy(cert, octets),
       {rsa.cert},
       "valid | The signature uses the legacy adbe.x509.rsa_sha1 format. | " + std::string(cms::kNoteSha1) +
           " | This document has not been modified since this signature was applied. | The signer's identity is "
           "valid. | " +
           kClockLine},
      {"other bytes signed",
       legacy(cert, [&](const Bytes& b) { return octets(Bytes(b.begin(), b.end() - 1)); }),
       {},
       "invalid | The document has been altered or corrupted since the signature was applied."},
      {"no readable certificate",
       legacy("[<3000> 12]", octets),
       {},
       "invalid | The signer's certificate is not in the signature."},
      {"not an OCTET STRING",
       legacy(cert, [](const Bytes&) { return der::uint(Bytes{5}); }),
       {},
       "invalid | The signature could not be read (malformed data: signature: expected an OCTET STRING, found tag "
       "0x02)."},
  };
  for (const auto& c : cases) {
    DigestCache cache;
    const auto records = listed(make(c.recipe).bytes, cache, TrustStore{c.trusted});
    ASSERT_EQ(records.size(), 1u);
    const SignatureInfo& r = records[0];
    EXPECT_EQ(verdict(r), c.expected) << c.name;
    // In the two excluded cases no signer could be established, because the certificate or the
    // value could not be read. A signature over other bytes is invalid as well, but its
    // certificate was read, so it must still be named.
    if (std::string_view(c.name) != "no readable certificate" && std::string_view(c.name) != "not an OCTET STRING") {
      EXPECT_EQ(r.signer.value_or("-") + " / " + r.algorithm.value_or("-"), "RSA Signer / RSA 2048-bit with SHA-1")
          << c.name;
      EXPECT_TRUE(r.certificate && *r.certificate == rsa.cert) << c.name;
    }
    // /M is the only time a legacy signature has.
    if (r.status != SignatureStatus::Invalid) {
      EXPECT_EQ(r.signing_time.value_or(der::Time{}).display(), "2025.06.01 12:00:00 UTC") << c.name;
    }
  }
}

// An authority reached through the transport: `openssl ts -reply`, or an
// answer built here around a token of another certificate.
class LocalAuthority : public TimestampTransport {
 public:
  explicit LocalAuthority(std::string signer = "tsa") : signer_(std::move(signer)) {}
  // The query is recorded before anything else, so a test can examine it whatever the answer is.
  SignResult<Bytes> request(ByteView query) override {
    queries.emplace_back(query.begin(), query.end());
    if (signer_ == "tsa") return testing::tsa().reply(query);
    if (signer_ == "refusing") return std::unexpected(SignError::failed("the authority is not reachable"));
    // The second element of a request is the message imprint, and the second element of that is
    // the digest. The answer repeats it, so the token fits the request in all but the certificate
    // that signed it.
    const auto elements = testing::kids(testing::element(queries.back()));
    const Bytes imprint(testing::kids(elements[1])[1].value.begin(), testing::kids(elements[1])[1].value.end());
    const Bytes token = testing::token_of(der::seq(testing::tst_fields(DigestAlg::Sha256, imprint)), signer_);
    // A response is a status sequence, where 0 means granted, followed by the token.
    return der::seq({der::seq({der::uint(Bytes{0})}), token});
  }
  std::vector<Bytes> queries;

 private:
  std::string signer_;
};

TEST(Validation, EmbeddedTimestamps) {
  const cos::Document form = testing::open_file(testing::form_bodies());
  const testing::MadeId& p384 = testing::made_id("P-384");
  SignOptions options;
  options.field = "Approval";
  // The ID made for the tests is valid for days from now.
  const der::Time now = testing::clock_plus(0);
  options.date =
      fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", now.year, now.month, now.day, now.hour, now.minute, now.second);
  LocalAuthority authority;
  const auto signed_bytes = sign_inner(form, p384.id, options, &authority);
  ASSERT_TRUE(signed_bytes) << signed_bytes.error().display();
  const testing::SignedFile f = testing::read_signed(*signed_bytes, "Approval");
  // The gap holds two digits for each reserved byte plus the two angle brackets. With a time-stamp
  // 16384 bytes more are reserved, since the size of the token is not known when the range is
  // fixed.
  EXPECT_EQ(f.byte_range[2] - f.byte_range[1], 2.0 * static_cast<double>(contents_size(p384.id, true)) + 2);
  EXPECT_EQ(contents_size(p384.id, true), contents_size(p384.id, false) + 16384);
  // A P-384 signer still sends a SHA-256 imprint of its signature value.
  ASSERT_EQ(authority.queries.size(), 1u);
  const cms::SignedData sd = must(cms::SignedData::parse(f.contents));
  // The request is 55 bytes inside its sequence: version 1 in 3 bytes, the imprint in 49 and, in
  // the last 3, the flag that asks for the certificate. The digest is that of the signature value
  // and not of the document, so the token proves when the signature existed.
  EXPECT_EQ(testing::hex(authority.queries[0]), "3037020101302f300b0609608648016503040201" + std::string("0420") +
                                                    testing::hex(sha256({ByteView(sd.signer.signature)})) + "0101ff");
  ASSERT_TRUE(sd.signer.timestamp_token);
  const timestamp::TimestampToken token = must(timestamp::parse_token(*sd.signer.timestamp_token));

  const std::string unverified = fmt::format(
      "The signature carries an unverified timestamp ({}): the timestamp authority is not in your list of trusted "
      "certificates, so the signing time claimed by the signer is used instead.",
      token.gen_time.display());
  const std::string trusted_time =
      fmt::format("The embedded timestamp token is valid and its authority is trusted; trusted time is {}.",
                  token.gen_time.display());
  const auto lines = [&](const cos::SharedBuffer& bytes, std::vector<x509::Certificate> trusted) {
    DigestCache cache;
    const auto records = listed(bytes, cache, TrustStore{std::move(trusted)});
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? SignatureInfo{} : records[0];
  };
  const x509::Certificate& signer = p384.id.certificate;
  // Trusting the signer is enough for a valid signature. The time-stamp then adds a line but no
  // time, since its authority is a separate question with its own entry in the trust list.
  const SignatureInfo alone = lines(*signed_bytes, {signer});
  EXPECT_EQ(alone.status, SignatureStatus::Valid) << verdict(alone);
  EXPECT_EQ(alone.messages.back(), unverified) << verdict(alone);
  EXPECT_FALSE(alone.timestamp_time);
  const SignatureInfo with_ca = lines(*signed_bytes, {signer, testing::tsa().ca["ca"]});
  EXPECT_EQ(with_ca.messages.back(), trusted_time) << verdict(with_ca);
  EXPECT_EQ(with_ca.timestamp_time, token.gen_time);

  // A token by a trusted certificate that is not issued for time-stamping
  // leaves the time unverified, and says so rather than calling the
  // authority untrusted.
  LocalAuthority plain("plain");
  // Signing accepts this token; the purpose of its certificate is judged when the signature is
  // validated.
  const auto by_plain = sign_inner(form, p384.id, options, &plain);
  ASSERT_TRUE(by_plain) << by_plain.error().display();
  const SignatureInfo plain_record = lines(*by_plain, {signer, testing::tsa().ca["ca"]});
  EXPECT_FALSE(plain_record.timestamp_time);
  const timestamp::TimestampToken plain_token = must(timestamp::parse_token(
      *must(cms::SignedData::parse(testing::read_signed(*by_plain, "Approval").contents)).signer.timestamp_token));
  EXPECT_EQ(plain_record.messages.back(),
            fmt::format("The signature carries an unverified timestamp ({}): the timestamp authority's certificate is "
                        "not issued for time-stamping, so the signing time claimed by the signer is used instead.",
                        plain_token.gen_time.display()));
  // Without the CA in the list, the missing trust is reported and not the purpose of the
  // certificate, so trust is what the message gives first.
  EXPECT_EQ(lines(*by_plain, {signer}).messages.back(),
            fmt::format("The signature carries an unverified timestamp ({}): the timestamp authority is not in your "
                        "list of trusted certificates, so the signing time claimed by the signer is used instead.",
                        plain_token.gen_time.display()));

  LocalAuthority refusing("refusing");
  // If the authority does not answer, signing fails with its message and gives no file without a
  // time-stamp.
  EXPECT_EQ(testing::outcome(sign_inner(form, p384.id, options, &refusing), [](const auto&) { return "signed"; }),
            "the authority is not reachable");

  // Tokens that do not check, or do not cover the value, add a line and
  // leave the signature as it is.
  const auto attached = [](std::function<Bytes(const Bytes&)> token) {
    Recipe r;
    r.contents = [token](const Bytes& signed_bytes) {
      const Bytes value = detached_cms(signed_bytes);
      return must(cms::attach_timestamp_token(value, token(value)));
    };
    return make(r).bytes;
  };
  // The token is made over the whole CMS value, but it should speak of the signature value inside
  // it, so its imprint does not match.
  const SignatureInfo uncovered = lines(attached([](const Bytes& value) { return testing::token_over(value); }), {});
  EXPECT_TRUE(verdict(uncovered).starts_with(
      "unknown | The signature's timestamp token does not cover the signature value. | This document has"))
      << verdict(uncovered);
  const SignatureInfo unreadable =
      lines(attached([](const Bytes&) { return der::seq({der::oid(oids::kSignedData)}); }), {});
  EXPECT_TRUE(
      verdict(unreadable)
          .starts_with(
              "unknown | The signature's timestamp token could not be verified (malformed data: CMS: ContentInfo). | "
              "This document has"))
      << verdict(unreadable);
}

// --- Real files and threads ---

TEST(Validation, CorpusSignedFileAsPdfsig) {
  const std::filesystem::path file = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / "digitally-signed.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  const cos::SharedBuffer bytes = cos::testing::read_file(file);
  const auto records = listed(bytes);
  ASSERT_EQ(records.size(), 1u);
  const SignatureInfo& r = records[0];
  EXPECT_EQ(r.field_name + " / " + r.signer.value_or("-") + " / " + r.subfilter.value_or("-") + " / " +
                r.algorithm.value_or("-") + " / " + verdict(r),
            "Signature2 / John Doe / adbe.pkcs7.detached / RSA 2048-bit with SHA-256 / " + intact());

  // One byte of the signed range changed: both we and pdfsig fail it.
  cos::Buffer flipped(bytes->begin(), bytes->end());
  // Changing one bit keeps the length and the byte range, so the digest alone can reveal it.
  flipped[1000] ^= 0x01;
  const cos::SharedBuffer changed = std::make_shared<const cos::Buffer>(std::move(flipped));
  const auto after = listed(changed);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(verdict(after[0]), "invalid | The document has been altered or corrupted since the signature was applied.");
  const cos::testing::TempDir dir;
  const auto path = dir / "flipped.pdf";
  cos::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(changed->data()), changed->size()));
  const auto run = cos::testing::capture({"pdfsig", "-nocert", path.string()});
  // Here pdfsig must be installed, unlike in the walk over the corpus, where a run that gives
  // nothing is passed over.
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out.find("Signature is Valid"), std::string::npos) << run->out;
}

// Every real-world file: no crash, and nothing pdfsig calls valid is
// invalid here.
TEST(Validation, CorpusWalk) {
  std::size_t opened = 0;
  for (const char* folder : {"qpdf", "pdfjs"}) {
    for (const auto& path : cos::testing::corpus_files(folder)) {
      const cos::SharedBuffer bytes = cos::testing::read_file(path);
      auto doc = cos::Document::open(bytes);
      // Files that cannot be opened are not counted. If none opens, the test is reported as
      // skipped and not as passed.
      if (!doc) continue;
      ++opened;
      DigestCache cache;
      const auto records = list_cached(*doc, bytes, {}, cache, kNow);
      bool invalid = false;
      for (const SignatureInfo& r : records) invalid = invalid || r.status == SignatureStatus::Invalid;
      // The other program runs just for files with an invalid record here. The comparison goes one
      // way: it finds signatures refused here and accepted there, not the reverse.
      if (!invalid) continue;
      const auto run = cos::testing::capture({"pdfsig", "-nocert", path.string()});
      if (run) {
        EXPECT_EQ(run->out.find("Signature is Valid"), std::string::npos) << path;
      }
    }
  }
  if (opened == 0) GTEST_SKIP() << "no corpus";
}

TEST(Validation, ThreadsSharingOneCacheAgree) {
  const cos::SharedBuffer bytes = make(Recipe{}).bytes;
  const cos::Document doc = testing::must_open(bytes);
  DigestCache cache;
  // This first call fills the cache on one thread, so the threads start from stored results and
  // compare their answers with one that was computed without any contention.
  const std::string expected = verdict(list_cached(doc, bytes, {}, cache, kNow).at(0));
  // The threads count their disagreements and leave the assertions to the main thread. The counter
  // is atomic because eight threads may raise it at the same moment.
  std::atomic<int> disagreements = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        const auto records = list_cached(doc, bytes, {}, cache, kNow);
        if (records.size() != 1 || verdict(records[0]) != expected) ++disagreements;
      }
    });
  // The threads hold references to the locals of this test, and a std::thread destroyed before
  // being joined ends the program, so the joins come before anything is checked.
  for (std::thread& t : threads) t.join();
  // Agreement alone would also hold if all answers were wrong in the same way, so the common
  // answer is checked as well.
  EXPECT_EQ(expected, intact());
  EXPECT_EQ(disagreements.load(), 0);
}

}  // namespace
}  // namespace tavrel::sign::pdf
