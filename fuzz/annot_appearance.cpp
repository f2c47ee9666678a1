// Parses arbitrary bytes as one PDF object and, when it is a dictionary (or
// a stream's dictionary), draws the comment appearance it describes. Seed it
// with annotation dictionaries such as
// << /Subtype /Polygon /Rect [0 0 9 9] /BE << /S /C >> /Vertices [0 0 9 0 9 9] >>.
#include <cstddef>
#include <cstdint>

#include "annot/appearance.h"
#include "cos/parser.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cos::parser::Lexer lexer(cos::parser::ByteSpan(data, size), 0);
  const auto object = lexer.object();
  if (!object) return 0;
  if (const cos::Dict* dict = object->dict_of()) {
    const auto stream = annot::appearance::build(*dict);
    if (stream) (void)stream->data.view();
  }
  return 0;
}
