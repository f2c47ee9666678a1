#include "inspect/inspect.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <utility>

#include "cos/document.h"
#include "inspect/fallback_structure.h"
#include "inspect/inspector.h"
#include "inspect/lazy_structure.h"
#include "ref_set.h"
#include "render/raster.h"

namespace tavrel::inspect {

using render::Document;
using render::Interpreter;
using render::OpenError;
using render::PageGeometry;
using render::ParseFailure;
using render::PdfVersion;

namespace {

constexpr const char* kRebuiltPageTreeWarning =
    "The page tree could not be read as it stands; it was rebuilt to display this file";

// Runs a step that may throw; a failure becomes its message.
template <class F>
auto guarded(F&& step) -> std::expected<decltype(step()), std::string> {
  try {
    return step();
  } catch (...) {
    return std::unexpected(render::raster::panic_message(std::current_exception()));
  }
}

// The object layer's reading of a file that needed no repair: its view, and
// the inspector over it (which walks the page tree), together with the
// interpreter's parse of the file once there is one.
struct Reading {
  std::unique_ptr<structure::LazyStructure> view;
  std::unique_ptr<const Inspector> inspector;
  std::shared_ptr<const Document> pdf;
};

std::unique_ptr<Reading> object_layer_reading(const cos::SharedBuffer& bytes, const cos::Credential& credential,
                                              Scope scope) {
  auto doc = cos::Document::open_with_stream_limit(bytes, credential, kInspectStreamLimit);
  if (!doc || !doc->repair_notes().empty()) return nullptr;
  auto view = structure::LazyStructure::create(std::move(*doc));
  if (!view) return nullptr;
  auto reading = std::make_unique<Reading>();
  reading->view = std::make_unique<structure::LazyStructure>(std::move(*view));
  reading->view->read_in_brief(scope == Scope::Summary);
  reading->view->read_annotations_in_brief(true);
  // The walk of an overview then finds most objects read already. A summary
  // reads its pages and annotations in brief and, of the rest, a few dozen
  // objects besides: reading every other one ahead (the pages' contents,
  // fonts and pictures among them) would only add processor time, and
  // wall time before the walk starts.
  if (scope == Scope::Full) reading->view->prefetch();
  reading->inspector = std::make_unique<const Inspector>(*reading->view);
  return reading;
}

// The structure read through the object layer, when that reading is
// faithful: the view sees the interpreter's pages, and every object the walk
// touched could be read.
std::optional<DocInfo> object_layer_structure(const Reading& reading, DocInfo info, Scope scope) {
  if (reading.inspector->page_count() != info.pages.size()) return std::nullopt;
  reading.inspector->fill(info, scope);
  if (reading.view->damaged()) return std::nullopt;
  return info;
}

// Deeper sound trees are walked by the interpreter after all.
constexpr std::size_t kMaxSoundTreeDepth = 64;
// Nodes taken, the root and the pages included, as every page-tree walk.
constexpr std::size_t kMaxSoundTreeNodes = structure::kMaxPageTreeNodes;

// The pages of a page tree that every reader walks alike, or nothing: from
// the catalog's /Pages (with no /Parent), each node a /Type /Pages
// dictionary whose /Kids hold only references and whose /Count is the pages
// found under it, each leaf a /Type /Page dictionary, each /Parent the node
// above, nothing met twice, and the leaves the inspector's pages in order.
std::optional<std::size_t> sound_page_count(const Reading& reading) {
  using structure::Array;
  const structure::Structure& view = *reading.view;
  const std::vector<ObjRef>& pages = reading.inspector->pages();
  const auto type_of = [](const structure::Dictionary& d) -> std::string_view {
    const structure::Object* type = d.get("Type");
    const structure::Name* name = type ? type->as_name() : nullptr;
    return name ? std::string_view(name->bytes) : std::string_view();
  };
  const auto parent_is = [](const structure::Dictionary& d, const ObjRef* parent) {
    const structure::Object* entry = d.get("Parent");
    if (!parent) return entry == nullptr;
    const ObjRef* ref = entry ? entry->as_reference() : nullptr;
    return ref && *ref == *parent;
  };

  struct Frame {
    ObjRef id;
    const Array* kids;
    std::size_t next;
    std::size_t before;
    std::int64_t count;
  };
  std::vector<Frame> path;
  // A sound tree meets each page and node once: room for them all at once.
  RefSet seen(pages.size() + 1);
  std::size_t found = 0;
  // Enters an intermediate node; false when it is not one as the rule says.
  const auto enter = [&](ObjRef id, const structure::Dictionary& node, const ObjRef* parent) {
    if (path.size() >= kMaxSoundTreeDepth || type_of(node) != "Pages" || !parent_is(node, parent)) return false;
    const structure::Object* count = node.get("Count");
    const structure::Object* kids = count && count->as_integer() ? node.get("Kids") : nullptr;
    auto list = kids ? view.dereference(*kids) : structure::Result<structure::Resolved>();
    if (!kids || !list || !list->object->as_array()) return false;
    path.push_back({id, list->object->as_array(), 0, found, *count->as_integer()});
    return true;
  };

  auto catalog = view.catalog();
  const structure::Object* root = catalog ? (*catalog)->get("Pages") : nullptr;
  const ObjRef* root_id = root ? root->as_reference() : nullptr;
  auto root_node = root_id ? view.get_page_node(*root_id) : structure::Result<const structure::Dictionary*>();
  if (!root_id || !root_node || !enter(*root_id, **root_node, nullptr)) return std::nullopt;
  (void)seen.insert(*root_id);
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next == top.kids->size()) {
      if (top.count < 0 || static_cast<std::uint64_t>(top.count) != found - top.before) return std::nullopt;
      path.pop_back();
      continue;
    }
    if (seen.size() == kMaxSoundTreeNodes) {
      // Every walk stops at the same node: the pages found so far are the
      // document's, and each node still open counts at least the pages
      // found under it, so that the interpreter finds them by the counts.
      for (const Frame& open : path)
        if (open.count < 0 || static_cast<std::uint64_t>(open.count) < found - open.before) return std::nullopt;
      break;
    }
    const ObjRef* kid = (*top.kids)[top.next++].as_reference();
    if (!kid || !seen.insert(*kid)) return std::nullopt;
    auto node = view.get_page_node(*kid);
    if (!node) return std::nullopt;
    const ObjRef parent = top.id;
    if (type_of(**node) == "Page") {
      if (!parent_is(**node, &parent) || found >= pages.size() || pages[found] != *kid) return std::nullopt;
      ++found;
    } else if (!enter(*kid, **node, &parent)) {
      return std::nullopt;
    }
  }
  if (found != pages.size() || reading.view->damaged()) return std::nullopt;
  return found;
}

