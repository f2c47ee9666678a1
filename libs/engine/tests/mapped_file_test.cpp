// Documents read from mapped files: the bytes every reader sees when the
// file is a mapping, a mapping followed by an update in memory, replaced by
// a rename or truncated in place while it is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "corpus.h"
#include "cos/bytes.h"
#include "cos/writer.h"
#include "engine_fixture.h"
#include "inspect/fallback_structure.h"
#include "inspect/inspect.h"
#include "render/page_renderer.h"

namespace tavrel::engine {
namespace {

namespace fs = std::filesystem;
using testing::pdf_of;

using cos::testing::TempDir;

void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Three pages, each a filled box and a small image of its own, with a title:
// enough that a cut can fall inside an object header, stream data or the
// cross-reference table.
// `filler` bytes of comment make the file span several memory pages.
cos::SharedBuffer sample(std::string_view title, std::size_t filler = 0) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [4 0 R 7 0 R 10 0 R] /Count 3 >>",
                                  "<< /Title (" + std::string(title) + ") >>\n%" + std::string(filler, '-')};
  for (int i = 0; i < 3; ++i) {
    const int page = 4 + 3 * i;
    const std::string content = "0 0 1 rg 50 50 200 300 re f q 100 0 0 100 300 400 cm /Im0 Do Q";
    std::string pixels;
    for (int p = 0; p < 4; ++p) pixels += {static_cast<char>(60 * i + 10 * p), '\x80', static_cast<char>(0xFF - p)};
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                     " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    bodies.push_back(
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Length 12 >>\nstream\n" +
        pixels + "\nendstream");
  }
  return pdf_of(bodies, "/Root 1 0 R /Info 3 0 R");
}

render::RenderedPage draw(const cos::SharedBuffer& bytes, std::uint64_t page) {
  render::PageRenderer renderer(bytes, render::RenderConfig{});
  return renderer.render({.page = page, .tile = std::nullopt, .scale = 0.25f});
}

std::string pixels_of(const render::RenderedPage& page) {
  const auto pixels = page.pixels.pixels();
  return std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size_bytes());
}

