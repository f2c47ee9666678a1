#include <algorithm>
#include <any>
#include <functional>
#include <string>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "comments/dialogs/link_draft.h"
#include "comments/quick_bar/swatches.h"
#include "dialogs/dialog_kinds.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::link_ui {
namespace {

namespace i18n = ui::i18n;
using annot::links::HighlightMode;
using annot::links::LinkAction;
using annot::links::LinkStyle;

constexpr std::array<std::string_view, 4> kHighlights = {"None", "Invert", "Outline", "Inset"};
constexpr std::array<std::string_view, 3> kThickness = {"Thin", "Medium", "Thick"};
constexpr std::array<std::string_view, 3> kLineStyles = {"Solid", "Dashed", "Underline"};

template <std::size_t N>
void choice(ui::Ui& ui, std::string_view label, std::string_view shown, const std::array<std::string_view, N>& names,
            const std::function<void(std::size_t)>& chosen) {
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t(label));
    row.add_space(12);
    row.combo(label, i18n::t(label), i18n::t(shown), [&](ui::Ui& list) {
      for (std::size_t i = 0; i < N; ++i) {
        if (list.selectable(names[i] == shown, i18n::t(names[i])).clicked) {
          chosen(i);
          list.close_popup();
        }
      }
    });
  });
}

bool body(ui::Ui& ui, LinkDraft& d, std::size_t page_count, ui::Color32 warning, DialogOutcome& outcome) {
  ui.add_space(8);
  ui::widgets::section_title(ui, "Link Appearance");
  LinkStyle& look = d.look;
  const std::size_t highlight = std::min<std::size_t>(static_cast<std::size_t>(look.highlight), 3);
  choice<2>(ui, "Link Type:", look.visible ? "Visible Rectangle" : "Invisible Rectangle",
            {"Visible Rectangle", "Invisible Rectangle"}, [&](std::size_t i) { look.visible = i == 0; });
  ui.add_space(8);
  choice<4>(ui, "Highlight Style:", kHighlights[highlight], kHighlights,
            [&](std::size_t i) { look.highlight = static_cast<HighlightMode>(i); });
  if (look.visible) {
    ui.add_space(8);
    choice<3>(ui, "Line Thickness:", thickness_label(look.width), kThickness,
              [&](std::size_t i) { look.width = static_cast<double>(i + 1); });
    ui.add_space(8);
    choice<3>(ui, "Line Style:", line_style_label(look), kLineStyles, [&](std::size_t i) { set_line_style(look, i); });
    ui.add_space(8);
    ui.label(i18n::t("Color:"));
    if (auto picked = comments::swatch_grid(ui, look.color)) look.color = *picked;
  }
  ui.add_space(8);
  ui::widgets::section_title(ui, "Link Action");
  if (ui.radio(d.web, i18n::t("Open a web page")).clicked && !d.web) {
    d.web = true;
    d.action_touched = true;
  }
  ui.add_enabled(d.web, [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& row) {
      row.add_space(24);
      if (row.text_field_with_id(row.make_id("link-url"), d.url, "https://www.example.com", 360, ui::theme::medium(13),
                                 false)
              .changed) {
        d.action_touched = true;
      }
    });
  });
  if (ui.radio(!d.web, i18n::t("Go to a page view")).clicked && d.web) {
    d.web = false;
    d.action_touched = true;
  }
  ui.add_enabled(!d.web, [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& row) {
      row.add_space(24);
      row.label(i18n::t("Page"));
      double number = static_cast<double>(std::max<std::size_t>(d.page_number, 1));
      if (row.number_field(number, 1, static_cast<double>(std::max<std::size_t>(page_count, 1)), "", i18n::t("Page"))
              .changed) {
        d.page_number = static_cast<std::size_t>(number);
        d.action_touched = true;
      }
      row.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(page_count)}}));
    });
  });
  const bool ok_enabled = valid(d);
  if (!ok_enabled) ui.label_in(i18n::t("Type the web address."), ui::theme::medium(12), warning);
  ui.add_space(12);
  bool ok = false;
  bool cancel = false;
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
    row.add_enabled(ok_enabled, [&](ui::Ui& r) { ok = ui::widgets::pill_button(r, i18n::t("OK"), true).clicked; });
  });
  if (ok) outcome.link_edit = edit_for(d);
  if (ok || cancel) outcome.close = true;
  return true;
}

}  // namespace

