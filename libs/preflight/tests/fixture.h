// Documents for the preflight tests, over the page documents of the
// accessibility tests: page i is object 1000 + i, the catalog object 2, the
// page tree object 1. A document "meets" a level when it has an identifying
// XMP packet (object 50) and draws nothing.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pages.h"
#include "preflight/preflight.h"
#include "preflight/xmp.h"

namespace tavrel::preflight::testing {

using a11y::testing::Pages;

// A packet as the conversion writes it, with the given information lines.
inline std::string packet_for(Level level, std::string_view lines = "") {
  return xmp::packet(level.part_digit(), lines, std::nullopt);
}

// Pages whose catalog names the metadata stream 50 holding `packet`.
inline Pages with_packet(std::string packet, std::size_t count = 1, std::string catalog = "") {
  Pages pages(count, "/Metadata 50 0 R " + catalog);
  pages.stream(50, "<< /Type /Metadata /Subtype /XML >>", packet);
  return pages;
}

inline Pages meeting(Level level, std::size_t count = 1, std::string catalog = "") {
  return with_packet(packet_for(level), count, std::move(catalog));
}

// A catalog's PDF/A output intent, its profile object 80 (with_profile).
inline constexpr std::string_view kIntent =
    "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 80 0 R >>]";
// The profile stream of kIntent, stating `components` in N.
inline Pages& with_profile(Pages& pages, int components) {
  return pages.stream(80, "<< /N " + std::to_string(components) + " >>", "profile");
}

// Runs a command line; its exit status.
inline int run(const std::string& command) { return std::system(command.c_str()); }

// Writes `text` to a fresh file of the test's temporary folder.
inline std::filesystem::path temp_file(std::string_view name, std::string_view text) {
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + std::string(name));
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Whether xmllint takes the text as well-formed XML.
inline bool well_formed(std::string_view xml) {
  const auto path = temp_file("packet.xml", xml);
  const int status = run("xmllint --noout '" + path.string() + "' 2>/dev/null");
  std::filesystem::remove(path);
  return status == 0;
}

inline Issue issue(std::string_view clause, std::string message, bool fixable,
                   std::optional<std::size_t> page = std::nullopt) {
  return Issue{page, std::move(message), clause, fixable};
}

}  // namespace tavrel::preflight::testing
