#include "automation/report.h"

namespace tavrel::automation {

void close_row(std::vector<OpenRow>& stack, json::Array& top) {
  if (stack.empty()) return;
  OpenRow closed = std::move(stack.back());
  stack.pop_back();
  closed.row.insert("children", std::move(closed.children));
  json::Array& parent = stack.empty() ? top : stack.back().children;
  parent.emplace_back(std::move(closed.row));
}

}  // namespace tavrel::automation
