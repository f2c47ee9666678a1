/*
 * Reads several form fields into one set of shared values and turns the ticked ones back into a
 * list of edits. Draft::make lists the document's fields and hands them to build, which finds the
 * named fields, checks that they can be edited together and collapses their properties into Change
 * values. Later Draft::edits lists the fields afresh and edits_of compares the ticked values with
 * them. The flag table drives both directions, so a row's inversion applied on reading is undone
 * on writing. The draft holds names and values, not pointers into a listing, which is why it can
 * outlive the listing it came from.
 */
#include "forms/fields/bulk_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms/prepare/prepare.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::bulk_fields {
namespace {

namespace author = forms::author;
using forms::FieldKind;

using forms::flag::kReadOnly;
using forms::flag::kRequired;
// Multi-line has its own Change in the draft instead of a row in kFlags, so build reads this bit
// and edits_of writes it separately.
constexpr std::uint32_t kMultiline = 0x1000;

// Also the answer for a document without an editor, an empty selection and a selection of fewer
// than two fields.
constexpr std::string_view kNotFound = "The selected fields could not be found. Select them again.";
constexpr std::string_view kNoWidget =
    "A selected field has no widget on any page, so the fields can't be edited together.";

// Which selections a flag row suits.
enum class Suits : std::uint8_t { Text, Choice, Combos, Lists };

// One table entry. build copies the label, mask and inversion into a FlagRow and uses suits just
// to decide whether the row is made. The label is a view of a literal, so copied rows stay valid.
struct FlagSpec {
  std::string_view label;
  std::uint32_t mask;
  bool inverted;
  Suits suits;
};
// Rows reach the draft in this order. A new entry needs the array size raised too.
constexpr std::array<FlagSpec, 9> kFlags{{
    {"Scroll long text", 0x800000, true, Suits::Text},
    {"Check spelling", 0x400000, true, Suits::Text},
    {"Password", 0x2000, false, Suits::Text},
    {"Comb of characters", 0x1000000, false, Suits::Text},
    {"Field is used for file selection", 0x100000, false, Suits::Text},
    {"Sort items", 0x80000, false, Suits::Choice},
    {"Commit selected value immediately", 0x4000000, false, Suits::Choice},
    {"Allow user to enter custom text", 0x40000, false, Suits::Combos},
    {"Multiple selection", 0x200000, false, Suits::Lists},
}};

// The resource names of the three standard faces, under either name.
constexpr std::array<std::string_view, 6> kStandardFonts{"Helv", "TiRo", "Cour", "Courier", "Helvetica", "Times-Roman"};

bool bit(std::uint32_t flags, std::uint32_t mask) { return (flags & mask) != 0; }

// The result points into the listing, so the listing must outlive it. Names are compared whole and
// the first match wins.
const forms::Field* find(std::span<const forms::Field> listed, std::string_view name) {
  const auto it = std::ranges::find(listed, name, &forms::Field::name);
  return it == listed.end() ? nullptr : &*it;
}

// Collects one property of the fields, in selection order, so that the primary field supplies the
// value and the others can just mark it mixed. The values 12, 12, 10 give value 12 and mixed. The
// fallback default serves an empty list, which build has already refused.
template <class T, class F>
Change<T> shared(std::span<const forms::Field* const> fields, F&& of) {
  std::vector<T> values;
  values.reserve(fields.size());
  for (const forms::Field* f : fields) values.push_back(of(*f));
  return Change<T>::from_values(values).value_or(Change<T>{});
}

// The same reduction over the looks, which build reads once per field and keeps in the same order
// as the fields.
template <class T, class F>
Change<T> shared_look(std::span<const author::Look> looks, F&& of) {
  std::vector<T> values;
  values.reserve(looks.size());
  for (const author::Look& l : looks) values.push_back(of(l));
  return Change<T>::from_values(values).value_or(Change<T>{});
}

// No colour becomes an explicit Clear, because a patch member that is left unset means the colour
// is not changed at all.
author::LookPatch::ColorChange colour_change(const std::optional<author::Rgb>& colour) {
  if (!colour) return author::LookPatch::Clear{};
  return *colour;
}

}  // namespace

