// Validating the signatures of an open document: the per-document cache of
// byte-range digests, signed versions and document time-stamp candidates,
// the validation record of one signature with its byte-range checks, and the
// listing that validates every signature field.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cos/bytes.h"
#include "cos/document.h"
#include "cos/object.h"
#include "sign/der.h"
#include "sign/digest.h"
#include "sign/x509.h"

namespace tavrel::sign::pdf {

// The cheap content key of a byte prefix: SHA-256 over 64 windows of at most
// 1024 bytes spread evenly over the data, then the length as 8 bytes
// big-endian. A sample, not a digest of every byte.
std::array<std::uint8_t, 32> fingerprint(ByteView data);

// /SubFilter is the name ETSI.RFC3161 and /Type the name Sig or DocTimeStamp
// (first entries, exact bytes).
bool is_doc_timestamp(const cos::Dict& dict);

// The document time-stamp dictionaries (with a /ByteRange) among the listed
// edited objects, each with its current generation; none when one of them
// cannot be judged without reading everything (it was a stream in the file,
// or does not read).
std::optional<std::vector<cos::ObjRef>> changed_timestamp_candidates(const cos::Document& doc,
                                                                     const std::vector<std::uint32_t>& numbers);

// What the validations of one open document share. Safe to use from several
// threads: each part has a lock of its own, held only for its lookups and
// inserts (and for a candidate scan), never two at once. A part that an
// exception leaves while locked is not used again.
class DigestCache {
 public:
  DigestCache() = default;
  DigestCache(const DigestCache&) = delete;
  DigestCache& operator=(const DigestCache&) = delete;

  // The digest of data[0, first_length) followed by data[second_start, end);
  // the caller guarantees first_length <= second_start <= end <= size.
  Bytes digest(keys::DigestAlg alg, ByteView data, std::uint64_t first_length, std::uint64_t second_start,
               std::uint64_t end);
  // data[0, end) parsed as a document, decoding within 1 GiB; none when it
  // does not parse (and then nothing is kept). The whole of a shared buffer
  // is parsed without a copy.
  std::optional<cos::Document> revision(const cos::SharedBuffer& data, std::uint64_t end);
  // The ascending object numbers of the document's time-stamp candidates:
  // the last scan merged with the edited objects where that is safe, a
  // full scan otherwise.
  std::vector<std::uint32_t> timestamp_candidates(const cos::Document& doc);
  // After `before` was saved as an update appended to the file it was read
  // from, and the saved file read back as `after`: the candidates `from`
  // last found for `before` serve `after` here, with every object whose
  // cross-reference entry the update changed (and every object `before`
  // had edited) checked again at the next scan. Nothing is carried unless
  // the candidates are for `before`'s file, `after` begins with that file's
  // bytes (as the sampled fingerprint tells) and was read without repair,
  // and no more objects than a merge takes need checking.
  void carry_candidates(DigestCache& from, const cos::Document& before, const cos::Document& after);

  // Entries held, for tests.
  std::size_t digest_entries();
  std::size_t revision_entries();
  bool candidates_stored();

