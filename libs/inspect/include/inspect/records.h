// The document overview: everything the panels, the engine and the automation
// tools show about a document without rendering it. Plain owned data that
// outlives the inspection and copies deeply.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/ref.h"

namespace tavrel::inspect {

using ObjRef = cos::ObjRef;

// A rectangle in page space, normalised so that x0 <= x1 and y0 <= y1.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How a destination shows its page.
struct DestView {
  struct Unspecified {
    friend bool operator==(const Unspecified&, const Unspecified&) = default;
  };
  struct XYZ {
    std::optional<float> left, top, zoom;
    friend bool operator==(const XYZ&, const XYZ&) = default;
  };
  struct FitPage {
    friend bool operator==(const FitPage&, const FitPage&) = default;
  };
  struct FitWidth {
    std::optional<float> top;
    friend bool operator==(const FitWidth&, const FitWidth&) = default;
  };
  struct FitHeight {
    std::optional<float> left;
    friend bool operator==(const FitHeight&, const FitHeight&) = default;
  };
  struct FitRect {
    float left = 0, bottom = 0, right = 0, top = 0;
    friend bool operator==(const FitRect&, const FitRect&) = default;
  };
  // In this order; the order is part of the interface.
  using Variant = std::variant<Unspecified, XYZ, FitPage, FitWidth, FitHeight, FitRect>;

  Variant value;

  // The view of a destination array: its kind name (when the second element
  // is a name) and up to four numeric operands (absent when not a number).
  static DestView from_operands(std::optional<std::string_view> kind,
                                const std::vector<std::optional<float>>& operands);

  friend bool operator==(const DestView&, const DestView&) = default;
};

// A page index with the way to show it.
struct Destination {
  std::uint64_t page = 0;
  DestView view;
  friend bool operator==(const Destination&, const Destination&) = default;
};

struct PageInfo {
  std::string label;
  Rect crop_box;
  // Displayed size in points (user unit and rotation applied).
  float width = 0;
  float height = 0;
  // 0, 90, 180 or 270.
  std::uint16_t rotation = 0;

  // A point of the displayed page (points, origin at its top left) in page
  // space.
  std::pair<float, float> view_to_user(float x, float y) const;
  // The corners of a displayed rectangle in page space: top left, top right,
  // bottom left, bottom right as seen on the screen (a text-markup quad).
  std::array<std::pair<double, double>, 4> view_rect_to_quad(float x0, float y0, float x1, float y1) const;
  // Where a page-space position lies on the displayed page, as fractions of
  // its width and height (0 to 1), with an extra rotation in degrees.
  std::pair<std::optional<float>, std::optional<float>> dest_fraction(std::optional<float> left,
                                                                      std::optional<float> top,
                                                                      std::uint16_t extra) const;

  friend bool operator==(const PageInfo&, const PageInfo&) = default;
};

struct OutlineItem {
  std::string title;
  std::optional<Destination> dest;
  bool open = false;
  std::vector<OutlineItem> children;
  // The other file a remote bookmark (a GoToR or GoToE action) leads into,
  // as its file specification names it; such a bookmark has no dest here.
  std::optional<std::string> file;
  friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

struct Annotation {
  std::string subtype;
  std::optional<std::string> author;
  std::optional<std::string> contents;
  std::optional<std::string> modified;
  std::optional<std::string> name;
  std::optional<std::string> in_reply_to;
  std::optional<std::array<float, 3>> color;
  std::optional<std::string> state;
  std::vector<std::array<float, 8>> quads;
  std::optional<std::string> intent;
  std::uint64_t page = 0;
  std::uint64_t index = 0;
  Rect rect;
  bool locked = false;
  bool fill_sign_mark = false;
  friend bool operator==(const Annotation&, const Annotation&) = default;
};

// In this order; the order is part of the interface.
enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature, Unknown };

// The variant's own name, such as "PushButton".
std::string_view to_string(FieldKind kind);

struct Field {
  std::optional<std::uint64_t> page;
  // Fully qualified: the parents' names joined with ".".
  std::string name;
  std::optional<std::string> value;
  std::optional<std::string> tooltip;
  std::optional<Rect> rect;
  bool has_actions = false;
  FieldKind kind = FieldKind::Unknown;
  friend bool operator==(const Field&, const Field&) = default;
};

// In this order; the order is part of the interface.
enum class LayerState : std::uint8_t { On, Off, Toggle };

struct LayerChange {
  LayerState state = LayerState::On;
  ObjRef layer;
  friend bool operator==(const LayerChange&, const LayerChange&) = default;
};

struct LinkTarget {
  struct Page {
    Destination dest;
    friend bool operator==(const Page&, const Page&) = default;
  };
  struct Uri {
    std::string uri;
    friend bool operator==(const Uri&, const Uri&) = default;
  };
  struct Layers {
    bool preserve_rb = true;
    std::vector<LayerChange> changes;
    friend bool operator==(const Layers&, const Layers&) = default;
  };
  struct Other {
    // The action type, such as "JavaScript".
    std::string action;
    friend bool operator==(const Other&, const Other&) = default;
  };
  // In this order; the order is part of the interface.
  using Variant = std::variant<Page, Uri, Layers, Other>;

