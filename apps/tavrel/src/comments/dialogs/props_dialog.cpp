// Comment Properties' body and its opening, "Make Current Properties
// Default", and the file attachment comment.
#include <cerrno>
#include <cmath>
#include <string>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/canvas.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/area/requests.h"
#include "comments/comment_prefs.h"
#include "comments/dialogs/props_draft.h"
#include "comments/quick_bar/quick_bar.h"
#include "comments/quick_bar/quick_controls.h"
#include "comments/quick_bar/swatches.h"
#include "comments/tools/comment_tools.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/result_apply.h"
#include "engine/comments.h"
#include "files/files.h"
#include "inspect/inspector.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/cow_text.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::comment_props {
namespace {

namespace i18n = ui::i18n;
using comments::CommentTool;

// A file comment holds at most this many bytes.
constexpr std::size_t kMaxAttachment = std::size_t{256} << 20;

constexpr std::array<std::string_view, 10> kEndings = {"None",
                                                       "Square",
                                                       "Circle",
                                                       "Diamond",
                                                       "Open arrow",
                                                       "Closed arrow",
                                                       "Butt",
                                                       "Reverse open arrow",
                                                       "Reverse closed arrow",
                                                       "Slash"};
constexpr std::array<std::string_view, 3> kTabs = {"Appearance", "General", "Review History"};

// The heading the dialog shows, kept while it is shown.
struct Heading {
  std::string text;
};

const inspect::Annotation* record_of(std::span<const inspect::Annotation> records, std::size_t page,
                                     std::size_t index) {
  for (const inspect::Annotation& a : records) {
    if (a.page == page && a.index == index && !a.in_reply_to) return &a;
  }
  return nullptr;
}

void appearance(ui::Ui& ui, annot::Props& p) {
  ui.label(i18n::t("Colour"));
  if (auto picked = comments::swatch_grid(ui, p.color)) p.color = *picked;
  if (p.icon) {
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Icon"));
      row.combo("note-icon", i18n::t("Icon"), p.icon->name(), [&](ui::Ui& list) {
        for (std::size_t i = 0; i < 7; ++i) {
          const annot::NoteIcon icon(static_cast<annot::NoteIcon::Value>(i));
          if (list.selectable(icon == *p.icon, icon.name()).clicked) {
            p.icon = icon;
            list.close_popup();
          }
        }
      });
    });
  }
  if (p.fillable) {
    ui.label(i18n::t("Fill colour"));
    const comments::FillChoice fill = comments::fill_picker(ui, p.fill);
    if (std::holds_alternative<comments::NoFill>(fill)) p.fill.reset();
    if (const auto* rgb = std::get_if<comments::Rgb>(&fill)) p.fill = *rgb;
  }
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Opacity"));
    double percent = p.opacity * 100;
    // Only a move of the slider changes the opacity.
    if (comments::slider(row, i18n::t("Opacity"), percent, 0, 100, 1, "%")) p.opacity = percent / 100;
  });
  if (p.width) {
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Thickness"));
      (void)comments::slider(row, i18n::t("Thickness"), *p.width, 0.5, 12, 0.5, " pt");
    });
  }
  if (p.line_endings) {
    ui.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Line ending"));
      for (std::size_t e = 0; e < p.line_endings->size(); ++e) {
        annot::LineEnding& ending = (*p.line_endings)[e];
        row.scope("line-ending", e, [&](ui::Ui& one) {
          one.combo("line-ending", i18n::t("Line ending"), ending_label(ending), [&](ui::Ui& list) {
            for (std::size_t i = 0; i < kEndings.size(); ++i) {
              const annot::LineEnding choice(static_cast<annot::LineEnding::Value>(i));
              if (list.selectable(choice == ending, ending_label(choice)).clicked) {
                ending = choice;
                list.close_popup();
              }
            }
          });
        });
      }
    });
  }
}

void general(ui::Ui& ui, annot::Props& p) {
  const ui::FontId font = ui::theme::medium(13);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Author"));
    row.add_space(12);
    (void)row.text_field_with_id(row.make_id("comment-author"), p.author, i18n::t("Author"), 280, font, false);
  });
  ui.add_space(10);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Subject"));
    row.add_space(12);
    (void)row.text_field_with_id(row.make_id("comment-subject"), p.subject, i18n::t("Subject"), 280, font, false);
  });
  ui.add_space(10);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Modified"));
    row.add_space(12);
    row.label(p.modified ? inspect::pretty_date(*p.modified) : std::string("—"));
  });
}

