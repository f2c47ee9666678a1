// Byte stores held as vectors or mapped files, joined with appended bytes,
// and written out; and the full rewrite written to a file as it is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>

#include "corpus.h"
#include "cos/bytes.h"
#include "cos/document.h"
#include "cos/parser.h"
#include "cos/writer.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

namespace fs = std::filesystem;

std::string text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

using cos::testing::TempDir;

// The bytes write_to puts into a new file.
std::string written(const ByteStore& store, const fs::path& path) {
  // O_TRUNC matters because callers pass the same out.bin case after case, and a longer earlier
  // result would otherwise leave its end behind. The checks are EXPECT, since ASSERT cannot be
  // used in a function that returns a value.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(store.write_to(fd), 0);
  ::close(fd);
  return text(*testing::read_file(path));
}

// Bytes that differ at every position, so that a misplaced page shows.
std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  // The values repeat after 251 bytes, which shares no factor with a page size that is a power of
  // two, so neighbouring pages differ at the same place: with seed 1 and 4096-byte pages, byte 0
  // is 1 and byte 4096 is 190.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
  return s;
}

TEST(ByteStore, JoinedStoresHoldTheHeadThenTheTailWhereverTheHeadLives) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  TempDir folder;
  struct Case {
    std::size_t head, tail, second;  // a second tail joined after the first
    bool mapped;
  };
  // The lengths place the seam between head and tail around page boundaries: an empty head, a head
  // one byte short of a page, one that fills its pages exactly, and one that ends 7 bytes into its
  // fourth page. Where `second` is 0, the second join appends nothing.
  const Case cases[] = {
      {0, 10, 0, true},
      {1, 0, 0, true},
      {page - 1, 2, 0, true},
      {page, 1, 0, true},
      {3 * page + 7, page, 5, true},
      {2 * page, 3 * page + 1, page, true},
      {100, 50, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("head {} tail {} then {} mapped {}", c.head, c.tail, c.second, c.mapped));
    const std::string head = pattern(c.head, 1), tail = pattern(c.tail, 2), second = pattern(c.second, 3);
    SharedBuffer store;
    if (c.mapped) {
      // The mapped cases all have different head lengths, so each maps a file of its own.
      const fs::path path = folder / fmt::format("{}.bin", c.head);
      testing::write_file(path, head);
      auto mapped = map_file(path);
      ASSERT_TRUE(mapped);
      store = *mapped;
      // This holds for the empty file too, although mmap itself refuses a length of zero.
      EXPECT_TRUE(store->mapped());
    } else {
      store = std::make_shared<const ByteStore>(head.begin(), head.end());
    }
    ASSERT_EQ(text(*store), head);
    const SharedBuffer once = ByteStore::joined(store, parser::as_bytes(tail));
    // `once` stays alive and is read after this join, which shows that joining onto a store leaves
    // that store's own bytes alone.
    const SharedBuffer twice = ByteStore::joined(once, parser::as_bytes(second));
    EXPECT_EQ(once->mapped(), c.mapped);
    EXPECT_EQ(text(*once), head + tail);
    EXPECT_EQ(text(*twice), head + tail + second);
    // Dropped pages come back as they were, the shared page included.
    twice->release(0, twice->size());
    EXPECT_EQ(text(*twice), head + tail + second);
    EXPECT_EQ(written(*twice, folder / "out.bin"), head + tail + second);
    EXPECT_TRUE(twice->intact());
  }
}

