/*
 * Hands this module's drawing steps, key handlers, image menu and panel widgets to the canvas and
 * the tools panel as function pointers, so those two can run them without including this module's
 * headers.
 */
#include "page_edit/plug_in.h"

#include "canvas/area/page_steps.h"
#include "page_edit/added/added_steps.h"
#include "page_edit/added/image_panel.h"
#include "page_edit/objects/image_menu.h"
#include "page_edit/objects/page_images.h"
#include "page_edit/objects/page_steps.h"
#include "page_edit/text/format_panel.h"
#include "page_edit/text/pane_extras.h"
#include "panels/tools/pane_widgets.h"
#include "panels/tools/tools_panel.h"

namespace tavrel::desktop::page_edit {

void plug_in() {
  // The row names here are the ones page_steps.h gives for the same functions, so a rename has to
  // be made in both places.
  canvas::plug_page_step("object selection", object_selection_step);
  canvas::plug_page_step("existing images and text paragraphs", paragraph_step);
  canvas::plug_page_step("inline text editor and object selection overlay", selection_overlay_step);
  canvas::plug_canvas_keys("object selection keys", selection_keys);
  canvas::plug_canvas_keys("image keys", image_ui::image_keys);
  canvas::plug_page_menu("image menu", image_ui::image_menu);
  panels::plug_pane_extras("edit", edit_extras);
  panels::plug_format_panel(content_ui::format_panel);
  panels::plug_paragraph_extras(content_ui::paragraph_extras);
  canvas::plug_page_step("added content", added_content_step);
  canvas::plug_page_step("added items", added_items_step);
  // One positional set: buttons, crop fields, then the replace dialog. The "Edit image" section
  // reaches them through its pane widgets.
  panels::plug_image_widgets({content_ui::image_buttons, content_ui::crop_fields, content_ui::replace_image});
}

}  // namespace tavrel::desktop::page_edit
