// Real forms carry datasets that are not well-formed (a bare "&" in a
// value), which makes the joined packets unreadable as a whole: the packets
// the engine reads are then taken each alone, and one that does not read is
// left out with a warning instead of losing the form (a datasets packet is
// first read again with its stray "&" taken as text).
#include "form_text.h"

#include <array>
#include <string_view>

#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/packets.h"
#include "xfa/parse.h"
#include "xfa/write_back.h"
#include "xml/xml.h"

namespace tavrel::xfa {
namespace {

constexpr std::string_view kWrapperClose = "</tavrel-xfa>";

std::string wrapper_open() {
  return "<tavrel-xfa xmlns:xfa=\"" + std::string(data::kDataNamespace) + "\" xmlns:xdp=\"" +
         std::string(data::kXdpNamespace) + "\">";
}

// The packet without its XML declaration, which may only open a document.
std::string_view without_declaration(std::string_view text) {
  std::string_view t = platform::trim_white_space(text);
  if (t.starts_with("<?xml") && t.size() > 5 && platform::is_white_space(t[5]))
    if (const auto end = t.find("?>"); end != std::string_view::npos) return t.substr(end + 2);
  return t;
}

}  // namespace

XfaResult<std::optional<FormText>> form_text(const cos::Document& doc) {
  auto packets = packets::read_packets(doc);
  if (!packets) return std::unexpected(std::move(packets.error()));
  if (!*packets) return std::nullopt;
  FormText out;
  out.xml = std::move((*packets)->xml);
  out.bytes = out.xml.size();
  out.needs_rendering = (*packets)->needs_rendering;
  out.has_fields = (*packets)->has_fields;
  if (platform::trim_white_space(out.xml).empty() || xml::parse(out.xml, parse::kTemplateNodes)) return out;

  auto named = packets::named_packets(doc);
  if (!named) return std::unexpected(std::move(named.error()));
  const std::string open = wrapper_open();
  std::string joined = open;
  std::vector<std::string> warnings;
  bool has_template = false;
  constexpr std::array<std::string_view, 3> kRead = {"template", "datasets", "form"};
  std::array<bool, 3> seen{};
  for (const auto& [name, text] : *named) {
    std::size_t which = 0;
    while (which < kRead.size() && kRead[which] != name) ++which;
    if (which == kRead.size() || seen[which]) continue;
    seen[which] = true;
    const std::string_view body = without_declaration(text);
    std::string alone = open;
    alone += body;
    alone += kWrapperClose;
    const std::size_t limit = which == 1 ? data::kDatasetsNodes : parse::kTemplateNodes;
    std::optional<std::string> mended;
    if (!xml::parse(alone, limit)) {
      // A data value with a bare "&" would otherwise cost the form all its data.
      mended = which == 1 ? xml::escape_stray_ampersands(body) : std::nullopt;
      if (mended) {
        alone.resize(open.size());
        alone += *mended;
        alone += kWrapperClose;
      }
      if (!mended || !xml::parse(alone, limit)) {
        warnings.push_back("the XFA " + name + " packet is not well-formed XML and was left out");
        continue;
      }
      warnings.push_back(
          "the XFA datasets packet is not well-formed XML; it was read with each stray \"&\" taken as text");
    }
    has_template = has_template || which == 0;
    joined += mended ? std::string_view(*mended) : body;
  }
  // Without a readable template the joined text stays, and its parse error
  // is the form's.
  if (!has_template) return out;
  joined += kWrapperClose;
  out.xml = std::move(joined);
  out.warnings = std::move(warnings);
  return out;
}

}  // namespace tavrel::xfa
