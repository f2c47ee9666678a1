// Changing the properties of an existing field: the request checked first,
// then the field dictionary, its widgets, its scripts and the calculation
// order written, and the field redrawn.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "authoring.h"
#include "cos/document.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "forms/scripting.h"
#include "forms/value.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms::author {

using forms::detail::dict_of;

namespace {

// Applies a set of property changes to one existing field or to many. The request is checked, the
// form is listed, and set_listed then writes in a fixed order: widget flags, actions, name, field
// dictionary, look, rectangle, scripts and rotation. Steps write as they go, so when one fails the
// earlier ones stay in the document. Alongside the writes it brings a copy of the listed field up
// to date and redraws from that copy, and a changed calculation is run last of all.
constexpr std::uint32_t kMultiline = 0x1000;
constexpr std::uint32_t kPassword = 0x2000;
constexpr std::uint32_t kSort = 0x80000;
constexpr std::uint32_t kFileSelect = 0x100000;
constexpr std::uint32_t kComb = 0x1000000;
// These three are bits of a widget's /F, while the constants above are bits of the field's /Ff;
// the two sets must not be mixed.
constexpr std::uint32_t kLockedAnnotation = 128;
constexpr std::uint32_t kHiddenAnnotation = 2;
constexpr std::uint32_t kNoViewAnnotation = 32;

FormError not_dictionary(cos::ObjRef ref) { return FormError::cos(cos::CosError::not_dictionary(ref)); }

FormResult<> update(cos::Document& doc, cos::ObjRef ref, const std::function<void(cos::Dict&)>& change) {
  if (auto done = doc.update_dict(ref.num, ref.gen, change); !done)
    return std::unexpected(FormError::cos(done.error()));
  return {};
}

// The object's dictionary copied; empty when it is not one.
cos::Dict copy_of(const cos::Document& doc, cos::ObjRef ref) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = dict_of(object);
  return dict ? *dict : cos::Dict{};
}

// An entry of the dictionary resolved and copied as a dictionary; empty when
// missing or of another type.
cos::Dict member_dict(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* found = dict_of(resolved);
  return found ? *found : cos::Dict{};
}

bool valid_color(const Rgb& c) {
  return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; });
}

// A change that holds no colour has nothing to check and passes.
bool valid_color(const LookPatch::ColorChange& change) {
  const auto* color = std::get_if<Rgb>(&change);
  return !color || valid_color(*color);
}

// Looks at the request alone and not at the document, which lets set_props_each test a whole batch
// before the first write.
FormResult<> check_request(const FieldProps& props) {
  // Zero passes, because a font size of 0 in a default appearance asks the viewer to choose the
  // size.
  if (props.font_size && (!std::isfinite(*props.font_size) || *props.font_size < 0))
    return std::unexpected(invalid("font size must be a finite, non-negative number"));
  if (props.look && props.look_patch)
    return std::unexpected(invalid("give an appearance patch or a complete look, not both"));
  if (const auto& patch = props.look_patch) {
    if (!valid_color(patch->border) || !valid_color(patch->fill) ||
        (patch->text_color && !valid_color(*patch->text_color)))
      return std::unexpected(invalid("appearance colours must be finite RGB values between 0 and 1"));
    if (patch->width && !(std::isfinite(*patch->width) && *patch->width >= 0 && *patch->width <= 12))
      return std::unexpected(invalid("border width must be between 0 and 12 points"));
  }
  return {};
}

// True for the rotations that lay a widget on its side, where width and height change places.
bool quarter(std::uint32_t degrees) { return degrees == 90 || degrees == 270; }

// Needs finite corners in ascending order and sides of at least 4. Reversed corners give a
// negative side and fail, so a rectangle from outside goes through normalised first.
bool usable(const Rect& r) {
  return std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); }) && r[2] - r[0] >= 4 &&
         r[3] - r[1] >= 4;
}

FormError too_small() { return invalid("the field is too small"); }

// A number as an exact decimal: digits × 10^-places.
struct Decimal {
  // 12.5 is held as 125 with one place, and the sign is carried by the digits.
  std::int64_t digits = 0;
  int places = 0;
};