bool body(RoomContext cx, ui::Ui& ui, const ui::Tokens& colours, DialogOutcome& outcome) {
  std::optional<PropsDraft>& held = cx.state<Drafts>().props;
  if (!held) {
    outcome.close = true;
    return true;
  }
  PropsDraft& d = *held;
  ui.add_space(6);
  ui.horizontal([&](ui::Ui& row) {
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
      if (ui::widgets::mode_tab(row, i18n::t(kTabs[i]), d.tab == i).clicked) d.tab = static_cast<std::uint8_t>(i);
    }
  });
  ui.separator();
  ui.add_space(6);
  const ui::FontId font = ui::theme::medium(13);
  // A document that may not be commented on shows the comment's properties
  // greyed, as the card's menu does, instead of refusing them on OK.
  const engine::Document* shown = cx.document();
  const bool may_change = shown != nullptr && canvas::permissions_of(*shown).may_annotate;
  if (d.tab == 0) {
    if (!d.edited.restylable) {
      ui.label_in(i18n::t("This comment's appearance can't be changed yet."), font, colours.text_muted);
    }
    ui.add_enabled(d.edited.restylable && may_change, [&](ui::Ui& inner) { appearance(inner, d.edited); });
  } else if (d.tab == 1) {
    ui.add_enabled(may_change, [&](ui::Ui& inner) { general(inner, d.edited); });
  } else {
    const engine::Document* doc = cx.document();
    const std::vector<std::string> rows =
        doc != nullptr ? review_rows(doc->info.annotations, d.page, d.index) : std::vector<std::string>{};
    if (rows.empty()) ui.label_in(i18n::t("No status has been set."), font, colours.text_muted);
    for (const std::string& r : rows) ui.label(r);
  }
  ui.add_space(12);
  ui.add_enabled(may_change, [&](ui::Ui& inner) {
    if (inner.checkbox(d.edited.locked, i18n::t("Locked")).clicked) d.edited.locked = !d.edited.locked;
  });
  bool ok = false;
  bool cancel = false;
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
    row.add_enabled(may_change, [&](ui::Ui& r) { ok = ui::widgets::pill_button(r, i18n::t("OK"), true).clicked; });
  });
  if (ok) outcome.comment_props = true;
  if (ok || cancel) outcome.close = true;
  return true;
}

void open(RoomContext cx, std::size_t page, std::size_t index) {
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return;
  auto props = doc->comment_props(page, index);
  if (!props) return;
  PropsDraft draft{page, index, *props, *props};
  cx.state<Drafts>().props = std::move(draft);
  cx.state<Heading>().text = i18n::fmt(i18n::t("{kind} Properties"),
                                       {{"kind", std::string(i18n::t(comments_panel::subtype_label(props->subtype)))}});
  cx.dialog = Dialog{Dialog::Kind::CommentProps};
}

void attach_at(RoomContext cx, comments::CommentPrefs& prefs, CanvasTool& tool, const bool& keep_tool,
               const asks::FileComment& at) {
  Ask request;
  request.kind = AskKind::OpenOne;
  request.title = std::string(i18n::t("Attach a file"));
  const std::size_t page = at.page;
  const std::array<double, 2> point = at.at;
  cx.ask_one(std::move(request), cx.active_doc(),
             [&prefs, &tool, &keep_tool, page, point](RoomContext later, std::filesystem::path chosen) {
               const std::string name = platform::utf8_lossy(chosen.filename().native());
               // A file too large to attach is refused before a byte is read.
               auto bytes = platform::read_file_bytes(chosen, kMaxAttachment);
               if (!bytes && bytes.error().code() == EFBIG) {
                 later.notify_fmt("{name} is too large to attach (at most 256 MB)", {{"name", name}});
                 return;
               }
               if (!bytes) {
                 later.notify_fmt("Couldn't read {name}: {e}", {{"name", platform::excerpt(chosen.string())},
                                                                {"e", files::read_error_text(bytes.error())}});
                 return;
               }
               std::string data(bytes->begin(), bytes->end());
               if (later.host.apply_edit(attachment(prefs, page, point, name, std::move(data))) && !keep_tool) {
                 tool = CanvasTool::select();
               }
             });
}

}  // namespace