TEST(ByteStore, StoresOfAFileSavedAgainMoveToTheNewFileAndLetTheOldOneGo) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  TempDir folder;
  for (const std::size_t length : {std::size_t{1}, page - 1, page, 3 * page + 7}) {
    SCOPED_TRACE(fmt::format("file of {} bytes", length));
    const fs::path path = folder / "doc.pdf";
    const std::string head = pattern(length, 1), tail = pattern(page + 3, 2), later = pattern(9, 3);
    testing::write_file(path, head);
    auto mapped = map_file(path);
    ASSERT_TRUE(mapped);
    // The file alone, followed by a tail, and followed by nothing.
    const SharedBuffer file = *mapped;
    const SharedBuffer edited = ByteStore::joined(file, parser::as_bytes(tail));
    const SharedBuffer unedited = ByteStore::joined(file, {});
    ASSERT_TRUE(edited->mapped() && unedited->mapped());

    // Saved as an update and renamed over the file, as a save does.
    const fs::path staged = folder / "staged.pdf";
    // The new file begins with the same bytes at the same offsets as the old one, so the stores
    // can go on reading from it. The extra `later` bytes make it longer than any of them needs.
    const std::string saved = head + tail + later;
    testing::write_file(staged, saved);
    const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The descriptor follows the file, not its name, so it now refers to what lies at `path`. The
    // old file has lost its name but lives on while something maps it.
    fs::rename(staged, path);
    // Without this check, the zero expected after the move could also come from a file that was
    // never held.
    EXPECT_GT(testing::replaced_file_held(path), 0);
    // One call on `edited` has to move `file` and `unedited` as well: both are still alive, and a
    // mapping of the old file left in either would show in the count below.
    EXPECT_EQ(edited->move_file_to(fd), 0);
    ::close(fd);
    EXPECT_EQ(testing::replaced_file_held(path), 0);

    // Dropping the pages makes the reads below fetch them again, now from the new file, instead of
    // finding what was already loaded.
    for (const SharedBuffer& store : {file, edited, unedited}) store->release(0, store->size());
    EXPECT_EQ(text(*file), head);
    EXPECT_EQ(text(*edited), head + tail);
    EXPECT_EQ(text(*unedited), head);
    EXPECT_TRUE(file->intact() && edited->intact());
    EXPECT_EQ(written(*edited, folder / "out.bin"), head + tail);
    // A moved store can still be extended, and the result equals the file that was saved.
    EXPECT_EQ(text(*ByteStore::joined(edited, parser::as_bytes(later))), saved);
  }
  // A file shorter than the bytes it must give is refused; stores in memory
  // have nothing to move.
  const fs::path path = folder / "short.pdf";
  testing::write_file(path, "0123456789");
  auto mapped = map_file(path);
  ASSERT_TRUE(mapped);
  testing::write_file(folder / "shorter.pdf", "01234");
  const int fd = ::open((folder / "shorter.pdf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The store needs 10 bytes and the file behind `fd` has 5. The refused move must leave the store
  // as it was, which the last line of the test checks.
  EXPECT_EQ((*mapped)->move_file_to(fd), EINVAL);
  // The same short file is no obstacle here, since this store does not read from a file.
  EXPECT_EQ(ByteStore(Buffer{1, 2}).move_file_to(fd), 0);
  ::close(fd);
  EXPECT_EQ(text(**mapped), "0123456789");
}

TEST(ByteStore, SamplesReadFromTheFileAreTheBytesTheStoreHolds) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  TempDir folder;
  const std::string head = pattern(5 * page + 11, 1), tail = pattern(300, 2);
  testing::write_file(folder / "doc.pdf", head);
  auto mapped = map_file(folder / "doc.pdf");
  ASSERT_TRUE(mapped);
  const SharedBuffer in_memory = std::make_shared<const ByteStore>(head.begin(), head.end());
  for (const SharedBuffer& store : {*mapped, ByteStore::joined(*mapped, parser::as_bytes(tail)), in_memory}) {
    // These are the first byte, both sides of the first page boundary, the last byte of the head
    // and the last of the store. The 3s at the end go backwards and repeat, so gather must keep
    // the order asked for and may not merge duplicates.
    const std::vector<std::uint64_t> offsets{0, page - 1, page, head.size() - 1, store->size() - 1, 3, 3};
    Buffer direct;
    for (std::uint64_t at : offsets) direct.push_back((*store)[at]);
    EXPECT_EQ(store->gather(offsets), direct);
    // The identifier of a file without one is the same however its bytes are held.
    Dict sampled, spanned;
    writer::ensure_store_id(sampled, 7, *store);
    // Both calls get the same number and the same bytes, so a difference could come only from how
    // the bytes are read: through the store or through one span.
    writer::ensure_id(spanned, 7, store->span());
    ASSERT_NE(sampled.get("ID"), nullptr);
    EXPECT_EQ(writer::to_pdf(*sampled.get("ID")), writer::to_pdf(*spanned.get("ID")));
  }
}

TEST(ByteStore, TheFullRewriteWrittenToAFileIsTheRewriteInMemory) {
  TempDir folder;
  // Streams larger than the chunks the writer hands to the file.
  testing::TestFile file;
  file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.object(3,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject "
              "<< /A 5 0 R /B 6 0 R >> >> >>");
  file.stream(4, "q 10 0 0 10 0 0 cm /A Do Q");
  const std::string big = pattern(5 * 1024 * 1024 + 3, 4);
  file.stream(5, big, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8");
  file.stream(6, pattern(300, 5), "/Type /XObject /Subtype /Form /BBox [0 0 1 1]");
  file.xref_table("/Root 1 0 R");
  const fs::path source = folder / "source.pdf";
  testing::write_file(source, file.text());
  auto mapped = map_file(source);
  ASSERT_TRUE(mapped);
  auto doc = Document::open(*mapped);
  ASSERT_TRUE(doc) << doc.error().display();
  // The same output path serves both rounds; O_TRUNC empties it before the second.
  for (const writer::WriteOptions& options : {writer::WriteOptions{}, writer::WriteOptions{.compact = true}}) {
    auto in_memory = writer::write_full(*doc, options);
    ASSERT_TRUE(in_memory);
    const fs::path out = folder / "out.pdf";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto streamed = writer::write_full_to(*doc, options, fd);
    ::close(fd);
    ASSERT_TRUE(streamed) << streamed.error().display();
    // The streaming writer returns the number of bytes it wrote.
    EXPECT_EQ(*streamed, in_memory->size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing several megabytes of binary
    // data.
    EXPECT_TRUE(text(*testing::read_file(out)) == text(*in_memory));
  }
}

}  // namespace
}  // namespace tavrel::cos
