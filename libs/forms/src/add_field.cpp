// Adding a field: a widget with the entries other viewers need to show and
// fill it, registered in the form and on its page, drawn at once; a radio
// button starts or joins a group.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "authoring.h"
#include "cos/document.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "model/page.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms::author {

using forms::detail::dict_of;

namespace {

// Adds one form field or radio button to a document and returns the name it ended up with. The
// page, rectangle and name are settled before the form is touched, because the widget is then
// added as an object of its own that the field tree and the page refer to by number. For every
// kind but radio the widget dictionary is the field itself and carries /T. A radio button is
// instead a child of a group object that holds the name and value, so it is linked both ways
// through /Parent and /Kids. Drawing comes last, since it works from the entries written before
// it.
cos::Object reals(std::initializer_list<double> values) {
  cos::Array out;
  for (const double v : values) out.push_back(cos::Object::real(v));
  return cos::Object(std::move(out));
}

cos::Object text(std::string_view utf8) { return cos::Object(cos::PdfString::text(utf8)); }

// The script is stored as given, without the text() helper's conversion; the scripts passed here
// are ASCII literals.
cos::Object javascript(std::string_view script) {
  return cos::Object(cos::Dict{{"S", cos::Object::name("JavaScript")}, {"JS", cos::Object::string(script)}});
}

cos::Object options(const std::vector<std::string>& items) {
  cos::Array out;
  for (const std::string& item : items) out.push_back(text(item));
  return cos::Object(std::move(out));
}

// The variant index picks the prefix, so the table has to keep the order of the alternatives in
// NewField::kind. A new alternative needs its entry at the same position, or the kinds after it
// get wrong names and the last one reads past the end.
std::string_view prefix(const NewField& kind) {
  static constexpr std::string_view kPrefixes[] = {"Text",     "Date",   "Check Box", "Group",    "Dropdown",
                                                   "List Box", "Button", "Image",     "Signature"};
  return kPrefixes[kind.kind.index()];
}

// The names a new top-level field may not take: every listed full name and
// every parent of one ("Address" of "Address.Street"). A field beside a
// parent of its own name would make two nodes of one name, which every call
// by name then confuses.
struct TakenNames {
  // Both sets hold views, not copies, so the strings of the list passed in must outlive this
  // object.
  std::unordered_set<std::string_view> full;
  std::unordered_set<std::string_view> parents;

  explicit TakenNames(const std::vector<Field>& listed) {
    full.reserve(listed.size());
    for (const Field& f : listed) add(f.name);
  }
  explicit TakenNames(std::span<const std::string_view> listed) {
    full.reserve(listed.size());
    for (const std::string_view name : listed) add(name);
  }
  // For "A.B.C" this stores "A.B.C" as a full name and "A" and "A.B" as parents; a name without a
  // period adds no parent.
  void add(std::string_view name) {
    full.insert(name);
    for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1))
      parents.insert(name.substr(0, dot));
  }
  bool taken(std::string_view name) const { return full.contains(name) || parents.contains(name); }
};

