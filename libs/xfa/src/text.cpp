#include "xfa/text.h"

namespace tavrel::xfa::text {

std::vector<model::Paragraph> plain(std::string_view text) {
  std::vector<model::Paragraph> paragraphs;
  auto add = [&](std::string_view line) {
    model::Run run;
    run.text = std::string(line);
    paragraphs.push_back(model::Paragraph{{std::move(run)}, std::nullopt});
  };
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The line ends that may end a line: CR LF (as one), LF, CR, and the
    // UTF-8 forms of U+2028 and U+2029.
    std::size_t end_length = 0;
    if (text[i] == '\r') {
      end_length = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (text[i] == '\n') {
      end_length = 1;
    } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
      end_length = 3;
    }
    if (end_length == 0) {
      ++i;
      continue;
    }
    add(text.substr(start, i - start));
    i += end_length;
    start = i;
  }
  add(text.substr(start));
  return paragraphs;
}

}  // namespace tavrel::xfa::text
