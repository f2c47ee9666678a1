/*
 * Copies values from a source document into a target, with one copy for each source object however
 * many references lead to it. It works on an explicit stack of frames instead of recursing, so
 * deep nesting doesn't use up the call stack. begin_object reserves a target number and pushes a
 * frame, run feeds the frame's entries through visit, and a finished frame is stored in the target
 * or handed to its parent. References to pages lead to the copies in the page map or become null.
 * Links of annotations are mapped on the way, or later by link_annotation.
 */
#include "organize/copier.h"

#include <string>

#include "organize/name_tree.h"

namespace tavrel::organize::import {
namespace {

// A destination is followed through at most this many names, /D entries and
// references.
constexpr std::uint8_t kMaxDestDepth = 4;

// Type is optional in annotations, so without it Subtype and Rect together decide; a Type that is
// present decides alone.
bool is_annotation(const cos::Dict& dict) {
  if (const cos::Object* type = dict.get("Type")) return type->is_name("Annot");
  return dict.contains("Subtype") && dict.contains("Rect");
}

// A name in T isn't enough by itself; without FT it takes Kids as well, as in a node that only
// groups other fields.
bool is_field(const cos::Dict& dict) { return dict.contains("FT") || (dict.contains("T") && dict.contains("Kids")); }

// A page or an intermediate node of a page tree.
bool is_page_node(const cos::Object& object) {
  const cos::Dict* dict = object.dict_of();
  if (!dict) return false;
  const auto type = dict->name("Type");
  return type == "Page" || type == "Pages";
}

// Sets the first entry of `key` and removes any later ones, or removes them
// all when there is no value.
void replace_entry(cos::Dict& dict, std::string_view key, std::optional<cos::Object> value) {
  // Works on the raw entry list because a key can occur in it more than once. A value for a key
  // that isn't there is not added.
  auto& entries = dict.entries_mut();
  bool kept = false;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->first != key) {
      ++it;
    } else if (value && !kept) {
      it->second = std::move(*value);
      kept = true;
      ++it;
    } else {
      it = entries.erase(it);
    }
  }
}

}  // namespace

// One array, dictionary or stream dictionary being copied.
struct Copier::Frame {
  cos::SharedObject owner;  // keeps the source value alive
  const cos::Array* array = nullptr;
  const cos::Dict* dict = nullptr;
  const cos::Bytes* data = nullptr;  // a stream's stored bytes
  // Lets a frame resume where it stopped once the frames pushed above it are done.
  std::size_t next = 0;
  cos::Array out_array;
  cos::Dict out_dict;
  std::string key;                     // the parent dictionary's entry that receives the copy
  std::optional<cos::ObjRef> self;     // a dictionary stored as this object: registers it
  std::optional<std::uint32_t> store;  // the target object that the copy becomes
  bool annotation = false;
  bool field = false;

  static Frame of_dict(cos::SharedObject owner, const cos::Dict& dict, std::string_view key,
                       std::optional<cos::ObjRef> self, std::optional<std::uint32_t> store) {
    Frame f;
    f.owner = std::move(owner);
    f.dict = &dict;
    f.key = key;
    f.self = self;
    f.store = store;
    f.annotation = is_annotation(dict);
    f.field = is_field(dict);
    return f;
  }
  // An array, a dictionary or a stream; only a dictionary takes `self`.
  static Frame of(cos::SharedObject owner, const cos::Object& value, std::string_view key,
                  std::optional<cos::ObjRef> self, std::optional<std::uint32_t> store) {
    if (const cos::Stream* stream = value.as_stream()) {
      Frame f = of_dict(std::move(owner), stream->dict, key, std::nullopt, store);
      f.data = &stream->data;
      return f;
    }
    if (const cos::Dict* dict = value.as_dict()) return of_dict(std::move(owner), *dict, key, self, store);
    Frame f;
    f.owner = std::move(owner);
    f.array = value.as_array();
    f.key = key;
    f.store = store;
    return f;
  }

  // Adds without looking the key up, which keeps the source's order and its repeated keys.
  void append(std::string_view entry, cos::Object value) {
    if (array)
      out_array.push_back(std::move(value));
    else
      out_dict.entries_mut().emplace_back(std::string(entry), std::move(value));
  }
};

