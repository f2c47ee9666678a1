// The combine page's table layout and look as the settings keep them
// ("combine_columns", "combine_view", "combine_zoom").
#pragma once

#include "combine/list/combine_tab.h"
#include "combine/page/look.h"
#include "json/value.h"

namespace tavrel::desktop::combine_ui {

void write_layout(const CombineColumns& columns, const CombineLook& look, json::Object& doc);
// The columns are always replaced: a missing or unusable order or width
// list gives its default. The look keeps what does not read.
void read_layout(CombineColumns& columns, CombineLook& look, const json::Object& doc);

}  // namespace tavrel::desktop::combine_ui