// What a summary needs of the interpreter, its version and first page,
// read from a sound reading of a large document instead, where the file
// leaves no doubt how the interpreter reads them: "%PDF-d.d" at the very
// start and a catalog /Version that is absent or such a name; boxes of four
// plain numbers, an integer /Rotate and a numeric /UserUnit, on the page or
// on the nodes above it. Nothing otherwise, and the interpreter is asked. A
// small document costs the interpreter little, and only the interpreter
// tells a file it cannot read as it stands (it then draws a rebuilt copy,
// which the report says).
struct Quick {
  PdfVersion version;
  PageGeometry first;
};

// References followed, and nodes climbed, for one value.
constexpr int kQuickChain = 16;
// The largest coordinate taken without the interpreter.
constexpr float kQuickLargest = 1e9f;

std::optional<PdfVersion> version_of(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 3 || !digit(text[0]) || text[1] != '.' || !digit(text[2])) return std::nullopt;
  return PdfVersion{text[0] - '0', text[2] - '0'};
}

// Follows references without counting an unreadable object as damage: the
// interpreter would read such a file its own way.
const structure::Object* quick_resolve(const structure::LazyStructure& view, const structure::Object* value) {
  for (int followed = 0; value; ++followed) {
    const ObjRef* ref = value->as_reference();
    if (!ref) return value;
    if (followed == kQuickChain) return nullptr;
    auto next = view.find(*ref);
    value = next ? *next : nullptr;
  }
  return nullptr;
}

