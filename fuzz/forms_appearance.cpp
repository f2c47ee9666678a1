// Opens arbitrary bytes as a PDF file and draws the appearances of its form
// widgets: each field's look and check style, the text and choice
// appearances, the check box and radio states, and a look patch written into
// the widget; the DA reader and patcher also read the raw bytes. Seed it with
// the corpus files that have forms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cos/document.h"
#include "forms/appearance.h"
#include "forms/listing.h"
#include "forms/look.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)forms::appearance::parse_da(bytes);
  forms::author::LookPatch patch;
  patch.font = static_cast<forms::author::FieldFont>(size % 3);
  patch.text_color = forms::author::Rgb{0.5, 0, 1};
  (void)forms::author::patch_da(bytes, static_cast<double>(size % 400), patch);

  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  patch.border = forms::author::Rgb{1, 0, 0};
  patch.fill = forms::author::LookPatch::Clear{};
  patch.width = 2;
  patch.style = static_cast<forms::author::BorderStyle>(size % 5);
  std::size_t drawn = 0;
  for (const forms::Field& field : forms::fields(*doc)) {
    (void)forms::author::look(*doc, field);
    (void)forms::author::check_style(*doc, field);
    for (const forms::Widget& widget : field.widgets) {
      if (++drawn > 64) return 0;
      switch (field.kind) {
        case forms::FieldKind::Text:
        case forms::FieldKind::Combo:
        case forms::FieldKind::List:
          (void)forms::appearance::field_appearance_as(*doc, field, widget, field.value, true);
          break;
        case forms::FieldKind::CheckBox:
        case forms::FieldKind::Radio: {
          cos::Document copy = doc->clone();
          (void)forms::appearance::check_box_states(copy, widget, field.kind, widget.on_state.value_or("Yes"));
          break;
        }
        default: break;
      }
      cos::Document patched = doc->clone();
      (void)forms::author::patch_widget_look(patched, widget.object, patch);
    }
  }
  return 0;
}
