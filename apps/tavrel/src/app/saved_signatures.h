// What signing keeps in the settings: the known digital IDs.
#pragma once

#include <optional>
#include <string>

namespace tavrel::desktop {

// A known digital ID: a file, or (path "windows:…" or "keychain:…") an
// identity of a system key store, which is listed afresh and never saved.
struct DigitalIdEntry {
  std::string path;
  std::string name;
  std::string issuer;
  std::string email;
  std::string expires;
  // Why the ID cannot be used, when it cannot.
  std::optional<std::string> unusable;

  bool in_system_store() const;
  friend bool operator==(const DigitalIdEntry&, const DigitalIdEntry&) = default;
};

}  // namespace tavrel::desktop
