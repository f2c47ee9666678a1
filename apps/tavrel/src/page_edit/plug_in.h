// The Edit text tool on the page and the "Format text" panel: their page
// steps and their part of the tools panel.
#pragma once

namespace tavrel::desktop::page_edit {

void plug_in();

}  // namespace tavrel::desktop::page_edit