// The shortest decimal that reads back as the value; none beyond 15 digits.
std::optional<Decimal> decimal_of(double v) {
  const std::string text = platform::shortest_decimal(v);
  Decimal d;
  bool negative = false;
  bool point = false;
  // Leading zeros count as well, so 0.125 uses four of the fifteen. The sixteenth digit fails the
  // test above and falls into the last branch, as does an exponent sign. Fifteen digits fit easily
  // in 64 bits.
  int count = 0;
  for (const char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9' && ++count <= 15) {
      d.digits = d.digits * 10 + (c - '0');
      if (point) ++d.places;
    } else {
      return std::nullopt;
    }
  }
  if (negative) d.digits = -d.digits;
  return d;
}

// Goes through text and from_chars instead of dividing by a power of ten, so the result is the
// double nearest to the decimal and no rounding of a division comes in.
double value_of(const Decimal& d) {
  std::string text = std::to_string(d.digits < 0 ? -d.digits : d.digits);
  if (d.places > 0) {
    // Pads so that one digit stands before the point: 5 with three places becomes 0005 and then
    // 0.005.
    if (text.size() <= static_cast<std::size_t>(d.places))
      text.insert(0, static_cast<std::size_t>(d.places) + 1 - text.size(), '0');
    text.insert(text.size() - static_cast<std::size_t>(d.places), 1, '.');
  }
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return d.digits < 0 ? -v : v;
}

// The rectangle turned a quarter about its centre in decimal arithmetic,
// which has no rounding: turning back gives the very numbers it was turned
// from. None when a number has too many digits for it.
std::optional<std::array<Decimal, 4>> turned_exactly(const Rect& r) {
  std::array<Decimal, 4> d;
  // The four numbers are brought to the largest count of places among them, so 10.5 and 20 become
  // 105 and 200 at one place and can be added as integers.
  int places = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto found = decimal_of(r[i]);
    if (!found) return std::nullopt;
    d[i] = *found;
    places = std::max(places, d[i].places);
  }
  // Below 10^17 each, the sums and the results below fit in 64 bits.
  constexpr std::int64_t kBound = 100'000'000'000'000'000;
  std::array<std::int64_t, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    v[i] = d[i].digits;
    for (int p = d[i].places; p < places; ++p) {
      // Tested before the multiplication, so that the product stays below the bound and cannot
      // overflow.
      if (v[i] >= kBound / 10 || v[i] <= -kBound / 10) return std::nullopt;
      v[i] *= 10;
    }
  }
  // For 10 20 110 50 the sums are 120 and 70 and the sides 100 and 30. The doubled corners are
  // then 90, -30, 150 and 170, and half of them gives 45 -15 75 85: the same centre at 60 35, with
  // the sides exchanged.
  const std::int64_t sx = v[0] + v[2], sy = v[1] + v[3], w = v[2] - v[0], h = v[3] - v[1];
  const std::array<std::int64_t, 4> twice{sx - h, sy - w, sx + h, sy + w};
  // One odd number is enough to give all four another decimal place. Half of 91 is written as 91
  // times 5, or 455 with one place more, and an even 90 becomes 450 in the same way.
  const bool halves = std::any_of(twice.begin(), twice.end(), [](std::int64_t t) { return t % 2 != 0; });
  std::array<Decimal, 4> out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = Decimal{halves ? twice[i] * 5 : twice[i] / 2, places + (halves ? 1 : 0)};
  return out;
}

