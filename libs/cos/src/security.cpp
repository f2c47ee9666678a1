/*
 * Encrypts or decrypts the strings and stream data held in one object, and turns a PDF encryption
 * dictionary into the plain EncryptDict structure. The object is rebuilt recursively: containers
 * give new containers, while strings and stream bytes are transformed under a method looked up
 * from the handler. References are not followed, so an object reached through one has to be walked
 * separately, under its own number. The reading half resolves most values through the document and
 * falls back to defaults for missing or mistyped entries instead of failing.
 */
#include "cos/security.h"

#include <algorithm>
#include <array>
#include <optional>

#include "filters/filters.h"

namespace tavrel::cos::security {
namespace {

using crypt::CryptTarget;
using crypt::Direction;
using crypt::Method;

crypt::ByteSpan span_of(std::string_view s) { return crypt::as_bytes(s); }

// Transforms the strings and streams of one object; the per-object key of
// each method is made once.
class Walker {
 public:
  // Keeps a reference to the handler, which must outlive the walker. The number and generation go
  // into the object key, so a walker serves one indirect object and one direction only.
  Walker(const crypt::SecurityHandler& handler, std::uint32_t num, std::uint16_t gen, bool decrypt)
      : handler_(handler), num_(num), gen_(gen), direction_(decrypt ? Direction::Decrypt : Direction::Encrypt) {}

  // Returns a new object and leaves the input untouched. Numbers, names, references and the like
  // take the default branch and are copied as they are.
  Object walk(const Object& object) {
    switch (object.kind()) {
      case Object::Kind::String: return string(*object.as_string());
      case Object::Kind::Array: {
        Array out;
        out.reserve(object.as_array()->size());
        for (const Object& e : *object.as_array()) out.push_back(walk(e));
        return Object(std::move(out));
      }
      // The signature test is made for each dictionary met, so one nested inside another
      // dictionary or an array is recognised too.
      case Object::Kind::Dictionary: return Object(dict(*object.as_dict(), is_signature(*object.as_dict())));
      case Object::Kind::Stream: return stream(*object.as_stream());
      default: return object;
    }
  }

 private:
  // Goes by /Type first; without a matching one, a string /Contents beside an array /ByteRange is
  // enough.
  static bool is_signature(const Dict& d) {
    if (const auto type = d.name("Type"); type && (*type == "Sig" || *type == "DocTimeStamp")) return true;
    const Object* contents = d.get("Contents");
    const Object* range = d.get("ByteRange");
    return contents && contents->as_string() && range && range->as_array();
  }

  // Entries are appended in their old order. Keys are names and are not transformed.
  Dict dict(const Dict& d, bool signature) {
    Dict out;
    auto& entries = out.entries_mut();
    entries.reserve(d.size());
    for (const auto& [key, value] : d) {
      // A signature's /Contents is the signed digest itself: never encrypted.
      if (signature && key == "Contents" && value.as_string())
        entries.emplace_back(key, value);
      else
        entries.emplace_back(key, walk(value));
    }
    return out;
  }

  // Method::None gives the input back unchanged and makes no key.
  crypt::ByteVector transform(Method method, crypt::ByteSpan input) {
    if (method == Method::None) return crypt::ByteVector(input.begin(), input.end());
    // The method's numeric value is the index, so a method added to the enumeration must still fit
    // the size of keys_.
    auto& key = keys_[static_cast<std::size_t>(method)];
    if (!key) key = crypt::SecurityHandler::object_key(handler_.file_key(), method, num_, gen_);
    return crypt::SecurityHandler::transform(*key, method, num_, gen_, input, direction_);
  }

  Object string(const PdfString& s) {
    // Encrypted bytes are arbitrary binary, so an encrypted string is marked to be written in hex.
    // A decrypted one keeps the form it had.
    const crypt::ByteVector out = transform(handler_.method(CryptTarget::string()), span_of(s.bytes));
    return Object(PdfString(std::string(out.begin(), out.end()), direction_ == Direction::Encrypt || s.hex));
  }

