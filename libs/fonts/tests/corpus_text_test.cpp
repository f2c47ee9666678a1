// Over the shared corpus: the text of every shown string, decoded through its
// font's metrics, against the words that pdftotext finds on the same page;
// and shown strings encoded back from their text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "content/op.h"
#include "content/pieces.h"
#include "cos/document.h"
#include "fonts/metrics.h"
#include "model/page.h"
#include "platform/text.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp below so that the
// child runs with this process's environment.
extern char** environ;

namespace tavrel::fonts::pdf {
namespace {

namespace fs = std::filesystem;

// The words pdftotext finds, page by page (pages are separated by form feeds).
std::vector<std::vector<std::string>> pdftotext_pages(const fs::path& file) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe and its messages to /dev/null, so they cannot
  // mix with the text.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string path = file.string();
  char* argv[] = {const_cast<char*>("pdftotext"), const_cast<char*>("-q"),
                  const_cast<char*>("-raw"),      const_cast<char*>("-enc"),
                  const_cast<char*>("UTF-8"),     path.data(),
                  const_cast<char*>("-"),         nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its own write end, or read would never report the end of the output.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return {};
  }
  // pdftotext loops forever on some damaged files: such a file is left out.
  std::string text;
  char buf[65536];
  // One deadline for the whole run, not one per read, so a child that keeps writing cannot extend
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool abandoned = false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    // The time left is tested before poll, because a negative timeout would make poll wait without
    // limit. A failed poll also gives the file up.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      abandoned = true;
      break;
    }
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // The kill must come before waitpid, which would otherwise wait for a looping child. waitpid
  // runs in every case, so no finished child is left behind.
  if (abandoned) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (abandoned || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};

