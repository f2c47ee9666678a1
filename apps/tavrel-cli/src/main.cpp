/*
 * Passes the arguments, less the program name, to tavrel::cli::main and exits with its code.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "pages.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = tavrel::cli::main(args);
  if (tavrel::cli::work_abandoned()) {
    // _Exit skips destructors and exit handlers and need not flush stdio, so buffered output is
    // flushed first.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
