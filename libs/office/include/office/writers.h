// The office writers over a document's reading order (office/items.h): a
// DOCX package, one self-contained HTML page with its pictures inline, and
// RTF. Each builds the whole file in memory and returns it.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "office/items.h"

namespace tavrel::office {

// Why a DOCX could not be made: its package would pass the plain ZIP
// records' limits.
inline constexpr std::string_view kZipLimits = "the DOCX file would exceed the ZIP limits (65,535 parts, 4 GiB)";

// A Word document whose page set-up follows the first page (US Letter
// without pages), titled `title`.
std::expected<std::string, std::string> docx(std::span<const Page> pages, std::string_view title);
// The markup of one table, and of one run of text.
std::string docx_table(const Table& table);
std::string run_xml(std::string_view text, double size, bool bold, bool italic, const Rgb& color);
// Text for XML content and attribute values: controls but tab, line feed
// and carriage return dropped (and DEL, U+FFFE, U+FFFF), the quotation
// mark, ampersand and angle brackets as entities; invalid UTF-8 as U+FFFD.
std::string esc(std::string_view text);

std::string html(std::span<const Page> pages, std::string_view title);
std::string rtf(std::span<const Page> pages);
// Text for RTF: the same characters dropped as by esc, backslash and braces
// escaped, and everything from U+0080 up as \u control words of its UTF-16
// units, each read as a signed 16-bit number.
std::string rtf_text(std::string_view text);

}  // namespace tavrel::office
