// Signing a document: a working copy gets the signature field, its widget
// and appearance and the signature dictionary; it is written as one
// incremental update whose placeholders are then patched in place, so that
// no offset moves after writing and the source is never copied.
#include <fmt/format.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "annot/dict.h"
#include "cos/writer.h"
#include "crypt/security.h"
#include "platform/text.h"
#include "sign/cms.h"
#include "sign/pdf.h"
#include "sign/timestamp.h"

namespace tavrel::sign::pdf {

namespace {

using cos::Dict;
using cos::Object;
using cos::ObjRef;

// The braces take the refused action. The text is constexpr because fmt checks a format string at
// compile time.
constexpr std::string_view kTemplate =
    "the document's security settings don't allow {}; open it with the permissions password, or sign an existing "
    "signature field";

// A view of the same bytes, nothing copied: it holds while `bytes` does.
std::string_view as_text(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The offset of the first occurrence of `needle` at or after `from`.
std::optional<std::size_t> find(ByteView hay, std::string_view needle, std::size_t from = 0) {
  // The first test keeps the subtraction in the second from wrapping below zero, so a needle
  // longer than what is left is simply not found.
  if (from > hay.size() || needle.size() > hay.size() - from) return std::nullopt;
  const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  if (!at) return std::nullopt;
  // The offset counts from the start of `hay`, not from `from`, so callers can use a result as the
  // next starting point.
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - hay.data());
}

SignError refusal(std::string text) { return SignError::invalid(std::move(text)); }

// For text a person reads, such as names and reasons. The date and /Contents go through
// Object::string instead, as raw bytes.
Object text_string(std::string_view utf8) { return Object(cos::PdfString::text(utf8)); }

// An option that is unset, empty or all white space counts as not given, and signature_dict leaves
// its entry out.
bool blank(const std::optional<std::string>& text) { return !text || platform::trim_white_space(*text).empty(); }

// The elements of an array value, following one reference.
cos::Array elements(const cos::Document& doc, const Object* value) {
  // A missing entry, or one that leads to something other than an array, gives an empty list, so
  // add_field can append without a special case.
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  if (const cos::Array* a = resolved->as_array()) return *a;
  return {};
}

// /Perms /DocMDP of the catalog allows no change.
bool certified_without_changes(const cos::Document& doc) {
  // A missing link anywhere on the way from the catalog to the signature dictionary means that the
  // document is not certified.
  const auto root = doc.root();
  if (!root) return false;
  const Dict* catalog = doc.get(*root)->dict_of();
  if (!catalog) return false;
  const Object* perms_entry = catalog->get("Perms");
  if (!perms_entry) return false;
  const cos::SharedObject perms = doc.resolve(*perms_entry);
  const Dict* perms_dict = perms->dict_of();
  if (!perms_dict) return false;
  const Object* mdp_entry = perms_dict->get("DocMDP");
  if (!mdp_entry) return false;
  const cos::SharedObject signature = doc.resolve(*mdp_entry);
  const Dict* signature_dict = signature->dict_of();
  // Level 1 alone blocks a new signature. Levels 2 and 3 pass, and so does a DocMDP reference
  // without a readable /P, which docmdp_permission reports as 2.
  return signature_dict && docmdp_permission(doc, *signature_dict) == 1;
}

// Runs before anything is cloned or written. The permission bits count when the document was
// opened as user; the certification test applies to whoever opened it.
SignResult<void> check_permissions(const cos::Document& doc, const SignOptions& options) {
  if (doc.encryption_changed())
    return std::unexpected(refusal("save the document's new security settings before signing it"));
  const auto& handler = doc.handlers()[0];
  if (handler && handler->opened_as_user()) {
    // Unsigned, so that the masks below test plain bits of a value the file stores as a signed
    // number.
    const auto p = static_cast<std::uint32_t>(handler->dict().p);
    // Signing an existing field needs either bit 0x20 or bit 0x100, while a new field needs both
    // 0x08 and 0x20. With 0x100 alone set, an existing field can be signed but none can be added.
    if (options.field) {
      if ((p & 0x20u) == 0 && (p & 0x100u) == 0)
        return std::unexpected(
            refusal("the document's security settings don't allow filling in form fields or signing; open it with "
                    "the permissions password to sign it"));
    } else if ((p & 0x08u) == 0 || (p & 0x20u) == 0) {
      return std::unexpected(refusal(fmt::format(kTemplate, "adding new signature fields")));
    }
    // Certifying needs bit 0x08 as well, even in an existing field, where the test above did not
    // ask for it.
    if (options.certify && (p & 0x08u) == 0) return std::unexpected(refusal(fmt::format(kTemplate, "certifying it")));
  }
  // ISO 32000-1 forbids any change, new signatures included, to a document
  // certified with P 1.
  if (certified_without_changes(doc))
    return std::unexpected(refusal(
        "the document is certified with no changes allowed; a new signature would invalidate its certification"));
  return {};
}

// Builds the dictionary with two placeholders, /ByteRange and /Contents. Both must take up their
// final width now, as sign_inner later overwrites them without moving a byte.
Dict signature_dict(const SignOptions& options, std::size_t n, std::string_view name) {
  Dict d;
  d.set("Type", Object::name("Sig"));
  d.set("Filter", Object::name("Adobe.PPKLite"));
  d.set("SubFilter", Object::name("ETSI.CAdES.detached"));
  // Ten digits hold the room for each offset. The printed form must stay equal to
  // kByteRangePlaceholder, which digest_head and locate search for. The last value exceeds 32
  // bits, hence the 64-bit integers.
  d.set("ByteRange", Object(cos::Array{Object(0), Object(std::int64_t{1111111111}), Object(std::int64_t{2222222222}),
                                       Object(std::int64_t{3333333333})}));
  // Written as a hex string, n zero bytes become 2n digits "0" between angle brackets, the run
  // that locate looks for. `n` must be the same value in both places.
  d.set("Contents", Object::string(std::string(n, '\0'), true));
  d.set("M", Object::string(options.date));
  d.set("Name", text_string(name));
  if (!blank(options.reason)) d.set("Reason", text_string(*options.reason));
  if (!blank(options.location)) d.set("Location", text_string(*options.location));
  if (!blank(options.contact)) d.set("ContactInfo", text_string(*options.contact));
  d.set("Prop_Build", Object(Dict{{"App", Object(Dict{{"Name", Object::name("Tavrel")}})}}));
  // The reference makes this a certification signature. It is one half: sign_inner also points
  // /Perms of the catalog at the same object.
  if (options.certify) {
    // A level out of range is moved to the nearest valid one: 0 becomes 1 and 5 becomes 3.
    const std::int64_t p = std::clamp<std::int64_t>(options.mdp_level, 1, 3);
    Dict params{{"Type", Object::name("TransformParams")}, {"P", Object(p)}, {"V", Object::name("1.2")}};
    Dict reference{{"Type", Object::name("SigRef")},
                   {"TransformMethod", Object::name("DocMDP")},
                   {"TransformParams", Object(std::move(params))}};
    d.set("Reference", Object(cos::Array{Object(std::move(reference))}));
  }
  return d;
}

// Carries an error of the document layer over into a SignError, so that callers here can return it
// as their own.
SignResult<void> cos_result(cos::CosResult<void> r) {
  if (!r) return std::unexpected(SignError::from_cos(std::move(r.error())));
  return {};
}

// The new field: merged with its widget on the chosen page, listed in the
// page's /Annots and the form's /Fields. Its widget's reference.
SignResult<ObjRef> add_field(cos::Document& copy, ObjRef root, ObjRef signature, const std::vector<ObjRef>& pages,
                             const SignOptions& options) {
  // The index counts from zero, the message from one: index 4 in a four-page document reports page
  // 5.
  if (options.page_index >= pages.size())
    return std::unexpected(refusal(fmt::format("page {} does not exist", options.page_index + 1)));
  std::string name;
  if (options.new_field_name) {
    name = *options.new_field_name;
  } else {
    // A set, as a form may hold tens of thousands of signature fields.
    std::unordered_set<std::string> taken;
    // The fields are temporaries of this loop, so their names can be moved out rather than copied.
    for (Field& f : sig_fields(copy)) taken.insert(std::move(f.name));
    // Takes the lowest free number: with Signature1 and Signature3 taken, the new field is
    // Signature2. The loop ends because the set is finite.
    for (std::uint64_t k = 1;; ++k) {
      name = fmt::format("Signature{}", k);
      if (!taken.contains(name)) break;
    }
  }
  const ObjRef page = pages[options.page_index];
  // Without a rectangle the widget has no area, so the signature shows nothing on the page.
  // sign_inner passes the same zero box to the appearance.
  const std::array<double, 4> rect = options.rect.value_or(std::array<double, 4>{0, 0, 0, 0});
  Dict widget;
  widget.set("Type", Object::name("Annot"));
  widget.set("Subtype", Object::name("Widget"));
  widget.set("FT", Object::name("Sig"));
  widget.set("T", text_string(name));
  // A reference to the signature dictionary, which sign_inner has already added to the copy. Field
  // and widget share this one dictionary, so it carries both /T with /FT and /Subtype with /Rect.
  widget.set("V", Object(signature));
  widget.set("Rect", Object(cos::Array{Object(rect[0]), Object(rect[1]), Object(rect[2]), Object(rect[3])}));
  widget.set("P", Object(page));
  // 128 + 4: the annotation flags Locked and Print.
  widget.set("F", Object(132));
  // The widget is a new object, so its generation is 0. From here on it is known by this
  // reference, which goes into both lists below.
  const ObjRef w{copy.add(std::move(widget)), 0};

  // The page's annotations: an array object of its own is rewritten, the
  // page itself only for an inline array.
  const cos::SharedObject page_object = copy.get(page);
  const Dict* page_dict = page_object->dict_of();
  const Object* annots = page_dict ? page_dict->get("Annots") : nullptr;
  // If the reference does not lead to an array, the new list starts empty and holds just this
  // widget.
  if (const auto ref = annots ? annots->as_ref() : std::nullopt) {
    cos::Array list;
    if (const cos::Array* a = copy.get(*ref)->as_array()) list = *a;
    list.push_back(Object(w));
    copy.set(ref->num, ref->gen, Object(std::move(list)));
  } else {
    cos::Array list;
    if (const cos::Array* a = annots ? annots->as_array() : nullptr) list = *a;
    list.push_back(Object(w));
    if (auto r = cos_result(copy.update_dict(page.num, page.gen, [&](Dict& d) { d.set("Annots", Object(list)); })); !r)
      return std::unexpected(r.error());
  }

  // The form.
  const cos::SharedObject catalog_object = copy.get(root);
  // A copy of its own, as `acroform` points into it while the document is being changed below.
  const Dict catalog = catalog_object->dict_of() ? *catalog_object->dict_of() : Dict{};
  const Object* acroform = catalog.get("AcroForm");
  const auto form_ref = acroform ? acroform->as_ref() : std::nullopt;
  // Stays empty when the document has no form yet; the entries set below then make up the whole
  // form.
  Dict form;
  if (form_ref) {
    if (const Dict* d = copy.get(*form_ref)->dict_of()) form = *d;
  } else if (const Dict* d = acroform ? acroform->as_dict() : nullptr) {
    form = *d;
  }
  // The list is resolved and stored back in the form directly. If /Fields was a reference, the
  // array object it named is left as it was.
  cos::Array fields = elements(copy, form.get("Fields"));
  fields.push_back(Object(w));
  form.set("Fields", Object(std::move(fields)));
  // 1 + 2: the document holds signatures, and it should be saved by appending.
  form.set("SigFlags", Object(3));
  // A form with its own object is replaced there. An inline or newly made form has no object, so
  // it is written through the catalog.
  if (form_ref) {
    copy.set(form_ref->num, form_ref->gen, Object(std::move(form)));
  } else if (auto r = cos_result(
                 copy.update_dict(root.num, root.gen, [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); }));
             !r) {
    return std::unexpected(r.error());
  }
  return w;
}

// The named existing field gets the signature; the reference its appearance
// goes to, and its box.
SignResult<std::pair<ObjRef, std::array<double, 4>>> use_field(cos::Document& copy, ObjRef root, ObjRef signature,
                                                               const std::string& name) {
  // The fields hold copies of their dictionaries, taken before the changes below. The copy of the
  // document can be updated while `it` and the widget are still in use.
  const std::vector<Field> fields = sig_fields(copy);
  const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  if (it == fields.end())
    return std::unexpected(refusal(fmt::format("there is no signature field {}", platform::quoted(name))));
  // An existing value is refused, not replaced, since overwriting it would drop the earlier
  // signature from the field.
  if (it->dict.contains("V"))
    return std::unexpected(refusal(fmt::format("the field {} is already signed", platform::quoted(name))));
  // The update rewrites objects by number, so a field written directly inside an array cannot be
  // given its value this way.
  if (!it->reference) return std::unexpected(refusal("the field is not an indirect object"));
  const ObjRef field = *it->reference;
  // The value is set before the widget is checked. That does no harm on refusal, as sign_inner
  // then gives up the whole copy.
  if (auto r = cos_result(copy.update_dict(field.num, field.gen, [&](Dict& d) { d.set("V", Object(signature)); })); !r)
    return std::unexpected(r.error());
  if (it->widgets.empty()) return std::unexpected(refusal("the field has no widget"));
  // The first widget gets the appearance. For a field merged with its widget that is the field
  // itself, which sig_fields lists ahead of its kids.
  const auto& [widget_ref, widget] = it->widgets.front();
  std::array<double, 4> box{0, 0, 0, 0};
  // A rectangle may name any two opposite corners, so they are put in order: [200 100 50 40]
  // becomes [50 40 200 100]. nums leaves out elements that are not numbers, hence the test for
  // four. Otherwise the box stays empty.
  if (const auto rect = nums(copy, widget, "Rect"); rect && rect->size() == 4) {
    const auto& r = *rect;
    box = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  }

  const cos::SharedObject catalog_object = copy.get(root);
  // Read from the working copy, so it already holds the /Perms entry set when certifying. It must
  // be read after that step, because the update below puts this whole dictionary back.
  Dict catalog = catalog_object->dict_of() ? *catalog_object->dict_of() : Dict{};
  std::optional<ObjRef> form_ref;
  if (Object* acroform = catalog.get_mut("AcroForm")) {
    // An inline form is changed inside this catalog copy and saved with it. For a form behind a
    // reference this does nothing, and the form's own object is updated further down.
    if (Dict* inline_form = acroform->as_dict_mut()) inline_form->set("SigFlags", Object(3));
    form_ref = acroform->as_ref();
  }
  if (auto r = cos_result(copy.update_dict(root.num, root.gen, [&](Dict& d) { d = catalog; })); !r)
    return std::unexpected(r.error());
  if (form_ref)
    if (auto r =
            cos_result(copy.update_dict(form_ref->num, form_ref->gen, [](Dict& d) { d.set("SigFlags", Object(3)); }));
        !r)
      return std::unexpected(r.error());
  // A widget written directly in /Kids has no reference; the field's is returned in its place.
  return std::pair{widget_ref.value_or(field), box};
}

// The source's part of the digest, read once a slice at a time and let go
// of behind (a mapped file's pages need not stay in memory). Also tells
// whether the source holds the byte-range placeholder text, alone or across
// the seam to the update: the one just written is in the update, so such a
// file has it twice.
bool digest_head(const cos::SharedBuffer& head, ByteView tail, keys::Digester& digest) {
  // With no source bytes there is nothing to hash and no seam.
  if (!head || head->empty()) return false;
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  const ByteView bytes = head->span();
  // One byte less than the placeholder: enough to complete a match that starts on the last byte of
  // a slice, too little to hold a whole one.
  const std::size_t overlap = kByteRangePlaceholder.size() - 1;
  // A source of 10 MiB is taken as 4, 4 and 2 MiB. The search reads past the slice, but hashing
  // and release stop at its end, so each byte enters the digest once and in order.
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t end = std::min(bytes.size(), at + kSlice);
    // Each search runs on into the next slice, so a text across two is seen.
    if (find(bytes.subspan(at, std::min(bytes.size(), end + overlap) - at), kByteRangePlaceholder)) return true;
    digest.update(bytes.subspan(at, end - at));
    head->release(at, end);
  }
  // Joins the end of the source to the start of the update. Neither piece can hold the whole text,
  // so a match here must cross the join.
  const std::size_t keep = std::min(bytes.size(), overlap);
  Bytes seam(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end());
  seam.insert(seam.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(std::min(tail.size(), overlap)));
  return find(seam, kByteRangePlaceholder).has_value();
}