// The rectangle turned a quarter about its centre, when the rotation moves
// the widget between upright and sideways and no rectangle is given.
FormResult<std::optional<Rect>> turned_rect(std::string_view name, const Field& field, const FieldProps& props) {
  // An empty result means that the rectangle stays as it is. An error means that the index, the
  // angle or the turned size is refused, and set_listed asks for this before it writes anything.
  if (!props.rotation) return std::nullopt;
  const auto [index, degrees] = *props.rotation;
  // The index counts from 0, while the message counts from 1.
  if (index >= field.widgets.size())
    return std::unexpected(invalid(fmt::format("{} has no widget {}", name, index + 1)));
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
    return std::unexpected(invalid("rotation must be 0, 90, 180 or 270 degrees"));
  const Widget& widget = field.widgets[index];
  // Going from 0 to 180 or from 90 to 270 keeps the outline, so only a change between upright and
  // sideways turns it. A rectangle in the same request takes precedence.
  if (props.rect || quarter(degrees) == quarter(static_cast<std::uint32_t>(widget.rotation))) return std::nullopt;
  const Rect& r = widget.rect;
  const bool finite = std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
  if (!finite) return std::unexpected(too_small());
  Rect turned;
  if (const auto exact = turned_exactly(r)) {
    for (std::size_t i = 0; i < 4; ++i) turned[i] = value_of((*exact)[i]);
  } else {
    // Numbers with too many digits are turned in floating point, where a turn there and back may
    // differ in the last digits.
    const double cx = (r[0] + r[2]) / 2;
    const double cy = (r[1] + r[3]) / 2;
    const double hw = (r[2] - r[0]) / 2;
    const double hh = (r[3] - r[1]) / 2;
    turned = Rect{cx - hh, cy - hw, cx + hh, cy + hw};
  }
  if (!usable(turned)) return std::unexpected(too_small());
  return turned;
}

// Whether the request sets nothing but the annotation flags `locked` and
// `hidden`.
bool only_widget_flags(const FieldProps& props) {
  // Clears the two flags in a copy and asks whether anything is left, so the answer depends on
  // empty() knowing each property.
  FieldProps rest = props;
  rest.locked.reset();
  rest.hidden.reset();
  return rest.empty();
}

// Sets the bits `on` and clears the bits `off` of every widget's /F.
FormResult<> set_widget_flags(cos::Document& doc, const Field& field, std::int64_t on, std::int64_t off) {
  for (const Widget& widget : field.widgets) {
    const cos::SharedObject object = doc.get(widget.object);
    const cos::Dict* dict = dict_of(object);
    if (!dict) return std::unexpected(not_dictionary(widget.object));
    std::int64_t flags = 0;
    // A missing /F, or one that is not an integer, counts as no flags set.
    if (const cos::Object* f = dict->get("F")) flags = doc.resolve(*f)->as_int().value_or(0);
    // Clearing comes second, so a bit given in both masks ends up cleared. Flags of 4 with 128 on
    // become 132; flags of 38 with 34 off become 4.
    flags = (flags | on) & ~off;
    if (auto done = update(doc, widget.object, [&](cos::Dict& d) { d.set("F", cos::Object(flags)); }); !done)
      return done;
  }
  return {};
}

// The new full name after a rename, or the refusal.
FormResult<std::string> renamed(const std::vector<Field>& listed, const Field& field, std::string_view wanted) {
  const std::string_view trimmed = platform::trim_white_space(wanted);
  // Compared with the full name before the test for periods, so handing back the present name of a
  // nested field, such as person.name, is accepted as no change.
  if (trimmed == field.name) return field.name;
  if (trimmed.empty() || trimmed.find('.') != std::string_view::npos)
    return std::unexpected(invalid("field names can't be empty or contain a period"));
  // Only the last part changes: person.name renamed to first becomes person.first and stays under
  // its parent.
  const std::size_t dot = field.name.rfind('.');
  const std::string full =
      (dot == std::string::npos ? std::string() : field.name.substr(0, dot + 1)) + std::string(trimmed);
  if (full == field.name) return full;
  // A full name of another field, or a parent of one, would make two nodes
  // of one name.
  for (const Field& other : listed) {
    if (other.object == field.object) continue;
    // The period after the prefix is what tells a parent from a similar name: a.b clashes with
    // a.b.c but not with a.bc.
    const bool beneath =
        other.name.size() > full.size() && other.name.starts_with(full) && other.name[full.size()] == '.';
    if (other.name == full || beneath)
      return std::unexpected(invalid(fmt::format("a field named {} already exists", platform::quoted(full))));
  }
  return full;
}

