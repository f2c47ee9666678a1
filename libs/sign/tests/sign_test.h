// Helpers of the signing library's tests: hexadecimal fixtures, error texts,
// certificates built from parts, files in a temporary folder, and running the
// openssl program as a peer.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corpus.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sign/der.h"
#include "sign/error.h"
#include "sign/keys.h"
#include "sign/private_key.h"
#include "sign/x509.h"

namespace tavrel::sign::testing {

// Bytes from hexadecimal text; blanks between the digits are ignored.
inline Bytes unhex(std::string_view text) {
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  Bytes out;
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\n') continue;
    if (high < 0) {
      high = value(c);
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + value(c)));
      high = -1;
    }
  }
  return out;
}

template <class Range>
std::string hex(const Range& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The bytes of a text (such as the output of a program).
inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline ByteView view(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// What a result shows: its value's text through `show`, or the error's display form.
template <class T, class Show>
std::string outcome(const SignResult<T>& r, Show show) {
  return r ? show(*r) : r.error().display();
}

// The one element of a buffer that the caller keeps alive.
inline der::Tlv element(const Bytes& bytes, bool ber = false) {
  auto t = der::Tlv::only(bytes, ber);
  if (!t) throw std::runtime_error("test fixture does not read: " + t.error().display());
  return *t;
}

// The parts of a certificate built here, each replaceable by a case.
struct Parts {
  std::optional<Bytes> version = der::tlv(der::context_constructed(0), der::uint(Bytes{2}));
  Bytes serial = der::uint(Bytes{0x01});
  Bytes algorithm = der::algorithm("1.2.840.113549.1.1.11", der::null());
  Bytes issuer = x509::Name::build("Test Issuer", "", "", "", "").der;
  Bytes validity = der::seq({der::Time{2024, 1, 1, 0, 0, 0}.encode(), der::Time{2034, 1, 1, 0, 0, 0}.encode()});
  Bytes subject = x509::Name::build("Test Signer", "", "", "", "").der;
  Bytes key = keys::PublicKey(keys::PublicKey::Ed25519{Bytes(32, 0x11)}).spki();
  std::vector<Bytes> extensions;
  std::vector<Bytes> tail;  // further TBS children after the key
  bool cut_after_serial = false;

  Bytes tbs() const {
    std::vector<Bytes> children;
    if (version) children.push_back(*version);
    children.push_back(serial);
    if (!cut_after_serial) {
      for (const Bytes* part : {&algorithm, &issuer, &validity, &subject, &key}) children.push_back(*part);
      if (!extensions.empty()) children.push_back(der::tlv(der::context_constructed(3), der::seq(extensions)));
      children.insert(children.end(), tail.begin(), tail.end());
    }
    return der::seq(children);
  }
  Bytes der() const { return der::seq({tbs(), algorithm, der::bit_string(Bytes(64, 0x5A))}); }
};

// One Extension: OID, the BOOLEAN's contents when given, the value.
inline Bytes extension(std::string_view oid, std::optional<Bytes> critical, const Bytes& value) {
  std::vector<Bytes> fields = {der::oid(oid)};
  if (critical) fields.push_back(der::tlv(der::kBoolean, *critical));
  fields.push_back(der::tlv(der::kOctetString, value));
  return der::seq(fields);
}

inline constexpr std::string_view kP256 = "1.2.840.10045.3.1.7";
inline constexpr std::string_view kP384 = "1.3.132.0.34";

// The value of a result the test needs; an error ends the test.
template <class T>
T must(SignResult<T> result) {
  if (!result) throw std::runtime_error(result.error().display());
  return std::move(*result);
}

// A key and its self-signed certificate.
struct Identity {
  keys::PrivateKey key;
  x509::Certificate cert;
};
inline Identity identity_of(keys::PrivateKey key, std::string_view name, const der::Time& start, ByteView serial) {
  x509::Certificate cert =
      must(x509::Certificate::self_signed(x509::Name::build(name, "", "", "", ""), key, start, 3, serial));
  return {std::move(key), std::move(cert)};
}
// A small identity: a new P-256 key and its self-signed certificate.
inline Identity identity(std::string_view name) {
  return identity_of(must(keys::PrivateKey::generate_p256()), name, der::Time{2024, 1, 2, 3, 4, 5}, Bytes{0x01});
}

// A PKCS #8 EC key of the scalar `d`: the curve in the algorithm when
// `alg_curve` is given, and `own_params` in the ECPrivateKey's [0] when
// given.
inline Bytes ec_pkcs8(ByteView d, std::optional<std::string_view> alg_curve,
                      std::optional<Bytes> own_params = std::nullopt) {
  std::vector<Bytes> alg = {der::oid("1.2.840.10045.2.1")};
  if (alg_curve) alg.push_back(der::oid(*alg_curve));
  std::vector<Bytes> ec = {der::uint(Bytes{1}), der::tlv(der::kOctetString, d)};
  if (own_params) ec.push_back(der::tlv(der::context_constructed(0), *own_params));
  return der::seq({der::uint(Bytes{0}), der::seq(alg), der::tlv(der::kOctetString, der::seq(ec))});
}

// One block of PEM text: the text from its BEGIN line to its END line, and
// the bytes its base64 holds.
struct PemBlock {
  std::string text;
  Bytes der;
};

// The blocks of `label` ("CERTIFICATE", "PUBLIC KEY") in PEM text, in order.
inline std::vector<PemBlock> pem_blocks(std::string_view text, std::string_view label) {
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  std::vector<PemBlock> out;
  for (std::size_t at = text.find(begin); at != std::string_view::npos; at = text.find(begin, at)) {
    const std::size_t stop = text.find(end, at);
    if (stop == std::string_view::npos) break;
    std::string letters;
    for (const char c : text.substr(at + begin.size(), stop - at - begin.size()))
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') letters += c;
    auto der = platform::base64_decode(letters);
    if (!der) throw std::runtime_error("test fixture has a PEM block that is not Base64");
    out.push_back(PemBlock{std::string(text.substr(at, stop + end.size() - at)) + "\n", std::move(*der)});
    at = stop;
  }
  return out;
}

// The certificates of the system's CA bundle (package ca-certificates).
inline std::vector<PemBlock> ca_bundle() {
  constexpr const char* kBundle = "/etc/ssl/certs/ca-certificates.crt";
  std::ifstream in(kBundle);
  if (!in) {
    ADD_FAILURE() << kBundle << " is missing (package ca-certificates)";
    return {};
  }
  const std::string bundle((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return pem_blocks(bundle, "CERTIFICATE");
}

// run(i) for every i below `count`, four at a time: openssl takes a while to
// start.
template <class Run>
void four_at_a_time(std::size_t count, Run run) {
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> runners;
  for (int t = 0; t < 4; ++t)
    runners.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) run(i);
    });
  for (auto& t : runners) t.join();
}

using cos::testing::TempDir;

// Writes the bytes to the file `name` of the folder; its path.
inline std::string write(const TempDir& dir, std::string_view name, ByteView bytes) {
  const auto path = dir / name;
  cos::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return path.string();
}

// The whole file; one that cannot be read ends the test.
inline Bytes read_file(const std::string& path) {
  auto bytes = platform::read_bytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return *bytes;
}

// The openssl program on the PATH.
inline std::string openssl_path() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const auto candidate = std::filesystem::path(dirs.substr(0, colon)) / "openssl";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  return "openssl";
}

