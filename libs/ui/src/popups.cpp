/*
 * Reports whether any popup is open, making ctx current before reading GImGui.
 */
#include "ui/popups.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "context_impl.h"

namespace tavrel::ui {

bool popup_open(Context& ctx) {
  ctx.impl().make_current();
  return GImGui->OpenPopupStack.Size > 0;
}

}  // namespace tavrel::ui
