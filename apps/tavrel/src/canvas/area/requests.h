// What the canvas, a panel or a command asks of a feature it does not own:
// a small typed request put on one queue, which the frame drains at its end
// by handing each to the handler the owning room registered. The asker
// needs only the request's type, never the room behind it; a request no
// room handles is dropped, which is what a feature still to come does.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrel::engine {
struct SignatureInfo;
}
namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct CanvasTool;

// The requests the canvas and the panels make; a room may declare more of
// its own beside its handler.
namespace asks {

// Signing on a page: in a drawn rectangle (user space) or into a field.
struct SignAt {
  std::size_t page = 0;
  std::optional<std::array<double, 4>> rect;
  std::optional<std::string> field;
  bool certify = false;
  // A certification's permission level.
  std::uint8_t mdp_level = 2;
};
// The body of a signed entry of the Signatures page, drawn while the page
// is (by Requests::call).
struct SignatureDetails {
  ui::Ui* ui = nullptr;
  const ui::Tokens* tokens = nullptr;
  const engine::SignatureInfo* record = nullptr;
};
// A redaction mark over quadrilaterals of a page of a tab (user space, each
// four corners upper left, upper right, lower left, lower right).
struct RedactMark {
  std::size_t tab = 0;
  std::size_t page = 0;
  std::vector<std::array<double, 8>> quads;
};
// A file comment at a point of a page (user space).
struct FileComment {
  std::size_t page = 0;
  std::array<double, 2> at{};
};
// The properties dialog of a comment.
struct CommentProps {
  std::size_t page = 0;
  std::size_t index = 0;
};
// The comment's look becomes its tool's default.
struct CommentDefault {
  std::size_t page = 0;
  std::size_t index = 0;
};
// The properties of a field's widget.
struct FieldProps {
  std::string name;
  std::size_t widget = 0;
};
// The Duplicate Field dialog for a field, its pages preset to first..last
// (counted from 1).
struct DuplicateField {
  std::string name;
  std::size_t first_page = 1;
  std::size_t last_page = 1;
};
// The link dialog for a new link drawn in `rect`, or for link `index` of
// the page.
struct LinkProps {
  std::size_t page = 0;
  std::optional<std::array<double, 4>> rect;
  std::optional<std::size_t> index;
};
// A chosen picture replaces image `image` of a page.
struct ReplaceImage {
  std::size_t page = 0;
  std::size_t image = 0;
  std::filesystem::path picture;
};
// "Add image…": the picker for a picture on the current page.
struct AddImage {};
// The icon of push button `field` (its full name) chosen from a file.
struct ChooseFieldImage {
  std::string field;
};
// The signature pad, on a new draft signed by `signer`.
struct SignaturePad {
  bool initials = false;
  std::string signer;
};
// The Set Page Boxes dialog for a page, with the crop box chosen.
struct PageBoxes {
  std::size_t page = 0;
};
// The form filling's blocked fields and button presses of a tab.
struct FormButtons {
  std::size_t tab = 0;
};
// The Print dialog on the active tab's document (a command, a button's
// named action).
struct OpenPrint {};
// The camera view's page action a tab left for after the frame, carried
// out with the window's current tool.
struct CameraAction {
  std::size_t tab = 0;
  CanvasTool* tool = nullptr;
};

}  // namespace asks

class Requests {
 public:
  // The handler of requests of type T, replacing an earlier one.
  template <class T>
  void handle(std::function<void(T&)> handler) {
    handlers_[std::type_index(typeid(T))] = [h = std::move(handler)](std::any& r) { h(*std::any_cast<T>(&r)); };
  }
  template <class T>
  void push(T request) {
    queue_.emplace_back(std::in_place_type<T>, std::move(request));
  }
  // Hands a request to its handler at once, for an asker that must see it
  // done before it goes on; false (and nothing done) when no room handles
  // it.
  template <class T>
  bool call(T request) {
    const auto it = handlers_.find(std::type_index(typeid(T)));
    if (it == handlers_.end()) return false;
    std::any held(std::in_place_type<T>, std::move(request));
    it->second(held);
    return true;
  }
  // Hands each request to its handler in the order they came; what a
  // handler asks for joins the end and is handled in the same drain.
  void drain();
  bool empty() const { return queue_.empty(); }

 private:
  std::deque<std::any> queue_;
  std::unordered_map<std::type_index, std::function<void(std::any&)>> handlers_;
};

}  // namespace tavrel::desktop