struct OpensslRun {
  int code = -1;  // the exit code; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `openssl ARGS...` run to its end; a run that does not start fails the test.
inline OpensslRun openssl_run(std::vector<std::string> args) {
  args.insert(args.begin(), openssl_path());
  platform::RunOptions options;
  options.capture_errors = true;
  options.poll_interval = std::chrono::milliseconds(1);
  const auto run = platform::run_captured(args, options);
  if (!run) {
    ADD_FAILURE() << "openssl does not start: " << run.error().display();
    return {};
  }
  return {run->exit && run->exit->code ? *run->exit->code : -1, run->out, run->err};
}

// The standard output of `openssl ARGS...`; a failed run fails the test.
inline std::string openssl(std::vector<std::string> args) {
  const std::string command = args.empty() ? "" : args[0];
  OpensslRun run = openssl_run(std::move(args));
  if (run.code != 0) ADD_FAILURE() << "openssl " << command << " failed: " << run.err;
  return std::move(run.out);
}

// A time as openssl shows it: "Mar  5 14:07:09 2024 GMT".
inline std::string openssl_time(const der::Time& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???";
  return fmt::format("{} {:2} {:02}:{:02}:{:02} {} GMT", month, t.day, t.hour, t.minute, t.second, t.year);
}

}  // namespace tavrel::sign::testing
