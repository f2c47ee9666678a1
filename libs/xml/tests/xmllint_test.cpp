// Well-formedness agrees with libxml2's `xmllint --noout` (Debian's
// libxml2-utils) on generated documents: good ones made from a small grammar
// (namespaces, attributes, references, multi-byte text, CDATA, comments,
// processing instructions) and broken ones made from them by one random
// change each. Document type declarations, which the reader refuses on
// purpose, are left out, and nesting stays below libxml2's default limit.
// Changes leave the XML declaration alone: the reader takes decoded UTF-8
// text and ignores the encoding it declares. One of xmllint's complaints is
// not about well-formedness and is passed over: a namespace name that is not
// a valid URI reference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "xml/xml.h"

namespace tavrel::xml {
namespace {

namespace fs = std::filesystem;

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    if (pick(3) == 0) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (pick(4) == 0) out += "<!-- head -->\n";
    element(out, 0, true);
    if (pick(4) == 0) out += "\n<?tail end?>";
    return out;
  }

  // One random change; most make the document ill-formed, a few do not.
  std::string broken(std::string doc) {
    const std::size_t declaration = doc.starts_with("<?xml ") ? doc.find("?>") + 2 : 0;
    const std::size_t at = declaration + pick(static_cast<unsigned>(doc.size() - declaration));
    switch (pick(10)) {
      case 0: doc.erase(at, 1); break;
      case 1: doc.insert(at, 1, "<>&\"'/=]!-?;:"[pick(13)]); break;
      case 2: doc.resize(at); break;
      case 3: doc.insert(at, "\x01"); break;
      case 4: doc.insert(at, "\xFF"); break;
      case 5: doc.insert(at, "]]>"); break;
      case 6: doc.insert(at, "<q:z/>"); break;
      case 7: doc.insert(at, "&amp"); break;
      case 8: doc.insert(at, "<!--a--b-->"); break;
      default: {
        const auto close = doc.rfind("</");
        if (close != std::string::npos) doc.insert(close + 2, "x");
        break;
      }
    }
    return doc;
  }

 private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

  void text(std::string& out) {
    static const char* const pieces[] = {"plain",
                                         " ",
                                         "\n",
                                         "&amp;",
                                         "&lt;",
                                         "&gt;",
                                         "&quot;",
                                         "&apos;",
                                         "&#65;",
                                         "&#x20AC;",
                                         "\xC3\xA9",
                                         "\xE2\x82\xAC",
                                         "\xF0\x9F\x98\x80",
                                         "]]",
                                         ">",
                                         "\t",
                                         "\r\n"};
    for (unsigned i = 0, n = pick(4); i < n; ++i) out += pieces[pick(17)];
  }

  void element(std::string& out, int depth, bool root) {
    static const char* const names[] = {"a", "b", "item", "x:y", "d-e.f_g", "h1", "x:k"};
    const std::string name = names[pick(7)];
    out += "<" + name;
    if (root || pick(5) == 0) out += " xmlns:x=\"http://example.com/x\"";
    if (pick(4) == 0) out += " xmlns=\"http://example.com/d\"";
    static const char* const attrs[] = {"id", "n", "x:v", "xml:lang"};
    for (unsigned i = 0, n = pick(4); i < n; ++i) {
      const char q = pick(2) ? '"' : '\'';
      out += std::string(" ") + attrs[i] + "=" + q;
      static const char* const values[] = {"1", "a b", "&amp;&lt;", "\xC3\xA9", "&#9;", "x>y", ""};
      out += values[pick(7)];
      out += q;
    }
    if (pick(5) == 0) {
      out += "/>";
      return;
    }
    out += ">";
    for (unsigned i = 0, n = pick(5); i < n; ++i) {
      switch (pick(6)) {
        case 0:
        case 1: text(out); break;
        case 2:
          if (depth < 8) element(out, depth + 1, false);
          break;
        case 3: out += "<![CDATA[<not> & markup]]>"; break;
        case 4: out += "<!-- a - comment -->"; break;
        default: out += "<?work some data?>"; break;
      }
    }
    out += "</" + name + ">";
  }

  std::mt19937 rng_;
};

TEST(XmlAgainstXmllint, AgreesOnGoodAndBrokenDocuments) {
  char folder_template[] = "/tmp/tavrel-xml-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const fs::path folder = folder_template;

  Generator gen(61);
  std::vector<std::string> docs;
  for (int i = 0; i < 300; ++i) {
    std::string good = gen.document();
    docs.push_back(gen.broken(good));
    docs.push_back(std::move(good));
  }
  // run_captured takes the program's path.
  std::vector<std::string> args = {"/usr/bin/xmllint", "--noout"};
  for (std::size_t i = 0; i < docs.size(); ++i) {
    std::string name = "d";
    name += std::to_string(i);
    name += ".xml";
    const fs::path file = folder / name;
    std::ofstream(file, std::ios::binary) << docs[i];
    args.push_back(file.string());
  }
  platform::RunOptions options;
  options.capture_errors = true;
  const auto run = platform::run_captured(args, options);
  fs::remove_all(folder);
  ASSERT_TRUE(run && run->exit) << "xmllint did not run";

  // xmllint names the file on each error line ("…/d7.xml:1: parser error :
  // …", or "namespace error", which it does not count in its exit status).
  std::set<std::size_t> refused;
  std::size_t line_start = 0;
  const std::string& err = run->err;
  while (line_start < err.size()) {
    std::size_t line_end = err.find('\n', line_start);
    if (line_end == std::string::npos) line_end = err.size();
    const std::string_view line(err.data() + line_start, line_end - line_start);
    const auto name = line.find("/d");
    const auto colon = line.find(".xml:");
    if (line.starts_with(folder.string()) && name != std::string_view::npos && colon != std::string_view::npos &&
        line.find(" error : ") != std::string_view::npos && line.find("is not a valid URI") == std::string_view::npos) {
      refused.insert(std::stoul(std::string(line.substr(name + 2, colon - name - 2))));
    }
    line_start = line_end + 1;
  }

  std::size_t good = 0;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const bool ours = parse(docs[i], 1'000'000).has_value();
    good += ours;
    EXPECT_EQ(ours, !refused.contains(i)) << "document " << i << ":\n" << docs[i];
  }
  // Both kinds are well represented.
  EXPECT_GT(good, docs.size() / 2 + 20);
  EXPECT_LT(good, docs.size() - 100);
}

}  // namespace
}  // namespace tavrel::xml
