// Documents with bookmarks for the Bookmarks page and page clipboard tests,
// and the outline of a saved file as qpdf reads it. The documents have
// `pages` short pages, page k reading "Pk", and an outline of two levels
// (or none):
//   Intro (page 1): Scope (1), Terms (2)
//   Body (3): Method (3), Results (4)
//   End (5)
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "json/read.h"
#include "peer_tools.h"

namespace tavrel::desktop::testing {

inline cos::SharedBuffer outlined_pdf(int pages = 5, bool outline = true) {
  // Objects: 1 catalog, 2 page tree, 3 outline root, 4-10 bookmarks, 11 the
  // font, then each page followed by its contents.
  const auto page_ref = [](int k) { return std::to_string(12 + 2 * (k - 1)) + " 0 R"; };
  struct Item {
    const char* title;
    int page;
    int parent;
    int prev;
    int next;
    int first;
    int last;
    int count;
  };
  const Item items[] = {
      {"Intro", 1, 3, 0, 7, 5, 6, 2}, {"Scope", 1, 4, 0, 6, 0, 0, 0},  {"Terms", 2, 4, 5, 0, 0, 0, 0},
      {"Body", 3, 3, 4, 10, 8, 9, 2}, {"Method", 3, 7, 0, 9, 0, 0, 0}, {"Results", 4, 7, 8, 0, 0, 0, 0},
      {"End", 5, 3, 7, 0, 0, 0, 0},
  };
  std::vector<std::string> bodies{outline ? "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>"
                                          : "<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int k = 1; k <= pages; ++k) kids += page_ref(k) + " ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  bodies.push_back("<< /Type /Outlines /First 4 0 R /Last 10 0 R /Count 7 >>");
  const auto ref = [](const char* key, int object) {
    return object == 0 ? std::string() : std::string(" /") + key + " " + std::to_string(object) + " 0 R";
  };
  for (const Item& item : items) {
    std::string body = std::string("<< /Title (") + item.title + ") /Parent " + std::to_string(item.parent) +
                       " 0 R /Dest [" + page_ref(std::min(item.page, pages)) + " /Fit]" + ref("Prev", item.prev) +
                       ref("Next", item.next) + ref("First", item.first) + ref("Last", item.last);
    if (item.count != 0) body += " /Count " + std::to_string(item.count);
    bodies.push_back(body + " >>");
  }
  bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int k = 1; k <= pages; ++k) {
    const std::string text = "BT /F1 24 Tf 72 300 Td (P" + std::to_string(k) + ") Tj ET";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents " +
                     std::to_string(13 + 2 * (k - 1)) + " 0 R /Resources << /Font << /F1 11 0 R >> >> >>");
    bodies.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// The outline qpdf reads from a file, as "title@page(children),…".
inline std::string outline_text(const json::Value& items) {
  std::string out;
  const json::Array* list = items.as_array();
  if (list == nullptr) return "?";
  for (const json::Value& item : *list) {
    if (!out.empty()) out += ",";
    const std::string* title = item["title"].as_string();
    out += (title ? *title : "?") + "@" + std::to_string(item["destpageposfrom1"].as_i64().value_or(-1));
    if (const json::Array* kids = item["kids"].as_array(); kids != nullptr && !kids->empty()) {
      out += "(" + outline_text(item["kids"]) + ")";
    }
  }
  return out;
}

inline std::string qpdf_outline(const std::filesystem::path& pdf) {
  const auto parsed = json::parse(peer_output({"/usr/bin/qpdf", "--json", "--json-key=outlines", pdf.string()}));
  if (!parsed) return "unreadable";
  return outline_text((*parsed)["outlines"]);
}

}  // namespace tavrel::desktop::testing