// Works out the new /Ff without writing it. The list of single bits is applied last and so wins
// over the named properties; multiline is ignored for anything but a text field.
std::uint32_t new_flags(const Field& field, const FieldProps& props) {
  std::uint32_t flags = field.flags;
  const auto apply = [&](std::uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
  if (props.read_only) apply(flag::kReadOnly, *props.read_only);
  if (props.required) apply(flag::kRequired, *props.required);
  if (props.multiline && field.kind == FieldKind::Text) apply(kMultiline, *props.multiline);
  for (const auto& [bit, on] : props.flag_changes) apply(bit, on);
  return flags;
}

bool is_choice(FieldKind kind) { return kind == FieldKind::Combo || kind == FieldKind::List; }
bool is_check(FieldKind kind) { return kind == FieldKind::CheckBox || kind == FieldKind::Radio; }

// Besides refusing, it can alter the flags it is given, so the caller must use them after the call
// and not before.
FormResult<> check_flags(const Field& field, const FieldProps& props, std::uint32_t& flags) {
  if (field.kind == FieldKind::Text && (flags & kComb)) {
    // A limit in the request counts before the stored one, even when the request removes it.
    // Taking the limit from a comb field is therefore refused, and so is a limit of 0.
    std::optional<std::uint64_t> limit = props.max_length ? *props.max_length : field.max_length;
    if (!limit || *limit == 0) return std::unexpected(invalid("a comb of characters needs a character limit"));
    // A comb has effect only when the multiline, password and file-select bits are clear, so they
    // are switched off with it.
    flags &= ~(kMultiline | kPassword | kFileSelect);
  }
  if (props.alignment && *props.alignment > 2)
    return std::unexpected(invalid("alignment is 0 (left), 1 (centre) or 2 (right)"));
  if (props.options && props.options->empty() && is_choice(field.kind))
    return std::unexpected(invalid("a list needs at least one option"));
  if (props.check_style && !is_check(field.kind))
    return std::unexpected(invalid("only check boxes and radio buttons have a check style"));
  return {};
}

cos::Object text(std::string_view utf8) { return cos::Object(cos::PdfString::text(utf8)); }

using Options = std::vector<std::pair<std::string, std::string>>;

// The options sorted by their lower-cased display text, stably.
Options sorted_pairs(Options pairs) {
  // Sorts keys with their indices and then moves each pair out once. Options shown as pear, Apple,
  // apple come out as Apple, apple, pear, the two equal ones in their old order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < pairs.size(); ++i) keys.emplace_back(platform::lowercase(pairs[i].second), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Options out;
  for (const auto& [key, i] : keys) out.push_back(std::move(pairs[i]));
  return out;
}

cos::Object options_array(const Options& pairs) {
  cos::Array out;
  for (const auto& [exported, shown] : pairs) {
    // An option whose export value equals its shown text is stored as a single string; otherwise
    // the entry is an array with the export value first.
    if (exported == shown)
      out.push_back(text(shown));
    else
      out.emplace_back(cos::Array{text(exported), text(shown)});
  }
  return cos::Object(std::move(out));
}

cos::Object javascript(std::string_view script) {
  return cos::Object(cos::Dict{{"S", cos::Object::name("JavaScript")}, {"JS", cos::Object::string(script)}});
}

// check_request looks at the colours of a patch only, so those of a complete look are brought into
// range here: 1.2 becomes 1.
cos::Object clamped_rgb(const Rgb& c) {
  return rgb(Rgb{std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0)});
}

// A complete look written into one widget: /MK /BC and /BG, and a new /BS.
FormResult<> write_look(cos::Document& doc, cos::ObjRef widget, const Look& look) {
  return update(doc, widget, [&](cos::Dict& d) {
    const cos::Object* stored = d.get("MK");
    cos::Dict mk = stored && stored->as_dict() ? *stored->as_dict() : cos::Dict{};
    // A colour that the look leaves out is removed, so the widget does not keep an old border or
    // fill beside the new look.
    const auto color = [&](std::string_view key, const std::optional<Rgb>& c) {
      if (c)
        mk.set(key, clamped_rgb(*c));
      else
        mk.remove(key);
    };
    color("BC", look.border);
    color("BG", look.fill);
    d.set("MK", cos::Object(std::move(mk)));
    // NaN is tested first because clamp compares with it and would let it through; it becomes a
    // width of 0.
    const double width = std::isnan(look.width) ? 0 : std::clamp(look.width, 0.0, 12.0);
    cos::Dict bs{{"W", cos::Object::real(width)}, {"S", cos::Object::name(std::string(1, letter(look.style)))}};
    // The border dictionary is built anew, so a dash pattern is present for a dashed border and
    // none is left over for the other styles.
    if (look.style == BorderStyle::Dashed) bs.set("D", cos::Object(cos::Array{cos::Object(3)}));
    d.set("BS", cos::Object(std::move(bs)));
  });
}

