// What several XFA tests share: documents written and read back, and
// programs run with their output captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "platform/process.h"

namespace tavrel::xfa::testing {

// The document written in full and opened again.
inline cos::Document reread(const cos::Document& doc) {
  auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)));
  EXPECT_TRUE(opened);
  return std::move(*opened);
}

struct Output {
  int status = -1;
  std::string out;
};

// A program run to its end; peers are named and found on PATH.
inline Output run(std::vector<std::string> argv) {
  if (argv[0].find('/') == std::string::npos)
    if (const auto found = platform::find_program(argv[0])) argv[0] = found->string();
  auto r = platform::run_captured(argv, {});
  if (!r || !r->exit) return {};
  return {r->exit->code.value_or(-1), r->out};
}

}  // namespace tavrel::xfa::testing
