// How a document asks to be opened: the side panel, the page layout, the
// page and zoom to open at, the viewer preferences of the window and the
// interface, the reading direction and the language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize {

// The page layout on open, in this order.
enum class Layout : std::uint8_t {
  Default,
  SinglePage,
  SinglePageContinuous,
  TwoUp,
  TwoUpContinuous,
  TwoUpCoverPage,
  TwoUpContinuousCoverPage,
};

}  // namespace tavrel::organize

namespace tavrel::organize::view {

using organize::Layout;

// The panel shown on open, in this order.
enum class Navigation : std::uint8_t { PageOnly, Bookmarks, Pages, Attachments, Layers };

// The zoom on open; Percent carries a percentage (100 is actual size).
struct Magnification {
  enum class Kind : std::uint8_t { Default, ActualSize, FitPage, FitWidth, FitHeight, FitVisible, Percent };
  Kind kind = Kind::Default;
  double percent = 0;

  static Magnification of(Kind kind) { return {kind, 0}; }
  static Magnification percentage(double value) { return {Kind::Percent, value}; }
  // The percentage counts only for Percent.
  friend bool operator==(const Magnification& a, const Magnification& b) {
    return a.kind == b.kind && (a.kind != Kind::Percent || a.percent == b.percent);
  }
};

struct InitialView {
  Navigation navigation = Navigation::PageOnly;
  Layout layout = Layout::Default;
  Magnification magnification;
  std::size_t page = 0;
  bool fit_window = false;
  bool center_window = false;
  bool display_title = false;
  bool hide_menubar = false;
  bool hide_toolbar = false;
  bool hide_window_ui = false;
  bool full_screen = false;
  bool right_to_left = false;
  std::optional<std::string> language;

  friend bool operator==(const InitialView&, const InitialView&) = default;
};

// The catalog's reference and a copy of its dictionary; NoPageTree when the
// trailer's /Root is no reference to a dictionary or stream.
OrganizeResult<std::pair<cos::ObjRef, cos::Dict>> catalog(const cos::Document& doc);

// The settings as stored; missing or malformed entries read as defaults.
InitialView initial_view(const cos::Document& doc);

// Writes the settings into the catalog in one write. An open action that is
// no destination or GoTo (a script) is kept unless a destination is
// written, which replaces it. NoSuchPage for a page past the last.
OrganizeResult<> set_initial_view(cos::Document& doc, const InitialView& view);

// Whether the viewer preferences ask for the title in the window.
bool displays_doc_title(const cos::Document& doc);

// Whether writing `view` replaces an open action that is neither a
// destination nor a GoTo action (a script, for instance).
bool replaces_other_open_action(const cos::Document& doc, const InitialView& view);

}  // namespace tavrel::organize::view
