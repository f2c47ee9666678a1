/*
 * Translates between the catalog dictionary of a PDF and an InitialView, the settings a viewer
 * applies when it opens the document. Reading falls back to defaults for whatever is missing or
 * malformed, while writing reports an error and removes the entries that a default view does not
 * need. The constant tables serve both directions, so one new row is read and written alike.
 * catalog() hands out a copy of the dictionary, which is why set_initial_view finishes its checks
 * on that copy and then makes its changes in a single update_dict call.
 */
#include "organize/view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "organize/pages.h"
#include "platform/text.h"

namespace tavrel::organize::view {
namespace {

using Kind = Magnification::Kind;

// Full screen has no row because it shares /PageMode but lives in a flag of its own. A name
// without a row leaves the navigation at its default when read.
constexpr std::array<std::pair<Navigation, std::string_view>, 4> kModes{{
    {Navigation::Bookmarks, "UseOutlines"},
    {Navigation::Pages, "UseThumbs"},
    {Navigation::Attachments, "UseAttachments"},
    {Navigation::Layers, "UseOC"},
}};

constexpr std::array<std::pair<Layout, std::string_view>, 6> kLayouts{{
    {Layout::SinglePage, "SinglePage"},
    {Layout::SinglePageContinuous, "OneColumn"},
    {Layout::TwoUp, "TwoPageLeft"},
    {Layout::TwoUpContinuous, "TwoColumnLeft"},
    {Layout::TwoUpCoverPage, "TwoPageRight"},
    {Layout::TwoUpContinuousCoverPage, "TwoColumnRight"},
}};

// The six window booleans, in the order they are written.
constexpr std::array<std::pair<std::string_view, bool InitialView::*>, 6> kFlags{{
    {"FitWindow", &InitialView::fit_window},
    {"CenterWindow", &InitialView::center_window},
    {"DisplayDocTitle", &InitialView::display_title},
    {"HideMenubar", &InitialView::hide_menubar},
    {"HideToolbar", &InitialView::hide_toolbar},
    {"HideWindowUI", &InitialView::hide_window_ui},
}};

// The bytes of a name entry, one reference followed.
std::optional<std::string> name_of(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  // Callers compare the result directly with a name; an empty optional equals no name, so a
  // missing entry and one of another type both count as no match.
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  auto name = resolved->as_name();
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

// The viewer preferences as a dictionary, or empty.
cos::Dict preferences(const cos::Document& doc, const cos::Dict& catalog) {
  // Returned by value so that set_initial_view can edit it and still keep the preferences that
  // this code does not manage.
  const cos::Object* value = catalog.get("ViewerPreferences");
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* dict = resolved->dict_of();
  return dict ? *dict : cos::Dict();
}

// The destination of the open action, when it has one.
std::optional<cos::Array> open_destination(const cos::Document& doc, const cos::Dict& catalog) {
  const cos::Object* value = catalog.get("OpenAction");
  if (!value) return std::nullopt;
  const cos::SharedObject action = doc.resolve(*value);
  // A destination is either the array itself or the /D of a GoTo action. A /D that resolves to a
  // name or string, a named destination, yields nothing here.
  if (const cos::Array* array = action->as_array()) return *array;
  const cos::Dict* dict = action->as_dict();
  if (!dict || dict->name("S") != "GoTo") return std::nullopt;
  const cos::Object* d = dict->get("D");
  if (!d) return std::nullopt;
  const cos::SharedObject dest = doc.resolve(*d);
  const cos::Array* array = dest->as_array();
  return array ? std::optional<cos::Array>(*array) : std::nullopt;
}

// For XYZ the items are page, name, left, top and zoom, so [3 0 R /XYZ null null 1.25] gives 125
// percent. Anything too short or unknown gives the default magnification.
Magnification magnification_of(const cos::Array& dest) {
  if (dest.size() < 2) return {};
  auto kind = dest[1].as_name();
  if (!kind) return {};
  if (*kind == "XYZ") {
    if (dest.size() < 5) return {};
    auto zoom = dest[4].as_f64();
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // zooms. A zoom of zero means "keep the current one" in PDF.
    if (!zoom || !(*zoom > 0)) return {};
    if (std::abs(*zoom - 1) < 0.000001) return Magnification::of(Kind::ActualSize);
    return Magnification::percentage(*zoom * 100);
  }
  if (*kind == "Fit") return Magnification::of(Kind::FitPage);
  if (*kind == "FitH") return Magnification::of(Kind::FitWidth);
  if (*kind == "FitV") return Magnification::of(Kind::FitHeight);
  // Three bounding box fits share one kind, so a FitBH that is read and then saved comes back as
  // FitB.
  if (*kind == "FitB" || *kind == "FitBH" || *kind == "FitBV") return Magnification::of(Kind::FitVisible);
  return {};
}

// The open action may be replaced: none, a destination, or a GoTo action.
bool replaceable(const cos::Document& doc, const cos::Dict& catalog) {
  // Decides whether a view without a destination may delete the entry. Other actions, and values
  // that are neither an array nor a dictionary, have to stay. A GoTo counts whatever its /D holds.
  const cos::Object* value = catalog.get("OpenAction");
  if (!value) return true;
  const cos::SharedObject action = doc.resolve(*value);
  if (action->as_array()) return true;
  const cos::Dict* dict = action->dict_of();
  return dict && dict->name("S") == "GoTo";
}

// The destination written for the view, if any.
std::optional<cos::Array> destination(const InitialView& view, cos::ObjRef page) {
  // The null left, top and zoom operands tell the viewer to keep its current values.
  const cos::Object p(page);
  auto xyz = [&](cos::Object zoom) {
    return cos::Array{p, cos::Object::name("XYZ"), cos::Object(), cos::Object(), std::move(zoom)};
  };
  switch (view.magnification.kind) {
    case Kind::Default:
      // First page at default zoom is what a viewer does anyway, so no open action is needed. Any
      // other page needs one even without a zoom.
      if (view.page == 0) return std::nullopt;
      return xyz(cos::Object());
    case Kind::ActualSize: return xyz(cos::Object::real(1.0));
    case Kind::FitPage: return cos::Array{p, cos::Object::name("Fit")};
    case Kind::FitWidth: return cos::Array{p, cos::Object::name("FitH"), cos::Object()};
    case Kind::FitHeight: return cos::Array{p, cos::Object::name("FitV"), cos::Object()};
    case Kind::FitVisible: return cos::Array{p, cos::Object::name("FitB")};
    case Kind::Percent: {
      const double zoom = view.magnification.percent / 100;
      // Limits the zoom to 1 through 6400 percent: 150 becomes 1.5 and 10000 becomes 64. NaN is
      // tested first because std::clamp would pass it through.
      return xyz(cos::Object::real(std::isnan(zoom) ? 0.01 : std::clamp(zoom, 0.01, 64.0)));
    }
  }
  return std::nullopt;
}

}  // namespace

// The root has to be a reference, since its number and generation are what update_dict needs to
// write the catalog back.
OrganizeResult<std::pair<cos::ObjRef, cos::Dict>> catalog(const cos::Document& doc) {
  const cos::Object* root = doc.trailer().get("Root");
  auto ref = root ? root->as_ref() : std::nullopt;
  if (!ref) return std::unexpected(OrganizeError::no_page_tree());
  const cos::SharedObject object = doc.get(*ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::unexpected(OrganizeError::no_page_tree());
  return std::pair<cos::ObjRef, cos::Dict>{*ref, *dict};
}

InitialView initial_view(const cos::Document& doc) {
  InitialView view;
  auto found = catalog(doc);
  if (!found) return view;
  const cos::Dict& cat = found->second;

  const auto mode = name_of(doc, cat, "PageMode");
  // In full screen no row of kModes matches, so the navigation keeps its default.
  view.full_screen = mode == "FullScreen";
  for (const auto& [navigation, name] : kModes)
    if (mode == name) view.navigation = navigation;
  const auto layout = name_of(doc, cat, "PageLayout");
  for (const auto& [value, name] : kLayouts)
    if (layout == name) view.layout = value;

  if (const cos::Object* lang = cat.get("Lang")) {
    const cos::SharedObject resolved = doc.resolve(*lang);
    if (const cos::PdfString* s = resolved->as_string()) {
      std::string text = s->to_text();
      if (!text.empty()) view.language = std::move(text);
    }
  }

  const cos::Dict prefs = preferences(doc, cat);
  for (const auto& [key, field] : kFlags) {
    const cos::Object* value = prefs.get(key);
    // Comparing the optional with true makes a missing value, a false one and one of another type
    // all read as false.
    view.*field = value && value->as_bool() == true;
  }
  view.right_to_left = name_of(doc, prefs, "Direction") == "R2L";

  if (auto dest = open_destination(doc, cat)) {
    if (!dest->empty()) {
      if (auto ref = dest->front().as_ref()) {
        // The page is stored as a reference and has to be turned into an index by walking the
        // tree. A page listed twice gives its first place, and one not found gives the first page.
        const auto pages = walk(doc).value_or(PageList{});
        const auto at = std::find_if(pages.begin(), pages.end(), [&](const PageEntry& e) { return e.ref == *ref; });
        view.page = at == pages.end() ? 0 : static_cast<std::size_t>(at - pages.begin());
      } else if (std::holds_alternative<std::int64_t>(dest->front().variant())) {
        // Some files store a zero-based page number instead of a reference: 2 means the third
        // page, and negative numbers become the first.
        const std::int64_t n = *dest->front().as_int();
        view.page = n > 0 ? static_cast<std::size_t>(n) : 0;
      }
    }
    view.magnification = magnification_of(*dest);
  }
  return view;
}

OrganizeResult<> set_initial_view(cos::Document& doc, const InitialView& view) {
  auto found = catalog(doc);
  if (!found) return std::unexpected(found.error());
  auto pages = walk(doc);
  if (!pages) return std::unexpected(pages.error());
  // Also refuses a document without pages, where even index 0 is out of range.
  if (view.page >= pages->size()) return std::unexpected(OrganizeError::no_such_page(view.page));
  const cos::ObjRef page = (*pages)[view.page].ref;
  const cos::ObjRef ref = found->first;

  cos::Dict prefs = preferences(doc, found->second);
  for (const auto& [key, field] : kFlags) {
    // False is the default of these entries, so they are removed rather than written as false.
    // With none left, the whole dictionary can go.
    if (view.*field)
      prefs.set(key, cos::Object(true));
    else
      prefs.remove(key);
  }
  if (view.right_to_left)
    prefs.set("Direction", cos::Object::name("R2L"));
  else
    prefs.remove("Direction");
  // Judged on the catalog as it was before the update, because the lambda below changes that
  // entry.
  const bool may_replace = replaceable(doc, found->second);
  std::optional<cos::Array> dest = destination(view, page);

  auto changed = doc.update_dict(ref.num, ref.gen, [&](cos::Dict& cat) {
    std::optional<std::string_view> mode;
    // Full screen takes the only /PageMode entry, so the chosen navigation is not stored with it.
    if (view.full_screen) {
      mode = "FullScreen";
    } else {
      for (const auto& [navigation, name] : kModes)
        if (view.navigation == navigation) mode = name;
    }
    if (mode)
      cat.set("PageMode", cos::Object::name(*mode));
    else
      cat.remove("PageMode");
    std::optional<std::string_view> layout;
    for (const auto& [value, name] : kLayouts)
      if (view.layout == value) layout = name;
    if (layout)
      cat.set("PageLayout", cos::Object::name(*layout));
    else
      cat.remove("PageLayout");
    // The entry becomes a direct dictionary even if it was a reference before; the object it
    // pointed to is not edited.
    if (!prefs.empty())
      cat.set("ViewerPreferences", cos::Object(std::move(prefs)));
    else
      cat.remove("ViewerPreferences");
    // Trimmed before the test, so a language of nothing but spaces removes /Lang instead of
    // writing a blank one.
    const std::string language = view.language ? std::string(platform::trim_white_space(*view.language)) : "";
    if (!language.empty())
      cat.set("Lang", cos::Object(cos::PdfString::text(language)));
    else
      cat.remove("Lang");
    // A destination overwrites whatever action was there, even one that is not a GoTo. Without a
    // destination only a replaceable action is removed. Callers can ask replaces_other_open_action
    // beforehand.
    if (dest)
      cat.set("OpenAction", cos::Object(std::move(*dest)));
    else if (may_replace)
      cat.remove("OpenAction");
  });
  if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  return {};
}

// Answers for one flag without the page walk that initial_view may need.
bool displays_doc_title(const cos::Document& doc) {
  auto found = catalog(doc);
  if (!found) return false;
  const cos::Object* prefs_entry = found->second.get("ViewerPreferences");
  if (!prefs_entry) return false;
  const cos::SharedObject resolved = doc.resolve(*prefs_entry);
  const cos::Dict* prefs = resolved->dict_of();
  const cos::Object* flag = prefs ? prefs->get("DisplayDocTitle") : nullptr;
  if (!flag) return false;
  return doc.resolve(*flag)->as_bool().value_or(false);
}

bool replaces_other_open_action(const cos::Document& doc, const InitialView& view) {
  auto found = catalog(doc);
  if (!found || !found->second.get("OpenAction") || replaceable(doc, found->second)) return false;
  // Mirrors the case in which destination() returns nothing, default zoom on the first page. The
  // two conditions must change together, or this answer no longer matches what set_initial_view
  // does.
  return view.magnification.kind != Kind::Default || view.page != 0;
}

}  // namespace tavrel::organize::view
