// The handlers of the document commands (pages, comments, forms, signing,
// redaction, security, export, actions, standards and page content), beside
// those of the window's own commands in dispatch.cpp: each arms a canvas
// tool, prepares a dialog's draft and opens it, or hands one edit to the
// active document. The dispatcher runs them after its checks.
#pragma once

#include <span>
#include <string_view>

namespace tavrel::desktop {
class TavrelApp;
class DocView;
}  // namespace tavrel::desktop

namespace tavrel::desktop::chrome {

using Handler = void (*)(TavrelApp&);

struct HandlerRow {
  std::string_view id;
  Handler run;
};

// The document commands whose operations exist; the others are not listed
// and say they are not available yet.
std::span<const HandlerRow> document_handlers();

// The handler of an id: the window's own command's (dispatch.cpp), else a
// document command's or a catalogue tool's; none for any other id.
Handler handler_of(std::string_view id);

// The active tab's view; none without an active tab.
DocView* active_view(TavrelApp& app);

}  // namespace tavrel::desktop::chrome