Copier::Copier(const cos::Document& source, Links links) : source_(&source), links_(links) {}

// Shares the other copier's pages but not its objects, so objects are copied anew. The other one
// is held by pointer and has to outlive the result.
Copier Copier::with_pages_of(const Copier& other, Links links) {
  Copier copier(*other.source_, links);
  copier.pages_base_ = &other;
  return copier;
}

// Asks this copier first and then its bases, so that an object a base has already copied is
// reused.
std::optional<cos::ObjRef> Copier::find_object(cos::ObjRef ref) const {
  for (const Copier* c = this; c; c = c->objects_base_)
    if (auto it = c->objects.find(ref); it != c->objects.end()) return it->second;
  return std::nullopt;
}

std::optional<cos::ObjRef> Copier::find_page(cos::ObjRef ref) const {
  for (const Copier* c = this; c; c = c->pages_base_)
    if (auto it = c->pages.find(ref); it != c->pages.end()) return it->second;
  return std::nullopt;
}

std::optional<cos::ObjRef> Copier::begin_object(cos::Document& target, cos::ObjRef ref, std::vector<Frame>& stack) {
  // An object whose value is itself a reference takes the next one's copy as
  // its value: a chain of them is followed here, in a loop.
  std::optional<cos::ObjRef> first;
  std::optional<std::uint32_t> waiting;
  for (bool initial = true;; initial = false) {
    std::optional<cos::ObjRef> here = find_page(ref);
    std::optional<cos::ObjRef> next;
    if (!here) here = find_object(ref);
    if (!here && !dropped_.contains(ref)) {
      cos::SharedObject object = source_->get(ref);
      // In PDF a reference to an object that doesn't exist means null, so a null object is copied
      // for it.
      if (!object) object = std::make_shared<const cos::Object>();
      if (is_page_node(*object)) {
        // Following a page without a copy would pull in the source's page tree through its Parent.
        // It is remembered so that it isn't loaded again.
        dropped_.insert(ref);
      } else {
        here = cos::ObjRef{target.add(cos::Object()), 0};
        // Entered before the content is copied, so that an object that reaches itself finds this
        // number instead of being copied without end.
        objects.emplace(ref, *here);
        const cos::Dict* dict = object->dict_of();
        if (dict && dict->name("Type") == "OCG") layers.emplace_back(ref, *here);
        switch (object->kind()) {
          case cos::Object::Kind::Array:
          case cos::Object::Kind::Dictionary:
          // Containers are only queued here; run fills them in, so their number is in use before
          // their content exists.
          case cos::Object::Kind::Stream: stack.push_back(Frame::of(object, *object, {}, here, here->num)); break;
          case cos::Object::Kind::Reference: next = object->as_ref(); break;
          default: target.set(here->num, 0, object->clone());
        }
      }
    }
    // If source object 5 is a reference to 6 and 6 is an integer, the first turn reserves, say, 40
    // for 5, and the second copies 6 to 41 and writes a reference to 41 into 40 here. Had 6 been a
    // page without a copy, 40 would become null.
    if (waiting) target.set(*waiting, 0, here ? cos::Object(*here) : cos::Object());
    if (initial) first = here;
    if (!next) return first;
    waiting = here->num;
    ref = *next;
  }
}

void Copier::visit(cos::Document& target, std::vector<Frame>& stack, const cos::Object& value, std::string_view key) {
  // An index rather than a reference, because pushing a frame can reallocate the stack.
  const std::size_t parent = stack.size() - 1;
  switch (value.kind()) {
    case cos::Object::Kind::Array:
    case cos::Object::Kind::Dictionary:
    case cos::Object::Kind::Stream:
      stack.push_back(Frame::of(stack[parent].owner, value, key, std::nullopt, std::nullopt));
      return;
    case cos::Object::Kind::Reference: {
      const auto copied = begin_object(target, *value.as_ref(), stack);
      // The reference goes in at once, while the object's content may still be waiting on the
      // stack. Null for a page left out keeps later array elements in their positions.
      stack[parent].append(key, copied ? cos::Object(*copied) : cos::Object());
      return;
    }
    default: stack[parent].append(key, value.clone());
  }
}

