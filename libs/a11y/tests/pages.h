// Documents with page content for the checker's tests: page i (from 0) is
// object 1000 + i, the catalog object 2 and the page tree object 1; further
// objects and streams are given in PDF syntax. Written by our writer and
// opened again from the bytes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "cos/writer.h"
#include "syntax.h"

namespace tavrel::a11y::testing {

inline constexpr std::uint32_t kFirstPage = 1000;

class Pages {
 public:
  explicit Pages(std::size_t count = 3, std::string catalog = "") : count_(count), catalog_(std::move(catalog)) {}

  // Entries added to page `i`'s dictionary.
  Pages& page(std::size_t i, std::string entries) {
    pages_[i] += " " + entries;
    return *this;
  }
  // Page `i` draws `content` (object 900 + i) with the resources given.
  Pages& draw(std::size_t i, std::string_view content, std::string resources = "<< >>") {
    const auto num = static_cast<std::uint32_t>(900 + i);
    stream(num, "<< >>", content);
    return page(i, "/Contents " + std::to_string(num) + " 0 R /Resources " + resources);
  }
  Pages& object(std::uint32_t num, std::string text) {
    objects_[num] = cos::testing::parse(text);
    return *this;
  }
  Pages& stream(std::uint32_t num, std::string_view dict, std::string_view data) {
    const cos::Object d = cos::testing::parse(dict);
    objects_[num] = cos::Stream::from_raw(*d.as_dict(), cos::Buffer(data.begin(), data.end()));
    return *this;
  }
  Pages& trailer(std::string key, std::string value) {
    trailer_.emplace_back(std::move(key), std::move(value));
    return *this;
  }

  cos::Document build() const {
    cos::Document doc = cos::Document::new_empty();
    std::string kids;
    for (std::size_t i = 0; i < count_; ++i) {
      kids += std::to_string(kFirstPage + i) + " 0 R ";
      const auto it = pages_.find(i);
      doc.set(static_cast<std::uint32_t>(kFirstPage + i), 0,
              cos::testing::parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] " +
                                  (it == pages_.end() ? std::string() : it->second) + " >>"));
    }
    doc.set(1, 0, cos::testing::parse("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count_) + " >>"));
    doc.set(2, 0, cos::testing::parse("<< /Type /Catalog /Pages 1 0 R " + catalog_ + " >>"));
    for (const auto& [num, object] : objects_) doc.set(num, 0, object);
    for (const auto& [key, value] : trailer_) doc.trailer_mut().set(key, cos::testing::parse(value));
    return doc;
  }
  cos::SharedBuffer bytes() const {
    auto written = cos::writer::write_full(build(), {});
    EXPECT_TRUE(written);
    return std::make_shared<const cos::Buffer>(written ? std::move(*written) : cos::Buffer{});
  }
  cos::Document open() const {
    auto doc = cos::Document::open(bytes());
    EXPECT_TRUE(doc);
    return doc ? std::move(*doc) : cos::Document::new_empty();
  }

 private:
  std::size_t count_;
  std::string catalog_;
  std::map<std::size_t, std::string> pages_;
  std::map<std::uint32_t, cos::Object> objects_;
  std::vector<std::pair<std::string, std::string>> trailer_;
};

// Two pages whose catalog names the structure tree root 10, which holds
// the kids given (PDF syntax) and the further root entries.
inline Pages tagged_pages(std::string_view kids, std::string_view root_extra = "") {
  Pages pages(2, "/StructTreeRoot 10 0 R");
  pages.object(10, "<< /Type /StructTreeRoot /K [" + std::string(kids) + "] " + std::string(root_extra) + " >>");
  return pages;
}

// A reference to page `page` (from 0), in PDF syntax.
inline std::string page_ref(std::size_t page) { return std::to_string(kFirstPage + page) + " 0 R"; }

}  // namespace tavrel::a11y::testing
