// The routines every part of the combine page leans on: reading a file's
// bytes into an assessment, the page-level view of the list, the page's
// name order, a file's age and the extensions the page takes.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "combine/list/ago.h"
#include "combine/list/combine_tab.h"
#include "cos/bytes.h"

namespace tavrel::desktop::combine_ui {

// The outcomes of an assessment besides Assessed.
struct Unreadable {
  std::string message;
};
struct WrongPassword {};
// A type of its own rather than an alias, so that the application can name
// it without this header.
struct Assessment : std::variant<Assessed, Unreadable, WrongPassword> {
  using variant::variant;
};

// Opens the bytes as combining would, then inspects them: pages, sizes,
// protection and warnings.
Assessment assess(const cos::SharedBuffer& bytes, const std::optional<std::string>& password);
// How a file is assessed for the list; none: `assess` (tests put their own).
struct Assessor {
  std::function<Assessment(const cos::SharedBuffer&, const std::optional<std::string>&)> assess;
};

// The page's name order: runs of ASCII digits by value, other characters
// after full lower-casing.
std::strong_ordering natural(std::string_view a, std::string_view b);

// Whether files with this extension (any letter case) go on the list: PDF,
// the images and text files the engine converts.
bool combinable(std::string_view extension);

// One run of the list in the page-level view: its pages (none: the entry
// whole), its entry and the added file it came from.
struct Part {
  std::optional<std::vector<std::size_t>> pages;
  std::uint64_t id = 0;
  std::uint64_t origin = 0;
  friend bool operator==(const Part&, const Part&) = default;
};

// One element of the page-level view.
struct Whole {
  std::uint64_t id = 0;
  friend bool operator==(const Whole&, const Whole&) = default;
};
struct Page {
  std::uint64_t origin = 0;
  std::uint64_t id = 0;
  // The page's place among its entry's taken pages.
  std::size_t position = 0;
  std::size_t page = 0;
  friend bool operator==(const Page&, const Page&) = default;
};
using Item = std::variant<Whole, Page>;

std::vector<Item> items_of(std::span<const Part> parts);
// Back to parts: neighbouring pages of one origin join; `fresh` gives a new
// id when every id of a run is taken.
std::vector<Part> parts_of(std::span<const Item> items, std::span<const Part> parts,
                           const std::function<std::uint64_t()>& fresh);

// 0-based pages as a range text: "1-3, 7, 10-8".
std::string compact_range(std::span<const std::size_t> pages);

}  // namespace tavrel::desktop::combine_ui
