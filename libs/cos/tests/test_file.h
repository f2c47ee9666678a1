// Builds small PDF files in memory for the tests: object bodies at known
// offsets, object streams, and the cross-reference index that goes with them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"

namespace tavrel::cos::testing {

class TestFile {
 public:
  explicit TestFile(std::string start = "%PDF-1.7\n") : text_(std::move(start)) {}

  // Appends "num gen obj <body> endobj" and indexes it; returns its offset.
  std::uint64_t object(std::uint32_t num, std::string_view body, std::uint16_t gen = 0) {
    const std::uint64_t at = text_.size();
    text_ += std::to_string(num) + " " + std::to_string(gen) + " obj\n";
    text_ += body;
    text_ += "\nendobj\n";
    entries_.emplace_back(num, XrefEntry::in_use(at, gen));
    return at;
  }
  // A stream object; `extra` holds further dictionary entries.
  std::uint64_t stream(std::uint32_t num, std::string_view data, std::string_view extra = "") {
    std::string body = "<< /Length " + std::to_string(data.size());
    if (!extra.empty()) {
      body += ' ';
      body += extra;
    }
    body += " >>\nstream\n";
    body += data;
    body += "\nendstream";
    return object(num, body);
  }
  // An object stream holding `members` (number, body) in order, Flate-encoded,
  // with compressed entries for the members.
  void object_stream(std::uint32_t num, const std::vector<std::pair<std::uint32_t, std::string>>& members,
                     std::string_view extra = "") {
    std::string header, bodies;
    for (std::size_t i = 0; i < members.size(); ++i) {
      header += std::to_string(members[i].first) + " " + std::to_string(bodies.size()) + " ";
      bodies += members[i].second + "\n";
      entries_.emplace_back(members[i].first, XrefEntry::compressed(num, static_cast<std::uint32_t>(i)));
    }
    const std::string plain = header + bodies;
    const auto packed = filters::encode_flate(filters::as_bytes(plain));
    std::string dict_extra = "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                             std::to_string(header.size()) + " /Filter /FlateDecode";
    if (!extra.empty()) {
      dict_extra += ' ';
      dict_extra += extra;
    }
    stream(num, std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()), dict_extra);
  }
  void raw(std::string_view text) { text_ += text; }
  void entry(std::uint32_t num, XrefEntry e) { entries_.emplace_back(num, e); }

  // Appends a classic cross-reference table of the entries given so far (in
  // use and free; the newest entry of a number), the trailer and startxref;
  // returns the table's offset.
  std::uint64_t xref_table(std::string_view trailer_entries) {
    const std::uint64_t at = text_.size();
    const XrefIndex index = XrefIndex::from_priority_list({entries_.rbegin(), entries_.rend()});
    text_ += "xref\n";
    for (const auto& [num, e] : index) {
      if (e.kind == XrefEntry::Kind::Compressed) continue;
      char line[40];
      std::snprintf(line, sizeof line, "%u 1\n%010llu %05u %c \n", num, static_cast<unsigned long long>(e.offset),
                    e.gen, e.kind == XrefEntry::Kind::InUse ? 'n' : 'f');
      text_ += line;
    }
    text_ += "trailer\n<< " + std::string(trailer_entries) + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return at;
  }

  // Appends a cross-reference stream (object `num`, uncompressed rows with
  // /W [1 4 2]) of the entries given so far, compressed ones included, with
  // the trailer entries in its dictionary, and startxref; returns its offset.
  std::uint64_t xref_stream(std::uint32_t num, std::string_view trailer_entries) {
    entries_.emplace_back(num, XrefEntry::in_use(text_.size(), 0));
    const std::uint64_t at = text_.size();
    const XrefIndex index = XrefIndex::from_priority_list({entries_.rbegin(), entries_.rend()});
    std::string rows;
    auto put = [&rows](std::uint64_t v, int width) {
      for (int k = width - 1; k >= 0; --k) rows.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    for (std::uint32_t n = 0; n <= index.highest(); ++n) {
      const XrefEntry* e = index.find(n);
      if (!e || e->kind == XrefEntry::Kind::Free)
        put(0, 1), put(0, 4), put(e ? e->gen : 0, 2);
      else if (e->kind == XrefEntry::Kind::InUse)
        put(1, 1), put(e->offset, 4), put(e->gen, 2);
      else
        put(2, 1), put(e->stream, 4), put(e->index, 2);
    }
    text_ += std::to_string(num) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Size " + std::to_string(index.highest() + 1) +
             " /Length " + std::to_string(rows.size()) + " " + std::string(trailer_entries) + " >>\nstream\n" + rows +
             "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return at;
  }

  const std::string& text() const { return text_; }
  SharedBuffer buffer() const { return std::make_shared<const Buffer>(text_.begin(), text_.end()); }

  // The document over these bytes; entries given later win.
  Document document(Dict trailer = {}, std::uint64_t header_offset = 0) const {
    std::vector<XrefIndex::Item> items(entries_.rbegin(), entries_.rend());
    return Document::from_index(buffer(), XrefIndex::from_priority_list(std::move(items)), std::move(trailer),
                                header_offset);
  }

 private:
  std::string text_;
  std::vector<XrefIndex::Item> entries_;
};

}  // namespace tavrel::cos::testing
