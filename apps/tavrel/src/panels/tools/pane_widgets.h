// The widgets of other features that the tools panel's panes host: the
// measuring panel, the custom stamps, the saved signatures, and the editing
// controls (the format panel, the paragraph extras, the image buttons and
// crop fields). Each later feature fills its part in; until then a part
// draws nothing and reports nothing. Tests put fakes here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/view/line_editor.h"
#include "edit/added.h"
#include "engine/edit.h"
#include "ui/context.h"

namespace tavrel::desktop {

namespace panels {

struct PanelContext;

// The saved signature and initials under "Sign yourself" and the command
// one asks for: a room's state, filled by the room that keeps them.
struct SignatureEntries {
  std::function<std::optional<std::string_view>(ui::Ui&)> entries;
};

// What the image tool buttons did this frame.
enum class ImageAction : std::uint8_t { None, Changed, Replace };

// The "Format text" panel's body, filled by the editing tools: the changed
// look when the user changed it this frame.
using FormatPanel = std::optional<edit::added::Content> (*)(ui::Ui& ui, ui::Color32 note,
                                                            const edit::added::Content& format);
void plug_format_panel(FormatPanel panel);
// The inline editor's extra style rows (underline, line spacing, character
// spacing, horizontal scale), filled by the editing tools.
using ParagraphExtras = void (*)(ui::Ui& ui, LineEditor& editor);
void plug_paragraph_extras(ParagraphExtras rows);

// The "Edit image" rows' buttons, crop fields and replace picker, filled by
// the editing tools.
struct ImageWidgets {
  ImageAction (*buttons)(ui::Ui& ui, edit::added::Picture& copy) = nullptr;
  bool (*crop)(ui::Ui& ui, std::array<int, 4>& percents) = nullptr;
  void (*replace)(const PanelContext& cx, engine::ItemRef item) = nullptr;
};
void plug_image_widgets(ImageWidgets widgets);

class PaneWidgets {
 public:
  virtual ~PaneWidgets() = default;

  // The measuring panel of the group "measure".
  virtual void measure_panel(const PanelContext& cx, ui::Ui& ui);
  // The custom stamps under "Custom" with "Create custom stamp…", after the
  // standard stamps.
  virtual void custom_stamps(const PanelContext& cx, ui::Ui& ui, ui::Color32 secondary);
  // The saved signature and initials under "Sign yourself"; the command
  // chosen this frame.
  virtual std::optional<std::string> signature_entries(const PanelContext& cx, ui::Ui& ui);
  // The "Format text" panel on a text box; the changed box when the user
  // changed its format this frame.
  virtual std::optional<edit::added::Content> format_panel(ui::Ui& ui, ui::Color32 hint,
                                                           const edit::added::Content& format);
  // The paragraph extras' three rows (underline with line spacing;
  // character spacing; horizontal scale), editing the working copy.
  virtual void paragraph_extras(ui::Ui& ui, LineEditor& copy);
  // Rotate counterclockwise, rotate clockwise, flip horizontal and vertical
  // (each changing the working copy) and Replace image.
  virtual ImageAction image_buttons(ui::Ui& ui, edit::added::Picture& copy);
  // The whole-percent crop fields L, B, R, T; true when one was changed.
  virtual bool crop_fields(ui::Ui& ui, std::array<int, 4>& percents);
  // The "Replace image" picker for an added picture.
  virtual void replace_image_dialog(const PanelContext& cx, engine::ItemRef item);
};

// The measuring panel's body, which its room plugs in; until then the
// panel draws nothing.
using MeasurePanel = void (*)(const PanelContext& cx, ui::Ui& ui);
void plug_measure_panel(MeasurePanel panel);

}  // namespace panels
}  // namespace tavrel::desktop
