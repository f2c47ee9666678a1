// The overview of every real-world file against other programs' reports:
// outline, comments, links and page labels against qpdf's JSON, fonts against
// pdffonts, metadata against pdfinfo. Where they differ for a known reason
// the file is listed below with it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>

#include "cos/object.h"
#include "cos/page_labels.h"
#include "inspect/inspect.h"
#include "inspect_files.h"
#include "json/read.h"
#include "platform/text.h"

namespace tavrel::inspect {
namespace {

namespace fs = std::filesystem;

using testing::corpus_pdfs;
using testing::password_of;

// Differences found, as "file: what".
using Findings = std::vector<std::string>;

// Runs `compare` on the overview of every file that inspects, on several
// threads, and gathers what it finds. Gives the number of files compared.
using Compare = std::function<void(const fs::path&, const std::optional<std::string>&, const DocInfo&, Findings&)>;

int over_corpus(const Compare& compare, Findings& findings) {
  const auto files = corpus_pdfs();
  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0};
  std::mutex mutex;
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const auto password = password_of(files[i]);
      auto info = inspect(cos::testing::read_file(files[i]), password);
      if (!info) continue;
      Findings found;
      compare(files[i], password, *info, found);
      ++compared;
      std::lock_guard lock(mutex);
      for (auto& f : found) findings.push_back(files[i].filename().string() + ": " + f);
    }
  });
  std::sort(findings.begin(), findings.end());
  return compared.load();
}

// Compares over the corpus, prints what differs, and fails on every finding
// that is not explained: a finding "file: aspect: detail" is explained by
// the entry "file: aspect".
void check(const Compare& compare, const std::map<std::string, std::string>& known) {
  if (corpus_pdfs().empty()) GTEST_SKIP() << "no corpus";
  Findings findings;
  const int compared = over_corpus(compare, findings);
  std::printf("compared %d files, %zu differences\n", compared, findings.size());
  for (const auto& f : findings) std::printf("  %s\n", f.c_str());
  EXPECT_GT(compared, 350);
  for (const std::string& f : findings) {
    const std::size_t aspect = f.find(": ");
    if (!known.contains(f.substr(0, f.find(':', aspect + 2)))) ADD_FAILURE() << f;
  }
}

std::string trim(std::string_view s) { return std::string(platform::trim_white_space(s)); }

// --- qpdf's JSON ---

struct QpdfReport {
  json::Value root;
  // "N G R" to the object's dictionary (a stream's dictionary too).
  std::map<std::string, const json::Value*> objects;

  const json::Value* resolve(const json::Value* v) const {
    for (int hops = 0; v && v->as_string() && v->as_string()->ends_with(" R") && hops < 32; ++hops) {
      auto it = objects.find(*v->as_string());
      v = it == objects.end() ? nullptr : it->second;
    }
    return v;
  }
};

std::optional<QpdfReport> qpdf_report(const fs::path& path, const std::optional<std::string>& password) {
  std::vector<std::string> args{"timeout",        "60", "qpdf", "--json", "--json-key=outlines", "--json-key=pages",
                                "--json-key=qpdf"};
  if (password) args.push_back("--password=" + *password);
  args.push_back(path.string());
  auto out = cos::testing::capture(args);
  if (!out || (out->status != 0 && out->status != 3)) return std::nullopt;
  auto parsed = json::parse(out->out);
  if (!parsed) return std::nullopt;
  QpdfReport report{std::move(*parsed), {}};
  const json::Value* qpdf = report.root.get("qpdf");
  const auto* parts = qpdf ? qpdf->as_array() : nullptr;
  if (parts && parts->size() == 2 && (*parts)[1].as_object()) {
    for (const auto& [key, entry] : *(*parts)[1].as_object()) {
      if (!key.starts_with("obj:")) continue;
      const json::Value* value = entry.get("value");
      if (!value) {
        if (const json::Value* stream = entry.get("stream")) value = stream->get("dict");
      }
      if (value) report.objects[key.substr(4)] = value;
    }
  }
  return report;
}

// Titles and nesting, one line per item: its path of titles.
void outline_lines(const std::vector<OutlineItem>& items, const std::string& above, std::vector<std::string>& out) {
  for (const OutlineItem& item : items) {
    out.push_back(above + "/" + item.title);
    outline_lines(item.children, above + "/" + item.title, out);
  }
}

