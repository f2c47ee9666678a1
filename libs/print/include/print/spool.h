// Printing a print-ready PDF on a CUPS printer, listing the printers, and
// the dry run that draws the sheets as PNG files instead of printing.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/error.h"

namespace tavrel::print::spool {

enum class DuplexMode : std::uint8_t { Off, LongEdge, ShortEdge };

struct Job {
  // The document name shown in the print queue.
  std::string title;
  // Driver options (key, choice), passed to CUPS after ours and replacing
  // ours of the same name.
  std::vector<std::pair<std::string, std::string>> options;
  // Absent or empty: the default printer.
  std::optional<std::string> printer;
  std::uint32_t copies = 1;
  bool collate = true;
  bool grayscale = false;
  DuplexMode duplex = DuplexMode::Off;
  // Nothing is printed and no spooler is needed: the sheets are drawn as
  // PNG files instead.
  bool dry_run = false;
};

struct Printer {
  std::string name;
  bool is_default = false;
  bool operator==(const Printer&) const = default;
};

// How long the spooler is waited for: a hung spooler must not block the
// caller for ever.
struct Limits {
  std::chrono::milliseconds listing{60'000};
  std::chrono::milliseconds submitting{300'000};
};

// One sheet of the print-ready PDF (0-based) drawn at `scale` pixels a
// point, as PNG bytes, or why it could not be. The caller brings the
// renderer: this library does not draw pages.
using SheetDrawer =
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::size_t sheet, double scale)>;

// Prints `pdf` with `job` ("spooled {n} sheet(s)"), streamed to the spooler
// without a file of its own. For a dry run job the sheets are drawn with `drawer` into "tavrel-dryrun-{pid}" under the
// temporary folder instead ("rendered {n} sheet(s)"). Failures are Spool.
PrintResult<std::string> submit(std::span<const std::uint8_t> pdf, const Job& job, const SheetDrawer& drawer = {},
                                const Limits& limits = {});

// The spooler's printers in its own order, only the first default kept; an
// empty list when they cannot be had within the limit.
std::vector<Printer> printers(const Limits& limits = {});

// Printer preferences belong to the printer's own tools on this system:
// "not a printer name" for a name with a double quote, else "printer
// preferences are not available on this system".
PrintResult<> open_printer_preferences(std::string_view name);

// The checks of the job's driver options: a key of letters, digits, '.',
// '_' and '-', a choice without blanks, quotes or backslashes. The first
// failure's text names the option ("options.{key} …").
PrintResult<> check_options(std::span<const std::pair<std::string, std::string>> options);

// The CUPS options of `job` for a print-ready PDF whose first sheet is
// `first_sheet` points wide and high, in the order they are set; the
// caller's options come last and replace ours of their name.
std::vector<std::pair<std::string, std::string>> cups_options(const Job& job, std::pair<double, double> first_sheet);

// The standard name of the paper a sheet of this size (points, either
// orientation) is printed on, when it is one of the six papers of the
// print settings to within an eighth of an inch.
std::optional<std::string_view> media_name(double width, double height);

// The dry run's scale (pixels a point) for a sheet of this size: the sheet
// fitted into 7.5 × 10 inches at 150 dots per inch.
double dry_run_scale(double width, double height);

}  // namespace tavrel::print::spool
