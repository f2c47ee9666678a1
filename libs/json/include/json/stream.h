// A JSON value given piece by piece, for answers too large to hold whole as
// a Value: a listing opens an object, names its members and hands each
// record over as it is made. One writer turns the pieces into the text that
// write() gives for the same value, handed on as it grows; another builds the
// Value itself, for callers that need one. Members come in ascending byte
// order of their keys, as a Value's object holds them (the text writer does
// not sort).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "json/write.h"

namespace tavrel::json {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual void begin_object() = 0;
  virtual void begin_array() = 0;
  // The key of the next member of the open object.
  virtual void key(std::string_view key) = 0;
  // A whole value: an array element, a member's value or the only value.
  virtual void value(Value v) = 0;
  // Closes the innermost open object or array.
  virtual void end() = 0;
};

// The text of write(value, style), handed to `sink` in pieces of about
// `piece` bytes as it is made; finish() hands on the rest.
class TextStream final : public Stream {
 public:
  TextStream(Style style, std::size_t piece, std::function<void(std::string_view)> sink);
  ~TextStream() override;
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  void begin_object() override { open('{'); }
  void begin_array() override { open('['); }
  void key(std::string_view key) override;
  void value(Value v) override;
  void end() override;
  void finish();

 private:
  struct Level {
    char close;
    bool empty = true;
  };
  std::string out_;
  bool pretty_;
  std::size_t piece_;
  std::function<void(std::string_view)> sink_;
  std::vector<Level> levels_;
  // A key was written and its value is still to come.
  bool after_key_ = false;

  void open(char bracket);
  // Starts an element of the open array, or the value after a key.
  void item();
  void line();
  void flush_if_full();
};

// Builds the value the pieces describe.
class ValueStream final : public Stream {
 public:
  void begin_object() override { open(Value(Object{})); }
  void begin_array() override { open(Value(Array{})); }
  void key(std::string_view key) override { key_ = key; }
  void value(Value v) override;
  void end() override;
  // The value built; null when nothing was given.
  Value take() { return std::move(root_); }

 private:
  struct Open {
    std::string key;  // under which it goes into the object that holds it
    Value value;
  };
  std::vector<Open> open_;
  std::string key_;
  Value root_;

  void open(Value v);
};

// A value written by `fill` into a stream, built whole.
Value built(const std::function<void(Stream&)>& fill);

}  // namespace tavrel::json