 private:
  using DigestKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint8_t, std::array<std::uint8_t, 32>>;
  using RevisionKey = std::pair<std::uint64_t, std::array<std::uint8_t, 32>>;
  struct TimestampCandidates {
    std::vector<std::uint32_t> numbers;
    std::vector<cos::ObjRef> candidates;
    std::weak_ptr<const void> source;
  };
  template <class T>
  struct Part {
    std::mutex mutex;
    bool broken = false;
    T value{};
  };
  Part<std::vector<std::pair<DigestKey, Bytes>>> digests_;
  Part<std::vector<std::pair<RevisionKey, cos::Document>>> revisions_;
  Part<std::optional<TimestampCandidates>> candidates_;
};

enum class SignatureStatus : std::uint8_t { Valid, Unknown, Invalid };

// The changes made after a signature: none, permitted ones (with their
// kinds) or ones the signature does not permit.
struct Modification {
  enum class Kind : std::uint8_t { None, Allowed, Disallowed };
  Kind kind = Kind::None;
  std::vector<std::string> kinds;
  friend bool operator==(const Modification&, const Modification&) = default;
};

// Comparing a signed version with the current document. The kinds of change
// are fixed lower-case texts ("form fill", "comments", ...).

// The role under which an object of a document security store was reached.
enum class DssRole : std::uint8_t { Store, List, Data, Vri, VriEntry };

// The bounds on hostile stores and arrays: steps of one store walk, and the
// array length up to which elements are compared pairwise.
inline constexpr std::size_t kDssWalkSteps = 100000;
inline constexpr std::size_t kGrowthPairwiseLimit = 10000;

// Every indirectly referenced object of the document's /DSS with the role
// it was reached under; a reference met twice is listed twice. At most
// kDssWalkSteps values are visited.
std::vector<std::pair<cos::ObjRef, DssRole>> dss_walk(const cos::Document& doc);

// Whether `new_value` (of `doc`) keeps everything `old_value` (of
// `signed_version`) had: arrays as sets, dictionaries key by key, nested
// values followed to depth 3.
bool only_grew(const cos::Document& doc, const cos::Document& signed_version, const cos::Object& old_value,
               const cos::Object& new_value, std::uint8_t depth);

// The references among the elements of the array that `value` is or names;
// empty for anything else.
std::vector<cos::ObjRef> refs(const cos::Document& doc, const cos::Object* value);

// A copy of the catalog's /AcroForm dictionary, followed once.
std::optional<cos::Dict> acroform(const cos::Document& doc);

// "signature" when every annotation listed is a signature widget, "form
// fill" when every one is a widget, else (and for none) "comments".
std::string_view added_annots(const cos::Document& doc, const std::vector<cos::ObjRef>& annots);

// "signature" when an AcroForm change only adds signature fields (or
// touches /SigFlags), else "form fill". `old` is the signed AcroForm; none:
// the signed version's own.
std::string_view acroform_kind(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                               const cos::Dict* old);

// The kind of one changed dictionary of `doc`; `old` is its signed
// dictionary, none when it is new.
std::string_view change_kind(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                             const cos::Dict* old);

// The changes of `doc` since `signed_version` (none: it could not be read),
// judged under a DocMDP level when `restricted`. Never gives None. Reads
// only objects whose cross-reference entries differ or that are edited.
Modification classify_changes(const cos::Document& doc, std::optional<cos::Document> signed_version, bool restricted,
                              std::uint8_t level);

// The user's trusted certificates.
struct TrustStore {
  std::vector<x509::Certificate> certificates;
};

// The validation result of one signature field, or of a document time-stamp
// that no field holds.
struct SignatureInfo {
  std::string field_name;
  // The 0-based page of the first widget.
  std::optional<std::size_t> page;
  // The first widget's /Rect, each pair ordered smaller first.
  std::optional<std::array<double, 4>> rect;
  bool visible = false;
  // The field holds a signature dictionary.
  bool is_signed = false;
  bool doc_timestamp = false;
  SignatureStatus status = SignatureStatus::Unknown;
  std::vector<std::string> messages;
  std::optional<std::string> signer;
  std::optional<x509::Certificate> certificate;
  std::vector<x509::Certificate> chain;
  // /M as written.
  std::optional<std::string> date;
  std::optional<der::Time> signing_time;
  std::optional<std::string> reason;
  std::optional<std::string> location;
  std::optional<std::string> contact;
  std::optional<std::string> subfilter;
  std::optional<std::string> algorithm;
  std::optional<keys::DigestAlg> digest;
  // The source revisions of the signed version (at least 1 once the byte
  // range passed), and where the signed version ends.
  std::uint32_t revision = 0;
  std::uint64_t covered_length = 0;
  bool has_timestamp = false;
  std::optional<der::Time> timestamp_time;
  bool certified = false;
  std::uint8_t docmdp_permission = 0;
  Modification modification;