// Writes two digits for each byte, 0x3A as "3A". The caller must have room for twice the size at
// `out`; sign_inner compares the size with n first.
void put_upper_hex(ByteView bytes, std::uint8_t* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const std::uint8_t b : bytes) {
    *out++ = static_cast<std::uint8_t>(kDigits[b >> 4]);
    *out++ = static_cast<std::uint8_t>(kDigits[b & 15]);
  }
}

// The CMS value with the authority's token over its signature value: a
// SHA-256 imprint whatever the signing algorithm.
SignResult<Bytes> with_timestamp(const Bytes& value, TimestampTransport& transport) {
  // The value is parsed again to get at its signature bytes, as these, not the document, are what
  // the token dates.
  auto parsed = cms::SignedData::parse(value);
  if (!parsed) return std::unexpected(parsed.error());
  const keys::DigestAlg sha256 = keys::DigestAlg::Sha256;
  auto query = timestamp::TimestampQuery::make(sha256, sha256.digest({ByteView(parsed->signer.signature)}));
  if (!query) return std::unexpected(query.error());
  auto request = query->encode();
  if (!request) return std::unexpected(request.error());
  auto response = transport.request(*request);
  if (!response) return std::unexpected(response.error());
  // The reply is read against the query it answers, so the query has to live until here.
  auto token = timestamp::parse_response(*response, *query);
  if (!token) return std::unexpected(token.error());
  return cms::attach_timestamp_token(value, token->der);
}

}  // namespace