  // Starts with one page, and each form feed opens another: "a b\fc\f" gives {a, b}, {c} and an
  // empty last page.
  std::vector<std::vector<std::string>> pages(1);
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) pages.back().push_back(std::move(word));
    // A moved-from string has no specified content, so it is cleared explicitly.
    word.clear();
  };
  for (const char c : text) {
    if (c == '\f') {
      flush();
      pages.emplace_back();
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return pages;
}

struct Shown {
  // Not owned: it points into the cache or into the owned_ list of the PageText, and both must
  // outlive the use of this entry.
  const Metrics* font;
  std::string bytes;
};

// A font whose codes pdftotext and we should read alike: one with a
// ToUnicode map, or a simple font with one of the standard encodings.
bool carries_text(const cos::Document& doc, const cos::Dict& font) {
  // A ToUnicode stream is enough for any kind of font, so it is looked for before Type0 and Type3
  // are turned away.
  const cos::Object* tu = font.get("ToUnicode");
  if (tu && doc.resolve(*tu)->as_stream()) return true;
  const auto subtype = font.name("Subtype");
  if (subtype == "Type0" || subtype == "Type3") return false;
  const cos::Object* enc = font.get("Encoding");
  if (enc) {
    const auto resolved = doc.resolve(*enc);
    const auto name = resolved->as_name();
    // Only a plain name counts. An encoding given as a dictionary yields no name and so false.
    return name == "WinAnsiEncoding" || name == "MacRomanEncoding" || name == "StandardEncoding";
  }
  // Without an Encoding only the names of well-known text fonts are accepted; Symbol, ZapfDingbats
  // and names with a subset prefix are not.
  const std::string_view base = font.name("BaseFont").value_or("");
  return base.starts_with("Helvetica") || base.starts_with("Times-") || base.starts_with("Courier") ||
         base == "Arial" || base == "TimesNewRoman";
}

// Collects the strings that one page shows, each with its font, in the order they are painted. The
// cache belongs to the caller and carries the fonts met by reference from page to page.
class PageText {
 public:
  PageText(const cos::Document& doc, std::map<cos::ObjRef, std::unique_ptr<Metrics>>& cache)
      : doc_(doc), cache_(cache) {}

  // Walks a content stream and the forms it paints, up to a few levels.
  void walk(std::span<const std::uint8_t> bytes, const cos::Dict& resources, int depth) {
    // The limit also ends the walk of a form that paints itself. The page is at depth 0, so forms
    // are followed down to depth 6.
    if (depth > 6) return;
    const content::Parsed parsed = content::parse(bytes);
    // Of the graphics state only the font matters here, so it is all that "q" saves and "Q"
    // restores. A "Q" without a "q" changes nothing.
    std::vector<const Metrics*> stack;
    const Metrics* font = nullptr;
    const auto fonts = dict_of(resources.get("Font"));
    const auto xobjects = dict_of(resources.get("XObject"));
    for (const content::Op& op : parsed.ops) {
      const std::string& name = op.operator_name;
      if (name == "q") {
        stack.push_back(font);
      } else if (name == "Q") {
        if (!stack.empty()) {
          font = stack.back();
          stack.pop_back();
        }
      } else if (name == "Tf" && !op.operands.empty()) {
        // Cleared first, so that a name that cannot be found leaves no font instead of the
        // previous one.
        font = nullptr;
        auto key = op.operands[0].as_name();
        if (key && fonts) font = metrics(fonts->get(*key));
      } else if (name == "Tj" || name == "'" || name == "\"") {
        // The string is the last operand: for the double-quote operator two spacing numbers come
        // before it.
        if (!op.operands.empty()) show(font, op.operands.back());
      } else if (name == "TJ" && !op.operands.empty()) {
        if (const cos::Array* items = op.operands.back().as_array()) {
          // The numbers between the strings, which shift the position, are ignored by show.
          for (const cos::Object& item : *items) show(font, item);
        }
      } else if (name == "Do" && !op.operands.empty() && xobjects) {
        auto key = op.operands[0].as_name();
        // The form is walked with a font variable of its own that starts empty, so it neither
        // takes over the caller's font nor changes it.
        if (const cos::Object* x = key ? xobjects->get(*key) : nullptr) walk_form(*x, resources, depth + 1);
      }
    }
  }

  // A form XObject (an appearance stream too), with its own resources.
  void walk_form(const cos::Object& value, const cos::Dict& outer, int depth) {
    auto form = doc_.resolve(value);
    const cos::Stream* s = form->as_stream();
    // A stream without a Subtype is accepted as a form; images and other kinds are passed over.
    if (!s || (s->dict.contains("Subtype") && s->dict.name("Subtype") != "Form")) return;
    auto data = s->decoded();
    if (!data) return;
    const auto own = dict_of(s->dict.get("Resources"));
    // The form's own resources replace the outer ones as a whole; a name missing there is not
    // looked up outside.
    walk(*data, own ? *own : outer, depth);
  }

  // The normal appearances of the page's annotations that are not hidden.
  void walk_annotations(const cos::Dict& page, const cos::Dict& resources) {
    const cos::Object* annots = page.get("Annots");
    if (!annots) return;
    const auto list = doc_.resolve(*annots);
    const cos::Array* items = list->as_array();
    if (!items) return;
    for (const cos::Object& item : *items) {
      const auto annot = dict_of(&item);
      // Bit value 2 of the annotation's F entry is the Hidden flag.
      if (!annot || (annot->integer("F").value_or(0) & 2) != 0) continue;
      const auto ap = dict_of(annot->get("AP"));
      const cos::Object* normal = ap ? ap->get("N") : nullptr;
      if (!normal) continue;
      const auto n = doc_.resolve(*normal);
      // The normal appearance is either one stream or a dictionary with one stream per state, as
      // for a check box. AS names the current state; without it nothing is walked.
      if (n->as_stream()) {
        walk_form(*normal, resources, 1);
      } else if (const cos::Dict* states = n->as_dict()) {
        const auto state = annot->name("AS");
        if (const cos::Object* chosen = state ? states->get(*state) : nullptr) walk_form(*chosen, resources, 1);
      }
    }
  }

  std::vector<Shown> shown;
  bool every_font_carries_text = true;

 private:
  // Returns a copy, so the result does not depend on the lifetime of the resolved object. A
  // missing value or one of another type gives nullopt.
  std::optional<cos::Dict> dict_of(const cos::Object* o) const {
    if (!o) return std::nullopt;
    auto r = doc_.resolve(*o);
    if (const cos::Dict* d = r->dict_of()) return *d;
    return std::nullopt;
  }

  const Metrics* metrics(const cos::Object* entry) {
    if (!entry) return nullptr;
    const auto ref = entry->as_ref();
    if (ref) {
      // A font reached by reference is read once and found again here on later uses, also from
      // other pages of the file.
      if (auto it = cache_.find(*ref); it != cache_.end()) return it->second.get();
    }
    auto font = dict_of(entry);
    if (!font) return nullptr;
    auto m = std::make_unique<Metrics>(Metrics::from_dict(doc_, *font));
    if (!carries_text(doc_, *font)) every_font_carries_text = false;
    // Taken before the move. The object lies on the heap behind a unique_ptr, so its address stays
    // the same when the map or the vector grows.
    const Metrics* p = m.get();
    if (ref) {
      cache_.emplace(*ref, std::move(m));
    } else {
      // A font written directly into the resources has no reference to serve as a key, so it is
      // kept for this page only.
      owned_.push_back(std::move(m));
    }
    return p;
  }

  void show(const Metrics* font, const cos::Object& operand) {
    const cos::PdfString* s = operand.as_string();
    if (!s) return;
    if (!font) {
      // Text shown without a known font cannot be decoded, while pdftotext may still find words in
      // it; the page is therefore not compared.
      every_font_carries_text = false;
      return;
    }
    shown.push_back({font, s->bytes});
  }

  const cos::Document& doc_;
  std::map<cos::ObjRef, std::unique_ptr<Metrics>>& cache_;
  std::vector<std::unique_ptr<Metrics>> owned_;
};

// Whether every code of the string, written at the font's code width, shows
// one character, and different codes show different characters: then the
// string's text encodes back to the same bytes.
bool shows_distinct_characters(const Metrics& font, std::string_view bytes) {
  std::map<std::uint32_t, char32_t> by_code;
  std::set<char32_t> chars;
  for (const Code& c : font.codes(bytes)) {
    const auto text = font.unicode.text(c.code);
    // A code without text gives an empty string here and fails the test for exactly one character
    // below.
    const std::u32string one = text ? platform::decode_utf8_lossy(text->view()) : std::u32string();
    if (c.bytes != font.code_bytes || one.size() != 1 || !font.shows(c.code, one[0])) return false;
    // A code seen before is not checked again, so codes 1, 2, 1 showing a, b, a pass. Codes 1 and
    // 2 both showing "a" fail, as encoding could not tell which one was meant.
    if (by_code.emplace(c.code, one[0]).second && !chars.insert(one[0]).second) return false;
  }
  return true;
}

std::string without_space(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
  }
  return out;
}

