// Saving the real-world files: full rewrites (plain and compact) that qpdf
// accepts and that render the same pages, incremental updates that keep the
// source bytes and show a new title, and saved files that hold every object
// of the source.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "corpus.h"
#include "cos/document.h"
#include "cos/writer.h"

namespace tavrel::cos {
namespace {

namespace fs = std::filesystem;
using writer::to_pdf;
using writer::WriteOptions;

const WriteOptions kPlain{};
const WriteOptions kCompact{.compact = true};

void write_file(const fs::path& path, const Buffer& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
  return h;
}

// poppler loops on a few of the files; they are left out of its checks. A
// file that poppler has read once gets far more time, so that a busy
// machine does not fail the test.
constexpr std::string_view kFirstLook = "30", kKnownGood = "120";

std::vector<std::string> with_timeout(std::string_view seconds, std::vector<std::string> args) {
  args.insert(args.begin(), {"timeout", std::string(seconds)});
  return args;
}

struct Rendering {
  std::vector<std::uint64_t> pages;  // checksums in page order
  bool complained = false;           // poppler reported errors in the file
};

// The pages that pdftoppm renders at 36 dpi, in one run; none when it fails.
std::optional<Rendering> render(const fs::path& pdf, const fs::path& dir, std::string_view seconds) {
  fs::create_directories(dir);
  const auto run =
      testing::capture(with_timeout(seconds, {"pdftoppm", "-r", "36", pdf.string(), (dir / "p").string()}), true);
  if (!run || run->status != 0) return std::nullopt;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  Rendering r;
  for (const auto& f : files) r.pages.push_back(fnv1a(*testing::read_file(f)));
  r.complained = !run->out.empty();
  return r;
}

struct QpdfReport {
  int status = -1;
  std::optional<long> pages;  // with --show-npages, from the last line
  std::string out;
};

QpdfReport qpdf(std::vector<std::string> args) {
  args.insert(args.begin(), "qpdf");
  QpdfReport r;
  const auto run = testing::capture(args, true);
  if (!run) return r;
  r.status = run->status;
  r.out = run->out;
  std::string_view text = run->out;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const auto nl = text.rfind('\n');
  const std::string_view last = nl == std::string_view::npos ? text : text.substr(nl + 1);
  if (!last.empty() && last.size() < 10 && last.find_first_not_of("0123456789") == std::string_view::npos)
    r.pages = std::stol(std::string(last));
  return r;
}

// Messages that would mean the file structure we wrote is wrong, as opposed
// to damaged content carried over from the source.
bool structure_damaged(const std::string& qpdf_out) {
  for (std::string_view s : {"file is damaged", "reconstruct", "xref", "startxref", "expected endobj",
                             "expected endstream", "stream keyword"})
    if (qpdf_out.find(s) != std::string::npos) return true;
  return false;
}

// Collects problems from worker threads.
class Problems {
 public:
  void add(const fs::path& file, std::string what) {
    std::lock_guard lock(mutex_);
    list_.push_back(file.filename().string() + ": " + std::move(what));
  }
  ~Problems() {
    for (const auto& p : list_) ADD_FAILURE() << p;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> list_;
};

// Runs `check` on every unencrypted file of the corpus folders that opens,
// spread over threads; gives the number of such files.
template <class F>
int for_each_opened(std::initializer_list<std::string_view> folders, F&& check) {
  std::vector<fs::path> files;
  for (auto folder : folders) {
    const auto some = testing::corpus_files(folder);
    files.insert(files.end(), some.begin(), some.end());
  }
  std::atomic<std::size_t> next{0};
  std::atomic<int> opened{0};
  testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const SharedBuffer bytes = testing::read_file(files[i]);
      auto doc = Document::open(bytes);
      // Encrypted output is checked with the security handler's tests.
      if (!doc || doc->output_handler()) continue;
      ++opened;
      check(files[i], bytes, *doc);
    }
  });
  return opened.load();
}

const std::string kTitle = "Tavrel round trip";

// Sets the Info dictionary's /Title, making an Info object when there is none.
void set_title(Document& d) {
  auto title = [](Dict& info) { info.set("Title", Object::string(kTitle)); };
  if (auto ref = d.trailer().reference("Info"); ref && d.update_dict(ref->num, ref->gen, title)) return;
  Dict info;
  if (const Object* direct = d.trailer().get("Info"); direct && direct->as_dict()) info = *direct->as_dict();
  title(info);
  const std::uint32_t num = d.add(std::move(info));
  d.trailer_mut().set("Info", Object(ObjRef{num, 0}));
}

// opening reads only the section that this file's looping /Prev chain
// reaches, and its page tree lies outside it: the document as opened has no
// pages, while qpdf rebuilds the whole index.
const std::set<std::string> kOpenedWithoutPages = {"append-xref-loop.pdf"};

