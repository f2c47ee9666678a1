// Templates and datasets for the layout tests, from short XDP texts.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "xfa/data.h"
#include "xfa/parse.h"

namespace tavrel::xfa::layout::fixtures {

// The template of a root subform "form1" holding `content`.
inline model::Template parsed(std::string_view content, std::string_view root_attrs = "") {
  auto r = parse::parse(
      fmt::format("<template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1' {}>{}</subform>"
                  "</template>",
                  root_attrs, content));
  EXPECT_TRUE(r) << r.error().display();
  return r ? std::move(r->model) : model::Template{};
}

// Datasets whose data root holds `content` under form1.
inline data::DataNode datasets(std::string_view content) {
  auto root = data::parse_datasets(fmt::format(
      "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>{}</form1></xfa:data>"
      "</xfa:datasets>",
      content));
  EXPECT_TRUE(root);
  return root ? std::move(*root) : data::DataNode{};
}

}  // namespace tavrel::xfa::layout::fixtures
