// The error of the whole object layer, with the exact texts shown to users.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "cos/ref.h"

namespace tavrel::cos {

class CosError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    NotPdf,
    Syntax,
    Missing,
    NotDictionary,
    Decode,
    PasswordRequired,
    WrongPassword,
    Unsupported,
    LockPoisoned,
    ReadOnly,
    Truncated,
    Io,
  };

  static CosError not_pdf() { return CosError(Kind::NotPdf); }
  static CosError syntax(std::uint64_t offset, std::string message) {
    CosError e(Kind::Syntax);
    e.offset_ = offset;
    e.message_ = std::move(message);
    return e;
  }
  static CosError missing(std::uint32_t num) {
    CosError e(Kind::Missing);
    e.ref_ = ObjRef{num, 0};
    return e;
  }
  static CosError not_dictionary(ObjRef ref) {
    CosError e(Kind::NotDictionary);
    e.ref_ = ref;
    return e;
  }
  static CosError decode(std::string message) {
    CosError e(Kind::Decode);
    e.message_ = std::move(message);
    return e;
  }
  // The mapped source file shrank under the document: its bytes are gone.
  static CosError truncated() { return CosError(Kind::Truncated); }
  // A write to the destination failed with this system error number.
  static CosError io(int error) {
    CosError e(Kind::Io);
    e.offset_ = static_cast<std::uint64_t>(error);
    return e;
  }
  static CosError password_required() { return CosError(Kind::PasswordRequired); }
  static CosError wrong_password() { return CosError(Kind::WrongPassword); }
  static CosError unsupported(std::string message) {
    CosError e(Kind::Unsupported);
    e.message_ = std::move(message);
    return e;
  }
  static CosError lock_poisoned() { return CosError(Kind::LockPoisoned); }
  static CosError read_only() { return CosError(Kind::ReadOnly); }

  Kind kind() const { return kind_; }
  // Syntax: the byte offset.
  std::uint64_t offset() const { return offset_; }
  // Syntax, Decode, Unsupported: the message.
  const std::string& message() const { return message_; }
  // Missing: the object number; NotDictionary: the reference.
  std::uint32_t object_number() const { return ref_.num; }
  ObjRef ref() const { return ref_; }

  std::string display() const;

  bool operator==(const CosError&) const = default;

 private:
  explicit CosError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::uint64_t offset_ = 0;
  ObjRef ref_{};
  std::string message_;
};

template <class T>
using CosResult = std::expected<T, CosError>;

}  // namespace tavrel::cos