// "/Helv 12 Tf 0 g" gives 12. "/Helv 12 Tf /Cour x Tf" gives 0 here, whereas da_font_size keeps
// the 12.
double font_size_of(std::string_view da) {
  // Unlike one field's dialog, the last "Tf" decides even when its size is
  // unreadable: the fields' sizes are compared, not kept.
  const std::vector<std::string_view> tokens = platform::split_white_space(da);
  std::optional<std::size_t> last;
  // Starting at the second token guarantees a token before the one found, so the subtraction below
  // can't underflow. A text that begins with "Tf" has no size.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "Tf") last = i;
  }
  if (!last) return 0;
  const std::optional<double> n = platform::parse_decimal(tokens[*last - 1]);
  return n && std::isfinite(*n) && *n >= 0 ? *n : 0;
}

// The functions keep a raw pointer to the document's graph, so the reader must be used while that
// editor exists. Without an editor both functions are empty, which is why build and edits_of test
// them before calling.
Reader reader_of(const engine::Document& doc) {
  if (!doc.editor) return {};
  const cos::Document* graph = &doc.editor->graph;
  Reader r;
  r.look = [graph](const forms::Field& f) -> std::optional<author::Look> { return author::look(*graph, f); };
  r.check_style = [graph](const forms::Field& f) {
    // Kinds without a check style give the default one, so they compare as equal instead of being
    // looked up in the graph.
    if (f.kind != FieldKind::CheckBox && f.kind != FieldKind::Radio) return author::CheckStyle{};
    return author::check_style(*graph, f);
  };
  return r;
}

std::expected<Draft, std::string> Draft::make(const engine::Document& doc, std::vector<std::string> names) {
  if (!doc.editor) return std::unexpected(std::string(kNotFound));
  const std::vector<forms::Field> listed = forms::fields_with_adopted(doc.editor->graph).fields;
  auto draft = build(listed, std::move(names), reader_of(doc));
  // build knows nothing of the document, so the id is set here. edits refuses a draft whose id
  // does not match.
  if (draft) draft->document = doc.id;
  return draft;
}

