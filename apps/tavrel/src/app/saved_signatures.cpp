/*
 * Tells by the path's prefix which digital IDs persist must leave out.
 */
#include "app/saved_signatures.h"

#include <string_view>

namespace tavrel::desktop {

bool DigitalIdEntry::in_system_store() const {
  const std::string_view p(path);
  return p.starts_with("windows:") || p.starts_with("keychain:");
}

}  // namespace tavrel::desktop
