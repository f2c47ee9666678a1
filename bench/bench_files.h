// The generated documents and the file handling that the benchmarks share:
// a large document in a private folder made once per program, pages of
// prose, reading and writing whole files, and running a peer program on
// them.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"

// Each generator adds its objects to a new Document, names object 1 as the parent of every page,
// and sets object 1 as the page tree last, when all the kids are known; write_full then turns the
// document into bytes. Sample takes a generator as a plain function pointer, stores its bytes as
// sample.pdf and owns the folder while it lives, so a peer can be given the input's path and write
// its own output beside it. The words of the prose come from a fixed seed, so separate runs time
// the same text.
extern char** environ;

namespace tavrel::bench {

namespace fs = std::filesystem;
using cos::Array;
using cos::Buffer;
using cos::Dict;
using cos::Document;
using cos::Object;
using cos::ObjRef;
using cos::SharedBuffer;
using cos::Stream;

// `pages` Letter pages of 45 lines of prose each, in two fonts; with
// addresses, some words are web and mail addresses.
inline Buffer text_pages(int pages, bool addresses = false) {
  Document d = Document::new_empty();
  const std::uint32_t fonts[] = {
      d.add(Dict{{"Type", Object::name("Font")},
                 {"Subtype", Object::name("Type1")},
                 {"BaseFont", Object::name("Times-Roman")},
                 {"Encoding", Object::name("WinAnsiEncoding")}}),
      d.add(Dict{{"Type", Object::name("Font")},
                 {"Subtype", Object::name("Type1")},
                 {"BaseFont", Object::name("Helvetica")},
                 {"Encoding", Object::name("WinAnsiEncoding")}}),
  };
  const char* words[] = {"the",    "quick", "brown",  "fox",   "jumps",  "over",     "lazy",    "dog",
                         "report", "total", "amount", "page",  "figure", "results",  "between", "several",
                         "method", "value", "table",  "shown", "below",  "analysis", "data",    "model"};
  Array kids;
  // Set once for the whole document, not per page, so the word sequence runs on from page to page
  // instead of repeating.
  unsigned seed = 1;
  for (int p = 0; p < pages; ++p) {
    // TL sets the 13-point step that the ' operator below moves down before it shows its string:
    // from the heading at y 740, the first line lands at 727 and the 45th at 740 - 45 * 13 = 155,
    // still on the 792-point page.
    std::string content = "BT /F1 16 Tf 72 740 Td (Chapter " + std::to_string(p + 1) + ") Tj /F2 10 Tf 13 TL\n";
    for (int line = 0; line < 45; ++line) {
      std::string text;
      for (int w = 0; w < 12; ++w) {
        // Unsigned arithmetic, so the overflow wraps by definition.
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods. The first seed is 1103527590, shifted 16838: modulo 24 that is 14, "between";
        // with addresses, modulo 26, it is 16, "method". Picks 24 and 25 are the addresses, about
        // one word in 13.
        const std::size_t pick = (seed >> 16) % (std::size(words) + (addresses ? 2 : 0));
        text += pick < std::size(words)    ? words[pick]
                : pick == std::size(words) ? "www.example.org/a?b=1,"
                                           : "ann@example.com";
        text += ' ';
      }
      // The text goes into a PDF literal string unescaped, so a new entry in the word list must
      // hold no backslash or unbalanced parenthesis.
      content += "(" + text + ") '\n";
    }
    content += "ET\n";
    const std::uint32_t contents = d.add(Object(Stream::flate(Dict{}, content)));
    kids.emplace_back(
        ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                          {"Parent", Object(ObjRef{1, 0})},
                          {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                          {"Resources", Object(Dict{{"Font", Object(Dict{{"F1", Object(ObjRef{fonts[0], 0})},
                                                                         {"F2", Object(ObjRef{fonts[1], 0})}})}})},
                          {"Contents", Object(ObjRef{contents, 0})}}),
               0});
  }
  // The pages already refer to object 1, so the tree must take exactly that number.
  d.set(1, 0,
        Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(pages)}}));
  return cos::writer::write_full(d, {}).value();
}

// Both the loop bound and the /Count of the page tree, which have to agree.
inline constexpr int kPages = 20000;

