/*
 * Reads the document's XFA packets and parses them into a template, handing back an error when
 * they cannot be read, are absent, hold nothing but white space or fail to parse.
 */
#include "platform/text.h"
#include "xfa/packets.h"
#include "xfa/parse.h"
#include "xfa/script.h"

namespace tavrel::xfa::script {

XfaResult<model::Template> template_of(const cos::Document& doc) {
  auto packets = packets::read_packets(doc);
  if (!packets) return std::unexpected(std::move(packets.error()));
  if (!*packets) return std::unexpected(XfaError::not_xfa());
  if (platform::trim_white_space((*packets)->xml).empty())
    return std::unexpected(XfaError::bad_template("the XFA packets hold no template"));
  auto parsed = parse::parse((*packets)->xml);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->model);
}

}  // namespace tavrel::xfa::script
