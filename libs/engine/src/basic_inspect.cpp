// The engine's own overview of a document, read through the object layer:
// version, file size, metadata, the encryption flag and the page list with
// its inherited boxes and rotation. A program that links the full inspector
// sets `Features::inspect` to it instead.
#include <fmt/format.h>

#include <cmath>
#include <unordered_set>
#include <vector>

#include "basic_inspect.h"
#include "cos/document.h"
#include "engine/session.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

// The inspector's decode bound: a document read with it cannot be saved.
constexpr std::uint64_t kInspectBound = 268435456;
constexpr std::size_t kMaxPageNodes = 1000000;
constexpr std::size_t kMaxDepth = 256;

std::optional<OverviewRect> rect_of(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  auto resolved = doc.resolve(*value);
  const cos::Array* array = resolved->as_array();
  if (!array || array->size() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = doc.resolve((*array)[i])->as_f64();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  return OverviewRect{static_cast<float>(std::min(v[0], v[2])), static_cast<float>(std::min(v[1], v[3])),
                      static_cast<float>(std::max(v[0], v[2])), static_cast<float>(std::max(v[1], v[3]))};
}

struct Inherited {
  std::optional<OverviewRect> media;
  std::optional<OverviewRect> crop;
  std::int64_t rotate = 0;
};

PageInfo page_info(std::size_t index, const Inherited& at, double user_unit) {
  PageInfo page;
  page.label = std::to_string(index + 1);
  OverviewRect media = at.media.value_or(OverviewRect{0, 0, 612, 792});
  OverviewRect box = media;
  if (at.crop) {
    box.x0 = std::max(media.x0, at.crop->x0);
    box.y0 = std::max(media.y0, at.crop->y0);
    box.x1 = std::max(box.x0, std::min(media.x1, at.crop->x1));
    box.y1 = std::max(box.y0, std::min(media.y1, at.crop->y1));
  }
  page.crop_box = box;
  float w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (std::fabs(w) <= 0x1p-12f || std::fabs(h) <= 0x1p-12f) {
    w = 595.2756f;
    h = 841.8898f;
  } else {
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
  }
  w = static_cast<float>(w * user_unit);
  h = static_cast<float>(h * user_unit);
  std::int64_t r = ((at.rotate % 360) + 360) % 360;
  page.rotation = static_cast<std::uint16_t>(r - r % 90);
  if (page.rotation == 90 || page.rotation == 270) std::swap(w, h);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) {
    w = 612;
    h = 792;
  }
  page.width = w;
  page.height = h;
  return page;
}

// The pages of the page tree, depth first, each node visited once.
std::vector<PageInfo> page_list(const cos::Document& doc) {
  std::vector<PageInfo> pages;
  auto root = doc.root();
  if (!root) return pages;
  auto catalog = doc.get(*root);
  if (!catalog->dict_of()) return pages;
  const cos::Object* tree = catalog->dict_of()->get("Pages");
  if (!tree) return pages;

  struct Item {
    cos::SharedObject node;
    Inherited inherited;
    std::size_t depth;
  };
  std::unordered_set<std::uint32_t> visited;
  std::vector<Item> stack;
  // A page listed twice counts twice (as other readers count it); a node of
  // the tree is expanded once, so loops end.
  auto push = [&](const cos::Object& value, const Inherited& inherited, std::size_t depth) {
    auto node = doc.resolve(value);
    const cos::Dict* dict = node->dict_of();
    if (auto ref = value.as_ref(); ref && dict && dict->name("Type") != "Page" && dict->contains("Kids")) {
      if (!visited.insert(ref->num).second) return;
    }
    stack.push_back({std::move(node), inherited, depth});
  };
  push(*tree, {}, 0);
  std::size_t nodes = 0;
  while (!stack.empty() && nodes < kMaxPageNodes) {
    Item item = std::move(stack.back());
    stack.pop_back();
    ++nodes;
    const cos::Dict* dict = item.node->dict_of();
    if (!dict) continue;
    Inherited at = item.inherited;
    if (auto box = rect_of(doc, dict->get("MediaBox"))) at.media = box;
    if (auto box = rect_of(doc, dict->get("CropBox"))) at.crop = box;
    if (const cos::Object* rotate = dict->get("Rotate"))
      if (auto r = doc.resolve(*rotate)->as_int()) at.rotate = *r;
    const cos::Object* kids = dict->get("Kids");
    auto kids_array = kids ? doc.resolve(*kids) : nullptr;
    bool is_page = dict->name("Type") == "Page" || !kids_array || !kids_array->as_array();
    if (is_page) {
      double unit = 1;
      if (const cos::Object* u = dict->get("UserUnit"))
        if (auto v = doc.resolve(*u)->as_f64(); v && std::isfinite(*v) && *v > 0) unit = *v;
      pages.push_back(page_info(pages.size(), at, unit));
      continue;
    }
    if (item.depth >= kMaxDepth) continue;
    const cos::Array& list = *kids_array->as_array();
    for (auto it = list.rbegin(); it != list.rend(); ++it) push(*it, at, item.depth + 1);
  }
  return pages;
}

std::optional<std::string> info_text(const cos::Document& doc, std::string_view key) {
  const cos::Object* info = doc.trailer().get("Info");
  if (!info) return std::nullopt;
  auto dict_obj = doc.resolve(*info);
  const cos::Dict* dict = dict_obj->dict_of();
  if (!dict) return std::nullopt;
  const cos::Object* value = dict->get(key);
  if (!value) return std::nullopt;
  auto resolved = doc.resolve(*value);
  const cos::PdfString* s = resolved->as_string();
  if (!s) return std::nullopt;
  return clean_info_text(s->to_text());
}

}  // namespace

std::optional<std::string> clean_info_text(std::string text) {
  std::erase(text, '\0');
  std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> info_entry(const cos::Document& doc, std::string_view key) { return info_text(doc, key); }

std::expected<DocInfo, OpenError> basic_inspect(const cos::SharedBuffer& bytes,
                                                const std::optional<std::string>& password) {
  auto guarded = guard([&]() -> std::expected<DocInfo, OpenError> {
    auto opened = cos::Document::open_with_stream_limit(bytes, password, kInspectBound);
    if (!opened) {
      const cos::CosError& e = opened.error();
      switch (e.kind()) {
        case cos::CosError::Kind::PasswordRequired:
          return std::unexpected(OpenError::password_required());
        case cos::CosError::Kind::WrongPassword:
          return std::unexpected(password ? OpenError::wrong_password() : OpenError::password_required());
        case cos::CosError::Kind::Unsupported:
          return std::unexpected(OpenError::other(fmt::format("encryption not supported: {}", e.message())));
        default:
          return std::unexpected(OpenError::not_pdf("no readable page tree or cross-reference data was found"));
      }
    }
    const cos::Document& doc = *opened;
    DocInfo info;
    info.pdf_version = doc.version();
    info.file_size = bytes ? bytes->size() : 0;
    info.encrypted = doc.trailer().contains("Encrypt");
    info.title = info_text(doc, "Title");
    info.author = info_text(doc, "Author");
    info.subject = info_text(doc, "Subject");
    info.keywords = info_text(doc, "Keywords");
    info.creator = info_text(doc, "Creator");
    info.producer = info_text(doc, "Producer");
    info.pages = page_list(doc);
    if (info.pages.empty()) return std::unexpected(OpenError::not_pdf("the document has no pages"));
    return info;
  });
  if (!guarded) return std::unexpected(OpenError::not_pdf(fmt::format("the parser crashed: {}", guarded.error())));
  return std::move(*guarded);
}

}  // namespace tavrel::engine