// Handles Dest and A of an annotation. When a destination leads to no copied page the entry is
// left out altogether, so the annotation stays without a target.
void Copier::visit_link(cos::Document& target, std::vector<Frame>& stack, const cos::Object& value,
                        std::string_view key) {
  const std::size_t parent = stack.size() - 1;
  const cos::SharedObject resolved = source_->resolve(value);
  if (!resolved) return;
  if (key == "Dest") {
    if (auto mapped = map_dest_depth(*resolved, 0)) stack[parent].append(key, std::move(*mapped));
    return;
  }
  const cos::Dict* action = resolved->dict_of();
  if (!action) return;
  if (action->name("S") == "GoTo") {
    const cos::Object* d = action->get("D");
    const cos::SharedObject dest = d ? source_->resolve(*d) : nullptr;
    auto mapped = dest ? map_dest_depth(*dest, 0) : std::nullopt;
    if (mapped) stack[parent].append(key, cos::Object(cos::Dict{{"S", cos::Object::name("GoTo")}, {"D", *mapped}}));
    return;
  }
  // Any other action is copied whole; one held by reference stays a
  // reference, so that an action that reaches itself ends.
  visit(target, stack, value, key);
}

// Gives back the copy only when the bottom frame has no target number; otherwise that copy has
// been stored in the target and the result is empty.
std::optional<cos::Object> Copier::run(cos::Document& target, std::vector<Frame>& stack) {
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.array && top.next < top.array->size()) {
      // The index moves on before the call, since visit may reallocate the stack and leave top
      // dangling; top must not be used after it.
      visit(target, stack, (*top.array)[top.next++], {});
      continue;
    }
    if (top.dict && top.next < top.dict->entries().size()) {
      const auto& [key, value] = top.dict->entries()[top.next++];
      if (!top.annotation) {
        visit(target, stack, value, key);
      } else if (key == "P" || key == "StructParent") {
        // The page and the structure tree are the caller's to set.
      } else if (key != "A" && key != "Dest") {
        visit(target, stack, value, key);
      } else if (top.self && links_ == Links::Leave) {
        // Only an annotation with a reference of its own gets into annots, through which
        // link_annotation can be applied to it later; until then this value still names source
        // objects. One without a reference is mapped right away.
        top.append(key, value.clone());
      } else {
        visit_link(target, stack, value, key);
      }
      continue;
    }

    // Done: register, then hand the copy to whoever waits for it.
    cos::Object copy;
    if (top.array) {
      copy = cos::Object(std::move(top.out_array));
    } else if (top.data) {
      copy = cos::Object(cos::Stream{std::move(top.out_dict), *top.data});
    } else {
      if (top.self && top.annotation) annots.push_back(*top.self);
      // Only root fields are listed, as a field with a Parent is reached through that one.
      if (top.self && top.field && !top.dict->contains("Parent")) fields.push_back(*top.self);
      copy = cos::Object(std::move(top.out_dict));
    }
    // Both are taken out of the frame before pop_back destroys it.
    const std::optional<std::uint32_t> store = top.store;
    std::string key = std::move(top.key);
    stack.pop_back();
    if (store)
      target.set(*store, 0, std::move(copy));
    else if (stack.empty())
      return copy;
    else
      stack.back().append(key, std::move(copy));
  }
  return std::nullopt;
}

// With `self`, a copied dictionary that is an annotation or a root field is listed under that
// reference, but storing the result there is left to the caller.
cos::Object Copier::copy_value(cos::Document& target, const cos::Object& value, std::optional<cos::ObjRef> self) {
  switch (value.kind()) {
    case cos::Object::Kind::Array:
    case cos::Object::Kind::Dictionary:
    case cos::Object::Kind::Stream: {
      std::vector<Frame> stack;
      // The frame has no owner here, so the caller's value has to stay alive until run returns.
      stack.push_back(Frame::of(nullptr, value, {}, self, std::nullopt));
      return run(target, stack).value_or(cos::Object());
    }
    case cos::Object::Kind::Reference: {
      const auto copied = copy_ref(target, *value.as_ref());
      return copied ? cos::Object(*copied) : cos::Object();
    }
    default: return value.clone();
  }
}