void outline_lines(const json::Value& items, const std::string& above, std::vector<std::string>& out) {
  if (!items.as_array()) return;
  for (const json::Value& item : *items.as_array()) {
    const std::string* title = item["title"].as_string();
    const std::string path = above + "/" + (title ? trim(*title) : std::string());
    out.push_back(path);
    outline_lines(item["kids"], path, out);
  }
}

std::string text_of_qpdf_string(std::string_view s) {
  if (s.starts_with("u:")) return std::string(s.substr(2));
  if (s.starts_with("b:")) {
    std::string bytes;
    for (std::size_t i = 2; i + 1 < s.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    return cos::PdfString(bytes).to_text();
  }
  return std::string(s);
}

// The label that a page's label dictionary (as qpdf gives it, with the
// page's own number in /St) shows.
std::string expected_label(const json::Value& label, std::size_t index) {
  std::string prefix;
  if (const std::string* p = label["/P"].as_string()) prefix = trim(text_of_qpdf_string(*p));
  const std::uint64_t n = label["/St"].as_u64().value_or(1);
  std::string numeral;
  const std::string* style = label["/S"].as_string();
  if (style && *style == "/D") numeral = std::to_string(n);
  if (style && (*style == "/r" || *style == "/R")) numeral = cos::page_labels::roman(n, 1024).value_or("");
  if (style && (*style == "/a" || *style == "/A")) numeral = cos::page_labels::alpha(n, 1024).value_or("");
  if (style && (*style == "/R" || *style == "/A")) {
    for (char& c : numeral) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string out = prefix + numeral;
  return out.empty() ? std::to_string(index + 1) : out;
}

bool skipped_kind(std::string_view subtype) {
  for (std::string_view k :
       {"3D", "RichMedia", "Watermark", "Widget", "Screen", "Popup", "Movie", "PrinterMark", "TrapNet", "Link"}) {
    if (subtype == k) return true;
  }
  return false;
}

std::string joined(const std::multiset<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Where our overview and qpdf's JSON differ, and why.
const std::map<std::string, std::string> kQpdfKnown = {
    // qpdf cannot read these at all (the interpreter can); the inspection
    // reports them with the unreadable-structure warning.
    {"bad7.pdf: qpdf", "qpdf finds no trailer while recovering the file"},
    {"bad16.pdf: qpdf", "qpdf finds no trailer while recovering the file"},
    {"recover-xref-stream.pdf: qpdf", "qpdf finds no trailer while recovering the file"},
    {"minimal-linearize-pass1.pdf: qpdf", "qpdf finds no /Root dictionary"},
    {"issue-99b.pdf: qpdf", "qpdf finds no /Root dictionary"},
    {"Pages-tree-refs.pdf: qpdf", "qpdf stops at the loop in the page tree"},
    {"encrypted-attachment.pdf: qpdf", "qpdf refuses the empty password of this encryption"},
    {"nontrivial-crypt-filter.pdf: qpdf", "qpdf refuses the empty password of this encryption"},
    // qpdf's JSON for these is not JSON: an unquoted token, raw bytes that
    // are not UTF-8.
    {"good10.pdf: qpdf", "qpdf writes invalid JSON"},
    {"weird-tokens.pdf: qpdf", "qpdf writes invalid UTF-8 into its JSON"},
    // An item's /Next leads back to an earlier item: we list every item
    // once over the whole outline, qpdf stops a loop only within one chain
    // and lists the earlier items again.
    {"outlines-with-loop.pdf: outline", "qpdf repeats items that a loop reaches again"},
    // /Nums arrays out of key order, one value no dictionary: we read every
    // pair by its key; qpdf's number tree reader goes by array order and
    // /Limits, so it misses the ranges that stand out of order.
    {"page-labels-num-tree-damaged.pdf: labels", "qpdf skips ranges that stand out of order"},
};

TEST(CorpusOverview, OutlineCommentsLinksAndLabelsAgreeWithQpdf) {
  check(
      [](const fs::path& path, const std::optional<std::string>& password, const DocInfo& ours, Findings& found) {
        auto theirs = qpdf_report(path, password);
        if (!theirs) {
          found.push_back("qpdf: no report");
          return;
        }
        std::vector<std::string> a, b;
        outline_lines(ours.outline, "", a);
        outline_lines(theirs->root["outlines"], "", b);
        if (a != b) found.push_back(fmt::format("outline: {} items and qpdf's {}", a.size(), b.size()));

        const json::Array* pages = theirs->root["pages"].as_array();
        if (!pages || pages->size() != ours.pages.size()) {
          found.push_back(fmt::format("pages: {} and qpdf's {}", ours.pages.size(), pages ? pages->size() : 0));
          return;
        }
        std::vector<std::multiset<std::string>> comments(pages->size()), their_comments(pages->size());
        std::vector<std::size_t> links(pages->size()), their_links(pages->size());
        for (const Annotation& c : ours.annotations) comments[c.page].insert(c.subtype);
        for (const Link& l : ours.links) ++links[l.page];
        for (std::size_t i = 0; i < pages->size(); ++i) {
          const json::Value& page = (*pages)[i];
          const json::Value* dict = theirs->resolve(&page["object"]);
          const json::Value* annots = dict ? theirs->resolve(dict->get("/Annots")) : nullptr;
          if (annots && annots->as_array()) {
            for (const json::Value& element : *annots->as_array()) {
              const json::Value* annot = theirs->resolve(&element);
              const std::string* subtype = annot ? (*annot)["/Subtype"].as_string() : nullptr;
              if (!subtype || !subtype->starts_with("/")) continue;
              const std::string kind = subtype->substr(1);
              if (kind == "Link") ++their_links[i];
              if (!skipped_kind(kind)) their_comments[i].insert(kind);
            }
          }
          if (comments[i] != their_comments[i]) {
            found.push_back(fmt::format("comments: page {} has {} and qpdf's {}", i + 1, joined(comments[i]),
                                        joined(their_comments[i])));
          }
          if (links[i] != their_links[i]) {
            found.push_back(fmt::format("links: page {} has {} and qpdf's {}", i + 1, links[i], their_links[i]));
          }
          const json::Value* label = page.get("label");
          const std::string expected = label && label->as_object() ? expected_label(*label, i) : std::to_string(i + 1);
          if (ours.pages[i].label != expected) {
            found.push_back(
                fmt::format("labels: page {} is \"{}\" and qpdf's \"{}\"", i + 1, ours.pages[i].label, expected));
          }
        }
      },
      kQpdfKnown);
}

// --- pdffonts ---

// The kind of font as both sides can name it.
std::string font_class(std::string_view kind) {
  if (kind == "Type1" || kind == "MMType1" || kind.starts_with("Type 1")) return "Type 1";
  if (kind == "Type3" || kind == "Type 3") return "Type 3";
  if (kind.starts_with("TrueType")) return "TrueType";
  if (kind == "Type0" || kind.starts_with("CID")) return "CID";
  return std::string(kind);
}

// pdffonts' table: name, type, encoding, emb, sub, uni, object number and
// generation; the type may hold spaces, the others do not.
std::optional<std::set<std::string>> pdffonts(const fs::path& path, const std::optional<std::string>& password) {
  std::vector<std::string> args{"timeout", "60", "pdffonts"};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.push_back(path.string());
  auto out = cos::testing::capture(args);
  if (!out || out->status != 0) return std::nullopt;
  static const std::string_view kTypes[] = {"CID TrueType (OT)", "CID TrueType",  "CID Type 0C (OT)", "CID Type 0C",
                                            "CID Type 0",        "TrueType (OT)", "TrueType",         "Type 1C (OT)",
                                            "Type 1C",           "Type 1",        "Type 3",           "unknown"};
  std::set<std::string> fonts;
  std::size_t line_start = 0;
  for (int line = 0; line_start < out->out.size(); ++line) {
    std::size_t end = out->out.find('\n', line_start);
    if (end == std::string::npos) end = out->out.size();
    std::string_view text(out->out.data() + line_start, end - line_start);
    line_start = end + 1;
    if (line < 2 || text.empty()) continue;
    std::vector<std::string_view> right;
    while (right.size() < 6) {
      text = platform::trim_white_space(text);
      const std::size_t space = text.find_last_of(' ');
      if (space == std::string_view::npos) break;
      right.push_back(text.substr(space + 1));
      text = text.substr(0, space);
    }
    if (right.size() < 6) return std::nullopt;
    // right: gen, num, uni, sub, emb, encoding.
    text = platform::trim_white_space(text);
    std::string_view type;
    for (std::string_view t : kTypes) {
      if (text.ends_with(t) && (text.size() == t.size() || text[text.size() - t.size() - 1] == ' ')) {
        type = t;
        break;
      }
    }
    if (type.empty()) return std::nullopt;
    std::string name(platform::trim_white_space(text.substr(0, text.size() - type.size())));
    const bool subset = right[3] == "yes";
    if (name == "[none]") name = "(unnamed)";
    if (subset && name.size() >= 8 && name[6] == '+') name.erase(0, 7);
    fonts.insert(fmt::format("{} [{}] emb={} sub={}", name, font_class(type), right[4], right[3]));
  }
  return fonts;
}

// Where our font list and pdffonts' differ, and why.
// Fonts that only pdffonts lists come from annotation appearances and form
// XObjects, which it scans and the overview does not (the overview lists the
// fonts of the pages' own resources).
const std::map<std::string, std::string> kFontsKnown = {
    {"annotation-tx2.pdf: fonts", "a font of an annotation appearance"},
    {"annotation-tx3.pdf: fonts", "a font of an annotation appearance"},
    {"annotation_hidden_noview.pdf: fonts", "fonts of annotation appearances"},
    {"annotations-rotated-180.pdf: fonts", "a font of an annotation appearance"},
    {"annotations-rotated-270.pdf: fonts", "a font of an annotation appearance"},
    {"annotations-rotated-90.pdf: fonts", "a font of an annotation appearance"},
    {"direct-dr.pdf: fonts", "a font of a field appearance"},
    {"form-fields-and-annotations-shared.pdf: fonts", "a font of a field appearance"},
    {"form-fields-and-annotations.pdf: fonts", "a font of a field appearance"},
    {"digitally-signed.pdf: fonts", "a font of the signature appearance"},
    {"form-xobjects-no-resources.pdf: fonts", "a font of a form XObject"},
    {"form-xobjects-some-resources1.pdf: fonts", "a font of a form XObject"},
    {"form-xobjects-some-resources2.pdf: fonts", "a font of a form XObject"},
    {"shared-images.pdf: fonts", "a font of a form XObject"},
    {"shared-images-errors.pdf: fonts", "a font of a form XObject"},
    {"duplicate-page-inherited.pdf: fonts", "a font of a form XObject"},
    // The structure of these is read by qpdf's reader (the object layer
    // needed repair), which does not see the page's fonts the way poppler
    // does, or cannot read the file at all.
    {"bad16.pdf: fonts", "qpdf cannot read the file: no structure, no fonts"},
    {"minimal-linearize-pass1.pdf: fonts", "qpdf cannot read the file: no structure, no fonts"},
    {"encrypted-attachment.pdf: fonts", "qpdf refuses this encryption: no structure, no fonts"},
    {"nontrivial-crypt-filter.pdf: fonts", "qpdf refuses this encryption: no structure, no fonts"},
    // Page-tree nodes without /Type: the views count no page, so no page
    // fonts.
    {"no-pages-types.pdf: fonts", "the page tree's nodes have no /Type"},
    // /BaseFont given by reference: the overview takes only a direct name.
    {"gen1.pdf: fonts", "/BaseFont by reference reads as (unnamed)"},
    {"gen1-no-dangling.pdf: fonts", "/BaseFont by reference reads as (unnamed)"},
    // A /Type0 font whose program is Type 1: pdffonts names the program.
    {"issue11740_reduced.pdf: fonts", "pdffonts types the font by its program"},
    // pdffonts fails on these, or never ends (stopped after 60 seconds).
    {"asciihexdecode.pdf: fonts", "pdffonts fails"},
    {"bad7.pdf: fonts", "pdffonts fails"},
    {"bad40.pdf: fonts", "pdffonts fails"},
    {"issue-99b.pdf: fonts", "pdffonts fails"},
    {"object-stream-self-ref.pdf: fonts", "pdffonts fails"},
    {"Pages-tree-refs.pdf: fonts", "pdffonts stops at the loop in the page tree"},
    {"many-nulls.pdf: fonts", "pdffonts finds no page: the root's /Count says 0 over the tree's one page"},
    {"shared-unnamed-field.pdf: fonts", "pdffonts never ends"},
};

TEST(CorpusOverview, FontsAgreeWithPdffonts) {
  check(
      [](const fs::path& path, const std::optional<std::string>& password, const DocInfo& ours, Findings& found) {
        auto theirs = pdffonts(path, password);
        if (!theirs) {
          found.push_back("fonts: pdffonts gives no list");
          return;
        }
        std::set<std::string> mine;
        for (const FontInfo& f : ours.fonts) {
          mine.insert(fmt::format("{} [{}] emb={} sub={}", f.name, font_class(f.kind), f.embedded ? "yes" : "no",
                                  f.subset ? "yes" : "no"));
        }
        for (const auto& f : mine) {
          if (!theirs->contains(f)) found.push_back("fonts: only ours: " + f);
        }
        for (const auto& f : *theirs) {
          if (!mine.contains(f)) found.push_back("fonts: only pdffonts': " + f);
        }
      },
      kFontsKnown);
}

// --- pdfinfo ---

// The document-information entries that pdfinfo prints; a value runs on to
// the next line that starts with one of pdfinfo's keys.
std::optional<std::map<std::string, std::string>> pdfinfo(const fs::path& path,
                                                          const std::optional<std::string>& password) {
  std::vector<std::string> args{"timeout", "60", "pdfinfo"};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.push_back(path.string());
  auto out = cos::testing::capture(args);
  if (!out || out->status != 0) return std::nullopt;
  static const std::string_view kKeys[] = {
      "Title:",        "Subject:",   "Keywords:",        "Author:",          "Creator:",   "Producer:",
      "CreationDate:", "ModDate:",   "Custom Metadata:", "Metadata Stream:", "Tagged:",    "UserProperties:",
      "Suspects:",     "Form:",      "JavaScript:",      "Pages:",           "Encrypted:", "Page size:",
      "Page rot:",     "File size:", "Optimized:",       "PDF version:"};
  std::map<std::string, std::string> info;
  std::string* current = nullptr;
  std::size_t at = 0;
  while (at < out->out.size()) {
    std::size_t end = out->out.find('\n', at);
    if (end == std::string::npos) end = out->out.size();
    const std::string_view line(out->out.data() + at, end - at);
    at = end + 1;
    std::string_view key;
    for (std::string_view k : kKeys) {
      if (line.starts_with(k)) key = k;
    }
    if (key.empty()) {
      if (current) *current += "\n" + std::string(line);
      continue;
    }
    current = &info[std::string(key.substr(0, key.size() - 1))];
    *current = std::string(line.substr(key.size()));
  }
  for (auto& [key, value] : info) value = trim(value);
  return info;
}

// Where our metadata and pdfinfo's differ, and why.
const std::map<std::string, std::string> kInfoKnown = {
    {"bad7.pdf: metadata", "pdfinfo fails"},
    {"bad40.pdf: metadata", "pdfinfo fails"},
    {"issue-99b.pdf: metadata", "pdfinfo fails"},
    {"object-stream-self-ref.pdf: metadata", "pdfinfo fails"},
    {"many-nulls.pdf: metadata", "pdfinfo finds no page: the root's /Count says 0 over the tree's one page"},
    {"shared-unnamed-field.pdf: metadata", "pdfinfo never ends (stopped after 60 seconds)"},
    // The object layer reads it only after repair and qpdf refuses its
    // encryption: the structure, metadata included, is not read.
    {"encrypted-attachment.pdf: metadata", "qpdf refuses this encryption: no metadata"},
};

TEST(CorpusOverview, MetadataAgreesWithPdfinfo) {
  check(
      [](const fs::path& path, const std::optional<std::string>& password, const DocInfo& ours, Findings& found) {
        auto theirs = pdfinfo(path, password);
        if (!theirs) {
          found.push_back("metadata: pdfinfo gives nothing");
          return;
        }
        const std::pair<const char*, const std::optional<std::string>*> fields[] = {
            {"Title", &ours.title},       {"Author", &ours.author},   {"Subject", &ours.subject},
            {"Keywords", &ours.keywords}, {"Creator", &ours.creator}, {"Producer", &ours.producer}};
        for (const auto& [key, value] : fields) {
          auto it = theirs->find(key);
          const std::optional<std::string> expected =
              it == theirs->end() || it->second.empty() ? std::nullopt : std::optional<std::string>(it->second);
          if (*value != expected) {
            found.push_back(fmt::format("metadata: {} is {} and pdfinfo's {}", key,
                                        value->has_value() ? platform::quoted(**value) : "absent",
                                        expected ? platform::quoted(*expected) : "absent"));
          }
        }
      },
      kInfoKnown);
}

}  // namespace
}  // namespace tavrel::inspect