// The widget dictionary of the kind, without /T.
cos::Dict widget_dict(const NewField& kind, const Rect& rect, cos::ObjRef page, int rotation) {
  // These entries are shared by every kind, and the branches below add to them or replace them
  // whole. The /F value 4 is the Print flag, without which the widget would show on screen but be
  // left out of print.
  cos::Dict d{{"Type", cos::Object::name("Annot")},
              {"Subtype", cos::Object::name("Widget")},
              {"Rect", reals({rect[0], rect[1], rect[2], rect[3]})},
              {"P", cos::Object(page)},
              {"F", cos::Object(4)},
              {"MK", cos::Object(cos::Dict{{"BC", reals({0.55, 0.55, 0.55})}, {"BG", reals({1, 1, 1})}})},
              {"BS", cos::Object(cos::Dict{{"W", cos::Object(1)}, {"S", cos::Object::name("S")}})}};
  // A default appearance string gives the font resource, its size and the fill colour. A size of
  // 0, used below for check boxes and buttons, means that the size is fitted to the widget.
  const auto da = [](std::string_view text) { return cos::Object::string(text); };
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, NewField::Text>) {
          d.set("FT", cos::Object::name("Tx"));
          d.set("DA", da("/Helv 12 Tf 0 g"));
          // 4096 is the multiline bit of a text field. A single-line field gets no /Ff at all,
          // which reads as 0.
          if (k.multiline) d.set("Ff", cos::Object(4096));
        } else if constexpr (std::is_same_v<K, NewField::Date>) {
          d.set("FT", cos::Object::name("Tx"));
          d.set("DA", da("/Helv 12 Tf 0 g"));
          // To the file format a date is an ordinary text field; only these two scripts make it
          // one, /F formatting the shown value and /K checking what is typed.
          d.set("AA", cos::Object(cos::Dict{{"F", javascript("AFDate_FormatEx(\"mm/dd/yyyy\");")},
                                            {"K", javascript("AFDate_KeystrokeEx(\"mm/dd/yyyy\");")}}));
        } else if constexpr (std::is_same_v<K, NewField::CheckBox>) {
          d.set("FT", cos::Object::name("Btn"));
          // The field value /V and the widget's shown state /AS have to agree, so both start as
          // Off.
          d.set("V", cos::Object::name("Off"));
          d.set("AS", cos::Object::name("Off"));
          d.set("DA", da("/ZaDb 0 Tf 0 g"));
        } else if constexpr (std::is_same_v<K, NewField::Radio>) {
          // /FT, /V and /DA are left out because a radio button inherits them from its group
          // through /Parent. Only the shown state belongs to the single widget.
          d.set("AS", cos::Object::name("Off"));
        } else if constexpr (std::is_same_v<K, NewField::Combo>) {
          d.set("FT", cos::Object::name("Ch"));
          d.set("DA", da("/Helv 12 Tf 0 g"));
          d.set("Ff", cos::Object(flag::kCombo | (k.editable ? flag::kEdit : 0)));
          d.set("Opt", options(k.options));
        } else if constexpr (std::is_same_v<K, NewField::List>) {
          d.set("FT", cos::Object::name("Ch"));
          d.set("DA", da("/Helv 12 Tf 0 g"));
          d.set("Ff", cos::Object(k.multi_select ? flag::kMultiSelect : 0));
          d.set("Opt", options(k.options));
        } else if constexpr (std::is_same_v<K, NewField::Button>) {
          d.set("FT", cos::Object::name("Btn"));
          d.set("Ff", cos::Object(flag::kPushButton));
          d.set("DA", da("/Helv 0 Tf 0 g"));
          // This replaces the shared /MK, so the border colour is repeated here next to the grey
          // face and the caption.
          d.set("MK",
                cos::Object(cos::Dict{
                    {"BC", reals({0.55, 0.55, 0.55})}, {"BG", reals({0.86, 0.86, 0.86})}, {"CA", text(k.caption)}}));
        } else if constexpr (std::is_same_v<K, NewField::Image>) {
          d.set("FT", cos::Object::name("Btn"));
          d.set("Ff", cos::Object(flag::kPushButton));
          d.set("DA", da("/Helv 0 Tf 0 g"));
          // /TP 1 shows the icon without a caption. Replacing /MK also drops the shared border and
          // background colours.
          d.set("MK", cos::Object(cos::Dict{{"TP", cos::Object(1)}}));
          d.set("A", javascript("event.target.buttonImportIcon();"));
        } else if constexpr (std::is_same_v<K, NewField::Signature>) {
          d.set("FT", cos::Object::name("Sig"));
        }
      },
      kind.kind);
  // On a turned page the widget turns with it, so that it reads upright as
  // the page is shown.
  if (rotation != 0) {
    // This has to follow the visit, because the button and image branches replace /MK and would
    // lose an /R set earlier. The entries already there are copied and kept: a text field on a
    // page turned by 90 has /BC, /BG and /R 90.
    cos::Dict mk = d.get("MK") && d.get("MK")->dict_of() ? *d.get("MK")->dict_of() : cos::Dict();
    mk.set("R", cos::Object(rotation));
    d.set("MK", cos::Object(std::move(mk)));
  }
  return d;
}

// When group is set, name is that group's listed name and not the one the caller asked for.
struct ChosenName {
  std::string name;
  // The radio group the new button joins.
  std::optional<Field> group;
};

