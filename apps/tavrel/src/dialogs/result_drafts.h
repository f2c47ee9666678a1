// The working copies that the comment, field, alternate-text, stamp,
// hidden-information and export dialogs leave for the frame to apply once
// they are confirmed. The dialogs that fill them come with their features;
// the frame takes them (result_apply.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annot/listing.h"
#include "engine/edit.h"
#include "engine/image_export.h"
#include "engine/session.h"
#include "forms/author.h"

namespace tavrel::desktop {

namespace comment_props {
// Comment Properties: one comment's properties as opened and as edited.
struct PropsDraft {
  std::size_t page = 0;
  std::size_t index = 0;
  annot::Props opened;
  annot::Props edited;
};
}  // namespace comment_props

namespace prepare {
// Field Properties of one field.
struct FieldDraft {
  // The full name as opened, and the widget the dialog was opened on.
  std::string full_name;
  std::size_t widget = 0;
  // The partial name as typed.
  std::string name;
  // The other properties the dialog changed.
  forms::author::FieldProps changes;

  // What the dialog changes: `changes`, with the trimmed name when it is
  // not the field's own last part; none when nothing changes.
  std::optional<forms::author::FieldProps> props() const;
  // The full name after the change: the opened name up to its last "."
  // and the trimmed typed name.
  std::string renamed() const;
};
}  // namespace prepare

namespace bulk_fields {
// Field Properties of several fields of one document.
struct Draft {
  engine::DocId doc;
  std::vector<std::string> names;
  forms::author::FieldProps changes;
  // Why the last confirmation changed nothing, shown in the dialog.
  std::optional<std::string> error;

  // One field-properties edit per field; an error text when a field is gone.
  std::expected<std::vector<engine::Edit>, std::string> edits(const engine::Document& doc) const;
};
}  // namespace bulk_fields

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