// Each worker fills one of these, and they are added up at the end. pages, words and found cover
// only the pages compared with pdftotext; strings and round_trips come from every page that is
// walked.
struct Tally {
  std::size_t pages = 0, words = 0, found = 0, weak_pages = 0;
  std::size_t strings = 0, round_trips = 0;
  std::vector<std::string> weak;
};

void check_file(const fs::path& file, Tally& tally) {
  std::ifstream in(file, std::ios::binary);
  auto bytes = std::make_shared<cos::Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto doc = cos::Document::open(std::move(bytes));
  // A file that cannot be opened counts for nothing; it is not an error of this test.
  if (!doc) return;
  const std::vector<model::Page> pages = model::pages(*doc);
  if (pages.empty()) return;
  // An unset value means not run yet, an empty list that pdftotext gave nothing. The two are kept
  // apart so that a failed run is not repeated for every page.
  std::optional<std::vector<std::vector<std::string>>> expected;  // run when first needed
  std::map<cos::ObjRef, std::unique_ptr<Metrics>> cache;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const cos::Dict& page = pages[i].dict;
    std::vector<cos::Buffer> streams;
    if (const cos::Object* contents = page.get("Contents")) {
      auto c = doc->resolve(*contents);
      std::vector<cos::SharedObject> parts;
      // Contents is either one stream or an array of streams. Parts that are no stream or cannot
      // be decoded are left out.
      if (const cos::Array* a = c->as_array()) {
        for (const cos::Object& o : *a) parts.push_back(doc->resolve(o));
      } else {
        parts.push_back(c);
      }
      for (const auto& p : parts) {
        if (const cos::Stream* s = p->as_stream()) {
          if (auto data = s->decoded()) streams.push_back(std::move(*data));
        }
      }
    }
    // The parts must be joined before parsing, because a font set in one stream stays in force in
    // the next and a "q" may have its "Q" there.
    const content::Pieces pieces = content::Pieces::join(std::span<const cos::Buffer>(streams));
    cos::Dict resources;
    if (const cos::Object* r = page.get("Resources")) {
      const auto resolved = doc->resolve(*r);
      if (const cos::Dict* d = resolved->dict_of()) resources = *d;
    }
    PageText text(*doc, cache);
    text.walk(pieces.bytes, resources, 0);
    text.walk_annotations(page, resources);

    std::string decoded;
    for (const Shown& s : text.shown) {
      const std::string t = s.font->decode(s.bytes);
      decoded += t;
      const bool distinct = shows_distinct_characters(*s.font, s.bytes);
      // An empty string passes the check for distinct characters without showing anything, so it
      // is not counted.
      if (distinct && !s.bytes.empty()) {
        ++tally.strings;
        if (s.font->encode(t) == s.bytes) ++tally.round_trips;
      }
    }
    // The round trips above are counted for every page; only the comparison of words needs fonts
    // that both sides read alike.
    if (!text.every_font_carries_text || text.shown.empty()) continue;
    if (!expected) expected = pdftotext_pages(file);
    if (i >= expected->size() || (*expected)[i].empty()) continue;
    const std::vector<std::string>& words = (*expected)[i];
    // Without white space, a word is also found when the page shows it in several pieces.
    const std::string haystack = without_space(decoded);
    std::size_t found = 0;
    // Each word adds 0 or 1. It may stand anywhere on the page, so the order of the text is not
    // checked.
    for (const std::string& w : words) found += haystack.find(w) != std::string::npos;
    ++tally.pages;
    tally.words += words.size();
    tally.found += found;
    // Whole numbers avoid rounding: 19 of 20 words gives 1900 against 1900 and passes, 18 of 20
    // gives 1800 and makes the page weak.
    if (found * 100 < words.size() * 95) {
      ++tally.weak_pages;
      tally.weak.push_back(file.filename().string() + " page " + std::to_string(i + 1) + ": " + std::to_string(found) +
                           " of " + std::to_string(words.size()));
    }
  }
}

