// The application as the canvas and the panels see it: the references of
// their contexts and the operations behind them.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tavrel_app.h"
#include "canvas/area/area_context.h"
#include "panels/workspace/panel_context.h"

namespace tavrel::desktop {
namespace {

// Answers the canvas's questions from the application's current fields and turns its requests into
// changes there. It holds a reference and no state of its own; TavrelApp owns the instance through
// area_host_.
class AppAreaHost final : public canvas::AreaHost {
 public:
  explicit AppAreaHost(TavrelApp& app) : app_(app) {}

  bool preparing() const override { return app_.is_preparing(); }
  bool editing_tools_shown() const override {
    // The left dock must be open as well: a selected "edit" tool behind a closed dock does not
    // count. The tool is optional, so it is tested before it is read.
    return app_.docking_left_open && app_.selected_tool.tool && *app_.selected_tool.tool == "edit";
  }
  // An open modal, a pending close or the open palette is each enough to keep input from the
  // canvas.
  bool takes_input() const override { return !app_.modal_open() && !app_.pending_close && !app_.palette_open; }
  bool search_page_shown() const override { return app_.right_panel == RightPanel::Search; }
  void show_comments_page() override { app_.right_panel = RightPanel::Comments; }
  void show_signatures_page() override { app_.right_panel = RightPanel::Signatures; }
  void show_signature(std::size_t page, std::string field) override {
    app_.right_panel = RightPanel::Signatures;
    std::vector<std::string>& shown = app_.shown_signature_fields[page];
    // A field already listed is not added twice, so repeating a request only brings the signatures
    // page up again.
    if (std::ranges::find(shown, field) == shown.end()) shown.push_back(std::move(field));
  }
  void open_document_url(std::string_view address) override { app_.request_document_url(address, LinkSource::Link); }
  std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
      std::size_t tab, std::size_t page, const std::array<float, 4>& area) override {
    return app_.snapshot(tab, page, area);
  }

 private:
  TavrelApp& app_;
};

// The panels' counterpart to AppAreaHost, owned through panel_host_; its calls are passed on to
// the application.
class AppPanelHost final : public panels::PanelHost {
 public:
  explicit AppPanelHost(TavrelApp& app) : app_(app) {}

  void run_command(std::string_view id) override { app_.run_command(id); }
  void attachment_action(engine::DocId doc, std::size_t index, bool open) override {
    app_.attachment_action(doc, index, open);
  }
  std::expected<void, std::string> open_bytes(std::string name, cos::SharedBuffer bytes) override {
    // The bytes are opened without a path, and the last argument asks for the focus.
    return app_.open_bytes_with_focus(std::move(name), std::nullopt, std::move(bytes), true);
  }
  // Panels draw a document through the canvas, with a context built for this one call.
  void document_area(std::size_t tab, ui::Ui& ui) override { canvas::document_area(app_.canvas_area(), tab, ui); }

 private:
  TavrelApp& app_;
};

}  // namespace

canvas::AreaContext TavrelApp::canvas_area() {
  // Made on first use and kept, because the context refers to the host. The contexts themselves
  // are built anew on each call.
  if (!area_host_) area_host_ = std::make_unique<AppAreaHost>(*this);
  return canvas::AreaContext{room(),        canvas_tool, comment_prefs, comment_author(), keep_tool_selected,
                             view_defaults, *area_host_};
}

panels::PanelContext TavrelApp::panel_context() {
  if (!panel_host_) panel_host_ = std::make_unique<AppPanelHost>(*this);
  // Initialised by position, so the values must stay in the order of PanelContext's fields.
  // `pane_widgets` is dereferenced here and must be set before the first call.
  return panels::PanelContext{room(),
                              workspace,
                              reveals,
                              docking_left_open,
                              mode,
                              right_panel,
                              mode_right_panel,
                              comments_panel_closed,
                              selected_tool,
                              all_tools_expanded,
                              *pane_widgets,
                              text_box_format,
                              canvas_tool,
                              form_preview,
                              palette_open,
                              comment_prefs,
                              renaming_bookmark,
                              expanded_signatures,
                              recent,
                              *panel_host_};
}

}  // namespace tavrel::desktop
