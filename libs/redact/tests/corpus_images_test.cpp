// Image clearing over the real-world files: every image placement that
// pdfimages lists on the first ten pages of a file gets a mark over its
// left half. Decodable images are cleared at the same size, images in
// JPEG, JPEG 2000, JBIG2 or CCITT are removed, and after the page is
// redacted pdfimages lists none of those removed images on it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <set>
#include <sstream>

#include "content/op.h"
#include "corpus.h"
#include "cos/writer.h"
#include "model/page.h"
#include "redact/image.h"
#include "redact/interp.h"

namespace tavrel::redact::interp {
namespace {

namespace fs = std::filesystem;
using content::Matrix;

// Passed to pdfimages as its last page, so later pages have no rows and the test neither marks nor
// checks them.
constexpr std::size_t kPages = 10;

// One row of the listing. The test takes enc to decide whether an image must be removed, and width
// and height as the size a cleared image must keep.
struct Listed {
  std::string type, enc;
  int width = 0, height = 0;
};

// pdfimages -list rows by one-based page and object number.
std::map<int, std::map<std::uint32_t, Listed>> listed(const fs::path& file) {
  std::map<int, std::map<std::uint32_t, Listed>> out;
  auto run = cos::testing::run_peer({"/usr/bin/pdfimages", "-l", std::to_string(kPages), "-list", file.string()},
                                    std::chrono::seconds(30), true);
  // No output, as after a timeout, gives an empty map, and the test skips a source file that has
  // no rows.
  if (!run.out) return out;
  std::istringstream lines(*run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream row(line);
    int page = 0, num = 0, comp = 0, bpc = 0;
    std::uint32_t object = 0;
    std::string color, interp, gen;
    Listed l;
    // The order follows pdfimages' columns. The heading and the dashed rule fail at the first
    // number and an inline image fails at the object column, so none of them gets an entry. An
    // object listed twice on a page keeps its last row.
    if (row >> page >> num >> l.type >> l.width >> l.height >> color >> comp >> bpc >> l.enc >> interp >> object)
      out[page][object] = l;
  }
  return out;
}

struct Placement {
  cos::ObjRef ref;
  Matrix ctm;
};

// Where the content paints image XObjects, through forms three deep.
void placements(const cos::Document& doc, std::span<const std::uint8_t> bytes, const cos::Dict& resources,
                const Matrix& start, int depth, std::vector<Placement>& out) {
  const cos::Dict xobjects = res_dict(doc, resources, "XObject");
  Matrix ctm = start;
  // The stack belongs to this one stream, so a surplus Q in a form cannot undo a state saved by
  // its caller.
  std::vector<Matrix> saved;
  for (const content::Op& op : content::parse(bytes).ops) {
    if (op.operator_name == "q") saved.push_back(ctm);
    if (op.operator_name == "Q" && !saved.empty()) {
      ctm = saved.back();
      saved.pop_back();
    }
    // The new matrix applies before the current one: after "2 0 0 2 0 0 cm" and "1 0 0 1 5 0 cm"
    // the origin goes to (5, 0) and then to (10, 0).
    if (op.operator_name == "cm")
      if (auto m = op.nums<6>()) ctm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(ctm);
    if (op.operator_name != "Do" || op.operands.empty() || !op.operands[0].as_name()) continue;
    const cos::Object* entry = xobjects.get(*op.operands[0].as_name());
    const auto ref = entry ? entry->as_ref() : std::nullopt;
    // Images are matched with pdfimages' rows by object number, so an entry that is not a
    // reference is passed over.
    if (!ref) continue;
    const cos::SharedObject o = doc.get(*ref);
    const cos::Stream* s = o ? o->as_stream() : nullptr;
    if (!s) continue;
    if (s->dict.get("Subtype") && s->dict.get("Subtype")->is_name("Image")) out.push_back({*ref, ctm});
    // The page is depth 0, so forms are entered at depths 0, 1 and 2. The limit also ends the
    // recursion for a form that draws itself.
    if (s->dict.get("Subtype") && s->dict.get("Subtype")->is_name("Form") && depth < 3) {
      const auto data = s->decoded_within(1 << 26);
      const cos::Object* form_res = s->dict.get("Resources");
      const cos::SharedObject r = form_res ? doc.resolve(*form_res) : nullptr;
      const cos::Dict* rd = r ? r->dict_of() : nullptr;
      // A missing or malformed /Matrix counts as identity. The form's matrix applies before the
      // matrix in force at Do, and a form without its own resources uses those of the content that
      // draws it.
      Matrix fm = Matrix::identity();
      if (const cos::Object* mo = s->dict.get("Matrix"))
        if (const cos::Array* a = mo->as_array()) fm = Matrix::from_operands(*a).value_or(fm);
      if (data) placements(doc, *data, rd ? *rd : resources, fm.then(ctm), depth + 1, out);
    }
  }
}

// These are the spellings of pdfimages' enc column, not PDF filter names.
bool codec(const std::string& enc) { return enc == "jpeg" || enc == "jp2" || enc == "jbig2" || enc == "ccitt"; }

TEST(CorpusImages, LeftHalfOfEveryPlacement) {
  std::vector<fs::path> files;
  for (const char* folder : {"qpdf", "pdfjs"})
    for (const fs::path& p : cos::testing::corpus_files(folder)) files.push_back(p);
  if (files.empty()) GTEST_SKIP() << "the corpus is not there";
  cos::testing::TempDir dir;
  std::size_t cleared = 0, unchanged = 0, removed = 0, undecodable = 0, placed = 0;
  for (const fs::path& path : files) {
    const auto rows = listed(path);
    if (rows.empty()) continue;
    auto doc = cos::Document::open(cos::testing::read_file(path));
    if (!doc) continue;
    const std::vector<model::Page> pages = model::pages(*doc);
    // Pages are redacted in the clone while image::clear reads the untouched source, so the
    // outcome for an image does not depend on the pages handled before it.
    cos::Document redacted = doc->clone();
    std::map<int, std::set<std::uint32_t>> gone;
    for (const auto& [page, images] : rows) {
      if (page < 1 || static_cast<std::size_t>(page) > pages.size()) continue;
      // pdfimages counts pages from one, while the page list, page_streams and process_page count
      // from zero.
      const model::Page& p = pages[static_cast<std::size_t>(page) - 1];
      auto content = page_streams(*doc, p.dict, static_cast<std::size_t>(page) - 1);
      if (!content) continue;
      cos::Buffer joined;
      for (const cos::Buffer& b : content->bytes) {
        joined.insert(joined.end(), b.begin(), b.end());
        // The line end keeps the last token of one stream apart from the first of the next: "Q"
        // and "q" would otherwise read as "Qq".
        joined.push_back('\n');
      }
      std::vector<Placement> found;
      placements(*doc, joined, res_dict(*doc, p.dict, "Resources"), Matrix::identity(), 0, found);
      std::vector<Rect> marks;
      for (const Placement& pl : found) {
        const auto it = images.find(pl.ref.num);
        if (it == images.end() || it->second.type != "image") continue;
        const content::Rect box = pl.ctm.bbox({0, 0, 1, 1});
        // An image placed by [100 0 0 50 10 20] has the box 10 20 110 70, and its mark is 10 20 60
        // 70.
        const Rect left{box.x0, box.y0, (box.x0 + box.x1) / 2, box.y1};
        // Written as a negation so that a coordinate that is not a number is skipped along with a
        // sliver.
        if (!(left[2] - left[0] > 0.1 && left[3] - left[1] > 0.1)) continue;
        ++placed;
        marks.push_back(left);
        // The pointers need no check here: placements recorded the reference only after reading a
        // stream through it from this same document.
        const cos::Stream* stream = doc->get(pl.ref)->as_stream();
        const image::Outcome out = image::clear(*doc, *stream, pl.ctm, std::vector<Rect>{left});
        const std::string where = fmt::format("{} page {} object {}", path.string(), page, pl.ref.num);
        if (codec(it->second.enc)) {
          EXPECT_FALSE(out) << where;
          ++removed;
          gone[page].insert(pl.ref.num);
          continue;
        }
        if (!out) {
          ++undecodable;
          continue;
        }
        // An outcome without a value means the image cannot be cleared. A null one means that no
        // pixel had to change.
        if (!*out) {
          ++unchanged;
          continue;
        }
        ++cleared;
        EXPECT_EQ((*out)->dict.integer("Width"), it->second.width) << where;
        EXPECT_EQ((*out)->dict.integer("Height"), it->second.height) << where;
        EXPECT_TRUE((*out)->decoded()) << where;
      }
      if (marks.empty()) continue;
      Tally tally;
      Scope scope(tally);
      scope.rects = marks;
      ASSERT_TRUE(process_page(redacted, static_cast<std::size_t>(page) - 1, scope)) << path;
    }
    if (gone.empty()) continue;
    redacted.require_full_rewrite();
    const auto bytes = cos::writer::write_full(redacted, {});
    ASSERT_TRUE(bytes) << path;
    // The folder is part of the name because both corpus folders may hold a file of the same name.
    const fs::path out = dir / (path.parent_path().filename().string() + "-" + path.filename().string());
    cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const auto after = listed(out);
    for (const auto& [page, objects] : gone) {
      const auto it = after.find(page);
      if (it == after.end()) continue;
      for (const auto& [object, row] : it->second)
        EXPECT_FALSE(codec(row.enc) && objects.contains(object)) << path << " page " << page << " object " << object;
    }
  }
  std::printf("%zu placements: %zu cleared, %zu unchanged, %zu removed (codecs), %zu not clearable\n", placed, cleared,
              unchanged, removed, undecodable);
  // These floors keep the test from passing when hardly any placement was reached.
  EXPECT_GT(removed, 10u);
  EXPECT_GT(cleared, 5u);
}

}  // namespace
}  // namespace tavrel::redact::interp
