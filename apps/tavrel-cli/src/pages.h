// What the subcommands that draw pages share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "render/page_renderer.h"

namespace tavrel::cli {

// A crash while rasterising is reported like any other page failure.
render::RenderedPage render_guarded(render::PageRenderer& renderer, const render::raster::work_queue::Key& key);

// The text after the last dot of a path's file name, when it is valid UTF-8;
// none when the name has no dot, only a leading one, or is "..".
std::optional<std::string> extension_of(const std::string& path);

}  // namespace tavrel::cli
