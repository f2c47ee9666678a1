// What an automation session keeps per open document between tool calls:
// one parsed renderer and the texts of the pages extracted so far. Each
// entry is valid only while the document still holds the very buffer it was
// made from (compared by identity, never by content).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "automation/automation.h"
#include "render/config.h"
#include "render/page_renderer.h"

namespace tavrel::automation {

struct Automation::Caches {
  struct Drawing {
    cos::SharedBuffer bytes;  // the display bytes
    std::unique_ptr<render::PageRenderer> renderer;
  };
  struct Texts {
    cos::SharedBuffer bytes;  // the current bytes
    // One slot per page; empty until that page is extracted.
    std::vector<std::shared_ptr<const render::PageText>> slots;
  };

  std::map<engine::DocId, Drawing> drawings;
  std::map<engine::DocId, Texts> texts;
  // Null: the real interpreter.
  std::shared_ptr<const render::Interpreter> interpreter;

  void forget(engine::DocId id) {
    drawings.erase(id);
    texts.erase(id);
  }
};

// The settings a document's renderers are made with: its password (copied),
// no extra fonts, comments drawn, an over-large request drawn smaller.
render::RenderConfig render_config(const engine::Document& doc);

}  // namespace tavrel::automation
