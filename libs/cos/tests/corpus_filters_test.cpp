// Decoded stream data agree with qpdf's for every Flate and LZW stream of
// the real-world files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "corpus.h"
#include "cos/document.h"
#include "platform/base64.h"

namespace tavrel::cos {
namespace {

namespace fs = std::filesystem;

// qpdf writes stream data as padded Base64.
std::string base64_decode(std::string_view s) {
  const auto bytes = platform::base64_decode(s);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The end of the JSON value (object or string) that starts at `at`.
std::size_t json_value_end(std::string_view json, std::size_t at) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = at; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return json.size();
}

// The streams that qpdf decoded: object number to decoded bytes. qpdf drops
// /Filter from the dictionary of each stream it could decode.
std::map<std::uint32_t, std::string> qpdf_decoded_streams(std::string_view json) {
  std::map<std::uint32_t, std::string> out;
  std::size_t at = 0;
  while ((at = json.find("\"obj:", at)) != std::string_view::npos) {
    at += 5;
    std::uint32_t num = 0;
    const auto [end_of_num, ec] = std::from_chars(json.data() + at, json.data() + json.size(), num);
    if (ec != std::errc() || json.substr(end_of_num - json.data(), 7) != " 0 R\": ") continue;
    const std::size_t body = json.find('{', at);
    const std::size_t end = json_value_end(json, body);
    const std::string_view obj = json.substr(body, end - body);
    at = end;
    const std::size_t stream = obj.find("\"stream\": {");
    if (stream == std::string_view::npos || stream > 20) continue;
    const std::size_t dict = obj.find("\"dict\": ");
    const std::size_t data = obj.find("\"data\": \"");
    if (dict == std::string_view::npos || data == std::string_view::npos) continue;
    const std::size_t dict_start = dict + 8;
    const std::string_view dict_text = obj.substr(dict_start, json_value_end(obj, dict_start) - dict_start);
    // Top-level keys of the dictionary sit at one indent past "dict".
    if (dict_text.find("\"/Filter\"") != std::string_view::npos) {
      // Skip unless the only /Filter is inside a nested dictionary.
      int depth = 0;
      bool top_filter = false;
      for (std::size_t i = 0; i + 9 <= dict_text.size(); ++i) {
        if (dict_text[i] == '{') ++depth;
        if (dict_text[i] == '}') --depth;
        if (depth == 1 && dict_text.compare(i, 9, "\"/Filter\"") == 0) top_filter = true;
      }
      if (top_filter) continue;
    }
    const std::size_t data_start = data + 9;
    out[num] = base64_decode(obj.substr(data_start, obj.find('"', data_start) - data_start));
  }
  return out;
}

// A document whose index comes from scanning for object headers, with the
// members of the object streams it finds.
Document scanned_document(const SharedBuffer& bytes) {
  std::vector<XrefIndex::Item> items;
  const auto headers = scan_object_headers(*bytes);
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    items.emplace_back(it->num, XrefEntry::in_use(it->offset, it->gen));
  Document plain = Document::from_index(bytes, XrefIndex::from_priority_list(items), {});
  for (const auto& h : headers) {
    const SharedObject obj = plain.get(h.num);
    const Stream* s = obj->as_stream();
    if (!s || s->dict.name("Type") != "ObjStm") continue;
    auto stm = plain.objstm(h.num);
    if (!stm) continue;
    for (std::size_t i = 0; i < (*stm)->entries.size(); ++i)
      items.emplace_back((*stm)->entries[i].first, XrefEntry::compressed(h.num, static_cast<std::uint32_t>(i)));
  }
  return Document::from_index(bytes, XrefIndex::from_priority_list(std::move(items)), {});
}

// Streams where qpdf and we rightly differ.
const std::set<std::pair<std::string_view, std::uint32_t>> kKnownDifferences = {
    // /Colors 536870913: beyond the 255 colours a predictor allows, so the
    // tolerant decode is empty; qpdf still gives one byte.
    {"issue-1688b.pdf", 4},
    // A fuzzed file whose object 5 exists three times (qpdf reads another
    // copy than the last in the file), and whose object 21 holds corrupt
    // Deflate data, where how much output precedes the error is the
    // decompressor's own business.
    {"fuzz-16214.pdf", 5},
    {"fuzz-16214.pdf", 21},
};

bool flate_or_lzw(const Stream& s) {
  for (const auto& [filter, params] : s.filters())
    if (filter.kind() == filters::Filter::Kind::Flate || filter.kind() == filters::Filter::Kind::LZW) return true;
  return false;
}

TEST(CorpusFilters, FlateAndLzwStreamsMatchQpdf) {
  const auto files = testing::corpus_files("qpdf");
  if (files.empty()) GTEST_SKIP() << "no corpus";

  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  auto work = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const fs::path& path = files[i];
      const auto json = testing::capture(
          {"qpdf", "--json", "--json-stream-data=inline", "--json-key=qpdf", "--json-key=encrypt", path.string()});
      if (!json || json->out.find("\"encrypted\": false") == std::string::npos) continue;
      const auto bytes = testing::read_file(path);
      const Document doc = scanned_document(bytes);
      for (const auto& [num, expected] : qpdf_decoded_streams(json->out)) {
        const SharedObject obj = doc.get(num);
        const Stream* s = obj->as_stream();
        if (!s || !flate_or_lzw(*s) || kKnownDifferences.contains({path.filename().string(), num})) continue;
        ++compared;
        const auto ours = s->decoded();
        if (!ours || std::string(ours->begin(), ours->end()) != expected) {
          std::lock_guard lock(mutex);
          failures.push_back(path.filename().string() + " object " + std::to_string(num) + ": " +
                             (ours ? std::to_string(ours->size()) + " bytes, qpdf " + std::to_string(expected.size())
                                   : ours.error().display()));
        }
      }
    }
  };
  testing::run_in_parallel(work);
  std::printf("compared %d streams\n", compared.load());
  EXPECT_GT(compared.load(), 500);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace tavrel::cos
