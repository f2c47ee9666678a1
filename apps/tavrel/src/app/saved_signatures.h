// What Fill & Sign and signing keep in the settings: the saved signature and
// initials (drawn, typed or a picture) and the known digital IDs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrel::desktop {

// A signature picture: the encoded file bytes of a PNG or JPEG image.
struct SignatureImage {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;

  // The picture that `bytes` hold, or none when they are not a PNG or JPEG
  // file.
  static std::optional<SignatureImage> from_bytes(std::vector<std::uint8_t> bytes);
};

// Points x, y of the drawing pad, in strokes.
using Strokes = std::vector<std::vector<std::array<float, 2>>>;

namespace saved_sig {
struct Drawn {
  Strokes strokes;
};
struct Typed {
  std::string text;
};
struct Image {
  SignatureImage picture;
};
}  // namespace saved_sig

// A saved signature or initials, in one of its three forms.
using SavedSig = std::variant<saved_sig::Drawn, saved_sig::Typed, saved_sig::Image>;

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