TEST(CorpusSave, FullRewritesPassQpdfAndRenderTheSame) {
  if (testing::corpus_files("qpdf").empty()) GTEST_SKIP() << "no corpus";
  Problems problems;
  const int opened = for_each_opened({"qpdf"}, [&](const fs::path& path, const SharedBuffer&, const Document& doc) {
    testing::TempDir tmp;
    const QpdfReport source = qpdf({"--check", "--show-npages", path.string()});
    std::optional<long> source_pages = source.pages;
    if (!source_pages && source.status == 2) source_pages = qpdf({"--show-npages", path.string()}).pages;
    const auto source_render = render(path, tmp / "source", kFirstLook);
    for (const WriteOptions& options : {kPlain, kCompact}) {
      const std::string kind = options.compact ? "compact" : "plain";
      const auto out = writer::write_full(doc, options);
      if (!out) {
        problems.add(path, kind + " rewrite failed: " + out.error().display());
        continue;
      }
      const fs::path file = tmp / (kind + ".pdf");
      write_file(file, *out);
      const QpdfReport check = qpdf({"--check", "--show-npages", file.string()});
      if ((testing::qpdf_badness(check.status) > testing::qpdf_badness(source.status) &&
           !kOpenedWithoutPages.contains(path.filename())) ||
          structure_damaged(check.out))
        problems.add(path, fmt::format("{}: qpdf --check exit {} (source {}):\n{}", kind, check.status, source.status,
                                       check.out));
      // qpdf counts no pages once its check found errors.
      const auto pages = check.pages ? check.pages : qpdf({"--show-npages", file.string()}).pages;
      if (source_pages && pages != source_pages && !kOpenedWithoutPages.contains(path.filename()))
        problems.add(path, fmt::format("{}: {} pages, source {}", kind, pages.value_or(-1), *source_pages));
      // poppler's reading of a source it reports errors in is no reference.
      if (source_render && !source_render->complained) {
        const auto rendered = render(file, tmp / kind, kKnownGood);
        if (!rendered)
          problems.add(path, kind + ": pdftoppm failed");
        else if (rendered->pages != source_render->pages)
          problems.add(path, kind + ": pages render differently");
      }
    }
  });
  std::printf("rewrote %d files\n", opened);
  EXPECT_GT(opened, 200);
}

TEST(CorpusSave, IncrementalTitleUpdate) {
  if (testing::corpus_files("qpdf").empty()) GTEST_SKIP() << "no corpus";
  Problems problems;
  std::atomic<int> updated{0};
  for_each_opened({"qpdf"}, [&](const fs::path& path, const SharedBuffer& bytes, const Document& opened) {
    Document doc = opened.clone();
    set_title(doc);
    const auto out = writer::write_incremental(doc, kPlain);
    if (!out) {
      problems.add(path, "update failed: " + out.error().display());
      return;
    }
    if (doc.revisions().empty()) {
      // A repaired file has nothing to append to.
      if (out != writer::write_full(doc, kPlain)) problems.add(path, "a repaired file was not rewritten");
      return;
    }
    ++updated;
    if (out->size() <= bytes->size() || std::memcmp(out->data(), bytes->data(), bytes->size()) != 0)
      problems.add(path, "the update does not begin with the source bytes");
    auto saved = Document::open(std::make_shared<const Buffer>(*out));
    if (!saved || saved->revisions().size() != doc.revisions().size() + 1 ||
        saved->revisions().back().is_stream != doc.revisions().back().is_stream)
      problems.add(path, "the new section is not read as the newest, of the source's kind");

    testing::TempDir tmp;
    const fs::path file = tmp / "updated.pdf";
    write_file(file, *out);
    const QpdfReport source = qpdf({"--check", path.string()});
    const QpdfReport check = qpdf({"--check", file.string()});
    if (testing::qpdf_badness(check.status) > testing::qpdf_badness(source.status))
      problems.add(path, fmt::format("qpdf --check exit {} (source {}):\n{}", check.status, source.status, check.out));
    // poppler rebuilds the index of a file whose old sections it finds
    // damaged and may then miss the new trailer; that counts only when it
    // reads the source without complaint.
    const auto info = testing::capture(with_timeout(kFirstLook, {"pdfinfo", file.string()}), true);
    if (info && info->status == 0 && info->out.find("Title:           " + kTitle + "\n") == std::string::npos) {
      const auto before = testing::capture(with_timeout(kFirstLook, {"pdfinfo", path.string()}), true);
      if (before && before->out.find("Error") == std::string::npos)
        problems.add(path, "pdfinfo shows no new title:\n" + info->out);
    }
  });
  std::printf("updated %d files\n", updated.load());
  EXPECT_GT(updated.load(), 150);
}

