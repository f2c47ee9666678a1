// The link tools: listing the links of a document, adding one over an area
// of a page, changing, deleting and removing them, and turning the web and
// mail addresses of the page text into links. Links are named by page and
// their 1-based position in the page's /Annots, as link_list gives them.
#include "link_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "annot/links.h"
#include "automation/comments.h"
#include "platform/text.h"

namespace tavrel::automation {
namespace {

using annot::links::HighlightMode;
using annot::links::LinkAction;
using annot::links::LinkStyle;
using json::Array;
using json::Object;
using json::Value;

template <class T>
using R = ToolResult<T>;

// The highlight names of the tools, in the order of HighlightMode.
constexpr std::array<std::string_view, 4> kHighlights = {"none", "invert", "outline", "inset"};

// The pointer form of any_cast gives null instead of throwing when details is empty or holds
// another type, so callers have to test the result. It points into the link passed in and is good
// only as long as that link is.
const annot::links::LinkItem* details_of(const engine::LinkItem& link) {
  return std::any_cast<annot::links::LinkItem>(&link.details);
}

// What link_index found: page and position count from 0, as the edits take them, while style
// carries the link's present look for link_edit to start from and compare with.
struct NamedLink {
  std::size_t page = 0;
  std::size_t position = 0;
  LinkStyle style;
};

// The link that page and index name.
R<NamedLink> link_index(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto index = args.int_("index");
  if (!index) return std::unexpected(index.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  for (const engine::LinkItem& link : (*d)->links) {
    // The index is matched against the link's own place on its page, not its place in the list.
    // The test for values below 1 has to come before the cast, which would turn -1 into a huge
    // unsigned number. For example, index 3 matches the link whose stored index is 2.
    if (link.page != *page || *index < 1 || link.index + 1 != static_cast<std::uint64_t>(*index)) continue;
    const auto* details = details_of(link);
    // A link whose details are of another type is still found, so it can be edited or deleted; it
    // just starts from the default style.
    return NamedLink{link.page, link.index, details ? details->style : LinkStyle{}};
  }
  return std::unexpected(ToolError::failed(fmt::format("page {} has no link {} (see link_list)", *page + 1, *index)));
}

// The rect argument in the page's user space; none when absent.
R<std::optional<engine::Rect4>> view_rect(Automation& a, const Args& args, std::size_t page) {
  auto rect = four_numbers(args, "rect");
  if (!rect) return std::unexpected(rect.error());
  // The two layers mean different things: an error in the outer one ends the call, while an empty
  // inner one says that no rect was given. link_add refuses the empty case and link_edit accepts
  // it.
  if (!*rect) return std::nullopt;
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Guards the indexing below, since the page list in info is a separate thing from the page
  // number already accepted.
  if (page >= (*d)->info.pages.size())
    return std::unexpected(ToolError::failed(fmt::format("page {} has no page record", page + 1)));
  return comments::rect_to_user((*d)->info.pages[page], **rect);
}

// The target of url or to_page; none when neither is given.
R<std::optional<LinkAction>> link_action(Automation& a, const Args& args) {
  auto url = args.opt_str("url");
  if (!url) return std::unexpected(url.error());
  auto to_page = args.opt_int("to_page");
  if (!to_page) return std::unexpected(to_page.error());
  if (*url && *to_page) return std::unexpected(ToolError::invalid("pass url or to_page, not both"));
  // The engine trims the address when it writes the link.
  if (*url) return LinkAction{LinkAction::Uri{std::string(**url)}};
  if (!*to_page) return std::nullopt;
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const std::size_t count = (*d)->page_count();
  // The lower bound is tested first, so the cast sees only positive numbers. With 5 pages, to_page
  // 5 passes and is stored as page 4 counted from 0, while 0 and 6 are refused.
  if (**to_page < 1 || static_cast<std::uint64_t>(**to_page) > count)
    return std::unexpected(ToolError::invalid(fmt::format("to_page must be 1\u2013{}", count)));
  return LinkAction{LinkAction::GoTo{static_cast<std::uint64_t>(**to_page - 1)}};
}

// The starting look with the appearance arguments applied; dashed and
// underline are never changed here.
R<LinkStyle> link_style(const Args& args, LinkStyle style) {
  // Each argument goes through the same two steps: an argument that can't be read ends the call,
  // and an absent one leaves the field of the starting style alone. That is what lets link_add and
  // link_edit share this function.
  auto visible = args.opt_bool("visible");
  if (!visible) return std::unexpected(visible.error());
  if (*visible) style.visible = **visible;
  auto color = args.color("color");
  if (!color) return std::unexpected(color.error());
  if (*color) style.color = **color;
  auto width = args.opt_num("width");
  if (!width) return std::unexpected(width.error());
  // A width out of range is moved to the nearest limit, not refused: 0.5 becomes 1 and 7 becomes
  // 3.
  if (*width) style.width = std::clamp(**width, 1.0, 3.0);
  auto highlight = args.opt_str("highlight");
  if (!highlight) return std::unexpected(highlight.error());
  if (*highlight) {
    const auto at = std::find(kHighlights.begin(), kHighlights.end(), **highlight);
    if (at == kHighlights.end())
      return std::unexpected(ToolError::invalid(fmt::format("unknown highlight {}", platform::quoted(**highlight))));
    // The place in kHighlights is the enum value itself, so "outline" becomes the value 2.
    // Reordering either the names or the enum alone would silently give links the wrong highlight.
    style.highlight = static_cast<HighlightMode>(at - kHighlights.begin());
  }
  return style;
}

R<Value> link_list(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::Document& doc = **d;
  Array links;
  links.reserve(doc.links.size());
  for (const engine::LinkItem& link : doc.links) {
    Object item;
    item.insert("index", link.index + 1);
    item.insert("page", link.page + 1);
    std::array<float, 4> rect{static_cast<float>(link.rect[0]), static_cast<float>(link.rect[1]),
                              static_cast<float>(link.rect[2]), static_cast<float>(link.rect[3])};
    // A link on a page without a record keeps its stored rect unconverted, so it still appears in
    // the list.
    if (link.page < doc.info.pages.size()) rect = comments::rect_to_view(doc.info.pages[link.page], rect);
    item.insert("rect", Array{Value::shortest(rect[0]), Value::shortest(rect[1]), Value::shortest(rect[2]),
                              Value::shortest(rect[3])});
    const auto* details = details_of(link);
    // The result carries one of to_page, url or other for each link; a link without readable
    // details is shown as "no action" under other.
    const LinkAction action = details ? details->action : LinkAction{LinkAction::Other{"no action"}};
    if (const auto* go = std::get_if<LinkAction::GoTo>(&action.value)) {
      item.insert("to_page", go->page + 1);
    } else if (const auto* uri = std::get_if<LinkAction::Uri>(&action.value)) {
      item.insert("url", uri->text);
    } else {
      // std::get throws if the action holds some other alternative, so a new kind of action needs
      // its own branch above this one.
      item.insert("other", std::get<LinkAction::Other>(action.value).text);
    }
    item.insert("visible", details ? details->style.visible : false);
    links.emplace_back(std::move(item));
  }
  // Braced lists are evaluated left to right, so the size is read before links is moved away.
  // Swapping the two entries would break the count.
  return Object{{"count", links.size()}, {"links", std::move(links)}};
}

R<Value> link_add(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto rect = view_rect(a, args, *page);
  if (!rect) return std::unexpected(rect.error());
  if (!*rect) return std::unexpected(ToolError::invalid("link_add needs rect"));
  auto action = link_action(a, args);
  if (!action) return std::unexpected(action.error());
  if (!*action) return std::unexpected(ToolError::invalid("pass url or to_page"));
  // A new link starts from the default style, so appearance arguments that are left out take the
  // defaults.
  auto style = link_style(args, LinkStyle{});
  if (!style) return std::unexpected(style.error());
  return a.apply(args, engine::Edit::AddLink{*style, **action, *page, **rect});
}

// Changes only what the arguments name: an absent rect or action stays unset in the edit.
// Everything is checked before the edit is built, so a bad argument changes nothing.
R<Value> link_edit(Automation& a, const Args& args) {
  auto link = link_index(a, args);
  if (!link) return std::unexpected(link.error());
  auto rect = view_rect(a, args, link->page);
  if (!rect) return std::unexpected(rect.error());
  auto action = link_action(a, args);
  if (!action) return std::unexpected(action.error());
  auto style = link_style(args, link->style);
  if (!style) return std::unexpected(style.error());
  engine::Edit::SetLinkProps edit;
  edit.page = link->page;
  edit.index = link->position;
  edit.rect = *rect;
  if (*action) edit.action = engine::LibraryRecord(**action);
  // The style is sent only when it differs from the one the link had. Passing width 2 for a link
  // that is already 2 wide leaves edit.style unset.
  if (*style != link->style) edit.style = engine::LibraryRecord(*style);
  return a.apply(args, std::move(edit));
}

R<Value> link_delete(Automation& a, const Args& args) {
  auto link = link_index(a, args);
  if (!link) return std::unexpected(link.error());
  return a.apply(args, engine::Edit::DeleteLink{link->page, link->position});
}

R<Value> links_remove(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Taken before the edit runs, so that it counts the links as they were and not what is left
  // afterwards.
  const std::size_t count = (*d)->links.size();
  auto result = a.apply(args, engine::Edit::RemoveAllLinks{});
  if (!result) return result;
  // Extends the answer of apply, and so depends on a successful apply answering with a JSON
  // object.
  result->as_object()->insert("removed", count);
  return result;
}

R<Value> links_from_urls(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  std::vector<engine::links::FoundUrl> found = a.session().find_urls((*d)->id);
  if (found.empty()) return std::unexpected(ToolError::failed("no unlinked web addresses were found in the text"));
  Array created;
  created.reserve(found.size());
  for (const engine::links::FoundUrl& f : found) created.emplace_back(f.url);
  // The size needs its own line: inside the braces below, found is moved first, and a size read
  // after that would be that of the moved-from vector. The addresses are copied into created
  // earlier for the same reason.
  const std::size_t count = found.size();
  auto result = a.apply(args, engine::Edit::CreateLinksFromText{std::move(found), count, LinkStyle{}});
  if (!result) return result;
  result->as_object()->insert("created", std::move(created));
  return result;
}

}  // namespace

void install_link_tools(Automation& automation) {
  // Static storage keeps the table alive after this function returns. The names here are the ones
  // callers use to reach the tools.
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"link_list", &link_list},     {"link_add", &link_add},         {"link_edit", &link_edit},
      {"link_delete", &link_delete}, {"links_remove", &links_remove}, {"links_from_urls", &links_from_urls},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