  // The stream's crypt filter when its /Filter names Crypt: /Name of its
  // parameters, Identity without one.
  static std::optional<CryptTarget> crypt_filter(const Dict& d) {
    const Object* filter = d.get("Filter");
    if (!filter) return std::nullopt;
    std::vector<std::string_view> names;
    if (auto n = filter->as_name()) {
      names.push_back(*n);
    } else if (const Array* a = filter->as_array()) {
      for (const Object& e : *a)
        if (auto n = e.as_name()) names.push_back(*n);
    }
    const auto at = std::find(names.begin(), names.end(), "Crypt");
    if (at == names.end()) return std::nullopt;
    // The filter's place picks its parameters: with /Filter [/FlateDecode /Crypt] and /DecodeParms
    // [null <</Name /StdCF>>] the position is 1 and the target is StdCF.
    const std::size_t position = static_cast<std::size_t>(at - names.begin());
    const Dict* params = nullptr;
    if (const Object* dp = d.get("DecodeParms")) {
      // A lone parameter dictionary belongs to the first filter, so it counts only at position 0.
      if (position == 0 && dp->as_dict())
        params = dp->as_dict();
      else if (const Array* a = dp->as_array(); a && position < a->size())
        params = (*a)[position].dict_of();
    }
    if (params) {
      if (auto name = params->name("Name")) return CryptTarget::named(std::string(*name));
    }
    return CryptTarget::named("Identity");
  }

  // The dictionary's strings go through the string method whatever happens to the data; the data's
  // own method is chosen afterwards.
  Object stream(const Stream& s) {
    Stream out;
    out.dict = dict(s.dict, false);
    const auto type = s.dict.name("Type");
    // A cross-reference stream has to be readable before any key is known. Metadata keeps its
    // bytes only when the encryption dictionary says that it is not encrypted.
    if (type == "XRef" || (type == "Metadata" && !handler_.dict().encrypt_metadata)) {
      out.data = s.data;
      return Object(std::move(out));
    }
    CryptTarget target = type == "EmbeddedFile" ? CryptTarget::embedded_file() : CryptTarget::stream();
    // A crypt filter named by the stream itself takes precedence over the target chosen from its
    // /Type.
    if (auto named = crypt_filter(s.dict)) target = std::move(*named);
    const Method method = handler_.method(target);
    if (method == Method::None) {
      out.data = s.data;  // the same bytes: no copy needed
      return Object(std::move(out));
    }
    crypt::ByteVector data = transform(method, s.data.span());
    // Needs the decrypted bytes to compare with the stored ones, so it comes after the transform.
    // Encryption skips it.
    if (direction_ == Direction::Decrypt && stored_in_the_clear(s, data))
      out.data = s.data;
    else
      out.data = Bytes::owned(std::move(data));
    return Object(std::move(out));
  }

  // The low four bits of the first byte must be 8 (deflate), its top bit clear, and both bytes
  // read as one big-endian number must divide by 31. For 0x78 0x9C that number is 30876, or 31
  // times 996.
  static bool zlib_header(crypt::ByteSpan b) {
    return b.size() >= 2 && (b[0] & 0x8F) == 8 && (static_cast<unsigned>(b[0]) * 256 + b[1]) % 31 == 0;
  }

  // A Flate stream that a damaged or careless writer left unencrypted in an
  // encrypted file: its stored bytes begin as zlib data and inflate, while
  // decrypting them would leave no zlib header (which a stream encrypted
  // from zlib data always has again). Read as stored, so that it shows and
  // is saved encrypted once, like the others.
  static bool stored_in_the_clear(const Stream& s, crypt::ByteSpan decrypted) {
    const Object* filter = s.dict.get("Filter");
    const Array* chain = filter ? filter->as_array() : nullptr;
    // Only the outermost filter describes the stored bytes, so a chain that starts with anything
    // but FlateDecode is never taken as stored in the clear.
    const Object* first = chain && !chain->empty() ? &chain->front() : filter;
    if (!first || !first->is_name("FlateDecode") || zlib_header(decrypted) || !zlib_header(s.data.span())) return false;
    // Limits the trial to 64 bytes of output, since a short run of inflated data is proof enough.
    constexpr std::uint64_t kLook = 64;
    const auto inflated = filters::flate::inflate(s.data.span(), kLook);
    // Past the look ahead is inflating too: a long stream stops there.
    if (!inflated)
      return inflated.error().error.kind() == filters::FilterError::Kind::TooLarge || !inflated.error().partial.empty();
    // Inflating without an error but to nothing proves too little; the decrypted bytes are then
    // used.
    return !inflated->empty();
  }