  void mark_invalid(std::string message);
  // "Tavrel can't check this signature yet: {detail}."
  void mark_unknown(std::string_view detail);
};

// The hexadecimal /Contents between the angle brackets: white space skipped,
// a last single digit the high half of a final byte; none for any other
// character.
std::optional<Bytes> unhex(ByteView text);

// What the byte-range check gives for a signature that passes it.
struct SignedRange {
  std::uint64_t first_length = 0;
  std::uint64_t second_start = 0;
  std::uint64_t end = 0;
  Bytes contents;
};

// The four failure texts of one kind of signature.
struct RangeTexts {
  std::string_view no_range;
  std::string_view mismatch;
  std::string_view not_excluded;
  std::string_view not_hex;
};
inline constexpr RangeTexts kSignatureRangeTexts{
    "The signature has no valid byte range.", "The signature's byte range does not match the file.",
    "The signature's byte range does not exclude exactly its contents.", "The signature contents are not hexadecimal."};
inline constexpr RangeTexts kTimestampRangeTexts{
    "The timestamp has no valid byte range.", "The timestamp's byte range does not match the file.",
    "The timestamp's byte range does not exclude exactly its contents.", "The timestamp contents are not hexadecimal."};

// Checks /ByteRange and /Contents of the signature dictionary `signature`,
// which the object `holder` (the field's /V object, or the field itself
// when /V is inline; none when no object is known) carries. The range must
// leave out exactly the dictionary's own /Contents: the holder is an
// uncompressed object starting before the gap, and its /Contents string is
// the decoded gap; otherwise another signature's range and contents could
// be reused under this dictionary's texts. On success it sets
// `covered_length` and `revision`; on failure the record is marked Invalid
// (a range running past the file still sets `covered_length`).
std::optional<SignedRange> check_byte_range(SignatureInfo& record, const cos::Document& doc,
                                            std::optional<std::uint32_t> holder, const cos::Dict& signature,
                                            const cos::SharedBuffer& data, DigestCache& cache, const RangeTexts& texts);

// What the document security store says of one certificate.
struct RevocationAnswer {
  enum class Kind : std::uint8_t { NoAnswer, NotRevoked, Revoked };
  Kind kind = Kind::NoAnswer;
  // "CRL" or "OCSP" for each item read, in the order examined.
  std::vector<std::string> sources;
  // When revoked: the time the revoking item states.
  der::Time time;
};

// The bounds of reading the store: each stream is decoded within one byte
// more than an item may hold, and the streams of one store within 64 MiB in
// all; what does not fit is skipped as unreadable.
inline constexpr std::uint64_t kDssItemBound = (std::uint64_t{2} << 20) + 1;
inline constexpr std::uint64_t kDssStoreBound = std::uint64_t{64} << 20;

// The CRLs, then the OCSP responses, of the current document's /DSS judged
// for `certificate` under `issuer` at `at`: the first revoking item ends the
// lookup. Never fails; what does not read is skipped.
RevocationAnswer check_dss_revocation(const cos::Document& doc, const der::Time& at,
                                      const x509::Certificate& certificate, const x509::Certificate& issuer);

// An embedded time-stamp whose time is not trusted, with why, as the end of
// the sentence that reports it ("the timestamp authority is not in your
// list of trusted certificates").
struct UnverifiedTimestamp {
  UnverifiedTimestamp(der::Time at, std::string_view reason = kUntrustedAuthority) : time(at), why(reason) {}
  static constexpr std::string_view kUntrustedAuthority =
      "the timestamp authority is not in your list of trusted certificates";
  der::Time time;
  std::string_view why;
};

// The last stage of one signature whose value verified: the claimed signing
// time and the validation time (`now` when the signature has no time at
// all), the chain from the signature's certificates and the trusted ones,
// trust, revocation from the document security store, changes after
// signing (classified when anything but white space follows the signed
// version), the signer's validity and fitness, and the status with the
// lines that explain it.
void finish_validation(const cos::Document& doc, const cos::SharedBuffer& data,
                       const std::vector<x509::Certificate>& trusted, SignatureInfo& record, DigestCache& cache,
                       std::uint64_t end, const x509::Certificate& signer,
                       const std::vector<x509::Certificate>& certificates, const std::optional<der::Time>& signing_time,
                       const std::optional<UnverifiedTimestamp>& unverified_timestamp, const der::Time& now);

// The kinds joined with ", ".
std::string joined(const std::vector<std::string>& parts);

// Whether some certificate of the chain is, byte for byte, a trusted one.
bool holds_trusted(const x509::Chain& chain, const std::vector<x509::Certificate>& trusted);

// Whether the chain of a time-stamp authority's certificate, built at `at`
// through the certificates its token carries and then the trusted ones,
// holds a trusted certificate. Its fitness for time-stamping is the
// caller's to judge.
bool trusted_authority(const x509::Certificate& authority, const std::vector<x509::Certificate>& carried,
                       const std::vector<x509::Certificate>& trusted, const der::Time& at);

// The changes after the signed version that ends at `end`: None when only
// PDF white space follows it, else classify_changes of the current document.
Modification changes_after(const cos::Document& doc, const cos::SharedBuffer& data, DigestCache& cache,
                           std::uint64_t end, bool restricted, std::uint8_t level);

// The line on the record's modification ("signature" or "timestamp" as
// `what`); a disallowed one also makes the record Invalid.
void note_changes(SignatureInfo& record, std::string_view what);

// A signature of /SubFilter adbe.x509.rsa_sha1: the PKCS #1 value over the
// SHA-1 of the ranges [0, first_length) and [second_start, end) under the
// first certificate of /Cert; a value that verifies goes on to
// finish_validation with every certificate of /Cert.
void validate_x509_rsa_sha1(const cos::Document& doc, const cos::SharedBuffer& data,
                            const std::vector<x509::Certificate>& trusted, const cos::Dict& signature,
                            SignatureInfo& record, DigestCache& cache, std::uint64_t first_length,
                            std::uint64_t second_start, std::uint64_t end, ByteView contents, const der::Time& now);

// A document time-stamp held by the object `holder` (see check_byte_range):
// its byte range, token, imprint, the changes after it (never restricted),
// and its authority, which is trusted only when its certificate is issued
// for time-stamping. Gives the record its verdict.
void validate_doc_timestamp(const cos::Document& doc, const cos::SharedBuffer& data,
                            std::optional<std::uint32_t> holder, const cos::Dict& timestamp, SignatureInfo& record,
                            DigestCache& cache, const std::vector<x509::Certificate>& trusted);

// One record per signature field (in form order), then one per document
// time-stamp that no field holds (ascending object number). Never fails:
// every problem becomes a record's status and messages. `now` is the time
// at which a signature without any time of its own is judged.
std::vector<SignatureInfo> list_cached(const cos::Document& doc, const cos::SharedBuffer& data, const TrustStore& trust,
                                       DigestCache& cache, const der::Time& now);

}  // namespace tavrel::sign::pdf