std::string_view ending_label(annot::LineEnding ending) {
  const std::size_t i = ending.value();
  return i18n::t(i < kEndings.size() ? kEndings[i] : kEndings[0]);
}

std::vector<std::string> review_rows(std::span<const inspect::Annotation> records, std::size_t page,
                                     std::size_t index) {
  std::vector<std::string> rows;
  const inspect::Annotation* comment = record_of(records, page, index);
  if (comment == nullptr || !comment->name) return rows;
  for (const inspect::Annotation& a : records) {
    if (a.in_reply_to != comment->name || !a.state) continue;
    rows.push_back(std::string(i18n::t(*a.state)) + " — " + a.author.value_or("") + "  " + a.modified.value_or(""));
  }
  return rows;
}

std::optional<std::string> make_default(comments::CommentPrefs& prefs, const inspect::Annotation& record,
                                        const annot::Props& props) {
  const std::optional<CommentTool> tool = comments::tool_for(record);
  if (!tool) return std::nullopt;
  comments::CommentStyle& style = comments::style_slot(prefs, *tool);
  if (props.color) style.color = *props.color;
  style.opacity = props.opacity;
  if (props.width) style.width = *props.width;
  const bool fills = *tool == CommentTool::Square || *tool == CommentTool::Circle || *tool == CommentTool::Polygon ||
                     *tool == CommentTool::Cloud;
  if (props.fillable && fills) style.fill = props.fill;
  const ui::CowText label = i18n::in_sentence(i18n::t(canvas::tool_tooltip(*tool)));
  return i18n::fmt(i18n::t("New {tool} comments will look like this one"), {{"tool", std::string(label.view())}});
}

engine::Edit attachment(const comments::CommentPrefs& prefs, std::size_t page, std::array<double, 2> at,
                        std::string name, std::string bytes) {
  const comments::CommentStyle style = comments::style_of(prefs, CommentTool::Attach);
  annot::NewAnnotation a{
      .page = page,
      .shape = annot::Shape{annot::Shape::FileAttachment{
          annot::AttachIcon::PushPin, {at[0], at[1]}, std::move(name), std::move(bytes)}},
      .color = style.color,
      .fill = style.fill,
      .opacity = style.opacity,
      .width = style.width,
      .contents = {},
      .author = prefs.author,
  };
  return engine::add_annotation_edit(std::move(a));
}

void plug_in(RoomContext cx, comments::CommentPrefs& prefs, CanvasTool& tool, const bool& keep_tool) {
  dialogs::DialogKind kind;
  kind.heading = [cx](Dialog) -> std::string_view { return cx.state<Heading>().text; };
  kind.heading_is_name = true;
  kind.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    return body(cx, ui, colours, outcome);
  };
  kind.confirm = [cx](DialogOutcome&, Dialog) {
    std::optional<PropsDraft> draft = std::exchange(cx.state<Drafts>().props, std::nullopt);
    if (!draft) return;
    if (auto edit = dialogs::one_step(edits(*draft), "Change comment properties")) cx.host.apply_edit(std::move(*edit));
  };
  cx.dialog_kinds.fill(Dialog::Kind::CommentProps, std::move(kind));
  cx.requests.handle<asks::CommentProps>([cx](asks::CommentProps& r) { open(cx, r.page, r.index); });
  cx.requests.handle<asks::CommentDefault>([cx, &prefs](asks::CommentDefault& r) {
    const engine::Document* doc = cx.document();
    if (doc == nullptr) return;
    const inspect::Annotation* record = record_of(doc->info.annotations, r.page, r.index);
    if (record == nullptr) return;
    const auto props = doc->comment_props(r.page, r.index);
    if (!props) return;
    if (auto said = make_default(prefs, *record, *props)) cx.notify(std::move(*said));
  });
  cx.requests.handle<asks::FileComment>([cx, &prefs, &tool, &keep_tool](asks::FileComment& r) {
    if (cx.document() == nullptr) return;
    attach_at(cx, prefs, tool, keep_tool, r);
  });
}

}  // namespace tavrel::desktop::comment_props