// The room kept for the CMS value in bytes, fixed before it exists. Certificates of 1500 and 1200
// bytes give 8192 + 2700 = 10892, or 27276 with a timestamp. Too low a figure makes sign_inner
// refuse at the end; a higher one costs two digits in the file per byte.
std::size_t contents_size(const pkcs12::DigitalId& id, bool timestamp) {
  std::size_t n = 8192 + id.certificate.der.size();
  for (const x509::Certificate& c : id.chain) n += c.der.size();
  return n + (timestamp ? 16384 : 0);
}

// Elements may be references and are resolved one by one. Those that are not numbers are left out,
// so the result can be shorter than the array and callers must check its size.
std::optional<std::vector<double>> nums(const cos::Document& doc, const cos::Dict& entries, std::string_view key) {
  // The first entry of that key (Dict::get), should the file repeat it.
  const Object* entry = entries.get(key);
  if (!entry) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*entry);
  const cos::Array* array = value->as_array();
  if (!array) return std::nullopt;
  std::vector<double> out;
  out.reserve(array->size());
  for (const Object& element : *array)
    if (const auto number = doc.resolve(element)->as_f64()) out.push_back(*number);
  return out;
}

// The change level of a certification signature, from 1 to 3, or nothing if no reference names
// DocMDP. The first such reference decides. A /P of 0 gives 1 and a /P of 7 gives 3.
std::optional<std::uint8_t> docmdp_permission(const cos::Document& doc, const cos::Dict& signature) {
  const Object* reference = signature.get("Reference");
  if (!reference) return std::nullopt;
  const cos::SharedObject list = doc.resolve(*reference);
  const cos::Array* array = list->as_array();
  if (!array) return std::nullopt;
  for (const Object& element : *array) {
    const cos::SharedObject item = doc.resolve(element);
    const Dict* d = item->dict_of();
    if (!d) continue;
    const Object* method = d->get("TransformMethod");
    if (!method || !method->is_name("DocMDP")) continue;
    const Object* params_entry = d->get("TransformParams");
    // 2 is the standard's default when the level is not given; the two returns below use it for
    // the same reason.
    if (!params_entry) return 2;
    const cos::SharedObject params = doc.resolve(*params_entry);
    const Dict* pd = params->dict_of();
    const Object* p_entry = pd ? pd->get("P") : nullptr;
    if (!p_entry) return 2;
    const cos::SharedObject p = doc.resolve(*p_entry);
    // as_int takes Integers and finite Reals without a fraction, saturated.
    if (const auto level = p->as_int()) return static_cast<std::uint8_t>(std::clamp<std::int64_t>(*level, 1, 3));
    return 2;
  }
  return std::nullopt;
}