TEST(CorpusText, DecodedStringsHoldTheWordsOfPdftotext) {
  const fs::path corpus = TAVREL_CORPUS_DIR;
  // A machine without the corpus skips the test instead of failing it.
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Files are checked on a few threads: most of the time goes to pdftotext.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  // Each thread writes only to its own tally and error text, and both vectors have their full size
  // before the first thread starts, so no lock is needed.
  std::vector<Tally> tallies(workers);
  std::vector<std::string> errors(workers);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      // The atomic increment hands each index to exactly one worker, and a slow file holds up only
      // the worker that has it.
      for (std::size_t i; (i = next++) < files.size();) {
        try {
          check_file(files[i], tallies[w]);
        } catch (const std::exception& e) {
          errors[w] += files[i].string() + ": " + e.what() + "\n";
        }
      }
    });
  }
  // The tallies may be read only after every thread has finished.
  for (std::thread& t : threads) t.join();
  Tally tally;
  for (const Tally& t : tallies) {
    tally.pages += t.pages;
    tally.words += t.words;
    tally.found += t.found;
    tally.weak_pages += t.weak_pages;
    tally.strings += t.strings;
    tally.round_trips += t.round_trips;
    tally.weak.insert(tally.weak.end(), t.weak.begin(), t.weak.end());
  }
  // Which worker gets which file changes from run to run; sorting makes the report the same each
  // time.
  std::sort(tally.weak.begin(), tally.weak.end());
  for (const std::string& e : errors) EXPECT_EQ(e, "");

  std::string weak;
  for (const std::string& w : tally.weak) weak += "\n  " + w;
  std::printf("%zu pages, %zu of %zu words; %zu of %zu strings round-trip; pages under 95%%:%s\n", tally.pages,
              tally.found, tally.words, tally.round_trips, tally.strings, weak.c_str());
  // With no pages the percentage checks below would hold trivially as 0 against 0, so a fair
  // number of compared pages is demanded first.
  ASSERT_GT(tally.pages, 1000u);
  EXPECT_GE(tally.found * 100, tally.words * 95);
  // A few pages fall short for reasons outside the fonts: text that poppler
  // makes up for form fields without appearances, glyph names it guesses for
  // a Type3 font whose ToUnicode map holds nothing usable.
  EXPECT_LE(tally.weak_pages * 100, tally.pages) << weak;
  // No tolerance here: only strings whose codes and characters match one to one were counted, and
  // each of them must encode back to the same bytes.
  EXPECT_EQ(tally.round_trips, tally.strings);
}

}  // namespace
}  // namespace tavrel::fonts::pdf
