// What the tools panel's panes host of other features, as long as no test
// puts fakes in their place.
#include "panels/tools/custom_stamps_section.h"
#include "panels/tools/pane_widgets.h"
#include "panels/workspace/panel_context.h"

namespace tavrel::desktop::panels {

namespace {
MeasurePanel& measure_body() {
  static MeasurePanel body = nullptr;
  return body;
}
}  // namespace

void plug_measure_panel(MeasurePanel panel) { measure_body() = panel; }
void PaneWidgets::measure_panel(const PanelContext& cx, ui::Ui& ui) {
  if (measure_body() != nullptr) measure_body()(cx, ui);
}
namespace {
CustomStampsSection& custom_section() {
  static CustomStampsSection section = nullptr;
  return section;
}
}  // namespace

void plug_custom_stamps(CustomStampsSection section) { custom_section() = section; }
void PaneWidgets::custom_stamps(const PanelContext& cx, ui::Ui& ui, ui::Color32 secondary) {
  if (custom_section() != nullptr) custom_section()(cx, ui, secondary);
}
std::optional<std::string> PaneWidgets::signature_entries(const PanelContext& cx, ui::Ui& ui) {
  const auto& entries = cx.room.state<SignatureEntries>().entries;
  auto chosen = entries ? entries(ui) : std::nullopt;
  return chosen ? std::optional<std::string>(*chosen) : std::nullopt;
}
namespace {
FormatPanel plugged_format = nullptr;
ParagraphExtras plugged_extras = nullptr;
}  // namespace
void plug_format_panel(FormatPanel panel) { plugged_format = panel; }
void plug_paragraph_extras(ParagraphExtras rows) { plugged_extras = rows; }
std::optional<edit::added::Content> PaneWidgets::format_panel(ui::Ui& ui, ui::Color32 note,
                                                              const edit::added::Content& format) {
  if (plugged_format == nullptr) return std::nullopt;
  return plugged_format(ui, note, format);
}
void PaneWidgets::paragraph_extras(ui::Ui& ui, LineEditor& editor) {
  if (plugged_extras != nullptr) plugged_extras(ui, editor);
}
namespace {
ImageWidgets plugged_image;
}  // namespace
void plug_image_widgets(ImageWidgets widgets) { plugged_image = widgets; }
ImageAction PaneWidgets::image_buttons(ui::Ui& ui, edit::added::Picture& copy) {
  return plugged_image.buttons != nullptr ? plugged_image.buttons(ui, copy) : ImageAction::None;
}
bool PaneWidgets::crop_fields(ui::Ui& ui, std::array<int, 4>& percents) {
  return plugged_image.crop != nullptr && plugged_image.crop(ui, percents);
}
void PaneWidgets::replace_image_dialog(const PanelContext& cx, engine::ItemRef item) {
  if (plugged_image.replace != nullptr) plugged_image.replace(cx, item);
}

}  // namespace tavrel::desktop::panels
