/*
 * Draws the combine page's two prompts, one for passwords and one that confirms leaving out
 * unreadable files, and carries out their answers. Both are drawn anew each frame from state in
 * CombineTab: `unlock` holds the password prompt with its text and focus, `skip_prompt` is a flag.
 * ask_password() opens the first; unlock_prompt() then runs per frame and hands a submitted
 * password to unlock(), which reassesses the files and records one undo step. skip_prompt() ends
 * in staged() when the user agrees.
 */
#include "combine/list/prompts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "app/room_context.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "dialogs/prompts.h"
#include "platform/secret.h"
#include "ui/bidi.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::combine_ui {

namespace i18n = ui::i18n;

namespace {

constexpr ui::Color32 kWarning = ui::Color32::rgb(215, 55, 63);
// Fixed ids, so that the context knows each prompt again from frame to frame.
const ui::Id kUnlockArea = ui::Id::from("combine-unlock-prompt");
const ui::Id kSkipModal = ui::Id::from("combine-skip-prompt");

ui::FrameStyle window_frame(const ui::Style& style, float margin) {
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin{margin, margin, margin, margin};
  frame.fill = style.visuals.window_fill;
  frame.stroke = style.visuals.window_stroke;
  frame.corner_radius = style.visuals.window_corner_radius;
  frame.shadow = style.visuals.window_shadow;
  return frame;
}

}  // namespace

void ask_password(CombineTab& tab, std::vector<std::uint64_t> ids, ui::Vec2 at) {
  // With nothing to unlock, a prompt that is already open stays as it is.
  if (ids.empty()) return;
  // The old prompt is about to be replaced, so its typed password is wiped while it can still be
  // reached.
  if (tab.unlock) platform::wipe_secret(tab.unlock->password);
  tab.unlock = UnlockPrompt{std::move(ids), {}, std::nullopt, at, false, false};
}

bool unlock(RoomContext cx, std::span<const std::uint64_t> ids, const std::string& password) {
  CombineTab& tab = cx.state<CombineTab>();
  // Grouped by origin, since clones of one file share its bytes: each file is read once, however
  // many rows it has. Rows already open are passed over.
  std::set<std::uint64_t> origins;
  for (const std::uint64_t id : ids) {
    const auto it = std::ranges::find(tab.files, id, &CombineFile::id);
    if (it != tab.files.end() && it->lock != LockState::Open) origins.insert(it->origin);
  }
  if (origins.empty()) return false;
  const Assessor& assessor = cx.state<Assessor>();
  std::vector<std::pair<std::uint64_t, Assessed>> kept;
  for (const std::uint64_t origin : origins) {
    const auto first = std::ranges::find(tab.files, origin, &CombineFile::origin);
    // An Assessor put into the state takes the place of assess().
    Assessment outcome = assessor.assess ? assessor.assess(first->bytes, password) : assess(first->bytes, password);
    // A wrong password or an unreadable file leaves its rows as they were.
    if (Assessed* read = std::get_if<Assessed>(&outcome)) kept.emplace_back(origin, std::move(*read));
  }
  // Returns before recording, so a failed try leaves no undo step.
  if (kept.empty()) return false;
  // One step covers all the files, recorded after the slow reading and before the first row
  // changes.
  record(tab);
  std::size_t unlocked = 0;
  for (const auto& [origin, assessed] : kept) {
    std::optional<std::uint64_t> generation;
    bool open = false;
    for (CombineFile& f : tab.files) {
      // Rows of the same origin are all updated, including clones whose ids weren't asked for.
      if (f.origin != origin) continue;
      f.take(assessed, password);
      if (generation) {
        // take() gives every row a new generation; the clones are set back to that of the first,
        // as they hold the same assessment.
        f.generation = *generation;
      } else {
        generation = f.generation;
      }
      open = open || f.lock == LockState::Open;
    }
    // Counts files, not rows, and only those now open. A file can be read and yet stay restricted,
    // which is why the function may return true with none unlocked.
    unlocked += open ? 1 : 0;
  }
  // With three files tried and two opened, the notice says 2 of 3. For a single file the result
  // shows without one.
  if (origins.size() >= 2) {
    cx.notify_fmt("Unlocked {n} of {m} files",
                  {{"n", std::to_string(unlocked)}, {"m", std::to_string(origins.size())}});
  }
  return true;
}