// Replaces a separate widget's own /DA, when it has one that is a string.
FormResult<> replace_widget_da(cos::Document& doc, const Field& field, const Widget& widget,
                               const std::function<std::string(std::string_view)>& make) {
  // When the widget and the field are one object, set_listed has already written /DA there, and
  // making it again from the new string would apply the change twice.
  if (widget.object == field.object) return {};
  const cos::SharedObject object = doc.get(widget.object);
  const cos::Dict* dict = dict_of(object);
  const cos::Object* value = dict ? dict->get("DA") : nullptr;
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::PdfString* da = resolved->as_string();
  if (!da) return {};
  const std::string fresh = make(da->bytes);
  return update(doc, widget.object, [&](cos::Dict& d) { d.set("DA", cos::Object::string(fresh)); });
}

// The field's scripts and its place in the calculation order.
FormResult<> write_scripts(cos::Document& doc, const Field& field, const FieldProps& props) {
  // Changes the format, validate and calculate scripts in one copy of /AA and writes it once at
  // the end. A property that the request does not give leaves its scripts as they are.
  if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo)
    return std::unexpected(invalid("only text fields and drop-down lists have format, validate and calculate scripts"));
  cos::Dict aa = member_dict(doc, copy_of(doc, field.object), "AA");
  if (props.format) {
    // A format owns both the format and the keystroke script. Both go first, so that a format
    // without scripts leaves none of the old one behind.
    aa.remove("F");
    aa.remove("K");
    if (const auto scripts = af::format_js(*props.format)) {
      // The pair holds the format script and then the keystroke script; the first may be empty and
      // is then not stored.
      if (!scripts->first.empty()) aa.set("F", javascript(scripts->first));
      aa.set("K", javascript(scripts->second));
    }
  }
  if (props.validate) {
    aa.remove("V");
    if (const auto script = af::validate_js(*props.validate)) aa.set("V", javascript(*script));
  }
  if (props.calculate) {
    aa.remove("C");
    if (const auto script = af::calculate_js(*props.calculate)) aa.set("C", javascript(*script));
    // /CO lives in the form dictionary, so there must be one before the order can be read and
    // written back.
    auto form = ensure_form(doc);
    if (!form) return std::unexpected(form.error());
    const cos::Dict form_dict = copy_of(doc, *form);
    cos::Array order = detail::elements(doc, form_dict.get("CO"));
    // The field is taken out wherever it stands and put at the end if it still calculates, so it
    // appears at most once. Changing a calculation thus moves the field behind the others.
    std::erase_if(order, [&](const cos::Object& item) { return item.as_ref() == field.object; });
    if (!std::holds_alternative<af::Calculate::None>(props.calculate->value)) order.emplace_back(field.object);
    auto written = update(doc, *form, [&](cos::Dict& d) {
      if (order.empty())
        d.remove("CO");
      else
        d.set("CO", cos::Object(order));
    });
    if (!written) return written;
  }
  return update(doc, field.object, [&](cos::Dict& d) {
    if (aa.empty())
      d.remove("AA");
    else
      d.set("AA", cos::Object(aa));
  });
}

// Accepts any two opposite corners: 110 50 10 20 becomes 10 20 110 50.
Rect normalised(const Rect& r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

cos::Object reals(const Rect& r) {
  return cos::Object(
      cos::Array{cos::Object::real(r[0]), cos::Object::real(r[1]), cos::Object::real(r[2]), cos::Object::real(r[3])});
}

FormResult<> write_rotation(cos::Document& doc, const Widget& widget, std::uint32_t degrees,
                            const std::optional<Rect>& turned) {
  cos::Dict mk = member_dict(doc, copy_of(doc, widget.object), "MK");
  // A missing /R means no rotation, so 0 is stored by removing the entry, and an /MK left empty is
  // removed as well.
  if (degrees == 0)
    mk.remove("R");
  else
    mk.set("R", cos::Object(degrees));
  // The rectangle and the rotation go into one update, so the widget does not stand between the
  // two with an old outline and a new angle.
  return update(doc, widget.object, [&](cos::Dict& d) {
    if (turned) d.set("Rect", reals(*turned));
    if (mk.empty())
      d.remove("MK");
    else
      d.set("MK", cos::Object(mk));
  });
}

}  // namespace

