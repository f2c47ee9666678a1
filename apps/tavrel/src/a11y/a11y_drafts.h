// The accessibility checker's state on the desktop, kept for the whole run
// and not saved: the last report and how the panel shows it, the options
// the next check runs with and the rules the user skipped; and Set
// Alternate Text's draft, which its confirmation applies as one undo step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "a11y/alt.h"
#include "a11y/rules.h"
#include "engine/session.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

struct RoomContext;

namespace a11y_ui {

// The panel: the last successful check with the document it was made for,
// the categories whose rows are hidden, the rules whose findings are
// listed, and the one rule whose explanation shows.
struct A11yState {
  std::optional<std::pair<engine::DocId, a11y::Report>> report;
  std::set<a11y::Category> collapsed;
  std::set<a11y::Rule> open;
  std::optional<a11y::Rule> explain;
  // Rules the user skipped: every later check of any document shows them
  // Skipped until a check is started from the options dialog.
  std::set<a11y::Rule> skipped;
  // Shows the inspector's Accessibility page (without asking the docking
  // layout to show a hidden inspector).
  std::function<void()> show_page;
};

// What the next check covers; the options dialog edits it in place.
struct A11yOptions {
  std::set<a11y::Rule> rules = all_rules();
  // 1-based pages, used unless `all_pages`.
  std::size_t from = 1;
  std::size_t to = 1;
  a11y::Category category = a11y::Category::Document;
  bool all_pages = true;
  bool create_report = false;
  // "a11y.check" opens the options dialog instead of checking at once.
  bool show_dialog = true;

  // The checker's default rules with colour contrast.
  static std::set<a11y::Rule> all_rules();
};

// Set Alternate Text: the figures of one document with what the user typed
// and marked for each (one entry a figure in each list), the figure shown
// and its picture.
struct AltDraft {
  std::optional<engine::DocId> doc;
  std::vector<a11y::alt::Figure> figures;
  std::vector<std::string> texts;
  std::vector<bool> decorative;
  std::size_t current = 0;
  std::optional<ui::TextureHandle> preview;
  std::size_t preview_for = 0;
};

// The edits the draft asks for, in figure order: decorative marks whatever
// the text, else a text whose trimmed form differs from the figure's own.
std::vector<engine::Edit> alt_edits(const AltDraft& draft);

// The checker's panel page, its two dialogs, its request and Set Alternate
// Text.
void plug_in(RoomContext cx, std::function<void()> show_page);

}  // namespace a11y_ui
}  // namespace tavrel::desktop