  const crypt::SecurityHandler& handler_;
  std::uint32_t num_;
  std::uint16_t gen_;
  Direction direction_;
  // Filled on first use, one slot for each method; valid only for num_ and gen_.
  std::array<std::optional<crypt::ByteVector>, 4> keys_;
};

// A resolved value as a number.
std::optional<std::int64_t> number(const Document& doc, const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  if (!v) return std::nullopt;
  return doc.resolve(*v)->as_int();
}

// Has no document to resolve with, so a name given through a reference yields the fallback.
std::string direct_name(const Dict& d, std::string_view key, std::string fallback) {
  const auto n = d.name(key);
  return n ? std::string(*n) : std::move(fallback);
}

// A missing or unknown /CFM yields Method::None, which leaves data as it is.
Method method_of(const Dict& filter) {
  const auto cfm = filter.name("CFM");
  if (cfm == "AESV2") return Method::AESV2;
  if (cfm == "AESV3") return Method::AESV3;
  if (cfm == "V2") return Method::V2;
  return Method::None;
}

}  // namespace

Object walk(const Object& object, const crypt::SecurityHandler& handler, std::uint32_t num, std::uint16_t gen,
            bool decrypt) {
  return Walker(handler, num, gen, decrypt).walk(object);
}

std::string bytes_of(const Document& doc, const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return {};
  // Holds the resolved object alive until its bytes have been copied out below.
  const SharedObject resolved = doc.resolve(*v);
  const PdfString* s = resolved->as_string();
  return s ? s->bytes : std::string();
}

// Takes the first of the two identifiers, the one that stays the same when a file is saved again.
// Anything but a direct array starting with a string gives an empty result.
std::string file_identifier(const Dict& trailer) {
  const Object* ids = trailer.get("ID");
  const Array* list = ids ? ids->as_array() : nullptr;
  const PdfString* first = list && !list->empty() ? list->front().as_string() : nullptr;
  return first ? first->bytes : std::string();
}

crypt::EncryptDict encrypt_dict(const Document& doc, const Dict& d) {
  crypt::EncryptDict e;
  e.filter = direct_name(d, "Filter", "");
  auto bytes = [&](std::string_view key) {
    const std::string b = bytes_of(doc, d, key);
    return crypt::ByteVector(b.begin(), b.end());
  };
  e.o = bytes("O");
  e.u = bytes("U");
  e.oe = bytes("OE");
  e.ue = bytes("UE");
  e.perms = bytes("Perms");

  std::optional<std::int64_t> std_cf_length;
  if (const Object* cf = d.get("CF")) {
    const SharedObject filters = doc.resolve(*cf);
    if (const Dict* fd = filters->dict_of()) {
      for (const auto& [name, value] : *fd) {
        const SharedObject entry = doc.resolve(value);
        const Dict* filter = entry->dict_of();
        // An entry that is not a dictionary is left out, so its name will not be found in e.cf.
        if (!filter) continue;
        e.cf.emplace_back(name, method_of(*filter));
      }
      if (const Object* std_cf = fd->get("StdCF")) {
        const SharedObject entry = doc.resolve(*std_cf);
        if (const Dict* filter = entry->dict_of()) std_cf_length = filter->integer("Length");
      }
    }
  }
  e.v = number(doc, d, "V").value_or(0);
  e.r = number(doc, d, "R").value_or(0);
  // Version 4 takes the length from StdCF: 16 is below 33, so it counts as bytes and gives 128
  // bits, while 128 is kept as bits. The lower clamp keeps the multiplication by 8 from
  // overflowing on a huge negative value.
  if (e.v >= 5) {
    e.length = 256;
  } else if (e.v == 4) {
    // Crypt filter lengths are often written in bytes.
    e.length = !std_cf_length        ? 128
               : *std_cf_length < 33 ? std::max<std::int64_t>(*std_cf_length, -1024) * 8
                                     : *std_cf_length;
  } else {
    e.length = number(doc, d, "Length").value_or(40);
  }
  // Some writers give the permission bits as an unsigned number: 4294967292 is narrowed to
  // 0xFFFFFFFC and becomes -4.
  if (auto p = number(doc, d, "P")) e.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*p));
  if (const Object* m = d.get("EncryptMetadata"); m && m->as_bool()) e.encrypt_metadata = *m->as_bool();
  e.stm_f = direct_name(d, "StmF", "Identity");
  e.str_f = direct_name(d, "StrF", "Identity");
  // An absent /EFF stays empty and so can be told from an explicit Identity.
  e.eff = direct_name(d, "EFF", "");
  return e;
}

}  // namespace tavrel::cos::security