// What each reader makes of the bytes, for comparing two stores.
struct Reading {
  std::vector<std::string> objects;  // the object layer's values, serialised
  inspect::DocInfo info;
  std::vector<std::string> pixels;
  // The second object library's values and decoded streams.
  std::vector<std::pair<std::optional<inspect::structure::Object>, std::string>> fallback;

  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading read_all(const cos::SharedBuffer& bytes) {
  Reading r;
  auto doc = cos::Document::open(bytes);
  EXPECT_TRUE(doc) << doc.error().display();
  if (doc) {
    for (std::uint32_t n = 1; n < doc->next_number(); ++n) {
      auto object = doc->try_get(n);
      cos::Buffer out;
      if (object) cos::writer::serialize(**object, out);
      if (object && (*object)->as_stream()) {
        auto data = (*object)->as_stream()->decoded();
        if (data) out.insert(out.end(), data->begin(), data->end());
      }
      r.objects.push_back(text(out));
    }
  }
  auto info = inspect::inspect(bytes, std::nullopt);
  EXPECT_TRUE(info);
  if (info) r.info = *info;
  for (std::uint64_t page = 0; page < 3; ++page) {
    auto drawn = draw(bytes, page);
    EXPECT_FALSE(drawn.error) << *drawn.error;
    r.pixels.push_back(pixels_of(drawn));
  }
  auto fallback = inspect::structure::FallbackStructure::open(bytes, std::nullopt, 1u << 30);
  EXPECT_TRUE(fallback) << fallback.error();
  if (fallback) {
    for (std::uint32_t n = 1; n <= 12; ++n) {
      auto object = (*fallback)->get_object({n, 0});
      auto decoded = (*fallback)->decoded_stream({n, 0}, 1u << 20);
      r.fallback.emplace_back(object && *object ? std::optional(**object) : std::nullopt,
                              decoded ? text(*decoded) : std::string());
    }
  }
  return r;
}

TEST(MappedFile, AMappingFollowedByAnUpdateReadsAsItsContiguousCopyInEveryReader) {
  const cos::SharedBuffer whole = sample("Mapped");
  const std::string all = text(*whole);
  const Reading expected = read_all(whole);
  ASSERT_EQ(expected.objects.size(), 12u);
  ASSERT_EQ(expected.info.title, "Mapped");

  // Cuts inside an object header, inside image data, inside a content
  // stream, inside the cross-reference table, and at the very ends.
  const std::size_t header = all.find("7 0 obj") + 2;
  const std::size_t image = all.find("stream\n", all.find("/Subtype /Image")) + 9;
  const std::size_t content = all.find(" re f", all.find("10 0 obj"));
  const std::size_t table = all.find("0000000000 65535 f") + 5;
  TempDir folder;
  for (std::size_t cut : {header, image, content, table, std::size_t{1}, all.size()}) {
    SCOPED_TRACE(cut);
    const fs::path path = folder / fmt::format("head-{}.pdf", cut);
    write(path, whole->span().first(cut));
    auto head = cos::map_file(path);
    ASSERT_TRUE(head);
    ASSERT_TRUE((*head)->mapped());
    const cos::SharedBuffer joined = cos::ByteStore::joined(*head, whole->span().subspan(cut));
    ASSERT_TRUE(joined->mapped());
    ASSERT_EQ(text(*joined), all);
    EXPECT_EQ(read_all(joined), expected);
  }
}

TEST(MappedFile, AnEditIsTheMappedSourceAndItsUpdateAndSavesByCopyingTheFile) {
  TempDir folder;
  const fs::path path = folder / "doc.pdf";
  write(path, *sample("Before"));
  auto bytes = cos::map_file(path);
  ASSERT_TRUE(bytes);
  Session session;
  auto id = session.open("doc.pdf", path, *bytes, std::nullopt);
  ASSERT_TRUE(id) << id.error().display();
  ASSERT_TRUE(session.apply(*id, Edit::SetInfo{"Title", "After"}));
  const Document& doc = *session.get(*id);
  EXPECT_EQ(doc.info.title, "After");
  ASSERT_TRUE(doc.bytes->mapped());
  EXPECT_EQ(text(doc.bytes->span().first((*bytes)->size())), text(**bytes));
  // Each undo step keeps its own bytes; undoing gives the source back.
  ASSERT_TRUE(session.apply(*id, Edit::SetInfo{"Title", "Again"}));
  ASSERT_TRUE(session.undo(*id));
  EXPECT_EQ(session.get(*id)->info.title, "After");

  auto saved = session.save_bytes(*id);
  ASSERT_TRUE(saved);
  const fs::path copy = folder / "copy.pdf";
  {
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ((*saved)->write_to(fd), 0);
    ::close(fd);
  }
  auto reread = cos::map_file(copy);
  ASSERT_TRUE(reread);
  EXPECT_EQ(text(**reread), text(**saved));
  EXPECT_TRUE(text(**reread).starts_with(text(**bytes)));
}

TEST(MappedFile, AFileReplacedByARenameKeepsItsOldBytes) {
  TempDir folder;
  const fs::path path = folder / "doc.pdf";
  const cos::SharedBuffer old_bytes = sample("Old");
  write(path, *old_bytes);
  auto bytes = cos::map_file(path);
  ASSERT_TRUE(bytes);
  Session session;
  auto id = session.open("doc.pdf", path, *bytes, std::nullopt);
  ASSERT_TRUE(id) << id.error().display();
  const auto before = draw(*bytes, 2);

  // How our own saves and most programs replace a file.
  const fs::path other = folder / "new.pdf";
  write(other, *sample("A different and longer title"));
  fs::rename(other, path);

  EXPECT_EQ(text(**bytes), text(*old_bytes));
  EXPECT_TRUE((*bytes)->intact());
  const auto after = draw(*bytes, 2);
  EXPECT_FALSE(after.error);
  EXPECT_EQ(pixels_of(after), pixels_of(before));
  ASSERT_TRUE(session.apply(*id, Edit::SetInfo{"Subject", "Kept"}));
  EXPECT_EQ(session.get(*id)->info.title, "Old");
}

TEST(MappedFile, AFileTruncatedInPlaceGivesReadErrorsNotACrash) {
  TempDir folder;
  const fs::path path = folder / "doc.pdf";
  // Large enough that the pages lie beyond the first memory page.
  const cos::SharedBuffer original = sample("Doomed", 3 * 4096);
  write(path, *original);
  auto bytes = cos::map_file(path);
  ASSERT_TRUE(bytes);
  Session session;
  auto id = session.open("doc.pdf", path, *bytes, std::nullopt);
  ASSERT_TRUE(id) << id.error().display();
  // The open document's renderer, parsed while the file was whole.
  render::PageRenderer renderer(*bytes, render::RenderConfig{});
  EXPECT_FALSE(renderer.render({.page = 0, .tile = std::nullopt, .scale = 0.25f}).error);

  // Another program cuts the file down to its first bytes.
  ASSERT_EQ(::truncate(path.c_str(), 16), 0);
  EXPECT_FALSE((*bytes)->intact());
  // The bytes past the end read as zeros instead of ending the program.
  const cos::ByteStore& store = **bytes;
  EXPECT_EQ(store[store.size() - 1], 0);
  EXPECT_EQ(text(store.span().first(16)), text(original->span().first(16)));

  const auto page = renderer.render({.page = 1, .tile = std::nullopt, .scale = 0.25f});
  ASSERT_TRUE(page.error);
  EXPECT_EQ(*page.error, "page 2 could not be read: the file was truncated by another program while it was open");
  auto edited = session.apply(*id, Edit::SetInfo{"Title", "Lost"});
  ASSERT_FALSE(edited);
  EXPECT_NE(edited.error().display().find("the file was truncated by another program while it was open"),
            std::string::npos)
      << edited.error().display();
  const int fd = ::open((folder / "out.pdf").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(store.write_to(fd), EIO);
  ::close(fd);
}

}  // namespace
}  // namespace tavrel::engine