// The version, where a large, unencrypted reading with pages leaves no doubt.
std::optional<PdfVersion> quick_version(const Reading& reading, const cos::SharedBuffer& bytes) {
  const structure::LazyStructure& view = *reading.view;
  if (!bytes || view.object_count() < structure::kPrefetchFrom || view.encrypted() ||
      reading.inspector->pages().empty()) {
    return std::nullopt;
  }
  // The header, exactly, then a byte that cannot extend its version.
  const std::string_view head(reinterpret_cast<const char*>(bytes->data()), std::min<std::size_t>(bytes->size(), 9));
  if (!head.starts_with("%PDF-") || (head.size() > 8 && head[8] >= '0' && head[8] <= '9')) return std::nullopt;
  auto version = version_of(head.substr(5));
  auto catalog = view.catalog();
  if (!version || !catalog) return std::nullopt;
  if (const structure::Object* stated = (*catalog)->get("Version")) {
    const structure::Object* value = quick_resolve(view, stated);
    const structure::Name* name = value ? value->as_name() : nullptr;
    if (!name || name->bytes.size() != 3) return std::nullopt;
    version = version_of(name->bytes);
  }
  return version;
}

// A page's values: each found on the page or the nearest node above it that
// has the key; nothing when one is of another kind.
std::optional<PageGeometry> quick_geometry(const structure::LazyStructure& view, ObjRef page_ref) {
  using structure::Object;
  auto page = view.find(page_ref);
  const structure::Dictionary* leaf = page ? (*page)->as_dictionary() : nullptr;
  if (!leaf) return std::nullopt;
  const auto inherited = [&](std::string_view key, const Object*& found) {
    found = nullptr;
    const structure::Dictionary* node = leaf;
    for (int climbed = 0; node; ++climbed) {
      if (const Object* entry = node->get(key)) {
        found = quick_resolve(view, entry);
        return found != nullptr;
      }
      const Object* parent = node->get("Parent");
      if (!parent) return true;
      if (climbed == kQuickChain) return false;
      parent = quick_resolve(view, parent);
      node = parent ? parent->as_dictionary() : nullptr;
    }
    return false;
  };
  const auto box = [&](std::string_view key, std::optional<render::Rect>& out) {
    const Object* value = nullptr;
    if (!inherited(key, value)) return false;
    if (!value) return true;
    const structure::Array* numbers = value->as_array();
    if (!numbers || numbers->size() != 4) return false;
    float edges[4];
    for (std::size_t i = 0; i < 4; ++i) {
      // Numbers both readers hold alike.
      const auto number = (*numbers)[i].as_number();
      if (!number || !(std::fabs(*number) <= kQuickLargest)) return false;
      edges[i] = *number;
    }
    out = render::Rect{edges[0], edges[1], edges[2], edges[3]};
    return true;
  };
  std::optional<render::Rect> media;
  std::optional<render::Rect> crop;
  const Object* rotate = nullptr;
  if (!box("MediaBox", media) || !box("CropBox", crop) || !inherited("Rotate", rotate)) return std::nullopt;
  const std::int64_t* turns = rotate ? rotate->as_integer() : nullptr;
  if (rotate && (!turns || *turns < -(1 << 30) || *turns > (1 << 30))) return std::nullopt;
  float user_unit = 1;
  if (const Object* unit = leaf->get("UserUnit")) {
    const Object* value = quick_resolve(view, unit);
    const auto number = value ? value->as_number() : std::nullopt;
    if (!number) return std::nullopt;
    user_unit = *number;
  }
  return render::page_geometry(media, crop, user_unit, turns ? static_cast<int>(*turns) : 0);
}

// The parent a page takes all of its geometry from: none when the page
// holds a box, a rotation or a unit of its own. Pages of one parent that
// hold none have the same geometry.
std::optional<ObjRef> geometry_parent(const structure::LazyStructure& view, ObjRef page_ref) {
  auto page = view.find(page_ref);
  const structure::Dictionary* leaf = page ? (*page)->as_dictionary() : nullptr;
  if (!leaf) return std::nullopt;
  for (std::string_view key : {"MediaBox", "CropBox", "Rotate", "UserUnit"})
    if (leaf->contains(key)) return std::nullopt;
  const structure::Object* parent = leaf->get("Parent");
  const ObjRef* ref = parent ? parent->as_reference() : nullptr;
  return ref ? std::optional(*ref) : std::nullopt;
}

std::optional<Quick> quick_reading(const Reading& reading, const cos::SharedBuffer& bytes) {
  auto version = quick_version(reading, bytes);
  if (!version) return std::nullopt;
  auto first = quick_geometry(*reading.view, reading.inspector->pages().front());
  if (!first) return std::nullopt;
  return Quick{*version, *first};
}

