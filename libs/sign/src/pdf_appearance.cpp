// The visible appearance of a new signature: the signer's name large on the
// left, the detail lines in a column on the right, all in standard
// Helvetica with WinAnsiEncoding so that no font is embedded.
#include <fmt/format.h>

#include <algorithm>

#include "fonts/written.h"
#include "platform/number_text.h"
#include "sign/pdf.h"

namespace tavrel::sign::pdf {

namespace {

cos::Object reals(std::initializer_list<double> values) {
  cos::Array out;
  for (const double v : values) out.push_back(cos::Object::real(platform::drawing_value(v)));
  return out;
}

// The text matrix is set afresh for each line, so x and y are absolute and no line depends on the
// one before. It must run between the caller's BT and ET, and /Helv must be in the form's
// resources.
void write_line(std::string& content, std::string_view line, double size, double x, double y) {
  content += "/Helv " + fmt(size) + " Tf 1 0 0 1 " + fmt(x) + " " + fmt(y) + " Tm " +
             fonts::literal(fonts::win_ansi(line)) + " Tj\n";
}

}  // namespace

std::string fmt(double value) {
  // The leading :: is needed because this function's own name hides the library's namespace. Zeros
  // go before the point, in two loops: 12.50 gives "12.5" and 100.00 gives "100", where a single
  // loop over both characters would leave "1".
  std::string out = ::fmt::format("{:.2f}", platform::drawing_value(value));
  while (!out.empty() && out.back() == '0') out.pop_back();
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// "D:20240131120000+01'00'" becomes "2024.01.31 12:00:00 +01'00'". Parts that are missing or would
// cut a UTF-8 character read "00", so "D:2024" gives "2024.00.00 00:00:00".
std::string display_date(std::string_view date) {
  std::string_view s = date;
  if (s.size() >= 2 && s.substr(0, 2) == "D:") s.remove_prefix(2);
  const std::size_t n = s.size();
  // A position is a boundary unless it falls on a UTF-8 continuation byte.
  const auto boundary = [&s](std::size_t at) {
    return at >= s.size() || (static_cast<std::uint8_t>(s[at]) & 0xC0) != 0x80;
  };
  std::string zone;
  if (n >= 15 && boundary(14)) zone = s[14] == 'Z' ? std::string(" Z") : " " + std::string(s.substr(14));
  const auto piece = [&](std::size_t from, std::size_t to) {
    if (n < to || !boundary(from) || !boundary(to)) return std::string("00");
    return std::string(s.substr(from, to - from));
  };
  return piece(0, 4) + "." + piece(4, 6) + "." + piece(6, 8) + " " + piece(8, 10) + ":" + piece(10, 12) + ":" +
         piece(12, 14) + zone;
}

cos::Object appearance(const std::array<double, 4>& rect, std::string_view name, const x509::Certificate& certificate,
                       const SignOptions& options) {
  // An inverted rectangle collapses to zero size. The form is then still returned, with an empty
  // content stream.
  const double w = std::max(rect[2] - rect[0], 0.0);
  const double h = std::max(rect[3] - rect[1], 0.0);

  std::vector<std::string> details;
  const auto labelled = [&options](std::string_view label, std::string_view value) {
    return options.show_labels ? std::string(label) + std::string(value) : std::string(value);
  };
  if (options.show_name) {
    details.emplace_back(options.show_labels ? "Digitally signed by" : "");
    details.emplace_back(name);
  }
  if (options.show_dn) details.push_back(labelled("DN: ", certificate.subject.display()));
  if (options.show_reason && options.reason && !options.reason->empty())
    details.push_back(labelled("Reason: ", *options.reason));
  if (options.show_location && options.location && !options.location->empty())
    details.push_back(labelled("Location: ", *options.location));
  if (options.show_date) details.push_back(labelled("Date: ", display_date(options.date)));
  // Blank lines, such as the heading when labels are off, would otherwise take up a row and shrink
  // the type.
  std::erase_if(details, [](const std::string& line) { return line.empty(); });

  const cos::Dict font{{"Type", cos::Object::name("Font")},
                       {"Subtype", cos::Object::name("Type1")},
                       {"BaseFont", cos::Object::name("Helvetica")},
                       {"Encoding", cos::Object::name("WinAnsiEncoding")}};
  cos::Dict dict{{"Type", cos::Object::name("XObject")},
                 {"Subtype", cos::Object::name("Form")},
                 {"BBox", reals({0, 0, w, h})},
                 {"Resources", cos::Dict{{"Font", cos::Dict{{"Helv", font}}}}}};

  std::string content;
  if (w > 1 && h > 1) {
    // Six percent of the height, held between 1 and 6: a height of 50 gives 3, a height of 200
    // gives 6.
    const double pad = std::min(6.0, std::max(1.0, 0.06 * h));
    const double xr = (options.show_name ? w / 2 : 0) + pad;
    const double wr = std::max(1.0, w - xr - pad);
    content = "BT\n0 g\n";
    if (options.show_name) {
      const double wn = std::max(1.0, w / 2 - 2 * pad);
      // The width at size 1, so dividing the column width by it gives the size at which the name
      // fits on one line. The lower bound of 0.01 below keeps an empty name from dividing by zero.
      const double unit_width = fonts::helvetica_width(name, 1);
      const double fs = std::max(4.0, std::min(wn / std::max(unit_width, 0.01), std::min(0.4 * h, 36.0)));
      const std::vector<std::string> lines = fonts::wrap(name, fs, wn);
      // Centres the block of lines: one line of size 10 in a height of 50 gets its baseline at (11
      // + 50) / 2 - 8.5 = 22.
      double y = (static_cast<double>(lines.size()) * fs * 1.1 + h) / 2 - 0.85 * fs;
      for (const std::string& line : lines) {
        write_line(content, line, fs, pad, y);
        y -= 1.1 * fs;
      }
    }
    if (!details.empty()) {
      double s = std::min(h / (static_cast<double>(details.size()) * 1.15), 12.0);
      std::vector<std::string> lines;
      // Wrapping is repeated at each size, because smaller type puts more on a line and changes
      // the line count. The size falls by a tenth per pass and the loop ends at 3 or below even if
      // the text is still too tall; the form's /BBox clips the rest.
      for (;;) {
        lines.clear();
        for (const std::string& detail : details) {
          std::vector<std::string> pieces = fonts::wrap(detail, s, wr);
          lines.insert(lines.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
        }
        if (s <= 3 || h - 2 * pad >= static_cast<double>(lines.size()) * s * 1.15) break;
        s *= 0.9;
      }
      double y = h - pad - 0.9 * s;
      for (const std::string& line : lines) {
        write_line(content, line, s, xr, y);
        y -= 1.15 * s;
      }
    }
    content += "ET\n";
  }
  return cos::Stream::flate(std::move(dict), content);
}

}  // namespace tavrel::sign::pdf
