// The catalogue checker as developers run it.
#include <gtest/gtest.h>

#include "corpus.h"
#include "platform/process.h"

namespace {

using tavrel::cos::testing::TempDir;
using tavrel::cos::testing::write_file;

struct ProgramRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args` after its own path and keeps its exit code and both output streams.
// A run that cannot start, or that ends without an exit code, records a test failure and returns
// the defaults, whose code -1 matches none of the codes expected below.
ProgramRun run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TAVREL_CATALOG};
  argv.insert(argv.end(), args.begin(), args.end());
  tavrel::platform::RunOptions options;
  options.capture_errors = true;
  auto r = tavrel::platform::run_captured(argv, options);
  if (!r || !r->exit || !r->exit->code) {
    ADD_FAILURE() << "tavrel-catalog did not run to its end";
    return {};
  }
  return {*r->exit->code, r->out, r->err};
}

TEST(CatalogProgram, CheckPrintsEachRejectionAsTheLogDoes) {
  TempDir dir;
  write_file(dir / "de.txt",
             "# German\n"
             "\tOpen…\tÖffnen\n"
             "\tClose\tSchließen\n"
             "\tClose\tZu\n"
             "@plural\t{n} page|{n} pages\t{n} Seite|{n} Seiten|{n} Seiten\n"
             "@foo\tA\tB\n");
  const ProgramRun r = run({"check", "de", (dir / "de.txt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.out,
      "de interface catalog: line 2: trailing ellipsis differs from the English source; that entry shows in English\n"
      "de interface catalog: line 4: duplicate key \"\" / \"Close\"; that entry shows in English\n"
      "de interface catalog: line 5: expected 2 nonempty plural forms; that entry shows in English\n"
      "de interface catalog: line 6: unknown reserved context \"@foo\"; that entry shows in English\n");
}

TEST(CatalogProgram, CleanArabicCatalogueAndThePseudoLocalesPass) {
  TempDir dir;
  // The upper-case AR given below shows that the case of a code does not matter. The plural row
  // carries six forms, the number Arabic needs.
  write_file(dir / "ar.txt",
             "# Arabic\n"
             "\tSave {name}\tاحفظ {name}\n"
             "\tFile name:\tاسم الملف:\n"
             "@plural\t{n} page|{n} pages\t{n} 0|{n} 1|{n} 2|{n} 3|{n} 4|{n} 5\n");
  ProgramRun r = run({"check", "AR", (dir / "ar.txt").string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");

  for (const char* code : {"en-xa", "ar-xb"}) {
    const ProgramRun pseudo = run({"pseudo", code});
    ASSERT_EQ(pseudo.code, 0) << code;
    EXPECT_TRUE(pseudo.out.starts_with(std::string("# ") + code)) << code;
    // The printed catalogue goes back through the checker, so the generator has to satisfy the
    // same rules as a translated file.
    write_file(dir / "pseudo.txt", pseudo.out);
    r = run({"check", code, (dir / "pseudo.txt").string()});
    EXPECT_EQ(r.code, 0) << code;
    EXPECT_EQ(r.out, "") << code;
  }
}

TEST(CatalogProgram, UsageErrors) {
  TempDir dir;
  write_file(dir / "x.txt", "");
  // x.txt exists but is empty, so the cases that name it fail for the code or the command and not
  // for the file. German is a known language but no pseudo-locale, hence the failure of pseudo
  // with it.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"check", "xx", (dir / "x.txt").string()},
      {"check", "de"},
      {"pseudo", "de"},
      {"pseudo"},
      {"lint", "de", (dir / "x.txt").string()},
      {"check", "de", (dir / "missing.txt").string()},
  };
  for (const auto& args : cases) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