// The name of the new field, checked against the listed ones: the caller's
// names when it holds them, else a listing of the document (always for a
// radio button that may join a group, whose field record it needs). The
// listing is let go before anything is drawn: a second one while it is held
// costs many times more on a large form.
FormResult<ChosenName> choose_name(const cos::Document& doc, const NewField& kind,
                                   const std::optional<std::string>& name,
                                   std::optional<std::span<const std::string_view>> listed_names) {
  const auto* radio = std::get_if<NewField::Radio>(&kind.kind);
  // The caller's names are enough to test for a clash, but joining a group needs its object and
  // widgets, which only a full listing gives.
  const bool held = listed_names && !(radio && radio->group);
  const std::vector<Field> listed = held ? std::vector<Field>{} : fields(doc);
  // The set views strings in listed or in the caller's span, so listed is declared first and stays
  // unchanged while names is in use.
  const TakenNames names = held ? TakenNames(*listed_names) : TakenNames(listed);
  ChosenName out;
  bool given = false;
  if (name) {
    // A name of nothing but white space counts as not given, and the search goes on to the next
    // source.
    out.name = std::string(platform::trim_white_space(*name));
    given = !out.name.empty();
  }
  // A radio button without a name of its own takes the group's, which then names the new group if
  // no such group is found.
  if (!given && radio && radio->group) {
    out.name = std::string(platform::trim_white_space(*radio->group));
    given = !out.name.empty();
  }
  if (given) {
    // A period separates the levels of a full field name, so one inside a single name would read
    // as a parent and its child.
    if (out.name.find('.') != std::string::npos) return std::unexpected(invalid("field names can't contain a period"));
  } else {
    // Numbering starts at 1 and takes the first gap: with "Text1" and "Text3" taken, a new text
    // field becomes "Text2". The list is finite, so a free number is always reached.
    for (std::uint64_t n = 1;; ++n) {
      out.name = fmt::format("{}{}", prefix(kind), n);
      if (!names.taken(out.name)) break;
    }
  }
  // A group that is found returns before the clash test below, which its own name would fail. One
  // that isn't found falls through, so a new group still can't take the name of another field.
  if (radio && radio->group) {
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const Field& f) {
      return f.kind == FieldKind::Radio && f.name == *radio->group;
    });
    if (found != listed.end()) {
      out.group = *found;
      out.name = found->name;
      return out;
    }
  }
  if (names.taken(out.name))
    return std::unexpected(invalid(fmt::format("a field named {} already exists", platform::quoted(out.name))));
  return out;
}

// Turns a result of the object layer into this layer's error type, so that each write below can be
// tested and returned in the same way.
FormResult<> stored(const cos::CosResult<void>& written) {
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

}  // namespace