std::string version_text(PdfVersion version) { return fmt::format("{}.{}", version.major, version.minor); }

}  // namespace

PageInfo page_info(std::size_t index, const PageGeometry& g) {
  // The visible part of the two boxes; a NaN edge of the crop box takes the
  // media box's.
  const auto lower = [](float a, float b) { return std::isnan(a) ? b : std::max(a, b); };
  PageInfo page;
  Rect& box = page.crop_box;
  box.x0 = lower(g.crop_box.x0, g.media_box.x0);
  box.y0 = lower(g.crop_box.y0, g.media_box.y0);
  box.x1 = std::max(box.x0, std::min(g.crop_box.x1, g.media_box.x1));
  box.y1 = std::max(box.y0, std::min(g.crop_box.y1, g.media_box.y1));
  float w = box.x1 - box.x0;
  float h = box.y1 - box.y0;
  if (std::fabs(w) <= 0x1p-12f || std::fabs(h) <= 0x1p-12f) {
    // An empty page is shown at A4.
    w = 595.2756f;
    h = 841.8898f;
  } else {
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
  }
  w *= g.user_unit;
  h *= g.user_unit;
  if (g.rotation == 90 || g.rotation == 270) std::swap(w, h);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) {
    w = 612;
    h = 792;
  }
  page.width = w;
  page.height = h;
  page.rotation = g.rotation;
  page.label = std::to_string(index + 1);
  return page;
}

namespace {

// A report's pages, each sized by `geometry`; past the first, a tree walked
// as sound is only labelled: the interpreter would look each page up anew,
// and a summary shows the first page's size alone.
template <class Geometry>
std::vector<PageInfo> page_list(std::size_t count, bool walked, const Geometry& geometry) {
  std::vector<PageInfo> list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (walked && i > 0) {
      list.emplace_back().label = std::to_string(i + 1);
    } else {
      list.push_back(page_info(i, geometry(i)));
    }
  }
  return list;
}

}  // namespace

std::expected<DocInfo, OpenError> inspect(const cos::SharedBuffer& bytes, const cos::Credential& credential,
                                          Scope scope, std::shared_ptr<const void>* keep) {
  return inspect(bytes, credential, *render::pdf_interpreter(), scope, keep);
}