// Works on the update alone, and its offsets count from there; sign_inner adds the length of the
// source. It must run before either placeholder is patched.
SignResult<Placeholders> locate(ByteView bytes, std::size_t n) {
  // The text has to occur exactly once. With a second one there would be no telling which to
  // patch, so the search goes on one byte after the first match.
  const auto range = find(bytes, kByteRangePlaceholder);
  if (!range || find(bytes, kByteRangePlaceholder, *range + 1))
    return std::unexpected(refusal("ByteRange placeholder not found"));
  const std::size_t r = *range;
  // The last "obj" that ends at or before r.
  std::optional<std::size_t> obj;
  // Walks back from the placeholder, so the nearest object header wins. That start and the
  // "endobj" after the placeholder bound the search for /Contents, which may stand on either side
  // of /ByteRange.
  for (std::size_t end = r; end >= 3; --end)
    if (as_text(bytes.subspan(end - 3, 3)) == "obj") {
      obj = end - 3;
      break;
    }
  if (!obj) return std::unexpected(refusal("signature object not found"));
  const auto endobj = bytes.size() - r < 6 ? std::nullopt : find(bytes, "endobj", r);
  if (!endobj) return std::unexpected(refusal("unterminated signature object"));
  // "<", 2n zeros, ">": searched for as the zeros, the brackets checked
  // around each run found.
  const std::size_t length = 2 * n + 2;
  for (std::size_t at = *obj; at < *endobj;) {
    const auto open = find(bytes.first(*endobj), "<", at);
    // If the text no longer fits before "endobj", no later "<" can fit either.
    if (!open || *open + length > *endobj) break;
    const ByteView candidate = bytes.subspan(*open + 1, 2 * n);
    // The first byte that is not "0". For the "<<" that opens a dictionary this is the second
    // bracket, so the search moves on by one byte and tries that one next.
    const auto zeros = std::find_if(candidate.begin(), candidate.end(), [](std::uint8_t b) { return b != '0'; });
    if (zeros == candidate.end() && bytes[*open + 1 + 2 * n] == '>') return Placeholders{r, *open, *open + length};
    // No "<" among the zeros just read: the next candidate starts after them.
    at = *open + 1 + static_cast<std::size_t>(zeros - candidate.begin());
  }
  return std::unexpected(refusal("Contents placeholder not found"));
}

