// How the savers encrypt what they write: the output security handler and
// the /Encrypt object that goes with it.
#pragma once

#include <optional>

#include "cos/document.h"

namespace tavrel::cos::writer {

class OutputCrypt {
 public:
  explicit OutputCrypt(const Document& doc)
      : handler_(doc.output_handler()), encrypt_number_(doc.output_encrypt_number()) {}

  // Whether the output is encrypted at all.
  bool active() const { return handler_ != nullptr; }
  const SharedHandler& handler() const { return handler_; }
  // Whether the object stored under `source_num` is written encrypted: every
  // object but the /Encrypt dictionary itself.
  bool encrypts(std::uint32_t source_num) const { return handler_ && encrypt_number_ != source_num; }
  // The encrypted copy of `object` for the number and generation it is
  // written under; only while active().
  Object seal(const Object& object, std::uint32_t num, std::uint16_t gen) const;

 private:
  SharedHandler handler_;
  std::optional<std::uint32_t> encrypt_number_;
};

}  // namespace tavrel::cos::writer