LinkDraft draft_for(std::span<const engine::LinkItem> links, std::size_t page, std::optional<std::size_t> index,
                    const std::optional<std::array<double, 4>>& rect) {
  LinkDraft d;
  d.page = page;
  d.index = index.value_or(0);
  if (index) {
    for (const engine::LinkItem& link : links) {
      if (link.page != page || link.index != *index) continue;
      const auto* item = std::any_cast<annot::links::LinkItem>(&link.details);
      if (item == nullptr) break;
      d.existing = true;
      d.look = item->style;
      d.rect = {link.rect[0], link.rect[1], link.rect[2], link.rect[3]};
      d.web = false;
      if (const auto* go = std::get_if<LinkAction::GoTo>(&item->action.value)) {
        d.page_number = static_cast<std::size_t>(std::min<std::uint64_t>(go->page, 1u << 30)) + 1;
      } else if (const auto* uri = std::get_if<LinkAction::Uri>(&item->action.value)) {
        d.web = true;
        d.url = uri->text;
      }
      return d;
    }
  }
  if (rect) d.rect = *rect;
  return d;
}

bool valid(const LinkDraft& d) {
  if (!d.web) return true;
  const std::string_view url = platform::trim_white_space(d.url);
  return url.size() >= 4 && url != "https://";
}

std::string_view thickness_label(double width) {
  if (width <= 1) return kThickness[0];
  if (width <= 2) return kThickness[1];
  return kThickness[2];
}

std::string_view line_style_label(const LinkStyle& look) {
  if (look.dashed) return kLineStyles[1];
  if (look.underline) return kLineStyles[2];
  return kLineStyles[0];
}

void set_line_style(LinkStyle& look, std::size_t style) {
  look.dashed = style == 1;
  look.underline = style == 2;
}

engine::Edit edit_for(const LinkDraft& d) {
  LinkAction action;
  if (d.web) {
    action.value = LinkAction::Uri{std::string(platform::trim_white_space(d.url))};
  } else {
    action.value = LinkAction::GoTo{d.page_number == 0 ? 0 : d.page_number - 1};
  }
  if (!d.existing) return engine::Edit::AddLink{d.look, std::move(action), d.page, d.rect};
  engine::Edit::SetLinkProps edit;
  edit.page = d.page;
  edit.index = d.index;
  edit.style = engine::LibraryRecord(d.look);
  if (d.action_touched) edit.action = engine::LibraryRecord(std::move(action));
  return edit;
}

void links_from_urls(RoomContext cx) {
  const std::optional<engine::DocId> doc = cx.active_doc();
  if (!doc) return;
  std::vector<engine::links::FoundUrl> found = cx.session.find_urls(*doc);
  if (found.empty()) {
    cx.notify_tr("No unlinked web addresses were found in the text");
    return;
  }
  const std::size_t count = found.size();
  if (!cx.host.apply_edit(engine::Edit::CreateLinksFromText{std::move(found), count, LinkStyle{}})) return;
  if (count == 1) {
    cx.notify_tr("Created 1 link");
  } else {
    cx.notify_fmt("Created {n} links", {{"n", std::to_string(count)}});
  }
}

void plug_in(RoomContext cx) {
  dialogs::DialogKind kind;
  kind.heading = [cx](Dialog) -> std::string_view {
    return cx.state<LinkDraft>().existing ? "Link Properties" : "Create Link";
  };
  kind.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    const engine::Document* doc = cx.document();
    const std::size_t pages = doc != nullptr ? std::max<std::size_t>(doc->page_count(), 1) : 1;
    return body(ui, cx.state<LinkDraft>(), pages, colours.text_muted, outcome);
  };
  kind.confirm = [cx](DialogOutcome& outcome, Dialog) {
    if (auto edit = std::exchange(outcome.link_edit, std::nullopt)) cx.host.apply_edit(std::move(*edit));
  };
  cx.dialog_kinds.fill(Dialog::Kind::LinkProps, std::move(kind));
  cx.requests.handle<asks::LinkProps>([cx](asks::LinkProps& r) {
    const engine::Document* doc = cx.document();
    if (doc == nullptr) return;
    cx.state<LinkDraft>() = draft_for(doc->links.get(), r.page, r.index, r.rect);
    cx.dialog = Dialog{Dialog::Kind::LinkProps};
  });
}

}  // namespace tavrel::desktop::link_ui