// 20,000 pages, each with a Flate content stream and three annotations, over
// shared fonts: about 100,000 objects.
inline Buffer make_large_file() {
  Document d = Document::new_empty();
  std::vector<std::uint32_t> fonts;
  // Eight separate font objects over two base fonts; page p takes number p % 8 under the name F1.
  for (int f = 0; f < 8; ++f)
    fonts.push_back(d.add(Dict{{"Type", Object::name("Font")},
                               {"Subtype", Object::name("Type1")},
                               {"BaseFont", Object::name(f % 2 ? "Helvetica" : "Times-Roman")},
                               {"Encoding", Object::name("WinAnsiEncoding")}}));
  Array kids;
  for (int p = 0; p < kPages; ++p) {
    std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET\n";
    for (int l = 0; l < 20; ++l)
      content += "0.5 w " + std::to_string(72 + l) + " " + std::to_string(100 + 3.25 * l) + " m 540 " +
                 std::to_string(100 + 3.25 * l) + " l S\n";
    // One content stream, three annotations and one page object make five objects a page, which
    // gives the 100,000; the fonts and the page tree come on top.
    const std::uint32_t contents = d.add(Object(Stream::flate(Dict{}, content)));
    Array annots;
    // The fractional coordinates make the file hold real numbers as well as integers. The
    // rectangles are 15 high and 20.125 apart, so they don't overlap: the third spans 140.25 to
    // 155.25.
    for (int a = 0; a < 3; ++a)
      annots.emplace_back(
          ObjRef{d.add(Dict{{"Type", Object::name("Annot")},
                            {"Subtype", Object::name("Link")},
                            {"Rect", Object(Array{Object(72.5), Object(100.0 + a * 20.125), Object(200.75),
                                                  Object(115.0 + a * 20.125)})},
                            {"Border", Object(Array{Object(0), Object(0), Object(0)})},
                            {"A", Object(Dict{{"S", Object::name("URI")},
                                              {"URI", Object::string("https://example.org/p" + std::to_string(p))}})}}),
                 0});
    kids.emplace_back(
        ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                          {"Parent", Object(ObjRef{1, 0})},
                          {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                          {"Resources", Object(Dict{{"Font", Object(Dict{{"F1", Object(ObjRef{fonts[p % 8], 0})}})}})},
                          {"Contents", Object(ObjRef{contents, 0})},
                          {"Annots", Object(std::move(annots))}}),
               0});
  }
  d.set(1, 0,
        Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kPages)}}));
  return cos::writer::write_full(d, {}).value();
}

// A generated document in a private folder, removed at the end.
struct Sample {
  fs::path dir;
  fs::path input;
  explicit Sample(Buffer (*make)() = make_large_file) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string of our own.
    std::string pattern = (fs::temp_directory_path() / "tavrel-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    input = dir / "sample.pdf";
    const Buffer bytes = make();
    // The temporary stream is closed at the end of this statement, so the file is flushed before a
    // peer opens it by name.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~Sample() { fs::remove_all(dir); }
};

// Made at the first call and kept until the program exits. That call generates all 20,000 pages,
// so make it before the timed loop.
inline const Sample& sample() {
  static const Sample s;
  return s;
}

// A file's bytes, unpacked when it is gzip-compressed (plain files are read
// unchanged); empty when it cannot be read. Its users link zlib.
inline SharedBuffer read_maybe_gzipped(const fs::path& path) {
  auto out = std::make_shared<Buffer>();
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return out;
  char chunk[1 << 16];
  // n is signed because gzread gives -1 on an error; that ends the loop just as 0 does at the end
  // of the file, and the bytes read up to then are returned.
  for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) out->insert(out->end(), chunk, chunk + n);
  gzclose(in);
  return out;
}

// Bytes exactly as stored, with no unpacking. Stream buffer iterators don't skip white space, and
// a file that cannot be opened gives an empty buffer, not a null pointer.
inline SharedBuffer read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the contents of an existing file; the stream is closed on return.
inline void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a peer program to its end, its standard output thrown away; a failure
// to start or a failed run ends the benchmark with an error.
inline void run_peer(benchmark::State& state, const std::vector<std::string>& args) {
  // The pointers refer to the strings in args, which must outlive the spawn and hold at least the
  // program's name. The array has to end with a null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected, so the peer's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Looks the program up in PATH and passes on this process's environment. The result is an error
  // number, not -1 with errno.
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    state.SkipWithError((args[0] + " is not installed").c_str());
    return;
  }
  int status = 0;
  // Blocks until the child ends, so its start-up and whole run count in the iteration. The work is
  // done in another process, which is why callers measure real time.
  waitpid(pid, &status, 0);
  // The exit code means something only after a normal exit, so WIFEXITED is tested first; a peer
  // killed by a signal counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError((args[0] + " failed").c_str());
}

}  // namespace tavrel::bench
