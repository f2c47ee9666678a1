// What the regions of the window show, each drawn by the feature that owns
// it: the chrome's tab strip, mode bar and right rail, the inspector, the
// docking surface, a tab's document area, the combine page, the home page;
// and the document view's own keys. The frame loop decides
// where and when each is drawn. Until its feature comes, a region draws
// what is said here.
#pragma once

#include <cstddef>

#include "platform/clipboard.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

class TavrelApp;
struct DocView;

namespace chrome {
// Home, the document tabs and the combine page's, Open, the theme,
// shortcuts and Contact buttons; the window's title area (tab_strip.cpp).
void tab_strip(TavrelApp& app, ui::Ui& ui);
// The Menu button, the mode tabs, the palette's field and the Document
// properties, Save and Print buttons (mode_bar.cpp).
void mode_bar(TavrelApp& app, ui::Ui& ui);
// The inspector pages' buttons and the active view's controls
// (right_rail.cpp).
void right_rail(TavrelApp& app, ui::Ui& ui);
// "view.focus_page_input": the rail's page field takes the keyboard focus
// with its text selected; nothing before the first frame or without a
// document tab.
void focus_page_input(TavrelApp& app);
}  // namespace chrome

namespace panels {
// The inspector's current page for the active tab, with its header; the
// pages' requests carried out after drawing (inspector.cpp).
void right_panel(TavrelApp& app, ui::Ui& ui);
}  // namespace panels

namespace docking {
// The panel workspace over the central region: the docking surface with the
// document view, the tools panel and the inspector (docking.cpp).
void show(TavrelApp& app, ui::Ui& ui);
}  // namespace docking

namespace canvas {
// The tab's pages in the region: fitted and placed in its layout, scrolled
// and zoomed, drawn as cards with their images (document_area.cpp).
void document_area(TavrelApp& app, std::size_t tab, ui::Ui& ui);
// The view's own keys: find, rotation, zoom and fit, find next and
// previous, page history, copy (onto `clipboard`, when there is one),
// Escape, pages and scrolling (canvas_keys.cpp).
void shortcuts(DocView& view, ui::Context& ctx, platform::Clipboard* clipboard);
}  // namespace canvas

namespace combine_ui {
// The Combine files page, and the prompt before its tab closes with files
// listed (combine/page.cpp).
void page(TavrelApp& app, ui::Ui& ui);
void close_prompt(TavrelApp& app, ui::Context& ctx);
}  // namespace combine_ui

}  // namespace tavrel::desktop
