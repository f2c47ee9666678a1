// Reading the office files back for the tests: the parts of a ZIP package
// (through the archive's own central directory and zlib), and the peers
// that must accept what the writers make: unzip's test, xmllint on each XML
// part or an HTML page, and python-docx's reading of a Word file.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tavrel::office::testing {

inline std::uint32_t le(std::string_view s, std::size_t at, int bytes) {
  if (at + static_cast<std::size_t>(bytes) > s.size()) throw std::runtime_error("truncated archive");
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

inline std::string inflate_raw(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END || z.avail_out != 0) throw std::runtime_error("bad deflate data");
  return out;
}

struct Part {
  std::string name;
  std::uint16_t method = 0;
  std::string content;
};

// The entries in central-directory order, their data inflated.
inline std::vector<Part> read_zip(std::string_view zip) {
  const std::size_t end = zip.size() - 22;
  if (le(zip, end, 4) != 0x06054B50) throw std::runtime_error("no end record");
  const std::uint32_t count = le(zip, end + 10, 2);
  std::size_t at = le(zip, end + 16, 4);
  std::vector<Part> parts;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (le(zip, at, 4) != 0x02014B50) throw std::runtime_error("bad central header");
    Part p;
    p.method = static_cast<std::uint16_t>(le(zip, at + 10, 2));
    const std::uint32_t stored = le(zip, at + 20, 4), plain = le(zip, at + 24, 4);
    const std::uint32_t name_size = le(zip, at + 28, 2), offset = le(zip, at + 42, 4);
    p.name = std::string(zip.substr(at + 46, name_size));
    const std::size_t data = offset + 30 + le(zip, offset + 26, 2) + le(zip, offset + 28, 2);
    const std::string_view bytes = zip.substr(data, stored);
    p.content = p.method == 8 ? inflate_raw(bytes, plain) : std::string(bytes);
    parts.push_back(std::move(p));
    at += 46 + name_size;
  }
  return parts;
}

inline std::map<std::string, std::string> parts_by_name(std::string_view zip) {
  std::map<std::string, std::string> out;
  for (Part& p : read_zip(zip)) out[p.name] = std::move(p.content);
  return out;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Peer {
  bool ok = false;
  std::string out;  // standard output and error
};
inline Peer peer(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(120);
  options.capture_errors = true;
  auto run = platform::run_captured(argv, options);
  if (!run) return {false, run.error().display()};
  return {run->exit && run->exit->code == 0, run->out + run->err};
}

// Empty when unzip's test, and xmllint on every XML part, accept the
// package; else what they said.
inline std::string package_faults(const std::filesystem::path& docx, const std::filesystem::path& scratch) {
  std::string faults;
  if (Peer t = peer({"/usr/bin/unzip", "-t", docx.string()}); !t.ok) faults += "unzip -t: " + t.out;
  std::ifstream in(docx, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Part& p : read_zip(bytes)) {
    if (!p.name.ends_with(".xml") && !p.name.ends_with(".rels")) continue;
    const auto file = scratch / "part.xml";
    write_file(file, p.content);
    if (Peer x = peer({"/usr/bin/xmllint", "--noout", file.string()}); !x.ok) faults += p.name + ": " + x.out;
  }
  return faults;
}

// Empty when xmllint reads the page as HTML without a complaint.
inline std::string html_faults(const std::filesystem::path& page) {
  Peer x = peer({"/usr/bin/xmllint", "--html", "--noout", page.string()});
  return x.ok && x.out.empty() ? "" : x.out;
}

// python-docx's reading: "P\t<style>\t<text>" per paragraph, "R\t<cell>\t…"
// per table row, then "PICTURES\t<n>" and "TITLE\t<title>".
inline constexpr std::string_view kDocxSummary = R"(import sys, docx
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    print("P", p.style.name, p.text, sep="\t")
for t in d.tables:
    for r in t.rows:
        print("R", *[c.text for c in r.cells], sep="\t")
print("PICTURES", len(d.inline_shapes), sep="\t")
print("TITLE", d.core_properties.title, sep="\t")
)";
inline Peer docx_summary(const std::filesystem::path& docx) {
  return peer({"/usr/bin/python3", "-c", std::string(kDocxSummary), docx.string()});
}

}  // namespace tavrel::office::testing
