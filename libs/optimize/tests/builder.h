// Documents for the optimiser's tests, made in memory from PDF syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cos/document.h"
#include "syntax.h"

namespace tavrel::optimize::testing {

class Pdf {
 public:
  Pdf() : doc(cos::Document::new_empty()) {}

  // An object from PDF syntax; its number.
  std::uint32_t object(std::string_view syntax) { return doc.add(cos::testing::parse(syntax)); }
  void set(std::uint32_t num, std::string_view syntax) { doc.set(num, 0, cos::testing::parse(syntax)); }
  // A stream of `data` with the dictionary's entries, stored as given.
  std::uint32_t stream(std::string_view dict, std::string_view data) {
    cos::Object parsed = cos::testing::parse(fmt::format("<< {} >>", dict));
    return doc.add(
        cos::Object(cos::Stream::from_raw(std::move(*parsed.as_dict_mut()), cos::Buffer(data.begin(), data.end()))));
  }
  std::uint32_t stream(std::string_view dict, const std::vector<std::uint8_t>& data) {
    cos::Object parsed = cos::testing::parse(fmt::format("<< {} >>", dict));
    return doc.add(cos::Object(cos::Stream::from_raw(std::move(*parsed.as_dict_mut()), data)));
  }
  // A page under the root node with its content and extra entries.
  std::uint32_t page(std::string_view content, std::string_view extra = "") {
    const std::uint32_t contents = stream("", content);
    return page_with(fmt::format("/Contents {} 0 R {}", contents, extra));
  }
  std::uint32_t page_with(std::string_view entries, std::uint32_t parent = 1) {
    const std::uint32_t num = object(fmt::format("<< /Type /Page /Parent {} 0 R {} >>", parent, entries));
    kids.push_back(num);
    std::string list;
    for (std::uint32_t kid : kids) list += fmt::format("{} 0 R ", kid);
    set(1, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", list, kids.size()));
    return num;
  }
  std::vector<cos::ObjRef> pages() const {
    std::vector<cos::ObjRef> out;
    for (std::uint32_t kid : kids) out.push_back({kid, 0});
    return out;
  }

  cos::Document doc;
  std::vector<std::uint32_t> kids;
};

}  // namespace tavrel::optimize::testing
