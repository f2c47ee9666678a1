// Opens arbitrary bytes as a PDF file and writes form values on it: each of
// the first fields filled with a text, a check state, a radio choice and a
// choice list (whichever its kind takes), the form recalculated in its
// calculation order, reset, and the document scripts read, set and removed.
// Seed it with the corpus files that have forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cos/document.h"
#include "forms/listing.h"
#include "forms/scripting.h"
#include "forms/value.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const std::vector<forms::Field> listed = forms::fields(*doc);
  const forms::FieldValue values[] = {
      {forms::FieldValue::Text{"1"}},
      {forms::FieldValue::Check{true}},
      {forms::FieldValue::Radio{std::string("1")}},
      {forms::FieldValue::Choice{{"a", "b"}}},
  };
  for (std::size_t i = 0; i < listed.size() && i < 4; ++i) {
    cos::Document copy = doc->clone();
    (void)forms::set_value(copy, listed[i].name, values[(i + size) % 4]);
  }
  (void)forms::recalculate(*doc);
  (void)forms::reset(*doc, std::nullopt);
  (void)forms::scripting::document_scripts_named(*doc);
  (void)forms::scripting::set_document_script(*doc, "a", std::string("x()"));
  (void)forms::scripting::set_document_script(*doc, "a", std::nullopt);
  return 0;
}
