// Sets the calling thread's interface language for the length of a scope.
#pragma once

#include "ui/i18n.h"

namespace tavrel::ui::i18n::testing {

class Speaking {
 public:
  explicit Speaking(Lang lang) : before_(current()) { set_current(lang); }
  ~Speaking() { set_current(before_); }
  Speaking(const Speaking&) = delete;
  Speaking& operator=(const Speaking&) = delete;

 private:
  Lang before_;
};

}  // namespace tavrel::ui::i18n::testing
