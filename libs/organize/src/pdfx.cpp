/*
 * Reads the print identification of a document (output intents, version, conformance and trapping
 * state) and writes it into another one. PrintStandard::of gathers the values, taking the
 * information dictionary first and the XMP metadata where that gives nothing usable. same_as
 * compares two such results, and carry stores one in a target, building a new XMP packet when the
 * source had readable metadata. Reading and writing of XMP work on plain text: xmp_value searches
 * for a property by its literal prefixed name, and packet puts the markup together from strings.
 */
#include "organize/pdfx.h"

#include "catalog_store.h"
#include "organize/info.h"
#include "organize/view.h"
#include "platform/markup.h"
#include "platform/text.h"

namespace tavrel::organize::pdfx {

// clang-format off
const std::array<XmpNamespace, 5> kXmpNamespaces = {{
    {"x",      "adobe:ns:meta/"},                               // ISO 16684-1, x:xmpmeta
    {"rdf",    "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},  // W3C RDF syntax
    {"dc",     "http://purl.org/dc/elements/1.1/"},             // Dublin Core 1.1
    {"pdf",    "http://ns.adobe.com/pdf/1.3/"},                 // XMP schema of PDF properties
    {"pdfxid", "http://www.npes.org/pdfx/ns/id/"},              // ISO 15930 identification
}};
// clang-format on

namespace {

// The words are matched exactly, case included. Any other word is treated as if the entry were
// absent.
constexpr std::array<std::string_view, 3> kTrapped = {"True", "False", "Unknown"};

bool is_trapped_word(std::string_view word) {
  for (std::string_view w : kTrapped)
    if (w == word) return true;
  return false;
}

std::string bytes_of(const cos::Buffer& buffer) { return std::string(buffer.begin(), buffer.end()); }

// A profile's bytes: decoded, else as stored.
std::string profile_bytes(const cos::Stream& stream) {
  // A stream that does not decode within the bound still yields its stored bytes, so the profile
  // is not lost from the intent.
  if (auto decoded = stream.decoded_within(kDecodeBound)) return bytes_of(*decoded);
  return std::string(stream.data.view());
}

Intent intent_of(const cos::Document& doc, const cos::Object& element) {
  const cos::SharedObject resolved = doc.resolve(element);
  const cos::Dict* dict = resolved ? resolved->dict_of() : nullptr;
  // An element that is not a dictionary gives an empty Intent instead of being skipped, so the
  // list keeps one entry for each array element. In the same way, an identifier or profile of the
  // wrong type leaves its field at the default.
  if (!dict) return {};
  Intent intent;
  if (auto subtype = dict->name("S")) intent.subtype = std::string(*subtype);
  if (const cos::Object* id = dict->get("OutputConditionIdentifier")) {
    const cos::SharedObject value = doc.resolve(*id);
    if (const cos::PdfString* s = value ? value->as_string() : nullptr) intent.identifier = s->bytes;
  }
  if (const cos::Object* profile = dict->get("DestOutputProfile")) {
    const cos::SharedObject value = doc.resolve(*profile);
    if (const cos::Stream* s = value ? value->as_stream() : nullptr) intent.profile = profile_bytes(*s);
  }
  return intent;
}

// Gives nothing when the entry is missing, is not a stream or does not decode. PrintStandard::of
// derives has_metadata from this, so unreadable metadata counts as none.
std::optional<std::string> xmp_text(const cos::Document& doc, const cos::Dict& catalog) {
  const cos::Object* metadata = catalog.get("Metadata");
  const cos::SharedObject value = metadata ? doc.resolve(*metadata) : nullptr;
  const cos::Stream* stream = value ? value->as_stream() : nullptr;
  if (!stream) return std::nullopt;
  auto decoded = stream->decoded_within(kDecodeBound);
  if (!decoded) return std::nullopt;
  return platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

std::optional<std::string> trapped_of(const cos::Document& doc, const std::optional<std::string>& xmp) {
  if (const cos::Object* entry = doc.trailer().get("Info")) {
    const cos::SharedObject info = doc.resolve(*entry);
    const cos::Dict* dict = info ? info->dict_of() : nullptr;
    const cos::Object* trapped = dict ? dict->get("Trapped") : nullptr;
    const cos::SharedObject value = trapped ? doc.resolve(*trapped) : nullptr;
    if (value) {
      std::optional<std::string_view> word = value->as_name();
      // The entry is accepted as a name or as a string. A word outside the three does not end the
      // search: the XMP property is tried next.
      if (const cos::PdfString* s = value->as_string()) word = s->bytes;
      if (word && is_trapped_word(*word)) return std::string(*word);
    }
  }
  if (!xmp) return std::nullopt;
  auto word = xmp_value(*xmp, "pdf:Trapped");
  if (word && is_trapped_word(*word)) return word;
  return std::nullopt;
}

// The information entry, trimmed, unless it is blank; else the XMP property.
std::optional<std::string> identification(const cos::Document& doc, std::string_view key,
                                          const std::optional<std::string>& xmp, std::string_view property) {
  // A blank entry must not hide the XMP property, so only text that is left after trimming is
  // returned here.
  if (auto text = info(doc, key)) {
    const std::string_view trimmed = platform::trim_white_space(*text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (xmp) return xmp_value(*xmp, property);
  return std::nullopt;
}

// Works in one pass and does not search the inserted text again, so a replacement may contain what
// it replaces, as that of the ampersand does. The text to find must not be empty: an empty match
// would leave the position where it is, and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// XML 1.0 forbids the control characters below 0x20 except tab, line feed and carriage return, and
// also U+FFFE and U+FFFF. The range 0x7F to 0x9F is dropped as well, though XML 1.0 merely
// discourages most of it.
bool xml_can_carry(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0x7F && c <= 0x9F) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

PrintStandard PrintStandard::of(const cos::Document& document) {
  PrintStandard standard;
  const auto found = view::catalog(document);
  std::optional<std::string> xmp;
  if (found) {
    const cos::Dict& dict = found->second;
    if (const cos::Object* intents = dict.get("OutputIntents")) {
      // The entry is kept as found, before it is resolved, so it may hold references that mean
      // something only in this document. That is why carry needs the same document as its source.
      standard.output_intents = intents->clone();
      const cos::SharedObject list = document.resolve(*intents);
      if (const cos::Array* array = list ? list->as_array() : nullptr)
        for (const cos::Object& element : *array) standard.intents.push_back(intent_of(document, element));
    }
    xmp = xmp_text(document, dict);
  }
  // Without a catalog xmp stays empty, yet the values below can still come from the information
  // dictionary.
  standard.has_metadata = xmp.has_value();
  standard.trapped = trapped_of(document, xmp);
  standard.version = identification(document, "GTS_PDFXVersion", xmp, "pdfxid:GTS_PDFXVersion");
  standard.conformance = identification(document, "GTS_PDFXConformance", xmp, "pdfxid:GTS_PDFXConformance");
  return standard;
}

bool PrintStandard::same_as(const PrintStandard& other) const {
  // The raw output_intents value is left out, since its references are numbered for one document;
  // the values read from the intents are compared instead.
  return intents == other.intents && version == other.version && conformance == other.conformance &&
         trapped == other.trapped;
}

// The output intents are stored whether or not a version is known. Everything after them depends
// on the version: without it, conformance, trapping state and metadata are not written. A failed
// step returns at once, and what was stored before it stays in the target.
OrganizeResult<> carry(cos::Document& target, const cos::Document* source, const PrintStandard& standard,
                       import::RefMap objects) {
  const cos::Object* root_entry = target.trailer().get("Root");
  const auto root = root_entry ? root_entry->as_ref() : std::nullopt;
  if (!root) return std::unexpected(OrganizeError::no_page_tree());

  if (standard.output_intents) {
    // A null source is accepted as long as there are no output intents to copy.
    if (!source) return std::unexpected(OrganizeError::invalid("the output intents' source document was not kept"));
    import::Copier copier(*source);
    copier.objects = std::move(objects);
    cos::Object copied = copier.copy_value(target, *standard.output_intents);
    // The callback moves the copied value out, so it can fill one dictionary only.
    auto stored =
        detail::store_catalog(target, *root, [&](cos::Dict& d) { d.set("OutputIntents", std::move(copied)); });
    if (!stored) return stored;
  }
  if (!standard.version) return {};

  if (auto set = set_info_entry(target, "GTS_PDFXVersion", cos::Object(cos::PdfString::text(*standard.version))); !set)
    return set;
  if (standard.conformance) {
    auto set = set_info_entry(target, "GTS_PDFXConformance", cos::Object(cos::PdfString::text(*standard.conformance)));
    if (!set) return set;
  }
  if (standard.trapped) {
    // Trapped is written as a name, even if the source held it as a string, while the version and
    // conformance are text strings.
    auto set = set_info_entry(target, "Trapped", cos::Object::name(*standard.trapped));
    if (!set) return set;
  }
  if (!standard.has_metadata) return {};

  // The packet takes its title from the target's information dictionary, so a title has to be set
  // there before carry is called.
  const std::string xml = packet(target, standard, *standard.version);
  cos::Dict dict{{"Type", cos::Object::name("Metadata")}, {"Subtype", cos::Object::name("XML")}};
  // The packet is stored without a filter, which leaves it readable as plain text to tools that
  // scan a file for XMP. The dictionary's Metadata entry is replaced, not merged.
  const cos::ObjRef stream{
      target.add(cos::Object(cos::Stream::from_raw(std::move(dict), cos::Buffer(xml.begin(), xml.end())))), 0};
  return detail::store_catalog(target, *root, [&](cos::Dict& d) { d.set("Metadata", cos::Object(stream)); });
}

// The version comes as an argument of its own because the field in the standard is optional; the
// field is not read here.
std::string packet(const cos::Document& document, const PrintStandard& standard, std::string_view version) {
  const auto uri = [](std::string_view prefix) {
    // An unlisted prefix would give an empty address. The five prefixes asked for below are all in
    // the table.
    for (const XmpNamespace& ns : kXmpNamespaces)
      if (ns.prefix == prefix) return std::string(ns.uri);
    return std::string();
  };
  std::string out;
  // The three bytes are U+FEFF in UTF-8, by which a reader of the packet recognises its encoding.
  out += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  out += "<x:xmpmeta xmlns:x=\"" + uri("x") + "\">\n";
  out += "<rdf:RDF xmlns:rdf=\"" + uri("rdf") + "\">\n";
  out += "<rdf:Description rdf:about=\"\"\n";
  out += "xmlns:dc=\"" + uri("dc") + "\"\n";
  out += "xmlns:pdf=\"" + uri("pdf") + "\"\n";
  out += "xmlns:pdfxid=\"" + uri("pdfxid") + "\">\n";
  // A blank title is left out. Otherwise it goes in as the default entry of a language
  // alternative, the form XMP gives to dc:title.
  if (auto title = info(document, "Title"); title && !platform::trim_white_space(*title).empty())
    out += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(*title) + "</rdf:li></rdf:Alt></dc:title>\n";
  // Written without escaping: trapped_of lets only the three plain words through.
  if (standard.trapped) out += "   <pdf:Trapped>" + *standard.trapped + "</pdf:Trapped>\n";
  out += "   <pdfxid:GTS_PDFXVersion>" + esc(version) + "</pdfxid:GTS_PDFXVersion>\n";
  if (standard.conformance)
    out += "   <pdfxid:GTS_PDFXConformance>" + esc(*standard.conformance) + "</pdfxid:GTS_PDFXConformance>\n";
  // The end marker "w" declares the packet writable, so a tool may edit it in place.
  out += "  </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return out;
}

// Characters that XML cannot carry are dropped, not replaced. Single quotes are left as they are,
// so an attribute value made with this has to stand in double quotes.
std::string esc(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char32_t c : platform::decode_utf8_lossy(text))
    if (xml_can_carry(c)) platform::append_utf8(kept, c);
  // The ampersand goes first, as a later pass would escape the ampersands that the other
  // replacements bring in and so spoil their entities.
  replace_all(kept, "&", "&amp;");
  replace_all(kept, "<", "&lt;");
  replace_all(kept, ">", "&gt;");
  replace_all(kept, "\"", "&quot;");
  return kept;
}

std::string unescape(std::string_view text) { return platform::markup_unescaped(text); }

// Looks for the property as an attribute first, in double and then in single quotes, and after
// that as an element. The match is literal: spaces around the equals sign or attributes on the
// element's tag prevent it. The first match counts, and an empty value is reported like an absent
// one.
std::optional<std::string> xmp_value(std::string_view xmp, std::string_view name) {
  std::optional<std::string_view> raw;
  for (char quote : {'"', '\''}) {
    const std::string opening = std::string(name) + "=" + quote;
    const std::size_t at = xmp.find(opening);
    if (at == std::string_view::npos) continue;
    // For pdf:Trapped="True" the opening is 13 characters long, so the value starts 13 after the
    // match and ends before the next quote of the same kind.
    const std::size_t start = at + opening.size();
    const std::size_t end = xmp.find(quote, start);
    // An attribute without a closing quote ends the search; the element form is not tried.
    if (end == std::string_view::npos) return std::nullopt;
    raw = xmp.substr(start, end - start);
    break;
  }
  if (!raw) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t at = xmp.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + open.size();
    const std::size_t end = xmp.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    // Element text is trimmed because it may be set on lines of its own; an attribute value is
    // taken as it stands.
    raw = platform::trim_white_space(xmp.substr(start, end - start));
  }
  // Unescaping comes after the value is cut out, so an escaped quote or angle bracket inside it
  // cannot be taken for its end.
  std::string value = unescape(*raw);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace tavrel::organize::pdfx
