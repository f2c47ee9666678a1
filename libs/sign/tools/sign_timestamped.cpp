// sign-timestamped: signs a document with a time-stamp from an authority
// that a command stands for.
//   sign-timestamped IN OUT ID PASSWORD COMMAND [ARG...]
//     signs IN in a new invisible field with the digital ID (a .p12 file)
//     and writes OUT; each time-stamp request goes to COMMAND (run without
//     a shell) on its standard input, and its standard output is the
//     authority's answer: within 10 s, at most 4 MiB.
// No program of ours supplies a time-stamp authority; this one lets the
// tests drive one.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cos/document.h"
#include "platform/atomic_write.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sign/pdf.h"
#include "sign/pkcs12.h"
#include "sign/timestamp.h"

using namespace tavrel;

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "sign-timestamped: %s\n", message.c_str());
  return 1;
}

// A private folder for one request, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/sign-timestamped-XXXXXX";
    if (::mkdtemp(templ.data())) path_ = templ;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class CommandTransport : public sign::pdf::TimestampTransport {
 public:
  explicit CommandTransport(std::vector<std::string> argv) : argv_(std::move(argv)) {}

  sign::SignResult<sign::Bytes> request(sign::ByteView query) override {
    const Scratch scratch;
    if (scratch.path().empty()) return std::unexpected(sign::SignError::failed("cannot make a temporary folder"));
    const auto file = scratch.path() / "query.tsq";
    if (auto written = platform::write_file_atomically(
            file, std::string_view(reinterpret_cast<const char*>(query.data()), query.size()));
        !written)
      return std::unexpected(sign::SignError::failed("cannot write the request: " + written.error().display()));
    platform::RunOptions options;
    options.time_limit = std::chrono::seconds(10);
    options.output_limit = sign::timestamp::kResponseLimit + 1;
    options.input_file = file.string();
    auto run = platform::run_captured(argv_, options);
    if (!run)
      return std::unexpected(
          sign::SignError::failed("the authority's command did not start: " + run.error().display()));
    if (!run->exit) return std::unexpected(sign::SignError::failed("the authority did not answer within 10 s"));
    if (run->exit->code != 0)
      return std::unexpected(sign::SignError::failed("the authority's command failed (" + run->exit->display() + ")"));
    if (run->out.size() > sign::timestamp::kResponseLimit)
      return std::unexpected(sign::SignError::failed("the authority's answer exceeds 4 MiB"));
    return sign::Bytes(run->out.begin(), run->out.end());
  }

 private:
  std::vector<std::string> argv_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs("usage: sign-timestamped IN OUT ID PASSWORD COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const std::string in = argv[1], out = argv[2], id_path = argv[3], password = argv[4];
  auto source = cos::map_file(in);
  if (!source) return fail("cannot read " + in);
  auto doc = cos::Document::open(*source);
  if (!doc) return fail(doc.error().display());
  auto id_bytes = platform::read_file_bytes(id_path, std::size_t{16} << 20);
  if (!id_bytes) return fail(id_bytes.error().display());
  auto id = sign::pkcs12::open(*id_bytes, password);
  if (!id) return fail(id.error().display());

  sign::pdf::SignOptions options;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  options.date = fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                             utc.tm_hour, utc.tm_min, utc.tm_sec);
  CommandTransport transport(std::vector<std::string>(argv + 5, argv + argc));
  auto signed_bytes = sign::pdf::sign_inner(*doc, *id, options, &transport);
  if (!signed_bytes) return fail(signed_bytes.error().display());
  auto written = platform::write_staged(out, [&](int fd) { return (*signed_bytes)->write_to(fd); });
  if (!written) return fail(written.error().text());
  return 0;
}
