// The records the engine shares with the inspector and the renderer: the
// document overview, the error of opening a document, and the render
// settings. They mirror the inspector's and renderer's records field by
// field, so that code reading them does not change when the engine takes
// those libraries' own types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cos/ref.h"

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

class OpenError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { NotPdf, PasswordRequired, WrongPassword, Other };

  static OpenError not_pdf(std::string message) { return OpenError(Kind::NotPdf, std::move(message)); }
  static OpenError password_required() { return OpenError(Kind::PasswordRequired, {}); }
  static OpenError wrong_password() { return OpenError(Kind::WrongPassword, {}); }
  static OpenError other(std::string message) { return OpenError(Kind::Other, std::move(message)); }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string display() const;

  bool operator==(const OpenError&) const = default;

 private:
  OpenError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// A user's choice for one layer, by its object reference.
struct LayerChoice {
  std::int32_t num = 0;
  std::int32_t gen = 0;
  bool visible = true;
  bool operator==(const LayerChoice&) const = default;
};
using LayerChoices = std::shared_ptr<const std::vector<LayerChoice>>;

struct RenderConfig {
  // The password the document was opened with; null: none.
  std::shared_ptr<const std::string> password;
  LayerChoices layers;
  bool hide_comments = false;
  bool strict_scale = false;
};

// "2024-01-31 12:00" for a PDF date; anything else unchanged.
std::string pretty_date(std::string_view text);

}  // namespace tavrel::engine
