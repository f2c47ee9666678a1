// What the regions of the window show, each drawn by the feature that owns
// it: the chrome's tab strip, mode bar and right rail, the inspector, the
// docking surface (the document area is canvas/area/area_context.h, the view's
// keys canvas/area/canvas.h, the combine page combine/plug_in.h). The frame loop decides
// where and when each is drawn. Until its feature comes, a region draws
// what is said here.
#pragma once

#include <cstddef>

#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

class TavrelApp;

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
struct PanelContext;
// The inspector's current page for the active tab, with its header; the
// pages' requests carried out after drawing (inspector.cpp).
void right_panel(const PanelContext& cx, ui::Ui& ui);
}  // namespace panels

namespace docking {
// The panel workspace over the central region: the docking surface with the
// document view, the tools panel and the inspector (docking.cpp).
void show(const panels::PanelContext& cx, ui::Ui& ui);
}  // namespace docking

}  // namespace tavrel::desktop
