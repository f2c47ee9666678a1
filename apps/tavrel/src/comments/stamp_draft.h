// The working copy of Create Custom Stamp, kept for the whole run and not
// saved; its confirmation adds the stamp to the custom stamps and arms the
// stamp tool with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrel::desktop {

struct RoomContext;
struct CanvasTool;
namespace comments {
struct CustomStamp;
}

namespace stamps_ui {

struct StampDraft {
  std::string name;
  std::string category;
  // The source file's name and contents.
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// The dialog's heading and its confirmation: the draft taken, its name and
// category trimmed, the stamp (from the source's first page) added last to
// `stamps`, and `tool` set to it.
void plug_in(RoomContext cx, std::vector<comments::CustomStamp>& stamps, CanvasTool& tool);

}  // namespace stamps_ui
}  // namespace tavrel::desktop
