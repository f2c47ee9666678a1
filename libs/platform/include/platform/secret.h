// Overwriting what a secret (a password, a key) held before its memory is
// let go, so that no copy of it outlives its use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform {

// Overwrites every byte the buffer holds (its whole capacity, so that what a
// shorter or moved-from text left there goes too) and empties it; the
// capacity stays, so that the next secret typed into it needs no new buffer.
void wipe_secret(std::string& secret);
void wipe_secret(std::vector<std::uint8_t>& secret);

// Seen by the tests: called with each overwritten buffer before it is
// emptied. Empty: none.
void set_wipe_hook(std::function<void(std::string_view wiped)> hook);

}  // namespace tavrel::platform