UnlockTexts unlock_texts(std::span<const CombineFile> files, std::span<const std::uint64_t> ids) {
  std::vector<const CombineFile*> matches;
  for (const CombineFile& f : files) {
    // Ids whose file has left the list are ignored, so the title counts only files that are still
    // there.
    if (std::ranges::find(ids, f.id) != ids.end()) matches.push_back(&f);
  }
  UnlockTexts texts;
  texts.many = matches.size() >= 2;
  texts.title = matches.size() == 1 ? i18n::fmt(i18n::t("Unlock {name}"), {{"name", matches.front()->name}})
                                    : i18n::fmt(i18n::t("Unlock {n} files"), {{"n", std::to_string(matches.size())}});
  // The permissions password is asked for only if every file is restricted; one locked file among
  // them brings the general hint.
  const bool restricted =
      std::ranges::all_of(matches, [](const CombineFile* f) { return f->lock == LockState::Restricted; });
  texts.hint = restricted ? i18n::t("Enter the permissions password to allow combining")
                          : i18n::t("Enter the password that opens it");
  return texts;
}

std::vector<LeftOut> leave_out_list(std::span<const CombineFile> files) {
  std::set<std::uint64_t> seen;
  std::vector<LeftOut> out;
  for (const CombineFile& f : files) {
    // Clones of one file are listed once, by the first row.
    if (!seen.insert(f.origin).second) continue;
    // Locked and restricted files have a problem too, but they wait for a password and so aren't
    // among the unreadable ones.
    if (f.lock == LockState::Open && f.problem) out.push_back({f.name, *f.problem});
  }
  return out;
}

void unlock_prompt(RoomContext cx, ui::Context& ctx) {
  CombineTab& tab = cx.state<CombineTab>();
  if (!tab.unlock) return;
  // The prompt is taken out of the tab for the length of the frame and put back at the end unless
  // it closed. Any new early return has to put it back or wipe its password.
  UnlockPrompt prompt = std::move(*tab.unlock);
  tab.unlock.reset();
  const ui::Tokens tokens = ui::Tokens::get(ctx);
  const UnlockTexts texts = unlock_texts(tab.files, prompt.ids);
  bool submitted = false;
  bool cancelled = false;
  const ui::Rect area = ctx.top_layer_area(kUnlockArea, prompt.at, {0, 0}, [&](ui::Ui& outer) {
    outer.frame(window_frame(ctx.style(), 14), std::nullopt, [&](ui::Ui& ui) {
      ui.set_max_width(340);
      const ui::FontId small = ctx.style().text_style(ui::TextStyle::Small);
      const ui::FontId body = ctx.style().text_style(ui::TextStyle::Body);
      ui.horizontal([&](ui::Ui& row) {
        const ui::Rect icon = row.allocate_exact_size({16, 16});
        ui::icons::paint(row, icon, "lock", 16, tokens.icon);
        row.label_in(texts.title, ui::theme::semibold(14));
      });
      ui.add_space(4);
      ui.label_wrapped(texts.hint, body, tokens.text_muted);
      if (texts.many) ui.label_wrapped(i18n::t("The same password is tried on each file."), small, tokens.text_faint);
      ui.add_space(8);
      ui.horizontal([&](ui::Ui& row) {
        // Focus is asked for on each frame until the field reports that it has it.
        const bool take_focus = !prompt.focused;
        const ui::Response field = prompt.show
                                       ? row.text_field_with_id(row.make_id("combine-unlock-clear"), prompt.password,
                                                                i18n::t("Password"), 290, body, take_focus)
                                       : row.password_field(prompt.password, i18n::t("Password"), take_focus);
        // An area is measured before it is first drawn: focus counts once held.
        if (field.has_focus) prompt.focused = true;
        // The error belongs to the password that was tried, so typing removes it.
        if (field.changed) prompt.error.reset();
        // Enter can end the editing in the same frame, so a field that has just lost focus counts
        // as well.
        if ((field.has_focus || field.lost_focus) && ctx.input().key_pressed(ui::Key::Enter)) submitted = true;
        if (ui::icons::button(row, prompt.show ? "eye-off" : "eye", 26, false,
                              prompt.show ? i18n::t("Hide password") : i18n::t("Show password"))
                .clicked) {
          // Takes effect in the next frame, as this one has already drawn its field.
          prompt.show = !prompt.show;
        }
      });
      if (prompt.error) ui.label_wrapped(i18n::t(*prompt.error), body, kWarning);
      ui.add_space(6);
      ui.label_wrapped(i18n::t("The password is only used to read the file; it isn't saved."), small,
                       tokens.text_faint);
      ui.add_space(8);
      ui.horizontal([&](ui::Ui& row) {
        row.add_enabled(!prompt.password.empty(), [&](ui::Ui& scope) {
          if (ui::widgets::pill_button(scope, i18n::t("Unlock"), true).clicked) submitted = true;
        });
        if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) cancelled = true;
      });
    });
  });
  const ui::InputState& in = ctx.input();
  if (in.key_pressed(ui::Key::Escape)) cancelled = true;
  for (const ui::PointerClick& click : in.clicks) {
    // Only a press outside counts; releasing the button there after a press inside doesn't cancel.
    if (click.pressed && !area.contains(click.pos)) cancelled = true;
  }
  bool closed = cancelled;
  // Enter ends the field's editing: with nothing typed the field takes the
  // focus back, so typing still reaches it.
  if (submitted && prompt.password.empty()) prompt.focused = false;
  // Cancelling wins when both happen in one frame.
  if (submitted && !cancelled && !prompt.password.empty()) {
    if (unlock(cx, prompt.ids, prompt.password)) {
      closed = true;
    } else {
      // Stored untranslated; the text is looked up when it is drawn. The password stays in the
      // field to be corrected, and clearing `focused` makes the field take the focus back.
      prompt.error = "Wrong password";
      prompt.focused = false;
    }
  }
  if (closed) {
    // `prompt` is a local by now and goes away on return, so this is the last chance to wipe it.
    // The context's editing state is dropped with it.
    platform::wipe_secret(prompt.password);
    ctx.forget_text_editing();
    return;
  }
  tab.unlock = std::move(prompt);
}

