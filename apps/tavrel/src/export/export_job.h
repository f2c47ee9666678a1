// Exporting pages to image or text files: the job the Export dialog's
// confirmation makes of the active document, which waits for its folder and
// then goes with a request to whoever writes the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image_export.h"

namespace tavrel::desktop {

struct RoomContext;

namespace export_ui {

// Pages exported to image or text files, waiting for their folder.
struct ExportJob {
  engine::image_export::ExportSource source;
  std::string base_name;
  std::vector<std::size_t> pages;
  // 0 images, 1 text, 2 every image of the pages.
  std::uint8_t kind = 0;
  struct Progress {
    std::size_t done = 0;
    std::size_t total = 0;
  };
  std::shared_ptr<Progress> progress;
};

// A document's name without its trailing ".pdf", then ".PDF", extensions.
std::string export_base_name(std::string_view name);

// The Export dialog's heading, by its choice, and its confirmation: the
// typing committed, then a folder asked for; the job goes with
// `asks::ExportPages` once it is chosen.
void plug_in(RoomContext cx);

}  // namespace export_ui

namespace asks {
// The export's files written into the chosen folder; until exporting comes,
// no room handles it.
struct ExportPages {
  std::filesystem::path folder;
  export_ui::ExportJob job;
};
}  // namespace asks

}  // namespace tavrel::desktop
