// The passwords an edit carries, overwritten once they have been handed on,
// so that no copy of them outlives the edit.
#pragma once

#include "engine/edit.h"

namespace tavrel::engine {

// Overwrites the passwords the edit carries (of a protection, also within a
// batch).
void forget_secrets(Edit& edit);

// Forgets the edit's secrets when it goes out of scope, whatever way.
struct ForgetSecrets {
  explicit ForgetSecrets(Edit& e) : edit(e) {}
  Edit& edit;
  ForgetSecrets(const ForgetSecrets&) = delete;
  ForgetSecrets& operator=(const ForgetSecrets&) = delete;
  ~ForgetSecrets() { forget_secrets(edit); }
};

}  // namespace tavrel::engine
