// What the Extract pages dialog leaves for the frame to carry out once it is
// confirmed (page_actions.cpp). It outlives the dialog: only the name is
// offered afresh when the dialog opens.
#pragma once

#include <string>

namespace tavrel::desktop::page_dialogs {

struct ExtractDraft {
  // The wanted file name.
  std::string name;
  // One file a page in a chosen folder, else one new tab.
  bool separate = false;
  // Delete the pages from the document once extracted.
  bool delete_after = false;
};

}  // namespace tavrel::desktop::page_dialogs
