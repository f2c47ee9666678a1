// Running the console program as a child and writing the small documents
// the tests need.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "corpus.h"
#include "json/read.h"
#include "pdf_fixture.h"
#include "platform/process.h"

namespace tavrel::cli::testing {

using cos::testing::TempDir;
using cos::testing::write_file;

struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline CliRun run_cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TAVREL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.capture_errors = true;
  auto run = platform::run_captured(argv, options);
  if (!run || !run->exit) {
    ADD_FAILURE() << "tavrel-cli did not run";
    return {};
  }
  return {run->exit->code.value_or(-1), run->out, run->err};
}

// `tavrel-cli run --script` of the steps (JSON text), written to
// steps.json in the folder.
inline CliRun run_script(const TempDir& dir, const std::string& steps) {
  write_file(dir / "steps.json", steps);
  return run_cli({"run", "--script", (dir / "steps.json").string()});
}

// `tavrel-cli mcp` (confined to `root` when given) fed one tools/call request
// per line; the replies, each tool's result parsed, or "error: " and the
// text of a failed call.
inline std::vector<json::Value> mcp(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& calls,
                                    const std::optional<std::string>& root = std::nullopt) {
  std::string lines;
  int id = 1;
  for (const auto& [tool, arguments] : calls)
    lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":"tools/call","params":{"name":")" +
             tool + R"(","arguments":)" + arguments + "}}\n";
  write_file(dir / "requests", lines);
  platform::RunOptions options;
  options.input_file = (dir / "requests").string();
  std::vector<std::string> argv{TAVREL_CLI, "mcp"};
  if (root) argv.insert(argv.end(), {"--root", *root});
  auto run = platform::run_captured(argv, options);
  std::vector<json::Value> replies;
  if (!run) return replies;
  std::size_t start = 0;
  for (std::size_t end = run->out.find('\n'); end != std::string::npos; end = run->out.find('\n', start = end + 1)) {
    auto reply = json::parse(run->out.substr(start, end - start));
    if (!reply) continue;
    const json::Value& result = (*reply)["result"];
    const json::Array* content = result["content"].as_array();
    const std::string* text = content && !content->empty() ? (*content)[0]["text"].as_string() : nullptr;
    if (!text) {
      replies.emplace_back();
    } else if (result["isError"] == json::Value(true)) {
      replies.emplace_back("error: " + *text);
    } else {
      replies.push_back(json::parse(*text).value_or(json::Value()));
    }
  }
  return replies;
}

// A document whose pages show "Page 1", "Page 2", …; each page's media box
// is given.
inline std::string pages_pdf(const std::vector<std::string>& media_boxes, const std::string& catalog_entries = "") {
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (std::size_t i = 0; i < media_boxes.size(); ++i) {
    const int content = pdf.add_stream("", "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox " + media_boxes[i] +
                             " /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> /Contents " +
                             std::to_string(content) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(media_boxes.size()) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R " + catalog_entries + " >>");
  return pdf.build(catalog);
}

// The answers of a script's steps, each printed as an object of its own
// lines.
inline std::vector<json::Value> answers(const std::string& out) {
  std::vector<json::Value> list;
  for (std::size_t start = 0, end; (end = out.find("\n}\n", start)) != std::string::npos; start = end + 3)
    if (auto v = json::parse(out.substr(start, end + 2 - start))) list.push_back(std::move(*v));
  return list;
}

// A JSON file written by the program.
inline json::Value read_json(const std::filesystem::path& path) {
  const auto bytes = cos::testing::read_file(path);
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed) {
    ADD_FAILURE() << "no JSON at " << path;
    return {};
  }
  return std::move(*parsed);
}

// The warnings of `qpdf --check`; none when it finds errors.
inline std::optional<std::string> qpdf_check(const std::filesystem::path& path) {
  const auto run = cos::testing::capture({"qpdf", "--check", path.string()}, true);
  if (!run || (run->status != 0 && run->status != 3)) return std::nullopt;
  if (run->out.find("No syntax or stream encoding errors found") == std::string::npos) return std::nullopt;
  std::string warnings;
  for (std::size_t at = run->out.find("WARNING"); at != std::string::npos; at = run->out.find("WARNING", at + 1))
    warnings += run->out.substr(at, run->out.find('\n', at) - at) + "\n";
  return warnings;
}

inline std::string letter_pages(std::size_t count) {
  return pages_pdf(std::vector<std::string>(count, "[0 0 612 792]"));
}

// A binary PPM (P6, maxval 255) as its size and RGB bytes.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;
  // The pixel at (x, y), from the top left.
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
  // Whether anything but white is drawn inside the box (points at 72 dpi).
  bool inked(const std::array<int, 4>& box) const {
    for (int y = box[1]; y < box[3]; ++y)
      for (int x = box[0]; x < box[2]; ++x)
        if (at(x, y) != std::array<int, 3>{255, 255, 255}) return true;
    return false;
  }
};

inline Picture read_ppm(const std::filesystem::path& path) {
  const auto bytes = cos::testing::read_file(path);
  if (!bytes) return {};
  const std::string text(bytes->begin(), bytes->end());
  Picture p;
  std::size_t at = 0;
  std::vector<std::string> header;
  while (header.size() < 4 && at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    header.push_back(text.substr(start, at - start));
  }
  if (header.size() != 4 || header[0] != "P6" || header[3] != "255") return {};
  p.width = std::stoi(header[1]);
  p.height = std::stoi(header[2]);
  p.rgb = text.substr(at + 1);
  if (p.rgb.size() != 3u * p.width * p.height) return {};
  return p;
}

}  // namespace tavrel::cli::testing