  Variant value;
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

struct Link {
  LinkTarget target;
  std::uint64_t page = 0;
  Rect rect;
  friend bool operator==(const Link&, const Link&) = default;
};

struct Layer {
  std::string name;
  ObjRef id;
  bool visible = false;
  friend bool operator==(const Layer&, const Layer&) = default;
};

struct FontInfo {
  std::string name;
  std::string kind;
  std::optional<std::string> encoding;
  bool embedded = false;
  bool subset = false;
  friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

// Where an attachment lives, so that its bytes can be found again.
struct AttachmentSource {
  struct NameTree {
    // The key of the entry in the "EmbeddedFiles" name tree.
    std::string key;
    friend bool operator==(const NameTree&, const NameTree&) = default;
  };
  struct Annotation {
    std::uint64_t page = 0;
    // The annotation's position in the page's "Annots" array.
    std::uint64_t index = 0;
    friend bool operator==(const Annotation&, const Annotation&) = default;
  };
  using Variant = std::variant<NameTree, Annotation>;

  Variant value;
  friend bool operator==(const AttachmentSource&, const AttachmentSource&) = default;
};

struct Attachment {
  std::string name;
  std::optional<std::string> description;
  // As the file specification states it.
  std::optional<std::uint64_t> size;
  AttachmentSource source;
  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// How much an inspection reads: everything, or what a summary of counts and
// metadata needs (the fonts, which only a full overview lists, left out, and
// when the page tree is sound, the sizes of every page but the first: those
// pages carry their labels alone).
enum class Scope : std::uint8_t { Full, Summary };

struct DocInfo {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> keywords;
  std::optional<std::string> creator;
  std::optional<std::string> producer;
  std::string pdf_version;
  std::uint64_t file_size = 0;
  bool encrypted = false;
  bool tagged = false;
  bool has_javascript = false;
  // Absent without XFA; true for a dynamic form, false for a static one.
  std::optional<bool> xfa;
  std::vector<PageInfo> pages;
  std::vector<OutlineItem> outline;
  // The outline walk stopped at one of its limits.
  bool outline_more = false;
  std::vector<Annotation> annotations;
  std::vector<Field> fields;
  std::vector<Link> links;
  std::vector<Layer> layers;
  std::vector<std::vector<ObjRef>> radio_groups;
  std::vector<FontInfo> fonts;
  std::vector<Attachment> attachments;
  std::vector<std::string> warnings;
  // The pages come from a copy of the file with a rebuilt page tree: the
  // interpreter could not read the file's own (render::pdf_interpreter).
  bool page_tree_rebuilt = false;
  // The pages of a page tree that the reading found sound, as
  // render::Interpreter::open_walked takes them; none when it was not walked
  // so.
  std::optional<std::size_t> sound_pages;
  friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

}  // namespace tavrel::inspect
