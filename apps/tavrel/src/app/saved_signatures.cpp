#include "app/saved_signatures.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace tavrel::desktop {

std::optional<SignatureImage> SignatureImage::from_bytes(std::vector<std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
  const auto starts = [&](std::span<const std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  if (!starts(kPng) && !starts(kJpeg)) return std::nullopt;
  return SignatureImage{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
}

bool DigitalIdEntry::in_system_store() const {
  const std::string_view p(path);
  return p.starts_with("windows:") || p.starts_with("keychain:");
}

}  // namespace tavrel::desktop
