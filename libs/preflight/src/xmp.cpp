/*
 * Reads, writes and edits XMP packets as plain text, without an XML parser. Reading finds a
 * property by its literal prefix and name, as an attribute or as an element. Writing assembles a
 * whole packet around property lines supplied by the caller. Editing replaces or inserts just the
 * modification date and leaves the rest of the packet as it was; `stamp_modify_date` applies that
 * to the document's own metadata stream. Failures come back as an empty optional or false.
 */
#include "preflight/xmp.h"

#include <fmt/format.h>

#include "platform/markup.h"
#include "platform/text.h"
#include "preflight/preflight.h"

namespace tavrel::preflight::xmp {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The value between `open` and the next `close` after it.
std::optional<std::string_view> between(std::string_view text, std::size_t from, std::string_view close) {
  // `from` lies just past the opening mark. A missing end gives nothing, which differs from an
  // empty value, where the end follows at once. The result is a view into `text`.
  const std::size_t end = text.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(from, end - from);
}

const cos::Dict* dict_of(const cos::Object& object) { return object.dict_of(); }

}  // namespace

// A missing key, a value that isn't a string and an empty string all give nothing, so callers
// needn't test for empty text.
std::optional<std::string> info(const cos::Document& doc, std::string_view key) {
  const cos::Object* entry = doc.trailer().get("Info");
  if (!entry) return std::nullopt;
  const cos::SharedObject dict = doc.resolve(*entry);
  const cos::Dict* d = dict_of(*dict);
  if (!d) return std::nullopt;
  const cos::Object* value = d->get(key);
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::PdfString* s = resolved->as_string();
  if (!s) return std::nullopt;
  std::string text = s->to_text();
  if (text.empty()) return std::nullopt;
  return text;
}

std::string esc(std::string_view text) {
  std::string out;
  platform::append_markup_escaped(out, text);
  return out;
}

std::string unescape(std::string_view text) { return platform::markup_unescaped(text); }

// Makes text fit for XML 1.0, which has no way to write most control characters, U+FFFE or U+FFFF,
// not even escaped. Each becomes one space, and white space at the ends goes last, including
// spaces made here. Markup characters are left alone; that is the work of `esc`.
std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since where `char` is signed the bytes of non-ASCII characters would be negative
    // and pass for control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out.push_back(' ');
    } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      out.push_back(' ');
      // U+FFFE and U+FFFF are three bytes in UTF-8 (EF BF BE and EF BF BF); the loop's own step
      // skips the first.
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return std::string(platform::trim_white_space(out));
}

// Turns a PDF date into the ISO 8601 form that XMP uses: "D:20240315120000+01'00'" becomes
// "2024-03-15T12:00:00+01:00". Only the year is required: "D:2024" becomes "2024-01-01T00:00:00Z".
// Fewer than four leading digits give nothing.
std::optional<std::string> iso_date(std::string_view pdf_date) {
  std::string_view t = platform::trim_white_space(pdf_date);
  while (t.starts_with("D:")) t.remove_prefix(2);
  if (t.empty()) return std::nullopt;
  std::size_t run = 0;
  while (run < t.size() && digit(t[run])) ++run;
  if (run < 4) return std::nullopt;
  const std::string_view digits = t.substr(0, run);
  // A field is taken only when both of its digits are there.
  const auto field = [&](std::size_t at, std::string_view fallback) {
    // With "2024031" the month is 03, but the lone 1 is dropped and the day falls back to 01.
    return at + 2 <= digits.size() ? digits.substr(at, 2) : fallback;
  };
  std::string offset = "Z";
  if (run < t.size() && (t[run] == '+' || t[run] == '-')) {
    std::string rest;
    // Keeping only digits drops the apostrophes, so "+01'30'" leaves "0130" and gives "+01:30".
    // Without a sign right after the digits the offset stays Z.
    for (char c : t.substr(run + 1))
      if (digit(c)) rest.push_back(c);
    const std::string hours = rest.size() >= 2 ? rest.substr(0, 2) : "00";
    const std::string minutes = rest.size() >= 4 ? rest.substr(2, 2) : "00";
    offset = fmt::format("{}{}:{}", t[run], hours, minutes);
  }
  return fmt::format("{}-{}-{}T{}:{}:{}{}", digits.substr(0, 4), field(4, "01"), field(6, "01"), field(8, "00"),
                     field(10, "00"), field(12, "00"), offset);
}

// Looks for the attribute form first, with either quote, then for the element form. The first
// match decides: if its end is missing the answer is nothing, and the other forms aren't tried.
std::optional<std::string> value(std::string_view packet, std::string_view property) {
  for (const char quote : {'"', '\''}) {
    const std::string start = fmt::format("{}={}", property, quote);
    const std::size_t at = packet.find(start);
    if (at == std::string_view::npos) continue;
    auto found = between(packet, at + start.size(), std::string_view(&quote, 1));
    if (!found) return std::nullopt;
    return unescape(*found);
  }
  const std::string open = fmt::format("<{}>", property);
  const std::string close = fmt::format("</{}>", property);
  const std::size_t at = packet.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  auto content = between(packet, at + open.size(), close);
  if (!content) return std::nullopt;
  std::string_view text = *content;
  // Properties such as `dc:title` wrap their text in a list; the first item is taken. The search
  // for the bracket skips attributes like `xml:lang` on the item.
  if (const std::size_t li = text.find("<rdf:li"); li != std::string_view::npos) {
    const std::size_t gt = text.find('>', li);
    if (gt == std::string_view::npos) return std::nullopt;
    auto item = between(text, gt + 1, "</rdf:li>");
    if (!item) return std::nullopt;
    text = *item;
  }
  return unescape(platform::trim_white_space(text));
}

