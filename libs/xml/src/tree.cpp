// The read-only accessors of the tree.
#include "tree.h"

#include <fmt/format.h>

namespace tavrel::xml {

using detail::kNone;

std::string Error::display() const { return fmt::format("{} at line {} column {}", message_, line_, column_); }

Node Children::iterator::operator*() const { return Node(tree_, index_); }

Children::iterator& Children::iterator::operator++() {
  index_ = tree_->nodes[index_].next_sibling;
  return *this;
}

Children::iterator Children::end() const { return {tree_, kNone}; }

template <>
Node detail::Run<Node>::iterator::operator*() const {
  return Node(tree_, index_);
}

template <>
Attribute detail::Run<Attribute>::iterator::operator*() const {
  const detail::AttrData& a = tree_->attrs[index_];
  const detail::NameData& n = tree_->names[a.name];
  return Attribute{n.name, n.local, n.ns, tree_->slice(a.value_begin, a.value_size)};
}

NodeKind Node::kind() const { return tree_->nodes[index_].kind; }

bool Node::is_text() const {
  const NodeKind k = kind();
  return k == NodeKind::Text || k == NodeKind::CData;
}

std::string_view Node::local_name() const {
  const auto name = tree_->nodes[index_].name;
  return name == kNone ? std::string_view() : std::string_view(tree_->names[name].local);
}

std::string_view Node::namespace_uri() const {
  const auto name = tree_->nodes[index_].name;
  return name == kNone ? std::string_view() : std::string_view(tree_->names[name].ns);
}

std::string_view Node::name() const {
  const auto name = tree_->nodes[index_].name;
  return name == kNone ? std::string_view() : std::string_view(tree_->names[name].name);
}

std::string_view Node::text() const {
  const detail::NodeData& n = tree_->nodes[index_];
  return tree_->slice(n.text_begin, n.text_size);
}

ByteRange Node::range() const {
  const detail::NodeData& n = tree_->nodes[index_];
  return {n.range_begin, n.range_end};
}

Attributes Node::attributes() const {
  const detail::NodeData& n = tree_->nodes[index_];
  return Attributes(tree_, n.attr_begin, n.attr_end);
}

std::optional<std::string_view> Node::attribute(std::string_view name) const {
  const detail::NodeData& n = tree_->nodes[index_];
  for (std::uint32_t i = n.attr_begin; i < n.attr_end; ++i) {
    const detail::AttrData& a = tree_->attrs[i];
    if (tree_->names[a.name].name == name) return tree_->slice(a.value_begin, a.value_size);
  }
  return std::nullopt;
}

std::optional<Node> Node::parent() const {
  const auto p = tree_->nodes[index_].parent;
  if (p == kNone || p == 0) return std::nullopt;
  return Node(tree_, p);
}

std::optional<Node> Node::first_child() const {
  const auto c = tree_->nodes[index_].first_child;
  if (c == kNone) return std::nullopt;
  return Node(tree_, c);
}

std::optional<Node> Node::next_sibling() const {
  const auto s = tree_->nodes[index_].next_sibling;
  if (s == kNone) return std::nullopt;
  return Node(tree_, s);
}

Children Node::children() const { return Children(tree_, tree_->nodes[index_].first_child); }

Descendants Node::descendants() const { return Descendants(tree_, index_ + 1, tree_->nodes[index_].end); }

std::uint32_t Node::position() const { return index_ - 1; }

Document::Document(std::unique_ptr<detail::Tree> tree) : tree_(std::move(tree)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Node Document::root() const { return Node(tree_.get(), tree_->root); }

Children Document::top_level() const { return Children(tree_.get(), tree_->nodes[0].first_child); }

std::size_t Document::node_count() const { return tree_->nodes.size() - 1; }

}  // namespace tavrel::xml