// The checks run in a fixed order that decides the message: a missing name first, then a field
// without a readable look, then too few fields. The names are moved into the draft after the
// lookups that need them.
std::expected<Draft, std::string> Draft::build(std::span<const forms::Field> listed, std::vector<std::string> names,
                                               const Reader& read) {
  std::vector<const forms::Field*> fields;
  for (const std::string& name : names) {
    const forms::Field* f = find(listed, name);
    if (f == nullptr) return std::unexpected(std::string(kNotFound));
    fields.push_back(f);
  }
  if (fields.empty()) return std::unexpected(std::string(kNotFound));
  std::vector<author::Look> looks;
  for (const forms::Field* f : fields) {
    // An empty widget list, an absent look function and a look that can't be read are treated
    // alike, since the appearance rows need a look from each field.
    std::optional<author::Look> look = f->widgets.empty() || !read.look ? std::nullopt : read.look(*f);
    if (!look) return std::unexpected(std::string(kNoWidget));
    looks.push_back(*look);
  }
  // This comes after the look check, so a single field without a widget is reported as having no
  // widget, not as not found.
  if (fields.size() < 2) return std::unexpected(std::string(kNotFound));

  Draft d;
  d.names = std::move(names);
  // The predicates see the kind alone. The list is not empty at this point, so none of the results
  // below is true merely for lack of fields.
  const auto every = [&](auto&& pred) {
    return std::ranges::all_of(fields, [&](const forms::Field* f) { return pred(f->kind); });
  };
  d.all_text = every([](FieldKind k) { return k == FieldKind::Text; });
  d.all_choice = every([](FieldKind k) { return k == FieldKind::Combo || k == FieldKind::List; });
  d.all_check = every([](FieldKind k) { return k == FieldKind::CheckBox || k == FieldKind::Radio; });
  d.all_carry_text = every([](FieldKind k) {
    return k == FieldKind::Text || k == FieldKind::PushButton || k == FieldKind::Combo || k == FieldKind::List;
  });
  const bool all_combos = every([](FieldKind k) { return k == FieldKind::Combo; });
  const bool all_lists = every([](FieldKind k) { return k == FieldKind::List; });

  // Rows are made just for selections whose kinds fit them, so edits_of needs no kind check when
  // it goes through flag_rows.
  for (const FlagSpec& spec : kFlags) {
    const bool suits = spec.suits == Suits::Text     ? d.all_text
                       : spec.suits == Suits::Choice ? d.all_choice
                       : spec.suits == Suits::Combos ? all_combos
                                                     : all_lists;
    if (!suits) continue;
    FlagRow row{spec.label, spec.mask, spec.inverted, {}};
    const bool first = bit(fields.front()->flags, spec.mask);
    // The row shows Yes when the bit differs from the inversion. For "Check spelling", which is
    // inverted, a clear bit gives false != true, so Yes.
    row.change.value = first != spec.inverted;
    // Raw bits are compared here. Inversion flips the fields alike and so can't change whether
    // they differ.
    row.change.mixed =
        std::ranges::any_of(fields, [&](const forms::Field* f) { return bit(f->flags, spec.mask) != first; });
    d.flag_rows.push_back(row);
  }

  // A missing tooltip reads as an empty one, so a field without a tooltip and one with an empty
  // tooltip are not mixed. edits_of compares with the same fallback.
  d.tooltip = shared<std::string>(fields, [](const forms::Field& f) { return f.tooltip.value_or(std::string()); });
  d.read_only = shared<bool>(fields, [](const forms::Field& f) { return bit(f.flags, kReadOnly); });
  d.required = shared<bool>(fields, [](const forms::Field& f) { return bit(f.flags, kRequired); });
  d.locked = shared<bool>(fields, [](const forms::Field& f) { return f.locked(); });
  d.font_size = shared<double>(fields, [](const forms::Field& f) { return font_size_of(f.da); });
  d.alignment = shared<std::int64_t>(fields, [](const forms::Field& f) { return f.alignment; });
  // Multi-line and the length limit are read for any selection, but edits_of sends them just when
  // the fields are text fields.
  d.multiline = shared<bool>(fields, [](const forms::Field& f) { return bit(f.flags, kMultiline); });
  // 0 stands for no limit here, and edits_of turns it back into an empty limit.
  d.max_length = shared<std::uint64_t>(fields, [](const forms::Field& f) { return f.max_length.value_or(0); });
  d.check_style = shared<author::CheckStyle>(
      fields, [&](const forms::Field& f) { return read.check_style ? read.check_style(f) : author::CheckStyle{}; });

  d.font = shared_look<author::FieldFont>(looks, [](const author::Look& l) { return l.font; });
  d.text_color = shared_look<author::Rgb>(looks, [](const author::Look& l) { return l.text_color; });
  d.border = shared_look<std::optional<author::Rgb>>(looks, [](const author::Look& l) { return l.border; });
  d.fill = shared_look<std::optional<author::Rgb>>(looks, [](const author::Look& l) { return l.fill; });
  d.border_width = shared_look<double>(looks, [](const author::Look& l) { return l.width; });
  d.border_style = shared_look<author::BorderStyle>(looks, [](const author::Look& l) { return l.style; });

  // The font is shared only when the appearance texts name one resource
  // and the looks one face; a resource of the document's own is no
  // standard face, whatever face the look reads it as.
  const std::string resource = prepare::da_font(fields.front()->da);
  const bool one_resource =
      std::ranges::all_of(fields, [&](const forms::Field* f) { return prepare::da_font(f->da) == resource; });
  // Either difference is enough: two resource names, or two faces read from the looks. Names
  // "Helv" and "Cour" show "Mixed", while "F1" on all fields with one face shows "Custom font".
  d.font.mixed = !one_resource || d.font.mixed;
  if (d.font.mixed) {
    d.font_text = "Mixed";
  } else if (std::ranges::find(kStandardFonts, resource) != kStandardFonts.end()) {
    d.font_text = std::string(author::label(d.font.value));
  } else {
    d.font_text = "Custom font";
  }
  return d;
}