// Walks the source's graph and the rewritten one side by side from the
// trailer: every reachable object must have its counterpart, equal but for
// the numbers of references, and a reference to nothing must become null.
std::string differences(const Document& source, const Document& saved) {
  std::map<ObjRef, ObjRef> pairs;
  std::deque<std::pair<ObjRef, ObjRef>> queue;
  std::string problem;
  auto pair_up = [&](ObjRef a, ObjRef b) {
    auto [it, fresh] = pairs.emplace(a, b);
    if (fresh)
      queue.emplace_back(a, b);
    else if (it->second != b)
      problem = fmt::format("{} was written twice", a.shown());
  };
  std::function<void(const Object&, const Object&)> same = [&](const Object& a, const Object& b) {
    if (!problem.empty()) return;
    if (auto ref = a.as_ref()) {
      if (source.get(*ref)->is_null()) {
        if (!b.is_null()) problem = fmt::format("{} names nothing but became {}", ref->shown(), to_pdf(b));
      } else if (auto other = b.as_ref()) {
        pair_up(*ref, *other);
      } else {
        problem = fmt::format("{} became {}", ref->shown(), to_pdf(b));
      }
      return;
    }
    // A whole Real is written as an integer.
    if (a.kind() == Object::Kind::Real && b.kind() == Object::Kind::Integer) {
      if (a.as_f64() != b.as_f64() && std::isfinite(*a.as_f64()))
        problem = fmt::format("{} became {}", to_pdf(a), to_pdf(b));
      return;
    }
    if (a.kind() != b.kind()) {
      problem = fmt::format("{} became {}", to_pdf(a), to_pdf(b));
      return;
    }
    if (const Array* x = a.as_array()) {
      const Array& y = *b.as_array();
      if (x->size() != y.size()) problem = "array sizes differ";
      for (std::size_t i = 0; i < x->size() && i < y.size(); ++i) same((*x)[i], y[i]);
    } else if (const Dict* x = a.dict_of()) {
      const Dict& y = *b.dict_of();
      const bool stream = a.as_stream() != nullptr;
      std::vector<std::string> keys_a, keys_b;
      for (const auto& [k, v] : *x) keys_a.push_back(k);
      for (const auto& [k, v] : y) keys_b.push_back(k);
      if (stream && !x->contains("Length")) keys_a.push_back("Length");
      if (keys_a != keys_b) problem = fmt::format("keys differ: {} and {}", to_pdf(a), to_pdf(b));
      for (const auto& [k, v] : *x)
        if (!(stream && k == "Length") && y.get(k)) same(v, *y.get(k));
      if (stream && a.as_stream()->data.view() != b.as_stream()->data.view()) problem = "stream data differ";
    } else if (to_pdf(a) != to_pdf(b)) {
      problem = fmt::format("{} became {}", to_pdf(a), to_pdf(b));
    }
  };
  for (std::string_view key : {"Root", "Info"}) {
    const Object* a = source.trailer().get(key);
    const Object* b = saved.trailer().get(key);
    if (a && a->as_ref() && !source.get(*a->as_ref())->is_null()) {
      if (!b || !b->as_ref()) return fmt::format("the trailer lost /{}", key);
      pair_up(*a->as_ref(), *b->as_ref());
    }
  }
  while (!queue.empty() && problem.empty()) {
    const auto [a, b] = queue.front();
    queue.pop_front();
    same(*source.get(a), *saved.get(b));
    if (!problem.empty()) problem = fmt::format("in {}: {}", a.shown(), problem);
  }
  return problem;
}

bool has_catalog(const Document& d) {
  const auto root = d.root();
  const Dict* catalog = root ? d.get(*root)->as_dict() : nullptr;
  return catalog && (catalog->name("Type") == "Catalog" || catalog->contains("Pages"));
}

TEST(CorpusSave, SavedFilesHoldEverySourceObject) {
  if (testing::corpus_files("qpdf").empty()) GTEST_SKIP() << "no corpus";
  Problems problems;
  const int opened =
      for_each_opened({"qpdf", "pdfjs"}, [&](const fs::path& path, const SharedBuffer&, const Document& source) {
        // Incremental: every object but the edited ones reads as before.
        Document doc = source.clone();
        set_title(doc);
        if (!doc.revisions().empty()) {
          auto saved = Document::open(std::make_shared<const Buffer>(writer::write_incremental(doc, kPlain).value()));
          if (!saved) {
            problems.add(path, "the update does not open: " + saved.error().display());
          } else {
            for (std::uint32_t n : doc.object_numbers()) {
              if (to_pdf(*saved->get(n)) != to_pdf(*doc.get(n))) {
                problems.add(path, fmt::format("object {} changed in the update", n));
                break;
              }
            }
          }
        }
        // Full rewrite: the same graph, and writing it again gives the same bytes.
        // (A /Root that is no catalog is written as it is, and a file without a
        // catalog does not open.)
        if (!has_catalog(source)) return;
        for (const WriteOptions& options : {kPlain, kCompact}) {
          const Buffer out = writer::write_full(source, options).value();
          auto saved = Document::open(std::make_shared<const Buffer>(out));
          if (!saved) {
            problems.add(path, "the rewrite does not open: " + saved.error().display());
            continue;
          }
          if (const std::string d = differences(source, *saved); !d.empty()) problems.add(path, d);
          if (writer::write_full(*saved, options) != out) problems.add(path, "rewriting the rewrite changes it");
        }
      });
  EXPECT_GT(opened, 300);
}

}  // namespace
}  // namespace tavrel::cos
