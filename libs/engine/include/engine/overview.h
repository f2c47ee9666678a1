// The records the engine shares with the inspector and the renderer: the
// document overview, the error of opening a document, and the render
// settings. The overview records mirror the inspector's field by field, so
// that code reading them does not change when the engine takes its types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/ref.h"
#include "render/config.h"

namespace tavrel::engine {

using ObjRef = cos::ObjRef;

struct OverviewRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const OverviewRect&, const OverviewRect&) = default;
};

struct PageInfo {
  std::string label;
  OverviewRect crop_box;
  float width = 0;
  float height = 0;
  std::uint16_t rotation = 0;
  friend bool operator==(const PageInfo&, const PageInfo&) = default;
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
  OverviewRect rect;
  bool locked = false;
  bool fill_sign_mark = false;
  friend bool operator==(const Annotation&, const Annotation&) = default;
};

// In this order.
enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature, Unknown };

struct OverviewField {
  std::optional<std::uint64_t> page;
  std::string name;
  std::optional<std::string> value;
  std::optional<std::string> tooltip;
  std::optional<OverviewRect> rect;
  bool has_actions = false;
  FieldKind kind = FieldKind::Unknown;
  friend bool operator==(const OverviewField&, const OverviewField&) = default;
};

// In this order.
enum class LayerState : std::uint8_t { On, Off, Toggle };

struct LayerChange {
  LayerState state = LayerState::On;
  ObjRef layer;
  friend bool operator==(const LayerChange&, const LayerChange&) = default;
};

struct Layer {
  std::string name;
  ObjRef id;
  bool visible = false;
  friend bool operator==(const Layer&, const Layer&) = default;
};

// The document overview. Only the parts the engine reads or rebuilds are
// listed; the inspector's record has more.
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
  std::vector<Annotation> annotations;
  std::vector<OverviewField> fields;
  std::vector<Layer> layers;
  std::vector<std::vector<ObjRef>> radio_groups;
  std::vector<std::string> warnings;
};

// The renderer's records: the error of opening a document, the layer
// choices and the render settings.
using OpenError = render::OpenError;
using LayerChoice = render::LayerChoice;
using LayerChoices = render::LayerChoices;
using RenderConfig = render::RenderConfig;

// "2024-01-31 12:00" for a PDF date; anything else unchanged.
std::string pretty_date(std::string_view text);

}  // namespace tavrel::engine
