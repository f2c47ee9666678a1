// The working copies that the alternate-text, stamp, hidden-information and
// export dialogs leave for the frame to apply once they are confirmed. The dialogs that fill them come with their
// features; the frame takes them (result_apply.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit.h"
#include "engine/image_export.h"
#include "engine/session.h"

namespace tavrel::desktop {

namespace a11y_ui {
// Set Alternate Text: the figures with their current texts, and what the
// user typed and marked for each (the three lists have one entry a figure).
struct AltDraft {
  struct Figure {
    std::uint32_t id = 0;
    std::optional<std::string> alt;
  };
  std::vector<Figure> figures;
  std::vector<std::string> texts;
  std::vector<bool> decorative;
};
}  // namespace a11y_ui

namespace stamps_ui {
// Create Custom Stamp.
struct StampDraft {
  std::string name;
  std::string category;
  // The source file's name and contents.
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
}  // namespace stamps_ui

// One category of Remove hidden information: how many items it found, its
// engine code and whether it is checked.
struct HiddenCategory {
  std::size_t count = 0;
  std::uint8_t code = 0;
  bool checked = false;
};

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

namespace asks {
// The export's files written into the chosen folder; until exporting comes,
// no room handles it.
struct ExportPages {
  std::filesystem::path folder;
  ExportJob job;
};
}  // namespace asks

}  // namespace tavrel::desktop