// All changes go to a clone, so `doc` stays as it was and any failure just drops the copy. The
// order is fixed: add the objects, write the update, patch /ByteRange, hash, sign, and fill in
// /Contents last.
SignResult<cos::SharedBuffer> sign_inner(const cos::Document& doc, const pkcs12::DigitalId& id,
                                         const SignOptions& options, TimestampTransport* transport) {
  if (auto allowed = check_permissions(doc, options); !allowed) return std::unexpected(allowed.error());
  cos::Document copy = doc.clone();
  const auto root = copy.trailer().reference("Root");
  if (!root) return std::unexpected(refusal("the document has no catalog"));

  // A P-384 key is paired with SHA-384, and other keys use SHA-256. The same choice serves the
  // document digest and the CMS value.
  const keys::DigestAlg digest = std::holds_alternative<keys::PrivateKey::P384>(id.key.inner())
                                     ? keys::DigestAlg::Sha384
                                     : keys::DigestAlg::Sha256;
  // Used three times: for the width of the placeholder, for finding it, and for the final size
  // check.
  const std::size_t n = contents_size(id, transport != nullptr);
  const std::string name = id.certificate.subject.display_name();

  // Added first, as the catalog and the field both refer to it by number.
  const ObjRef signature{copy.add(signature_dict(options, n, name)), 0};
  if (options.certify)
    if (auto r = cos_result(copy.update_dict(root->num, root->gen,
                                             [&](Dict& d) {
                                               d.set("Perms", Object(Dict{{"DocMDP", Object(signature)}}));
                                             }));
        !r)
      return std::unexpected(r.error());
  auto pages = annot::page_refs(copy);
  if (!pages) return std::unexpected(refusal(pages.error().display()));

  ObjRef target;
  std::array<double, 4> box{0, 0, 0, 0};
  // Both branches give the object that takes the appearance and the box to draw it for.
  if (!options.field) {
    auto widget = add_field(copy, *root, signature, *pages, options);
    if (!widget) return std::unexpected(widget.error());
    target = *widget;
    box = options.rect.value_or(box);
  } else {
    auto used = use_field(copy, *root, signature, *options.field);
    if (!used) return std::unexpected(used.error());
    std::tie(target, box) = *used;
  }
  // Made after the field is settled, as an existing field brings its own box.
  const ObjRef look{copy.add(appearance(box, name, id.certificate, options)), 0};
  if (auto r = cos_result(copy.update_dict(target.num, target.gen,
                                           [&](Dict& d) {
                                             d.set("AP", Object(Dict{{"N", Object(look)}}));
                                           }));
      !r)
    return std::unexpected(r.error());

  cos::writer::WriteOptions write;
  write.mod_date = options.date;
  write.id_seed = cos::writer::kIdSeed;
  write.compact = false;
  auto parts = cos::writer::write_increment(copy, write);
  if (!parts) return std::unexpected(SignError::from_cos(std::move(parts.error())));
  // A reference into `parts`: the patches below change the update that joined() puts together at
  // the end.
  cos::Buffer& tail = parts->tail;
  const std::size_t head = parts->head ? parts->head->size() : 0;

  // The dictionary was written in the update, so the placeholders are
  // found there; the source must not hold the byte-range text at all.
  keys::Digester running(digest);
  // Hashes the source as the first part of the signed bytes, so it must come before the two
  // updates below. On refusal the digest is left half fed and is not used.
  if (digest_head(parts->head, tail, running)) return std::unexpected(refusal("ByteRange placeholder not found"));
  auto found = locate(tail, n);
  if (!found) return std::unexpected(found.error());
  // The gap left out of the digest includes both angle brackets. With a source of 1000 bytes, an
  // update of 500 and the placeholder at 100 to 300 in it, the range reads "0 1100 1300 200".
  const std::size_t s = head + found->start;
  const std::size_t e = head + found->end;
  const std::size_t total = head + tail.size();
  const std::string range = fmt::format("0 {} {} {}", s, e, total - e);
  if (range.size() > kByteRangePlaceholder.size()) return std::unexpected(refusal("the document is too large to sign"));
  // Blanked first, so that a shorter range leaves spaces, which an array allows, and no leftover
  // digits.
  std::fill_n(tail.begin() + static_cast<std::ptrdiff_t>(found->range), kByteRangePlaceholder.size(), ' ');
  std::copy(range.begin(), range.end(), tail.begin() + static_cast<std::ptrdiff_t>(found->range));

  const ByteView tail_view(tail);
  // The range text lies in the hashed bytes, so it has to be final before this. Together with the
  // source these two pieces cover everything but the gap.
  running.update(tail_view.first(found->start));
  running.update(tail_view.subspan(found->end));
  const Bytes message_digest = running.finish();
  auto cms = cms::build(id.key, id.certificate, id.chain, digest, message_digest);
  if (!cms) return std::unexpected(cms.error());
  // The token covers the signature value, so it can be asked for once the CMS value is built.
  // /Contents is outside the digest, so adding the token leaves the signature valid.
  if (transport) {
    auto stamped = with_timestamp(*cms, *transport);
    if (!stamped) return std::unexpected(stamped.error());
    cms = std::move(stamped);
  }
  // Checked after the timestamp, which makes the value longer.
  if (cms->size() > n) return std::unexpected(refusal("the signature does not fit its placeholder"));
  // Starts one past "<". A value shorter than n leaves the remaining zeros as padding, and ">"
  // stays in place.
  put_upper_hex(*cms, tail.data() + found->start + 1);
  return std::move(*parts).joined();
}

// Signs without a timestamp: the null transport also keeps contents_size from reserving room for a
// token.
SignResult<cos::SharedBuffer> sign(const cos::Document& doc, const pkcs12::DigitalId& id, const SignOptions& options) {
  return sign_inner(doc, id, options, nullptr);
}

}  // namespace tavrel::sign::pdf
