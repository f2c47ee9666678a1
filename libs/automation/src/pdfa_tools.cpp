// The PDF/A tools: the rules of a level that an open document breaks with
// what it declares, and the conversion as one undoable edit followed by the
// same verification.
#include "pdfa_tools.h"

#include <fmt/format.h>

#include "platform/text.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

// Checks an open document against a PDF/A level and converts it to one, answering both requests
// with the same JSON report. Each request settles the level before it looks up the document, so a
// bad level is reported first. Conversion applies an edit to the session and then passes the
// unchanged arguments to the verification, which fetches the document again and so reports on its
// state after the edit. Page numbers leave here one-based, and an issue tied to no page carries
// null.
Value issue_json(const preflight::Issue& issue) {
  return Object{{"clause", std::string(issue.clause)},
                {"fixable", issue.fixable},
                {"message", issue.message},
                {"page", issue.page ? Value(std::uint64_t{*issue.page} + 1) : Value()}};
}

// What the document doesn't declare comes out as null, not as an empty string or zero. A declared
// pair of 2 and "B" is written "PDF/A-2b".
Value declared_json(const preflight::Declared& declared) {
  Array intents;
  for (const std::string& id : declared.output_intents) intents.push_back(id);
  Value pdfa;
  if (declared.pdfa) pdfa = fmt::format("PDF/A-{}{}", declared.pdfa->first, platform::lowercase(declared.pdfa->second));
  return Object{{"output_intents", std::move(intents)},
                {"pdfa", std::move(pdfa)},
                {"pdfua", declared.pdfua ? Value(std::uint64_t{*declared.pdfua}) : Value()}};
}

ToolResult<Value> pdfa_verify(Automation& a, const Args& args) { return a.pdfa_verify(args); }
ToolResult<Value> pdfa_convert(Automation& a, const Args& args) { return a.pdfa_convert(args); }

}  // namespace

ToolResult<preflight::Level> Automation::pdfa_level(const Args& args) {
  const Value* given = args.get("level");
  // A missing level and an explicit null both mean 2b; a value of another type is an error and
  // doesn't fall back.
  if (given == nullptr || given->is_null()) return preflight::Level(preflight::Level::A2b);
  const std::string* text = given->as_string();
  if (text == nullptr) return std::unexpected(ToolError::invalid("level must be a string"));
  const auto level = preflight::Level::from_id(*text);
  if (!level)
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown PDF/A level {} (2b or 3b)", platform::quoted(*text))));
  return *level;
}

ToolResult<Value> Automation::pdfa_verify(const Args& args) {
  auto level = pdfa_level(args);
  if (!level) return std::unexpected(level.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // A document whose objects can't be read is not thereby compliant.
  const auto issues = (*d)->pdfa_verify(*level);
  if (!issues) return std::unexpected(ToolError::failed("the document can't be read for checking"));
  Array list;
  for (const preflight::Issue& issue : *issues) list.push_back(issue_json(issue));
  const bool compliant = issues->empty();
  return Object{{"compliant", compliant},
                {"declared", declared_json((*d)->standards())},
                {"issues", std::move(list)},
                {"level", std::string(level->display())}};
}

ToolResult<Value> Automation::pdfa_convert(const Args& args) {
  auto level = pdfa_level(args);
  if (!level) return std::unexpected(level.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const auto part = static_cast<std::uint8_t>(level->value());
  if (auto applied = session().apply((*d)->id, engine::Edit::ConvertToPdfA{part}); !applied)
    return std::unexpected(failed(applied.error()));
  // Issues that remain after the conversion are no error: the reply then succeeds with compliant
  // false and lists them.
  return pdfa_verify(args);
}

void install_pdfa_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"pdfa_verify", &pdfa_verify},
      {"pdfa_convert", &pdfa_convert},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
