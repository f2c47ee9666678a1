// Feeds arbitrary bytes to the XFA readers: the whole input as a template
// and as datasets, its first line as a SOM expression (turned into data
// paths, looked up and applied to the data tree) and as a date value read
// with the second line as its pattern. What they give must hold together:
// a parse error is the template error, every path step has a name without
// "." and an occurrence within the limit, an ISO date reads back from the
// pattern yyyy-mm-dd.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xfa/data.h"
#include "xfa/parse.h"

using namespace tavrel;

namespace {

// The i-th line of the text (without its LF).
std::string_view line(std::string_view text, int i) {
  for (; i > 0; --i) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return {};
    text.remove_prefix(lf + 1);
  }
  return text.substr(0, text.find('\n'));
}

void check_path(const xfa::data::DataPath& path) {
  for (const auto& step : path)
    if (step.name.find('.') != std::string::npos || step.occurrence > xfa::data::kMaxOccurrence) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Long SOM texts only repeat what short ones show, and each step may create
  // 10,000 data nodes.
  const std::string_view som = line(text, 0).substr(0, 64);

  const auto parsed = xfa::parse::parse(text);
  if (!parsed && parsed.error().kind() != xfa::XfaError::Kind::BadTemplate) std::abort();

  const xfa::data::DataPath path = xfa::data::som_to_path(som);
  check_path(path);

  auto root = xfa::data::parse_datasets(text);
  if (parsed) {
    const xfa::data::DataPath bound = xfa::data::data_path(parsed->model.root, som);
    check_path(bound);
    if (bound.size() > path.size()) std::abort();
    for (const auto& step : path) (void)xfa::data::named(parsed->model.root.children, step.name);
    if (root) {
      (void)root->value_at(bound);
      root->apply({xfa::data::DataOp::Set{bound, "x"}});
    }
  }
  if (root) {
    (void)root->text_at(path);
    (void)root->count(path, "value");
    if (!path.empty()) {
      root->apply({xfa::data::DataOp::Instances{{path.begin(), path.end() - 1}, path.back().name, 3}});
      root->apply({xfa::data::DataOp::Remove{path}});
    }
  }

  const std::string_view value = line(text, 0);
  const std::string_view pattern = line(text, 1);
  if (const auto iso = xfa::data::pattern_to_iso(value, pattern)) {
    if (xfa::data::pattern_to_iso(*iso, "yyyy-mm-dd") != iso) std::abort();
    (void)xfa::data::iso_to_pattern(*iso, pattern);
  }
  (void)xfa::data::iso_to_pattern(value, pattern);
  return 0;
}