// A property added to FieldProps has to be named here too. Otherwise a request that sets it
// together with locked or hidden would pass for flags only, and set_listed would return before
// writing it.
bool FieldProps::empty() const {
  return !name && !tooltip && !read_only && !required && !multiline && !locked && !hidden && flag_changes.empty() &&
         !max_length && !options && !default_value && !alignment && !font_size && !look && !look_patch &&
         !check_style && !rect && !rotation && !format && !validate && !calculate && !actions;
}

namespace {

// One field's change, `listed` being the form as it stands (for a rename's
// clash test).
FormResult<std::string> set_listed(cos::Document& doc, const std::vector<Field>& listed, const Field& field,
                                   std::string_view name, const FieldProps& props) {
  auto turned = turned_rect(name, field, props);
  if (!turned) return std::unexpected(turned.error());

  // A locked field accepts a request that unlocks it, also when the same request changes other
  // things, or one that sets nothing but widget flags. Leaving locked out, or setting it to true,
  // does not open the field.
  if (field.locked() && props.locked != false && !only_widget_flags(props))
    return std::unexpected(invalid(fmt::format("{} is locked: unlock it first", name)));
  if (props.locked || props.hidden) {
    std::int64_t on = 0;
    std::int64_t off = 0;
    if (props.locked) (*props.locked ? on : off) |= kLockedAnnotation;
    if (props.hidden) {
      if (*props.hidden) {
        on |= kHiddenAnnotation;
      } else {
        // Showing a field clears no-view along with hidden, because either bit keeps it off the
        // screen. Hiding sets the hidden bit alone.
        off |= kHiddenAnnotation | kNoViewAnnotation;
      }
    }
    if (auto done = set_widget_flags(doc, field, on, off); !done) return std::unexpected(done.error());
    // These flags do not alter the drawing, so the request ends here without a redraw.
    if (only_widget_flags(props)) return std::string(name);
  }

  // Must come before the rename, since it is given the field's old name.
  if (props.actions)
    if (auto done = actions::set_field_actions(doc, name, *props.actions); !done) return std::unexpected(done.error());

  std::string full = field.name;
  if (props.name) {
    auto changed = renamed(listed, field, *props.name);
    if (!changed) return std::unexpected(changed.error());
    if (*changed != field.name) {
      // /T holds only the last part of the name, so person.first is stored as first; the parents
      // hold the rest.
      const std::size_t dot = changed->rfind('.');
      const std::string partial = dot == std::string::npos ? *changed : changed->substr(dot + 1);
      if (auto done = update(doc, field.object, [&](cos::Dict& d) { d.set("T", text(partial)); }); !done)
        return std::unexpected(done.error());
      full = std::move(*changed);
    }
  }

  // The default appearance.
  const LookPatch patch = props.look_patch.value_or(LookPatch{});
  // A complete look without a font size of its own keeps the size from the stored default
  // appearance.
  const double size = props.font_size ? *props.font_size : appearance::parse_da(field.da).size;
  // A complete look makes the string anew, while a patch starts from the stored one.
  const std::string da = props.look ? da_string(props.look->font, size, props.look->text_color)
                                    : patch_da(field.da, props.font_size, patch);
  if (props.look || (props.look_patch && props.look_patch->font))
    if (auto form = ensure_form(doc); !form) return std::unexpected(form.error());

  std::uint32_t flags = new_flags(field, props);
  if (auto checked = check_flags(field, props, flags); !checked) return std::unexpected(checked.error());

  if (!dict_of(doc.get(field.object))) return std::unexpected(not_dictionary(field.object));
  // The string is always worked out but written only when the request touches font, size or text
  // colour, so another change leaves the stored /DA as it was.
  const bool writes_da = props.font_size || props.look || (props.look_patch && (patch.font || patch.text_color));
  auto written = update(doc, field.object, [&](cos::Dict& d) {
    d.set("Ff", cos::Object(flags));
    if (props.tooltip) {
      if (props.tooltip->empty())
        d.remove("TU");
      else
        d.set("TU", text(*props.tooltip));
    }
    // Two levels of optional: no outer value leaves /MaxLen alone, an empty inner one removes it,
    // and a number is stored, held to the largest signed 64-bit value.
    if (props.max_length) {
      if (*props.max_length)
        d.set("MaxLen", cos::Object(static_cast<std::int64_t>(std::min<std::uint64_t>(**props.max_length, INT64_MAX))));
      else
        d.remove("MaxLen");
    }
    if (props.options) {
      cos::Array items;
      for (const std::string& option : *props.options) items.push_back(text(option));
      d.set("Opt", cos::Object(std::move(items)));
    }
    // Runs also when the request gives no options, so that switching the sort flag on orders the
    // existing ones with their export values. With options given it replaces the unsorted /Opt
    // written just above.
    if ((flags & kSort) && is_choice(field.kind)) {
      Options pairs;
      if (props.options)
        for (const std::string& option : *props.options) pairs.emplace_back(option, option);
      else
        pairs = field.options;
      d.set("Opt", options_array(sorted_pairs(std::move(pairs))));
    }
    if (props.alignment) d.set("Q", cos::Object(*props.alignment));
    // An empty inner value removes the default. Check boxes and radio buttons name a state, so
    // theirs is stored as a name and not as text.
    if (props.default_value) {
      if (!*props.default_value)
        d.remove("DV");
      else if (is_check(field.kind))
        d.set("DV", cos::Object::name(name_bytes(**props.default_value)));
      else
        d.set("DV", text(**props.default_value));
    }
    if (writes_da) d.set("DA", cos::Object::string(da));
  });
  if (!written) return std::unexpected(written.error());

  // The widgets' look.
  if (props.look_patch || (props.font_size && !props.look)) {
    const bool da_change = patch.font || patch.text_color || props.font_size;
    for (const Widget& widget : field.widgets) {
      if (auto done = patch_widget_look(doc, widget.object, patch); !done) return std::unexpected(done.error());
      if (!da_change) continue;
      // Each widget's string is patched from its own contents, so widgets that differ in other
      // respects go on differing.
      auto done = replace_widget_da(doc, field, widget,
                                    [&](std::string_view own) { return patch_da(own, props.font_size, patch); });
      if (!done) return std::unexpected(done.error());
    }
  } else if (props.look) {
    for (const Widget& widget : field.widgets)
      if (auto done = write_look(doc, widget.object, *props.look); !done) return std::unexpected(done.error());
  }

  if (props.check_style) {
    const std::string caption(1, props.check_style->caption());
    for (const Widget& widget : field.widgets) {
      // Edits a copy of the whole /MK, so colours and rotation stay beside the new caption
      // character.
      cos::Dict mk = member_dict(doc, copy_of(doc, widget.object), "MK");
      mk.set("CA", cos::Object::string(caption));
      if (auto done = update(doc, widget.object, [&](cos::Dict& d) { d.set("MK", cos::Object(mk)); }); !done)
        return std::unexpected(done.error());
    }
  }

  if (props.rect) {
    const auto& [index, given] = *props.rect;
    if (index >= field.widgets.size())
      return std::unexpected(invalid(fmt::format("{} has no widget {}", name, index + 1)));
    // Put in order before the size test, which would otherwise refuse a rectangle given from its
    // upper right corner.
    const Rect r = normalised(given);
    if (!usable(r)) return std::unexpected(too_small());
    if (auto done = update(doc, field.widgets[index].object, [&](cos::Dict& d) { d.set("Rect", reals(r)); }); !done)
      return std::unexpected(done.error());
  }

  if (props.format || props.validate || props.calculate)
    if (auto done = write_scripts(doc, field, props); !done) return std::unexpected(done.error());

  // Under a complete look a separate widget's own string is replaced by the field's new one,
  // whatever it said before; it would override the field's string otherwise.
  if (props.look)
    for (const Widget& widget : field.widgets)
      if (auto done = replace_widget_da(doc, field, widget, [&](std::string_view) { return da; }); !done)
        return std::unexpected(done.error());

  // The index was already tested by turned_rect, which fails for a widget that does not exist, so
  // it can be used directly here.
  if (props.rotation) {
    const auto& [index, degrees] = *props.rotation;
    if (auto done = write_rotation(doc, field.widgets[index], degrees, *turned); !done)
      return std::unexpected(done.error());
  }

  // The field as it now reads, for the redraw: listing the whole form again
  // for each field of a bulk change would cost more than the change itself.
  Field now = field;
  // The record still has the values from the listing, so a change that the drawing takes from the
  // record must be copied in by the lines below, or the old value is drawn.
  now.name = full;
  now.flags = flags;
  if (writes_da) now.da = da;
  if (props.max_length) now.max_length = *props.max_length;
  if (props.options) {
    now.options.clear();
    for (const std::string& option : *props.options) now.options.emplace_back(option, option);
  }
  // Sorted by the same function as the stored /Opt, so that the drawn list and the file agree on
  // the order.
  if ((flags & kSort) && is_choice(field.kind)) now.options = sorted_pairs(std::move(now.options));
  if (props.alignment) now.alignment = *props.alignment;
  if (props.format) now.actions.format = *props.format;
  if (props.rect) now.widgets[props.rect->first].rect = normalised(props.rect->second);
  if (props.rotation && *turned) now.widgets[props.rotation->first].rect = **turned;
  if (auto redrawn = detail::redraw_listed(doc, now); !redrawn) return std::unexpected(redrawn.error());
  // Comes last, when the script, its place in /CO and the field itself are in the document for the
  // recalculation to read.
  if (props.calculate) {
    scripting::NoScripts none;
    if (auto recalculated = recalculate_with(doc, none); !recalculated) return std::unexpected(recalculated.error());
  }
  // The full name after any rename, which is what the caller needs to find the field again.
  return full;
}

}  // namespace

