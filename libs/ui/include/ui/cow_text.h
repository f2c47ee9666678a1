// A text that is either the caller's own, borrowed without copying, or a new
// one owned here: what text helpers return when most inputs pass unchanged.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tavrel::ui {

class CowText {
 public:
  // Borrows `text`, which must outlive this value.
  static CowText borrowed(std::string_view text) {
    CowText t;
    t.borrowed_ = text;
    return t;
  }
  static CowText owned(std::string text) {
    CowText t;
    t.owned_ = std::move(text);
    t.is_owned_ = true;
    return t;
  }

  bool is_borrowed() const { return !is_owned_; }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const { return view(); }  // NOLINT: used where a view is
  std::string str() const { return std::string(view()); }
  friend bool operator==(const CowText& a, std::string_view b) { return a.view() == b; }

 private:
  CowText() = default;
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

}  // namespace tavrel::ui