std::optional<cos::ObjRef> Copier::copy_ref(cos::Document& target, cos::ObjRef ref) {
  std::vector<Frame> stack;
  const auto copied = begin_object(target, ref, stack);
  // For an object copied before, the stack is empty and this does nothing.
  run(target, stack);
  return copied;
}

cos::Dict Copier::copy_dict(cos::Document& target, const cos::Dict& dict, std::optional<cos::ObjRef> self) {
  std::vector<Frame> stack;
  stack.push_back(Frame::of_dict(nullptr, dict, {}, self, std::nullopt));
  auto copy = run(target, stack);
  cos::Dict* out = copy ? copy->as_dict_mut() : nullptr;
  return out ? std::move(*out) : cos::Dict();
}

// Turns any form of destination into an explicit array on a copied page, or nothing if its page
// has no copy: with page 12 copied to 40, [12 0 R /Fit] becomes [40 0 R /Fit]. Depths 0 to 4 are
// accepted, so an array behind four steps is still found, while two names that lead to each other
// end with nothing at depth 5.
std::optional<cos::Object> Copier::map_dest_depth(const cos::Object& dest, std::uint8_t depth) const {
  if (depth > kMaxDestDepth) return std::nullopt;
  const auto next = static_cast<std::uint8_t>(depth + 1);
  switch (dest.kind()) {
    case cos::Object::Kind::String:
    case cos::Object::Kind::Name: {
      const std::string_view name = dest.as_string() ? std::string_view(dest.as_string()->bytes) : *dest.as_name();
      const auto found = named_dest(*source_, name);
      return found ? map_dest_depth(*found, next) : std::nullopt;
    }
    case cos::Object::Kind::Array: {
      const cos::Array& array = *dest.as_array();
      const auto page = array.empty() ? std::nullopt : array.front().as_ref();
      const auto copy = page ? find_page(*page) : std::nullopt;
      if (!copy) return std::nullopt;
      cos::Array mapped = array;
      mapped.front() = cos::Object(*copy);
      return cos::Object(std::move(mapped));
    }
    case cos::Object::Kind::Dictionary: {
      const cos::Object* d = dest.as_dict()->get("D");
      return d ? map_dest_depth(*d, next) : std::nullopt;
    }
    case cos::Object::Kind::Reference: {
      const cos::SharedObject resolved = source_->resolve(dest);
      return resolved ? map_dest_depth(*resolved, next) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Completes what Links::Leave put off. Dest and A must still hold the source's values, so this
// runs once for an annotation, after the pages it may lead to are in the page map; a second run
// would look up target references in the source.
void Copier::link_annotation(cos::Document& target, cos::Dict& annotation) const {
  if (const cos::Object* dest = annotation.get("Dest")) {
    const cos::SharedObject resolved = source_->resolve(*dest);
    replace_entry(annotation, "Dest", resolved ? map_dest_depth(*resolved, 0) : std::nullopt);
  }
  // Fetched only after Dest is dealt with, because removing an entry shifts the others and would
  // invalidate the pointer.
  const cos::Object* stored = annotation.get("A");
  if (!stored) return;
  const cos::SharedObject resolved = source_->resolve(*stored);
  const cos::Dict* action = resolved ? resolved->dict_of() : nullptr;
  std::optional<cos::Object> mapped;
  if (action && action->name("S") == "GoTo") {
    const cos::Object* d = action->get("D");
    const cos::SharedObject dest = d ? source_->resolve(*d) : nullptr;
    if (auto to = dest ? map_dest_depth(*dest, 0) : std::nullopt)
      mapped = cos::Object(cos::Dict{{"S", cos::Object::name("GoTo")}, {"D", std::move(*to)}});
  } else if (action) {
    // This method is const and can't add to its own maps, so a second copier does the work and
    // finds existing copies through its bases. It maps links at once, because its own list of
    // annotations ends with it.
    Copier further(*source_, Links::Map);
    further.objects_base_ = this;
    further.pages_base_ = this;
    mapped = cos::Object(further.copy_dict(target, *action));
  }
  // Without a mapped value this removes the action, so no reference to a source object is left
  // behind.
  replace_entry(annotation, "A", std::move(mapped));
}

}  // namespace tavrel::organize::import