FormResult<std::string> set_props(cos::Document& doc, std::string_view name, const FieldProps& props) {
  if (auto checked = check_request(props); !checked) return std::unexpected(checked.error());
  const std::vector<Field> listed = fields(doc);
  const auto found = std::find_if(listed.begin(), listed.end(), [&](const Field& f) { return f.name == name; });
  if (found == listed.end()) return std::unexpected(FormError::no_field(std::string(name)));
  const Field field = *found;
  return set_listed(doc, listed, field, name, props);
}

FormResult<> set_props_each(cos::Document& doc, std::span<const std::pair<std::string, FieldProps>> changes) {
  // A rename changes what the next change finds: those go one at a time.
  const bool renames = std::ranges::any_of(changes, [](const auto& c) { return c.second.name.has_value(); });
  // set_props lists the form afresh each time, so a later change can use a name that an earlier
  // one has just given. Here each request is checked in its turn, and an error leaves the earlier
  // changes in place.
  if (renames) {
    for (const auto& [name, props] : changes)
      if (auto done = set_props(doc, name, props); !done) return std::unexpected(done.error());
    return {};
  }
  // One bad request refuses the batch before the first write. Checks that need the field itself
  // still happen later, in set_listed.
  for (const auto& change : changes)
    if (auto checked = check_request(change.second); !checked) return std::unexpected(checked.error());
  // Each change touches its own field's objects only, so the form is listed
  // once for all of them: listing it for each field of a large form made a
  // bulk change take minutes.
  const std::vector<Field> listed = fields(doc);
  // Keys and pointers refer into listed, which must not change while the map is in use.
  std::unordered_map<std::string_view, const Field*> by_name;
  by_name.reserve(listed.size());
  // The first field of a name wins, as it does in the search made by set_props.
  for (const Field& f : listed) by_name.try_emplace(f.name, &f);
  for (const auto& [name, props] : changes) {
    const auto found = by_name.find(name);
    if (found == by_name.end()) return std::unexpected(FormError::no_field(name));
    if (auto done = set_listed(doc, listed, *found->second, name, props); !done) return std::unexpected(done.error());
  }
  return {};
}

}  // namespace tavrel::forms::author