void skip_prompt(RoomContext cx, ui::Context& ctx) {
  CombineTab& tab = cx.state<CombineTab>();
  if (!tab.skip_prompt) return;
  const ui::Tokens tokens = ui::Tokens::get(ctx);
  // Built again each frame, so it follows the list as it is now.
  const std::vector<LeftOut> left_out = leave_out_list(tab.files);
  // Stays empty until the user answers, which keeps the prompt open.
  std::optional<bool> combine;
  const bool asks_close = ctx.modal(kSkipModal, true, [&](ui::Ui& ui) {
    ui.set_max_width(460);
    const ui::FontId body = ctx.style().text_style(ui::TextStyle::Body);
    ui.horizontal([&](ui::Ui& row) {
      const ui::Rect icon = row.allocate_exact_size({22, 22});
      ui::icons::paint(row, icon, "triangle-alert", 22, kWarning);
      row.label_in(i18n::t("Leave out files that can't be read?"), ui::theme::semibold(16));
    });
    ui.add_space(6);
    ui.label_wrapped(i18n::t("These files can't be read, so they won't be in the combined PDF:"), body,
                     tokens.text_muted);
    ui.add_space(6);
    for (std::size_t i = 0; i < std::min(left_out.size(), kLeftOutShown); ++i) {
      ui.horizontal([&](ui::Ui& row) {
        const ui::CowText name = ui::bidi::visual(left_out[i].name);
        row.label_in("\u2022 " + name.str(), ui::theme::semibold(ctx.style().text_style(ui::TextStyle::Body).size));
        row.label_in(left_out[i].reason, body, tokens.text_muted);
      });
    }
    // The dialog names at most `kLeftOutShown` files and counts the rest.
    if (left_out.size() > kLeftOutShown) {
      ui.label_in(i18n::fmt(i18n::t("and {n} more"), {{"n", std::to_string(left_out.size() - kLeftOutShown)}}), body,
                  tokens.text_muted);
    }
    ui.add_space(14);
    ui.horizontal([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Combine the rest"), true).clicked) combine = true;
      if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) combine = false;
    });
  });
  // Dismissing the dialog counts as Cancel, unless a button was clicked in the same frame.
  if (!combine && asks_close) combine = false;
  if (!combine) return;
  // Cleared before staged(), which closes the tab on success. If nothing was combined the list
  // stays and this prompt doesn't come up again by itself.
  tab.skip_prompt = false;
  if (*combine) staged(cx);
}

}  // namespace tavrel::desktop::combine_ui
