#include "platform/secret.h"

#include <utility>

namespace tavrel::platform {
namespace {

std::function<void(std::string_view)>& hook() {
  static std::function<void(std::string_view)> seen;
  return seen;
}

// The stores go through a volatile pointer, so that they are not left out
// as dead.
void overwrite(char* bytes, std::size_t size) {
  volatile char* at = bytes;
  for (std::size_t i = 0; i < size; ++i) at[i] = 0;
}

}  // namespace

void wipe_secret(std::string& secret) {
  // Growing to the capacity never reallocates and makes every byte of the
  // buffer part of the text.
  secret.resize(secret.capacity());
  overwrite(secret.data(), secret.size());
  if (hook()) hook()(secret);
  secret.clear();
}

void wipe_secret(std::vector<std::uint8_t>& secret) {
  secret.resize(secret.capacity());
  overwrite(reinterpret_cast<char*>(secret.data()), secret.size());
  if (hook()) hook()({reinterpret_cast<const char*>(secret.data()), secret.size()});
  secret.clear();
}

void set_wipe_hook(std::function<void(std::string_view)> seen) { hook() = std::move(seen); }

}  // namespace tavrel::platform
