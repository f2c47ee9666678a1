// The error of the keys-and-certificates code and of the PDF signature code,
// with the exact texts shown to users, and the byte types they share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/error.h"

namespace tavrel::sign {

// Owned bytes, and a borrowed view of bytes that someone else owns.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

class SignError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    // Bad input data: "malformed data: {message}".
    Malformed,
    // Valid but unsupported algorithms, curves and sizes: "not supported: {message}".
    NotSupported,
    // A wrong password: "the password is incorrect". Callers test the kind.
    BadPassword,
    // A library, the random source or the certificate store failed: the message alone.
    Failed,
    // The document or request does not allow the operation: the message alone.
    Invalid,
    // An object-layer error passed through: its own text.
    Cos,
  };

  static SignError malformed(std::string message) { return {Kind::Malformed, std::move(message)}; }
  static SignError not_supported(std::string message) { return {Kind::NotSupported, std::move(message)}; }
  static SignError bad_password() { return {Kind::BadPassword, {}}; }
  static SignError failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  static SignError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
  static SignError from_cos(cos::CosError error) {
    SignError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // The message of the kinds that carry one; empty for the others.
  const std::string& message() const { return message_; }
  // The wrapped error of the Cos kind.
  const cos::CosError* cos_error() const { return cos_ ? &*cos_ : nullptr; }

  std::string display() const;

  bool operator==(const SignError&) const = default;

 private:
  SignError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
  std::optional<cos::CosError> cos_;
};

template <class T>
using SignResult = std::expected<T, SignError>;

}  // namespace tavrel::sign
