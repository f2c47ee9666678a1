// Typing in a tab that has not become an edit yet: a Fill & Sign text box,
// an added-text draft, the inline paragraph editor. Each tool that holds such
// typing keeps one source in its tab's list; saving, closing and quitting
// ask every source whether it holds work and commit each one first, so
// nothing typed is lost and no source is forgotten. The focused form field
// is kept apart (`forms_ui::FormView`), because a refused value must stay
// in its field.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/edit.h"
#include "engine/session.h"

namespace tavrel::desktop {

class DocView;

class PendingTyping {
 public:
  virtual ~PendingTyping() = default;

  // Committing it would change the document.
  virtual bool holds_work(const engine::Document& doc) const = 0;
  // Why it cannot become an edit now (the status message), after showing
  // the user where it is in `view`; none when it can.
  virtual std::optional<std::string> refusal(DocView& view) = 0;
  // The edit it becomes, written by `author`; none when there is nothing to
  // keep, and then it is empty.
  virtual std::optional<engine::Edit> take_edit(const engine::Document& doc, std::string_view author) = 0;
  // After its edit was applied: accepted, it is empty; refused, it keeps
  // what was typed.
  virtual void settle(bool accepted) = 0;
  // It has ended (its typing became an edit or was dropped): the tab
  // forgets it.
  virtual bool finished() const = 0;
};

// The Fill & Sign text box being typed into. Text that is blank after
// trimming is no work and goes without an edit.
class TypedBox final : public PendingTyping {
 public:
  // The Fill & Sign text mark: page, position (page points), trimmed text,
  // author.
  using MarkMaker =
      std::function<engine::Edit(std::size_t page, std::array<double, 2> at, std::string text, std::string author)>;

  TypedBox(std::size_t page, std::array<double, 2> at, MarkMaker make) : page_(page), at_(at), make_(std::move(make)) {}

  std::string text;
  // The field takes the keyboard once, when the box opens.
  bool focus = true;
  std::size_t page() const { return page_; }
  std::array<double, 2> at() const { return at_; }

  bool holds_work(const engine::Document& doc) const override;
  std::optional<std::string> refusal(DocView& view) override;
  std::optional<engine::Edit> take_edit(const engine::Document& doc, std::string_view author) override;
  void settle(bool accepted) override;
  bool finished() const override { return finished_; }

 private:
  std::size_t page_;
  std::array<double, 2> at_;
  MarkMaker make_;
  bool finished_ = false;
};

}  // namespace tavrel::desktop
