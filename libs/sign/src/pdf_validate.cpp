// Validating every signature of a document: the record of each field with
// its place and dictionary texts, the byte-range check, the CMS check of the
// signer and its digest, and the document time-stamps no field holds. Each
// problem becomes the record's status and a message line; nothing is thrown
// at the caller for what the file holds.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "annot/dict.h"
#include "cos/parser.h"
#include "model/page.h"
#include "platform/text.h"
#include "scan_reader.h"
#include "sign/cms.h"
#include "sign/pdf.h"
#include "sign/timestamp.h"
#include "sign/validation.h"

namespace tavrel::sign::pdf {

namespace {

constexpr std::string_view kAltered = "The document has been altered or corrupted since the signature was applied.";

bool is_pdf_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A /ByteRange number as an offset: the fraction dropped, 2^64 and more the
// largest offset.
std::uint64_t offset_of(double v) {
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// Whether the object `holder` is stored uncompressed, unedited, and starts
// before `gap` in the file: only then can the signed bytes contain it.
bool holds_before(const cos::Document& doc, std::optional<std::uint32_t> holder, std::uint64_t gap) {
  if (!holder || doc.is_edited(*holder)) return false;
  const auto entry = doc.xref_entry(*holder);
  if (!entry || entry->kind != cos::XrefEntry::Kind::InUse) return false;
  const std::uint64_t start = entry->offset + doc.header_offset();
  return start >= entry->offset && start < gap;
}

// The signature dictionary that /V names, read key by key when the object
// parser refuses it whole (a NaN in /ByteRange, a letter in /Contents): a
// damaged value makes a damaged signature, not an empty field. Strings of
// an encrypted file stay undecrypted here, so only /Contents, which is
// never encrypted, is kept of them.
std::optional<cos::Dict> read_key_by_key(const cos::Document& doc, const cos::SharedBuffer& data,
                                         const cos::Object& v) {
  const auto ref = v.as_ref();
  if (!ref || doc.is_edited(ref->num)) return std::nullopt;
  const auto entry = doc.xref_entry(ref->num);
  if (!entry || entry->kind != cos::XrefEntry::Kind::InUse || entry->gen != ref->gen) return std::nullopt;
  const std::uint64_t at = entry->offset + doc.header_offset();
  if (at < entry->offset || at >= data->size()) return std::nullopt;
  auto dict = cos::parser::readable_entries(data->span(), at);
  if (dict && doc.handlers()[0]) {
    cos::Dict kept;
    for (const auto& [key, value] : *dict)
      if (key == "Contents" || !value.as_string()) kept.set(key, value);
    dict = std::move(kept);
  }
  return dict;
}

// Each page's annotation references to the page's index: only the pages
// with an /Annots entry are read in full.
std::unordered_map<cos::ObjRef, std::size_t> page_map(const cos::Document& doc) {
  std::unordered_map<cos::ObjRef, std::size_t> map;
  const model::PageRefs pages = model::page_refs_with(doc, "Annots");
  for (const std::size_t i : pages.with_key) {
    const cos::SharedObject page = doc.get(pages.refs[i].num);
    const cos::Dict* d = page->dict_of();
    const cos::Object* annots = d ? d->get("Annots") : nullptr;
    if (!annots) continue;
    const cos::SharedObject list = doc.resolve(*annots);
    if (const cos::Array* array = list->as_array())
      for (const cos::Object& element : *array)
        if (const auto ref = element.as_ref()) map[*ref] = i;
  }
  return map;
}

void place(SignatureInfo& record, const cos::Document& doc, const Field& field,
           const std::unordered_map<cos::ObjRef, std::size_t>& pages) {
  if (field.widgets.empty()) return;
  const auto& [reference, widget] = field.widgets.front();
  if (reference)
    if (auto it = pages.find(*reference); it != pages.end()) record.page = it->second;
  if (!record.page)
    if (const cos::Object* p = widget.get("P"))
      if (const auto ref = p->as_ref())
        if (auto refs = annot::page_refs(doc))
          if (auto it = std::find(refs->begin(), refs->end(), *ref); it != refs->end())
            record.page = static_cast<std::size_t>(it - refs->begin());
  const auto rect = nums(doc, widget, "Rect");
  if (!rect || rect->size() != 4) return;
  const double x0 = std::fmin((*rect)[0], (*rect)[2]), x1 = std::fmax((*rect)[0], (*rect)[2]);
  const double y0 = std::fmin((*rect)[1], (*rect)[3]), y1 = std::fmax((*rect)[1], (*rect)[3]);
  record.rect = std::array<double, 4>{x0, y0, x1, y1};
  record.visible = x1 - x0 > 0.5 && y1 - y0 > 0.5;
}

// The time-stamp token of the signer's unsigned attributes: its problems
// become lines that leave the status as it is; its time is trusted when its
// authority is trusted, issued for time-stamping and valid then, and is
// otherwise given back as unverified, with what is wrong with its authority.
std::optional<UnverifiedTimestamp> check_embedded_timestamp(SignatureInfo& record, const cms::SignedData& sd,
                                                            const std::vector<x509::Certificate>& trusted) {
  if (!sd.signer.timestamp_token) return std::nullopt;
  const Bytes& bytes = *sd.signer.timestamp_token;
  auto token = timestamp::parse_token(bytes);
  if (!token) {
    record.messages.push_back(
        fmt::format("The signature's timestamp token could not be verified ({}).", token.error().display()));
    return std::nullopt;
  }
  if (token->digest.digest({ByteView(sd.signer.signature)}) != token->imprint) {
    record.messages.emplace_back("The signature's timestamp token does not cover the signature value.");
    return std::nullopt;
  }
  const auto authority = token->signer_certificate();
  if (!authority || !trusted_authority(*authority, timestamp::token_certs(bytes), trusted, token->gen_time))
    return UnverifiedTimestamp(token->gen_time);
  if (!timestamp::issued_for_timestamping(*authority))
    return UnverifiedTimestamp(token->gen_time,
                               "the timestamp authority's certificate is not issued for time-stamping");
  if (!authority->valid_at(token->gen_time))
    return UnverifiedTimestamp(token->gen_time,
                               "the timestamp authority's certificate was not valid at the time of timestamping");
  record.timestamp_time = token->gen_time;
  return std::nullopt;
}

// The signer that the dictionary's own /Contents names, for a signature whose
// byte range failed its tests: the verdict stays Invalid, and the person and
// certificate it claims are shown beside it.
void note_claimed_signer(SignatureInfo& record, const cos::Dict& signature) {
  const cos::Object* contents = signature.get("Contents");
  const cos::PdfString* text = contents ? contents->as_string() : nullptr;
  if (!text) return;
  const auto parsed =
      cms::SignedData::parse(ByteView(reinterpret_cast<const std::uint8_t*>(text->bytes.data()), text->bytes.size()));
  if (!parsed) return;
  const x509::Certificate* certificate = parsed->signer_certificate();
  if (!certificate) return;
  record.signer = certificate->subject.display_name();
  record.certificate = *certificate;
}

void check_cms(SignatureInfo& record, const cos::Document& doc, const cos::SharedBuffer& data, const TrustStore& trust,
               DigestCache& cache, const SignedRange& range, const der::Time& now) {
  auto parsed = cms::SignedData::parse(range.contents);
  if (!parsed) {
    if (parsed.error().kind() == SignError::Kind::NotSupported)
      record.mark_unknown(parsed.error().message());
    else
      record.mark_invalid(fmt::format("The signature could not be read ({}).", parsed.error().display()));
    return;
  }
  const cms::SignedData& sd = *parsed;
  for (const std::string_view note : sd.notes) record.messages.emplace_back(note);
  record.has_timestamp = sd.signer.has_timestamp;
  record.digest = sd.signer.digest;
  const std::optional<UnverifiedTimestamp> unverified = check_embedded_timestamp(record, sd, trust.certificates);

  const ByteView all = data->span();
  Bytes content_digest;
  if (!sd.content) {
    content_digest = cache.digest(sd.signer.digest, all, range.first_length, range.second_start, range.end);
  } else {
    const Bytes sha1 = cache.digest(keys::DigestAlg::Sha1, all, range.first_length, range.second_start, range.end);
    if (sha1 != *sd.content) {
      record.mark_invalid(std::string(kAltered));
      return;
    }
    content_digest = sd.signer.digest.digest({ByteView(*sd.content)});
  }
  if (sd.signer.message_digest && *sd.signer.message_digest != content_digest) {
    record.mark_invalid(std::string(kAltered));
    return;
  }
  const x509::Certificate* certificate = sd.signer_certificate();
  if (!certificate) {
    record.mark_invalid("The signer's certificate is not in the signature.");
    return;
  }
  const keys::DigestAlg named = sd.signer.signature_algorithm.digest.value_or(sd.signer.digest);
  record.algorithm = fmt::format("{} with {}", certificate->public_key.describe(), named.name());
  record.signer = certificate->subject.display_name();

  keys::Notes notes;
  auto verified = sd.verify_signature_noting(certificate->public_key, content_digest, notes);
  if (!verified || !*verified) {
    record.certificate = *certificate;
    if (!verified && verified.error().kind() == SignError::Kind::NotSupported)
      record.mark_unknown(verified.error().message());
    else if (!verified)
      record.mark_invalid(fmt::format("The signature could not be checked ({}).", verified.error().display()));
    else
      record.mark_invalid("The signature value does not match the signer's certificate: the signature is corrupt.");
    return;
  }
  for (const std::string_view note : notes) record.messages.emplace_back(note);
  finish_validation(doc, data, trust.certificates, record, cache, range.end, *certificate, sd.certificates,
                    sd.signer.signing_time, unverified, now);
}

}  // namespace

void SignatureInfo::mark_invalid(std::string message) {
  status = SignatureStatus::Invalid;
  messages.push_back(std::move(message));
}

void SignatureInfo::mark_unknown(std::string_view detail) {
  status = SignatureStatus::Unknown;
  messages.push_back(fmt::format("Tavrel can't check this signature yet: {}.", detail));
}

std::optional<Bytes> unhex(ByteView text) {
  Bytes out;
  out.reserve(text.size() / 2 + 1);
  int high = -1;
  for (const std::uint8_t c : text) {
    if (is_pdf_space(c)) continue;
    const int v = hex_value(c);
    if (v < 0) return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<std::uint8_t>(high << 4));
  return out;
}

std::optional<SignedRange> check_byte_range(SignatureInfo& record, const cos::Document& doc,
                                            std::optional<std::uint32_t> holder, const cos::Dict& signature,
                                            const cos::SharedBuffer& data, DigestCache& cache,
                                            const RangeTexts& texts) {
  const auto numbers = nums(doc, signature, "ByteRange");
  if (!numbers || numbers->size() != 4 ||
      std::any_of(numbers->begin(), numbers->end(), [](double v) { return !(v >= 0); })) {
    record.mark_invalid(std::string(texts.no_range));
    return std::nullopt;
  }
  const std::uint64_t a = offset_of((*numbers)[0]), b = offset_of((*numbers)[1]);
  const std::uint64_t c = offset_of((*numbers)[2]), d = offset_of((*numbers)[3]);
  const ByteView all = data->span();
  const std::uint64_t end = c + d;
  if (a != 0 || c < b || end < c || end > all.size() || c - b < 2) {
    // A range that claims more than the file still says where its signed
    // version ends: that version is then the whole file.
    if (end >= c && end > all.size()) record.covered_length = end;
    record.mark_invalid(std::string(texts.mismatch));
    return std::nullopt;
  }
  if (all[b] != '<' || all[c - 1] != '>' || !holds_before(doc, holder, b)) {
    record.mark_invalid(std::string(texts.not_excluded));
    return std::nullopt;
  }
  auto contents = unhex(all.subspan(static_cast<std::size_t>(b + 1), static_cast<std::size_t>(c - b - 2)));
  if (!contents) {
    record.mark_invalid(std::string(texts.not_hex));
    return std::nullopt;
  }
  // The gap must be this dictionary's own /Contents, not another's.
  const cos::Object* own = signature.get("Contents");
  const cos::PdfString* own_string = own ? own->as_string() : nullptr;
  if (!own_string || own_string->bytes.size() != contents->size() ||
      !std::equal(contents->begin(), contents->end(), own_string->bytes.begin(),
                  [](std::uint8_t x, char y) { return x == static_cast<std::uint8_t>(y); })) {
    record.mark_invalid(std::string(texts.not_excluded));
    return std::nullopt;
  }
  record.covered_length = end;
  const auto version = cache.revision(data, end);
  record.revision = version ? std::max<std::uint32_t>(1, static_cast<std::uint32_t>(version->revisions().size())) : 1;
  return SignedRange{b, c, end, std::move(*contents)};
}

std::vector<SignatureInfo> list_cached(const cos::Document& doc, const cos::SharedBuffer& data, const TrustStore& trust,
                                       DigestCache& cache, const der::Time& now) {
  std::vector<SignatureInfo> records;
  if (!data) return records;
  const std::vector<Field> fields = sig_fields(doc);
  // The pages of the annotations place the fields' widgets: a document
  // without signature fields makes no table of them (a page of a few
  // hundred thousand links would make one of megabytes).
  std::unordered_map<cos::ObjRef, std::size_t> annotation_pages;
  if (!fields.empty()) annotation_pages = page_map(doc);
  std::unordered_set<cos::ObjRef> held;
  for (const Field& field : fields)
    if (const cos::Object* v = field.dict.get("V"))
      if (const auto ref = v->as_ref()) held.insert(*ref);

  for (const Field& field : fields) {
    SignatureInfo& record = records.emplace_back();
    record.field_name = field.name;
    place(record, doc, field, annotation_pages);
    const cos::Object* v = field.dict.get("V");
    if (!v) continue;
    const cos::SharedObject value = doc.resolve(*v);
    const cos::Dict* signature = value->dict_of();
    std::optional<cos::Dict> damaged;
    if (!signature && (damaged = read_key_by_key(doc, data, *v))) signature = &*damaged;
    if (!signature) continue;
    record.is_signed = true;
    std::optional<std::uint32_t> holder;
    if (const auto ref = v->as_ref())
      holder = ref->num;
    else if (field.reference)
      holder = field.reference->num;

    if (is_doc_timestamp(*signature)) {
      record.subfilter = "ETSI.RFC3161";
      record.doc_timestamp = record.has_timestamp = true;
      validate_doc_timestamp(doc, data, holder, *signature, record, cache, trust.certificates);
      continue;
    }
    record.date = text(doc, *signature, "M");
    record.reason = text(doc, *signature, "Reason");
    record.location = text(doc, *signature, "Location");
    record.contact = text(doc, *signature, "ContactInfo");
    if (const cos::Object* sub = signature->get("SubFilter"))
      if (const auto name = sub->as_name()) record.subfilter = platform::utf8_lossy(*name);
    record.signer = text(doc, *signature, "Name");
    if (const auto level = docmdp_permission(doc, *signature)) {
      record.certified = true;
      record.docmdp_permission = *level;
    }
    const auto range = check_byte_range(record, doc, holder, *signature, data, cache, kSignatureRangeTexts);
    if (!range) {
      note_claimed_signer(record, *signature);
      continue;
    }
    if (record.subfilter == "adbe.x509.rsa_sha1") {
      validate_x509_rsa_sha1(doc, data, trust.certificates, *signature, record, cache, range->first_length,
                             range->second_start, range->end, range->contents, now);
      continue;
    }
    check_cms(record, doc, data, trust, cache, *range, now);
  }

  ScanReader reader(doc);
  for (const std::uint32_t num : cache.timestamp_candidates(doc)) {
    if (held.contains(cos::ObjRef{num, doc.generation(num)})) continue;
    auto loaded = reader.try_get(num);
    if (!loaded) continue;
    const cos::Dict* d = (*loaded)->dict_of();
    if (!d || !is_doc_timestamp(*d) || !d->contains("ByteRange")) continue;
    SignatureInfo& record = records.emplace_back();
    record.field_name = "DocumentTimestamp";
    record.is_signed = record.doc_timestamp = record.has_timestamp = true;
    record.subfilter = "ETSI.RFC3161";
    validate_doc_timestamp(doc, data, num, *d, record, cache, trust.certificates);
  }
  return records;
}

}  // namespace tavrel::sign::pdf