std::optional<std::uint8_t> small_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned n = 0;
  for (char c : text) {
    if (!digit(c)) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so `n` never goes past 2559 and a long run of digits can't
    // overflow. "255" passes, "256" gives nothing.
    if (n > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(n);
}

// `lines` goes in unchanged, so it must already be escaped, well-formed XML using the prefixes
// declared here. Without `part` the packet makes no PDF/A claim; with it the conformance is B, as
// both levels need.
std::string packet(std::optional<char> part, std::string_view lines, std::optional<std::uint8_t> pdfua) {
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
  // Declared only when used, and still inside the opening tag, which the next line closes.
  if (pdfua) out += "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"\n";
  out += "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  if (part) {
    out += fmt::format("<pdfaid:part>{}</pdfaid:part>\n", *part);
    out += "<pdfaid:conformance>B</pdfaid:conformance>\n";
  }
  if (pdfua) out += fmt::format("<pdfuaid:part>{}</pdfuaid:part>\n", *pdfua);
  out += lines;
  out += "  </rdf:Description>\n";
  if (pdfua) {
    // PDF/A admits properties outside its predefined schemas only with an
    // extension schema that describes them.
    out +=
        "<rdf:Description rdf:about=\"\"\n"
        "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"\n"
        "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"\n"
        "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
        "   <pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<pdfaSchema:schema>PDF/UA identification schema</pdfaSchema:schema>"
        "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>"
        "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>"
        "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
        "<pdfaProperty:name>part</pdfaProperty:name>"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
        "<pdfaProperty:category>internal</pdfaProperty:category>"
        "<pdfaProperty:description>The part of ISO 14289 the file conforms to</pdfaProperty:description>"
        "</rdf:li></rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
        "  </rdf:Description>\n";
  }
  out +=
      "</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  return out;
}

// Tries three ways in turn: replacing the element's content, replacing the attribute's value, and
// adding a new element. `date` goes in as given, without escaping. Nothing is returned if a value
// has no end or a new element has no fit place.
std::optional<std::string> with_modify_date(std::string_view packet, std::string_view date) {
  std::string out(packet);
  constexpr std::string_view open = "<xmp:ModifyDate>";
  constexpr std::string_view close = "</xmp:ModifyDate>";
  if (const std::size_t at = out.find(open); at != std::string::npos) {
    const std::size_t from = at + open.size();
    const std::size_t end = out.find(close, from);
    if (end == std::string::npos) return std::nullopt;
    out.replace(from, end - from, date);
    return out;
  }
  for (const char quote : {'"', '\''}) {
    const std::string start = fmt::format("xmp:ModifyDate={}", quote);
    const std::size_t at = out.find(start);
    if (at == std::string::npos) continue;
    const std::size_t from = at + start.size();
    const std::size_t end = out.find(quote, from);
    if (end == std::string::npos) return std::nullopt;
    out.replace(from, end - from, date);
    return out;
  }
  // A new element needs the prefix declared where it goes.
  const std::size_t end = out.find("</rdf:Description>");
  if (end == std::string::npos) return std::nullopt;
  // Only text before the insertion point is searched, as a declaration further on wouldn't cover
  // the new element. Packets made by `packet` pass, since their first description declares the
  // prefix.
  const std::string_view before = std::string_view(out).substr(0, end);
  if (before.find("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"") == std::string_view::npos &&
      before.find("xmlns:xmp='http://ns.adobe.com/xap/1.0/'") == std::string_view::npos)
    return std::nullopt;
  out.insert(end, fmt::format("<xmp:ModifyDate>{}</xmp:ModifyDate>\n  ", date));
  return out;
}

// Changes the document only in the last step, so a false result leaves it as it was.
bool stamp_modify_date(cos::Document& doc, std::string_view date) {
  const cos::Dict cat = catalog(doc);
  const cos::Object* entry = cat.get("Metadata");
  // The entry must be a reference, since the new stream is stored under that object's own number
  // and generation, which keeps the catalog's link valid.
  if (!entry || !entry->as_ref()) return false;
  const cos::ObjRef ref = *entry->as_ref();
  const cos::SharedObject object = doc.get(ref);
  const cos::Stream* stream = object->as_stream();
  if (!stream) return false;
  auto data = stream->decoded_within(kDecodeBound);
  if (!data) return false;
  const std::string text =
      platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  auto stamped = with_modify_date(text, date);
  if (!stamped) return false;
  cos::Dict dict = stream->dict;
  // These entries describe the old, possibly compressed bytes. If Filter stayed, readers would try
  // to decompress what is now plain text.
  for (std::string_view key : {"Filter", "DecodeParms", "DL", "Length"}) dict.remove(key);
  doc.set(ref.num, ref.gen, cos::Stream::from_raw(std::move(dict), cos::Buffer(stamped->begin(), stamped->end())));
  return true;
}

}  // namespace tavrel::preflight::xmp