std::expected<DocInfo, OpenError> inspect(const cos::SharedBuffer& bytes, const cos::Credential& credential,
                                          const Interpreter& interpreter, Scope scope,
                                          std::shared_ptr<const void>* keep) {
  // The object layer reads first: a summary's interpreter then need not walk
  // a page tree that the reading found sound. A crash of this reading is
  // dropped: the fallback reads the file afresh.
  auto first = guarded([&] { return object_layer_reading(bytes, credential, scope); });
  std::shared_ptr<Reading> reading = first ? std::move(*first) : nullptr;
  std::optional<std::size_t> walked;
  if (reading && scope == Scope::Summary) {
    auto sound = guarded([&] { return sound_page_count(*reading); });
    if (sound) walked = *sound;
  }
  // Nor is the interpreter needed at all when the reading tells what it
  // would say and holds throughout the walk; a reading that fails on the
  // way is read as below.
  auto quick = walked ? guarded([&] { return quick_reading(*reading, bytes); })
                      : std::expected<std::optional<Quick>, std::string>();
  if (quick && *quick) {
    DocInfo start;
    start.pdf_version = version_text((*quick)->version);
    start.file_size = bytes->size();
    start.pages = page_list(*walked, true, [&](std::size_t) { return (*quick)->first; });
    start.sound_pages = walked;
    auto structured = guarded([&] { return object_layer_structure(*reading, std::move(start), scope); });
    if (structured && *structured) {
      if (keep) *keep = reading;
      return std::move(**structured);
    }
  }

  // The pages of a tree a full overview found sound, for the caller's
  // renderers.
  std::optional<std::size_t> full_sound;
  // A full overview of a large sound tree whose every page is as plain as a
  // summary's first page is read without the interpreter too: it would only
  // walk the same tree again and hold a parse of every page.
  if (reading && scope == Scope::Full) {
    auto plain = guarded([&]() -> std::optional<DocInfo> {
      const auto count = sound_page_count(*reading);
      full_sound = count;
      const auto version = count ? quick_version(*reading, bytes) : std::nullopt;
      if (!version) return std::nullopt;
      DocInfo start;
      start.pdf_version = version_text(*version);
      start.file_size = bytes->size();
      start.pages.reserve(*count);
      start.sound_pages = count;
      const std::vector<ObjRef>& refs = reading->inspector->pages();
      std::optional<std::pair<ObjRef, PageGeometry>> last;
      for (std::size_t i = 0; i < *count; ++i) {
        const auto parent = geometry_parent(*reading->view, refs[i]);
        if (parent && last && last->first == *parent) {
          start.pages.push_back(page_info(i, last->second));
          continue;
        }
        const auto geometry = quick_geometry(*reading->view, refs[i]);
        if (!geometry) return std::nullopt;
        start.pages.push_back(page_info(i, *geometry));
        if (parent) last.emplace(*parent, *geometry);
      }
      return object_layer_structure(*reading, std::move(start), scope);
    });
    if (plain && *plain) {
      if (keep) *keep = reading;
      return std::move(**plain);
    }
  }

  auto parsed = guarded([&] {
    if (const cos::SharedHandler* encryption = credential.shared_handler())
      return interpreter.open_encrypted(bytes, *encryption, walked);
    const std::string_view password = credential.password().value_or(std::string_view());
    return walked ? interpreter.open_walked(bytes, password, *walked) : interpreter.open(bytes, password);
  });
  if (!parsed) return std::unexpected(OpenError::not_pdf(fmt::format("the parser crashed: {}", parsed.error())));
  if (!*parsed) {
    const ParseFailure& failure = parsed->error();
    switch (failure.kind) {
      case ParseFailure::Kind::Password:
        return std::unexpected(credential.password() || credential.handler() ? OpenError::wrong_password()
                                                                             : OpenError::password_required());
      case ParseFailure::Kind::Encryption:
        return std::unexpected(OpenError::other(fmt::format("encryption not supported: {}", failure.message)));
      case ParseFailure::Kind::Structure: break;
    }
    return std::unexpected(OpenError::not_pdf("no readable page tree or cross-reference data was found"));
  }
  const Document& pdf = ***parsed;
  if (reading) reading->pdf = **parsed;

  DocInfo info;
  info.pdf_version = version_text(pdf.version());
  info.file_size = bytes ? bytes->size() : 0;
  auto pages = guarded(
      [&] { return page_list(pdf.page_count(), walked.has_value(), [&](std::size_t i) { return pdf.page(i); }); });
  if (!pages) {
    return std::unexpected(OpenError::not_pdf(fmt::format("the page tree could not be read: {}", pages.error())));
  }
  info.pages = std::move(*pages);
  if (!pdf.page_tree_rebuilt()) info.sound_pages = walked ? walked : full_sound;

  std::optional<DocInfo> result;
  if (reading) {
    auto structured = guarded([&] { return object_layer_structure(*reading, info, scope); });
    if (structured) result = std::move(*structured);
  }
  if (!result) {
    auto fallback = guarded([&]() -> std::expected<DocInfo, std::string> {
      // The fallback reader takes passwords only.
      const std::optional<std::string> password =
          credential.password() ? std::optional<std::string>(*credential.password()) : std::nullopt;
      auto view = structure::FallbackStructure::open(bytes, password, kInspectStreamLimit);
      if (!view) {
        return std::unexpected(
            fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", view.error()));
      }
      DocInfo read = info;
      const Inspector inspector(**view);
      inspector.fill(read, scope);
      return read;
    });
    if (!fallback) {
      info.warnings.push_back(
          fmt::format("Document structure inspection crashed and was skipped: {}", fallback.error()));
    } else if (!*fallback) {
      info.warnings.push_back(std::move(fallback->error()));
    } else {
      result = std::move(**fallback);
    }
  }
  if (result) {
    result->pdf_version = std::move(info.pdf_version);
    result->file_size = info.file_size;
    info = std::move(*result);
  }
  if (info.pages.empty()) return std::unexpected(OpenError::not_pdf("the document has no pages"));
  if (pdf.page_tree_rebuilt()) {
    info.page_tree_rebuilt = true;
    info.warnings.push_back(kRebuiltPageTreeWarning);
  }
  if (keep) *keep = reading ? std::shared_ptr<const void>(reading) : std::shared_ptr<const void>(**parsed);
  return info;
}

}  // namespace tavrel::inspect