std::expected<std::vector<engine::Edit>, std::string> Draft::edits(const engine::Document& doc) const {
  if (doc.id != document) {
    return std::unexpected(std::string(ui::i18n::t("The document changed while you were editing field properties.")));
  }
  std::vector<forms::Field> listed;
  // Without an editor the listing stays empty, so the first name fails in edits_of with the
  // message that the field no longer exists.
  if (doc.editor) listed = forms::fields_with_adopted(doc.editor->graph).fields;
  return edits_of(listed, reader_of(doc));
}

std::expected<std::vector<engine::Edit>, std::string> Draft::edits_of(std::span<const forms::Field> listed,
                                                                      const Reader& read) const {
  // All names are resolved before an edit is built, so one missing field refuses the whole change
  // instead of giving part of it.
  std::vector<const forms::Field*> fields;
  for (const std::string& name : names) {
    const forms::Field* f = find(listed, name);
    if (f == nullptr) {
      return std::unexpected(ui::i18n::fmt(ui::i18n::t("The field {name} no longer exists."), {{"name", name}}));
    }
    fields.push_back(f);
  }
  std::vector<engine::Edit> edits;
  for (const forms::Field* f : fields) {
    author::FieldProps p;
    if (tooltip.tick && tooltip.value != f->tooltip.value_or(std::string())) p.tooltip = tooltip.value;
    if (read_only.tick && read_only.value != bit(f->flags, kReadOnly)) p.read_only = read_only.value;
    if (required.tick && required.value != bit(f->flags, kRequired)) p.required = required.value;
    if (locked.tick && locked.value != f->locked()) p.locked = locked.value;
    // A ticked look member is sent even where the field has it already.
    author::LookPatch patch;
    // Text properties are left out unless all the fields carry text, even if ticked. Border and
    // fill below have no such condition.
    if (all_carry_text) {
      if (font_size.tick) p.font_size = font_size.value;
      if (font.tick) patch.font = font.value;
      if (text_color.tick) patch.text_color = text_color.value;
    }
    if (border.tick) patch.border = colour_change(border.value);
    if (fill.tick) patch.fill = colour_change(fill.value);
    if (border_width.tick) patch.width = border_width.value;
    if (border_style.tick) patch.style = border_style.value;
    // An untouched patch is not stored, so that p.empty() can still drop a field with nothing to
    // change.
    if (!(patch == author::LookPatch{})) p.look_patch = patch;
    if (alignment.tick && (all_text || all_choice) && alignment.value != f->alignment) {
      p.alignment = static_cast<std::uint32_t>(std::clamp<std::int64_t>(alignment.value, 0, 2));
    }
    if (all_text) {
      if (multiline.tick && multiline.value != bit(f->flags, kMultiline)) p.multiline = multiline.value;
      if (max_length.tick && max_length.value != f->max_length.value_or(0)) {
        p.max_length = max_length.value == 0 ? std::optional<std::uint64_t>() : max_length.value;
      }
    }
    if (check_style.tick && all_check) {
      const author::CheckStyle now = read.check_style ? read.check_style(*f) : author::CheckStyle{};
      if (check_style.value != now) p.check_style = check_style.value;
    }
    for (const FlagRow& row : flag_rows) {
      if (!row.change.tick) continue;
      // Undoes the inversion of build: Yes on an inverted row gives true != true, so the bit is
      // cleared.
      const bool set = row.change.value != row.inverted;
      if (set != bit(f->flags, row.mask)) p.flag_changes.emplace_back(row.mask, set);
    }
    // Fields that already match produce no edit. An empty list is therefore a success, not an
    // error.
    if (!p.empty()) edits.emplace_back(engine::Edit::SetFieldProps{f->name, std::move(p)});
  }
  return edits;
}

}  // namespace tavrel::desktop::bulk_fields
