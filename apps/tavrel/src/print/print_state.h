// Printing from the window: the Print dialog's choices, kept for the whole
// run and not saved; what they make of the print settings and the spooler's
// job; the pages its sheet preview asks the tab to render; and the work that
// must not block the window (looking for printers, feeding the spooler),
// each on a short worker whose one answer the logic step takes in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "platform/channel.h"
#include "platform/error.h"
#include "print/layout.h"
#include "print/range.h"
#include "print/spool.h"

namespace tavrel::desktop {

struct RoomContext;

namespace print_ui {

enum class PageChoice : std::uint8_t { All, Current, Pages, Selected };
enum class LayoutTab : std::uint8_t { Size, Poster, Multiple, Booklet };

// A printer's own option and its choices (value, label).
struct DriverOption {
  std::string key;
  std::string label;
  std::string group;
  std::string default_value;
  std::vector<std::pair<std::string, std::string>> choices;
};

struct PrintDraft {
  std::vector<print::spool::Printer> printers;
  // A listing runs in the background.
  bool printers_loading = false;
  // None: the print-ready PDF is saved instead.
  std::optional<std::string> printer;
  // The user picked an entry since the dialog opened: an arriving list keeps it.
  bool printer_chosen = false;
  std::optional<std::string> preferences_error;
  std::uint32_t copies = 1;
  bool collate = true;
  bool grayscale = false;
  print::spool::DuplexMode duplex = print::spool::DuplexMode::Off;
  // A row of print::kPapers; beyond the last counts as the last.
  std::size_t paper = 0;
  PageChoice page_choice = PageChoice::All;
  std::string range_text;
  // The tab's page selection (0-based, ascending) and current page.
  std::vector<std::size_t> selected_pages;
  std::size_t current_page = 0;
  print::PageSubset subset = print::PageSubset::All;
  bool reverse = false;
  LayoutTab layout_tab = LayoutTab::Size;
  print::SizeMode size_mode = print::SizeMode::Fit;
  double custom_scale = 100;
  unsigned per_sheet = 2;
  print::PageOrder order = print::PageOrder::Horizontal;
  bool border = false;
  bool auto_rotate = true;
  double tile_scale = 200;
  double overlap = 18;
  bool cut_marks = true;
  print::BookletSubset booklet_subset = print::BookletSubset::Both;
  print::Binding binding = print::Binding::Left;
  print::Orientation orientation = print::Orientation::Auto;
  print::Content comments_forms = print::Content::DocumentAndMarkups;
  std::size_t preview_sheet = 0;
  // A printer's own options, with the printer they belong to; nothing on
  // this system offers them, so the choices stay empty unless set.
  std::optional<std::pair<std::string, std::vector<DriverOption>>> driver_options;
  std::map<std::string, std::string> option_choices;
  bool show_driver_options = false;

  // The settings for a document of `page_count` pages with these labels,
  // or the text that says why there are none.
  std::expected<print::Settings, std::string> settings(std::size_t page_count,
                                                       std::span<const std::string> labels) const;
  // The spooler's job; driver choices only go to the printer they are for.
  print::spool::Job job(std::string title) const;
};

// The Multiple tab's grid (columns, rows) for n pages a sheet.
std::pair<unsigned, unsigned> grid_of(unsigned per_sheet);
// The suggested name of the saved print-ready PDF.
std::string print_file_name(std::string_view display_name);

// Each page's displayed (width, height) in points.
using PageSizes = std::span<const std::array<double, 2>>;
// The settings of the draft and the sheets they give (none when either
// fails: a layout's error is not shown).
struct Imposed {
  std::expected<print::Settings, std::string> settings;
  std::vector<print::Sheet> sheets;
};
Imposed impose(const PrintDraft& draft, PageSizes sizes, std::span<const std::string> labels);
// The pages worth a preview raster and their pixels a point: those of the
// sheet on show, then of the next and the previous sheet, within bounds on
// their number, memory and resolution.
std::vector<std::pair<std::size_t, float>> preview_rasters(const PrintDraft& draft, PageSizes sizes,
                                                           std::span<const std::string> labels, float pixels_per_point,
                                                           float max_texture_side);
// The caption under the preview, and the first sheet's size in inches.
std::string sheet_caption(std::size_t shown, std::size_t count);
std::string sheet_inches(std::array<double, 2> size);

// A result from the spooler: what it said, or why it failed.
using SendResult = std::expected<std::string, std::string>;
using Lister = std::function<std::vector<print::spool::Printer>()>;
using Submit = std::function<print::PrintResult<std::string>(std::span<const std::uint8_t>, const print::spool::Job&)>;
// Starts a detached thread (platform::Thread::spawn in the program).
using Spawn = std::function<std::expected<void, platform::Error>(std::string, std::function<void()>)>;

// A job on its way to a printer.
struct Sending {
  std::string printer;
  std::shared_ptr<platform::Channel<SendResult>> result;
};

struct PrintState {
  PrintDraft draft;
  // Shared with the listing worker; none: the printers are listed on the
  // window's thread with `list_now` when the dialog opens.
  std::shared_ptr<const Lister> lister;
  Lister list_now;
  Submit submit;
  Spawn spawn;
  // The listing running, and the jobs being sent, oldest first.
  std::shared_ptr<platform::Channel<std::vector<print::spool::Printer>>> listing;
  std::vector<Sending> sending;

  PrintState();
};

// The program's printer lister: the spooler's printers.
std::shared_ptr<const Lister> system_printers();

// The dialog's body and confirmation, the open requests.
void plug_in(RoomContext cx);
// Opens the dialog on the active tab's document; nothing without one.
void open_print(RoomContext cx);
// The main button: sends the job or starts the save; false keeps the
// dialog open.
bool print_now(RoomContext cx);
// Asks where to save the print-ready PDF; true when the dialog was started.
bool save_print_pdf(RoomContext cx, std::string_view name, cos::SharedBuffer pdf);
// Once a frame: the printer list taken in, then the jobs' results reported.
void take_printers(RoomContext cx);
void poll_print(RoomContext cx);

}  // namespace print_ui
}  // namespace tavrel::desktop
