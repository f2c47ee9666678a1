// The reading side of XFDF comments: one comment element becomes a new
// annotation dictionary, with the number lists and colours it is written in.
#include <algorithm>
#include <cmath>

#include "kinds.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "xfdf/import.h"
#include "xfdf/xfdf.h"

namespace tavrel::xfdf {
namespace {

// Turns one XFDF comment element into an annotation dictionary, leaving it to the caller to put it
// into a document. annot_from_xml insists on a rectangle, then maps attributes to entries and
// reads longer values from child elements; what is absent or unreadable mostly just leaves its
// entry out. Number lists go through csv, which drops pieces it cannot read, so the rectangle,
// line and callout are accepted only with the right count of numbers. Colours go through
// parse_hex, which refuses the whole text at the first bad digit.
cos::Object reals(const std::vector<double>& numbers) {
  cos::Array out;
  out.reserve(numbers.size());
  for (const double v : numbers) out.emplace_back(v);
  return cos::Object(std::move(out));
}

cos::Object name(std::string_view bytes) { return cos::Object(cos::Name(std::string(bytes))); }

// Gives -1 for anything that is no hex digit, so a caller tests the sign before using the value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Splits at commas, semicolons and blanks. Neighbouring separators yield empty pieces that are
// skipped, so "1, 2;3" gives 1, 2 and 3.
std::vector<double> csv(std::string_view text) {
  std::vector<double> out;
  std::size_t at = 0;
  // Equality is allowed because at may stand just past a final separator. The last piece is then
  // empty and the loop ends at the break.
  while (at <= text.size()) {
    const std::size_t cut = text.find_first_of(",; ", at);
    const std::size_t end = cut == std::string_view::npos ? text.size() : cut;
    const std::string_view piece = platform::trim_white_space(text.substr(at, end - at));
    if (!piece.empty())
      if (auto v = platform::parse_decimal(piece)) out.push_back(*v);
    if (cut == std::string_view::npos) break;
    at = cut + 1;
  }
  return out;
}

std::optional<std::array<double, 3>> parse_hex(std::string_view text) {
  std::string_view rest = platform::trim_white_space(text);
  while (rest.starts_with('#')) rest.remove_prefix(1);
  if (rest.size() != 6) return std::nullopt;
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = hex_digit(rest[2 * i]);
    const int low = hex_digit(rest[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Scales a byte to the range 0 to 1: "#FF8000" gives 1, 128 / 255 (about 0.502) and 0.
    out[i] = (high * 16 + low) / 255.0;
  }
  return out;
}

std::optional<cos::Dict> annot_from_xml(xml::Node element, std::string_view subtype, cos::ObjRef page) {
  auto attr = [&](std::string_view key) { return element.attribute(key); };
  const auto rect = csv(attr("rect").value_or(""));
  // The one condition that rejects the whole element. Both a missing attribute and a list of three
  // or five numbers end here.
  if (rect.size() != 4) return std::nullopt;

  cos::Dict d;
  d.set("Type", name("Annot"));
  d.set("Subtype", name(subtype));
  d.set("P", cos::Object(page));
  d.set("Rect", reals(rect));
  constexpr std::pair<std::string_view, std::string_view> kTexts[] = {{"name", "NM"},
                                                                      {"title", "T"},
                                                                      {"subject", "Subj"},
                                                                      {"date", "M"},
                                                                      {"creationdate", "CreationDate"},
                                                                      {"state", "State"},
                                                                      {"statemodel", "StateModel"}};
  for (const auto& [key, entry] : kTexts)
    if (auto value = attr(key)) d.set(entry, cos::Object(cos::PdfString::text(*value)));
  // Any reply type other than "group", compared without regard to case, is stored as R. Without
  // the attribute no /RT is written.
  if (auto reply = attr("replyType"))
    d.set("RT", name(platform::ascii_equal_ignoring_case(*reply, "group") ? "Group" : "R"));
  if (auto icon = attr("icon")) d.set("Name", name(*icon));

  std::int64_t flags = 0;
  // The default applies only when the attribute is missing and gives the print bit, 4. An
  // attribute that is present but empty gives 0.
  const std::string_view list = attr("flags").value_or("print");
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = list.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    const std::string_view piece = platform::trim_white_space(list.substr(at, end - at));
    // Unknown names add nothing, and or-ing makes repeats harmless: "print,Locked" gives 4 + 128 =
    // 132.
    for (const auto& flag : kFlags)
      if (platform::ascii_equal_ignoring_case(piece, flag.name)) flags |= flag.bit;
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  d.set("F", cos::Object(flags));

  // A colour that does not parse leaves its entry out, so the comment comes in without that
  // colour.
  for (const auto& [key, entry] :
       {std::pair<std::string_view, std::string_view>{"color", "C"}, {"interior-color", "IC"}})
    if (auto value = attr(key))
      if (auto c = parse_hex(*value)) d.set(entry, reals({(*c)[0], (*c)[1], (*c)[2]}));
  // Opacity is held within 0 to 1, so 1.5 is stored as 1.
  if (auto value = attr("opacity"))
    if (auto v = platform::parse_decimal(*value)) d.set("CA", cos::Object(std::clamp(*v, 0.0, 1.0)));
  if (auto value = attr("width"))
    if (auto v = platform::parse_decimal(*value)) {
      cos::Dict style;
      // A negative width is stored as 0.
      style.set("W", cos::Object(*v > 0 ? *v : 0.0));
      style.set("S", name("S"));
      d.set("BS", cos::Object(std::move(style)));
    }
  if (auto value = attr("coords")) d.set("QuadPoints", reals(csv(*value)));
  // The line needs both ends, each with exactly two numbers, and is stored as x and y of the
  // start, then of the end.
  if (auto start = attr("start"), end = attr("end"); start && end) {
    const auto a = csv(*start);
    const auto b = csv(*end);
    if (a.size() == 2 && b.size() == 2) d.set("L", reals({a[0], a[1], b[0], b[1]}));
  }
  // One given end is enough: the other is filled with None, since the array takes both in the
  // order head, tail.
  const auto head = attr("head");
  if (auto tail = attr("tail"); head || tail) {
    cos::Array ends;
    ends.push_back(name(head.value_or("None")));
    ends.push_back(name(tail.value_or("None")));
    d.set("LE", cos::Object(std::move(ends)));
  }
  // Comes after the line endings on purpose: a callout has one ending, so the two-element array
  // set above is replaced by the head's name alone, or removed when there is no head, even if a
  // tail was given.
  if (auto callout = csv(attr("callout").value_or("")); callout.size() == 4 || callout.size() == 6) {
    d.set("CL", reals(callout));
    if (auto fringe = csv(attr("fringe").value_or("")); fringe.size() == 4) d.set("RD", reals(fringe));
    d.set("IT", name(attr("intent").value_or("FreeTextCallout")));
    if (head)
      d.set("LE", name(*head));
    else
      d.remove("LE");
  }

  for (const xml::Node child : element.children()) {
    if (!child.is_element()) continue;
    const std::string_view local = child.local_name();
    if (local == "inklist") {
      cos::Array strokes;
      for (const xml::Node gesture : child.children()) {
        if (!gesture.is_element() || gesture.local_name() != "gesture") continue;
        std::vector<double> numbers;
        const std::string text = element_text(gesture);
        std::size_t from = 0;
        while (from <= text.size()) {
          // Semicolons separate points inside a gesture, but the stroke is stored flat: "1,2;3,4"
          // becomes 1 2 3 4.
          const std::size_t semi = text.find(';', from);
          const std::size_t end = semi == std::string::npos ? text.size() : semi;
          for (const double v : csv(std::string_view(text).substr(from, end - from))) numbers.push_back(v);
          if (semi == std::string::npos) break;
          from = semi + 1;
        }
        strokes.push_back(reals(numbers));
      }
      d.set("InkList", cos::Object(std::move(strokes)));
    } else if (local == "contents") {
      const std::string text = element_text(child);
      std::string flat;
      flat.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Line breaks become single carriage returns. In "a\r\nb" the first character of the pair
        // is skipped and the line feed turns into the return; a lone line feed is turned as well,
        // and a lone return stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        flat += text[i] == '\n' ? '\r' : text[i];
      }
      d.set("Contents", cos::Object(cos::PdfString::text(flat)));
    } else if (local == "vertices") {
      std::vector<double> numbers = csv(element_text(child));
      // Vertices are pairs of x and y, so clearing the lowest bit of the count drops an unpaired
      // last number: 5 numbers become 4.
      numbers.resize(numbers.size() & ~std::size_t{1});
      if (numbers.size() >= 2) d.set("Vertices", reals(numbers));
    } else if (local == "defaultappearance") {
      d.set("DA", cos::Object::string(element_text(child)));
    }
  }
  return d;
}

}  // namespace tavrel::xfdf
