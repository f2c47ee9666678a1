// The page organiser's page commands, carried out after the frame: pages
// from a file after the picked pages or at a gap, Save As, Extract pages
// and Split document. They reach the files and the page dialogs, so the
// application dispatches them. (The clipboard's commands are
// page_clipboard.cpp's.)
#include "app/tavrel_app.h"
#include "page_dialogs/page_actions.h"

namespace tavrel::desktop {
namespace {

constexpr std::uint8_t kNoPageCommand = 255;

}  // namespace

void TavrelApp::organizer_page_command() {
  if (!active || *active >= tabs.size()) return;
  DocView& view = tabs[*active];
  if (view.page_command > static_cast<std::uint8_t>(PageCommand::SplitPages)) return;
  const auto command = static_cast<PageCommand>(view.page_command);
  const std::size_t at = view.page_command_at;
  // Taken before it runs, so that it never runs twice.
  view.page_command = kNoPageCommand;
  view.page_command_flag = false;
  switch (command) {
    case PageCommand::InsertFromFile: insert_from_file_at(std::nullopt); break;
    case PageCommand::InsertFileAt: insert_from_file_at(at); break;
    case PageCommand::SavePages: (void)save_view(*active, true); break;
    case PageCommand::ExtractPages: page_dialogs::open_extract_dialog(room()); break;
    case PageCommand::SplitPages: dialog = Dialog{Dialog::Kind::Split}; break;
    default: break;
  }
}

}  // namespace tavrel::desktop