FormResult<std::string> add_field(cos::Document& doc, std::size_t page, const Rect& rect, const NewField& kind,
                                  const std::optional<std::string>& name,
                                  std::optional<std::span<const std::string_view>> listed_names) {
  // Page numbers count from 0 here, and the message adds 1 to give the number a reader knows.
  const std::vector<cos::ObjRef> pages = page_refs(doc);
  if (page >= pages.size()) return std::unexpected(invalid(fmt::format("page {} does not exist", page + 1)));
  // The corners may come in either order: {100, 200, 20, 150} becomes {20, 150, 100, 200}.
  const Rect r{std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::max(rect[0], rect[2]),
               std::max(rect[1], rect[3])};
  // The finite test is needed beside the size tests because a comparison with NaN is false, so a
  // NaN corner would otherwise count as large enough. A side of exactly 4 is accepted.
  if (!std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); }) || r[2] - r[0] < 4 ||
      r[3] - r[1] < 4)
    return std::unexpected(invalid("the field is too small"));

  const auto* radio = std::get_if<NewField::Radio>(&kind.kind);
  // Only the name and a copy of the group's record come back, so the listing made inside is
  // already freed when the drawing starts.
  auto chosen_name = choose_name(doc, kind, name, listed_names);
  if (!chosen_name) return std::unexpected(chosen_name.error());
  const std::string chosen = std::move(chosen_name->name);
  const std::optional<Field> group = std::move(chosen_name->group);

  auto form = ensure_form(doc);
  if (!form) return std::unexpected(form.error());
  if (radio) {
    // Off is the name of the unselected state, so a button exporting it could not be told apart
    // when on and when off.
    const std::string_view export_text = platform::trim_white_space(radio->export_value);
    if (export_text.empty() || radio->export_value == "Off")
      return std::unexpected(invalid("a radio button needs an export value other than Off"));
  }
  const cos::ObjRef page_ref = pages[page];
  const std::optional<model::Page> shown = model::page_at(doc, page);
  // A page that can't be read as a model page counts as not turned, and the widget then gets no
  // /R.
  const int rotation = shown ? shown->rotation(doc) : 0;
  // Adding the widget first gives it the object number that the field tree, the page and a group's
  // /Kids all refer to. A new object has generation 0.
  const std::uint32_t widget = doc.add(cos::Object(widget_dict(kind, r, page_ref, rotation)));
  const cos::ObjRef widget_ref{widget, 0};

  if (!radio) {
    // With /T on the widget itself, field and widget are one dictionary, and no /Kids or /Parent
    // is needed.
    if (auto named = stored(doc.update_dict(widget, 0, [&](cos::Dict& d) { d.set("T", text(chosen)); })); !named)
      return std::unexpected(named.error());
    add_to_fields(doc, *form, widget);
    if (auto placed = add_to_page(doc, page_ref, widget); !placed) return std::unexpected(placed.error());
    // The new field is read back alone: listing a large form again for it
    // would cost as much as everything else here.
    const std::vector<Field> fresh = fields_under(doc, widget_ref, page);
    const auto listed = std::find_if(fresh.begin(), fresh.end(), [&](const Field& f) { return f.name == chosen; });
    // If the read-back doesn't show the field under the chosen name, the redraw looks it up by
    // name in the document instead.
    auto drawn = listed != fresh.end() ? detail::redraw_listed(doc, *listed) : redraw_field(doc, chosen);
    if (!drawn) return std::unexpected(drawn.error());
    return chosen;
  }

  cos::ObjRef group_ref;
  if (group) {
    group_ref = group->object;
    // A group whose first widget is the group object itself is field and button in one dictionary.
    // It is split before /Kids is read below, so that the new button joins the old one as a
    // sibling.
    if (!group->widgets.empty() && group->widgets.front().object == group->object) {
      if (auto split = detail::split_merged(doc, *group); !split) return std::unexpected(split.error());
    }
  } else {
    // The group holds what its buttons share: type, flags, name, value and default appearance. It
    // has no /Rect, since it is not a widget, and its /Kids start empty and are filled by the same
    // code that serves an existing group.
    group_ref = cos::ObjRef{doc.add(cos::Object(cos::Dict{{"FT", cos::Object::name("Btn")},
                                                          {"Ff", cos::Object(flag::kRadio | flag::kNoToggleToOff)},
                                                          {"T", text(chosen)},
                                                          {"V", cos::Object::name("Off")},
                                                          {"DA", cos::Object::string("/ZaDb 0 Tf 0 g")},
                                                          {"Kids", cos::Object(cos::Array{})}})),
                            0};
    // Only the group is listed among the form's fields; its buttons are reached through /Kids.
    add_to_fields(doc, *form, group_ref.num);
  }
  // Without /Parent the widget would have no field type or name, as it carries neither itself.
  if (auto linked = stored(doc.update_dict(widget, 0, [&](cos::Dict& d) { d.set("Parent", cos::Object(group_ref)); }));
      !linked)
    return std::unexpected(linked.error());
  // This is read after any split, so the list holds the children as they are now. holder_dict
  // points into holder, which has to stay in scope while it is used.
  const cos::SharedObject holder = doc.get(group_ref);
  const cos::Dict* holder_dict = dict_of(holder);
  cos::Array kids = detail::elements(doc, holder_dict ? holder_dict->get("Kids") : nullptr);
  // The new button goes last, after the existing ones, and the whole array is written back.
  kids.emplace_back(widget_ref);
  if (auto grown = stored(
          doc.update_dict(group_ref.num, group_ref.gen, [&](cos::Dict& d) { d.set("Kids", cos::Object(kids)); }));
      !grown)
    return std::unexpected(grown.error());

  // The redraw takes each radio widget's on state from the keys of its
  // /AP /N: without them first, the new button would be drawn as "Yes".
  Widget record;
  // This record is filled in by hand because the new button has not been listed yet; it holds just
  // what drawing its states needs.
  record.object = widget_ref;
  record.page = page;
  record.rect = r;
  record.on_state = radio->export_value;
  record.state = "Off";
  cos::Object states = appearance::check_box_states(doc, record, FieldKind::Radio, radio->export_value);
  if (auto drawn = stored(doc.update_dict(widget, 0, [&](cos::Dict& d) { d.set("AP", std::move(states)); })); !drawn)
    return std::unexpected(drawn.error());
  if (auto placed = add_to_page(doc, page_ref, widget); !placed) return std::unexpected(placed.error());
  // The name here is the group's, so the redraw is asked for the group and not for the new button
  // alone.
  if (auto drawn = redraw_field(doc, chosen); !drawn) return std::unexpected(drawn.error());
  // For a button that joined a group this is the group's name, even if the caller passed another
  // one.
  return chosen;
}

}  // namespace tavrel::forms::author
