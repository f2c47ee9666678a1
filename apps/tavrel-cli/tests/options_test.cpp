// The option grammar and the small parsers every subcommand shares.
#include <gtest/gtest.h>

#include <array>

#include "cli.h"

namespace tavrel::cli {
namespace {

// Pins down how command-line tokens are checked, looked up and turned into values, and how errors
// are worded. Checking an option list and reading it are separate steps: validate_options reports
// unknown names and a bad --root, while flag and positional later pick values out of the same
// tokens without a table. The number parsers return an empty optional on bad input, and page_list
// turns such a failure into a message that quotes the piece at fault. The table here has three
// options that take a value and one, --edit, that does not.
constexpr std::array<OptionSpec, 4> kTable{{{"--root"}, {"--out"}, {"--page"}, {"--edit", false}}};

TEST(CliOptions, Grammar) {
  struct Case {
    std::vector<std::string> tokens;
    std::string error;  // empty: accepted
  };
  // Names are matched as whole, case-sensitive tokens, so --page=2 and --Page are unknown. A
  // single dash starts no option, but a bare double dash is refused. In the last row the first
  // --root stands as the value of --out and still gives the --root error, since the token after it
  // begins with two dashes.
  const Case cases[] = {
      {{"a.pdf", "--out", "x.png"}, ""},
      {{"a.pdf", "--out", "x.png", "--size", "3"}, "render: unknown option --size"},
      {{"a.pdf", "--page=2"}, "render: unknown option --page=2"},
      {{"a.pdf", "--Page", "2"}, "render: unknown option --Page"},
      // A value is never taken for an option, even when it looks like one.
      {{"a.pdf", "--out", "--size"}, ""},
      // A value-taking option in last place passes; the subcommand sees it absent.
      {{"a.pdf", "--page"}, ""},
      // Options without a value take one token only.
      {{"a.pdf", "--edit", "--size"}, "render: unknown option --size"},
      {{"-", "-x", "--", "a.pdf"}, "render: unknown option --"},
      {{"--root", "dir", "a.pdf"}, ""},
      {{"--root", "-", "a.pdf"}, ""},
      {{"--root"}, "render: --root needs a directory value"},
      {{"--root", ""}, "render: --root needs a directory value"},
      {{"--root", "--out"}, "render: --root needs a directory value"},
      {{"--root", "a", "--root", "b"}, "render: --root may only be supplied once"},
      {{"--out", "--root", "--root", "a"}, "render: --root needs a directory value"},
  };
  for (const Case& c : cases) {
    auto r = validate_options("render", c.tokens, kTable);
    EXPECT_EQ(r ? std::string() : r.error().display(), c.error) << c.tokens.back();
  }
}

TEST(CliOptions, FlagAndPositional) {
  // The first occurrence of a repeated option wins, so --page gives 2, and --dpi in last place has
  // no value to give. positional drops each token starting with two dashes together with the one
  // after it, which is why x vanishes after the bare double dash below.
  const std::vector<std::string> tokens{"a.pdf", "--out", "--x", "b.pdf", "--page", "2", "--page", "3", "c", "--dpi"};
  EXPECT_EQ(flag(tokens, "--out"), "--x");
  EXPECT_EQ(flag(tokens, "--page"), "2");
  EXPECT_EQ(flag(tokens, "--dpi"), std::nullopt);
  EXPECT_EQ(flag(tokens, "--json"), std::nullopt);
  EXPECT_EQ(positional(tokens), (std::vector<std::string>{"a.pdf", "b.pdf", "c"}));
  EXPECT_EQ(positional(std::vector<std::string>{"-", "--", "x", "-y"}), (std::vector<std::string>{"-", "-y"}));
}

TEST(CliOptions, Numbers) {
  EXPECT_EQ(parse_page_number("+3"), 3u);
  // This is the largest 64-bit value. One more must fail instead of wrapping round to 0.
  EXPECT_EQ(parse_page_number("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"", "+", "-", "-3", "18446744073709551616", " 3", "3 ", "0x3", "++3"})
    EXPECT_EQ(parse_page_number(bad), std::nullopt) << bad;

  EXPECT_EQ(parse_float("96"), 96.0f);
  EXPECT_EQ(parse_float("+1.5e2"), 150.0f);
  EXPECT_EQ(parse_float("-.5"), -0.5f);
  // A number too large for a float is accepted as infinity, so a caller that needs a finite value
  // has to check for it.
  EXPECT_EQ(parse_float("1e60"), std::numeric_limits<float>::infinity());
  for (const char* bad : {"", "+", "1e", "96dpi", "0x10", "+-1", " 96"})
    EXPECT_EQ(parse_float(bad), std::nullopt) << bad;

  // The text never uses an exponent and carries just the digits needed: 72.3f prints as 72.3, not
  // as the longer decimal value the float really holds.
  EXPECT_EQ(plain_float(96), "96");
  EXPECT_EQ(plain_float(0.5f), "0.5");
  EXPECT_EQ(plain_float(72.3f), "72.3");
  EXPECT_EQ(plain_float(100000), "100000");
  EXPECT_EQ(plain_float(1e-7f), "0.0000001");
}

TEST(CliOptions, PageList) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> pages;
    std::string error;
  };
  // Pages are typed from 1 and returned from 0, in the order given and with repeats kept: "1,3,2"
  // gives 0, 2, 1. Blanks around a number are ignored, yet the message quotes the piece untrimmed
  // and escaped, as the tab before x shows. An empty piece is an error, also after a trailing
  // comma.
  const Case cases[] = {
      {"1,3,2", {0, 2, 1}, ""},
      {"2,2", {1, 1}, ""},
      {" 4 ,\t+5 ", {3, 4}, ""},
      {"18446744073709551615", {18446744073709551614u}, ""},
      {"", {}, "bad page number \"\""},
      {"1,,2", {}, "bad page number \"\""},
      {"1,", {}, "bad page number \"\""},
      {"0", {}, "bad page number \"0\""},
      {"-1", {}, "bad page number \"-1\""},
      {"1-3", {}, "bad page number \"1-3\""},
      {"1 3", {}, "bad page number \"1 3\""},
      {"x", {}, "bad page number \"x\""},
      {"18446744073709551616", {}, "bad page number \"18446744073709551616\""},
      {"\tx", {}, "bad page number \"\\tx\""},
      {"2,\"a\\", {}, "bad page number \"\\\"a\\\\\""},
  };
  for (const Case& c : cases) {
    auto r = page_list(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, c.pages);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().display(), c.error);
    }
  }
}

TEST(CliOptions, ShortKey) {
  // The key is the first four words in lower case, joined by hyphens, with punctuation dropped.
  // Text without a word gives an empty key, and lowering the case covers letters outside ASCII.
  EXPECT_EQ(short_key("stream data could not be decoded: bad"), "stream-data-could-not");
  EXPECT_EQ(short_key("Not a PDF"), "not-a-pdf");
  EXPECT_EQ(short_key("the document is protected by a password"), "the-document-is-protected");
  EXPECT_EQ(short_key("the file is not a readable PDF: x"), "the-file-is-not");
  EXPECT_EQ(short_key("...!"), "");
  EXPECT_EQ(short_key(""), "");
  EXPECT_EQ(short_key("Über 2 Ⅻ"), "über-2-ⅻ");
}

TEST(CliOptions, FileStemAndErrors) {
  // Only the last suffix is removed, and a leading dot does not start one. A path that ends in no
  // file name, such as "/" or "a/..", comes back whole.
  EXPECT_EQ(file_stem("dir/report.final.pdf"), "report.final");
  EXPECT_EQ(file_stem(".hidden"), ".hidden");
  EXPECT_EQ(file_stem("noext"), "noext");
  EXPECT_EQ(file_stem("dir/"), "dir");
  EXPECT_EQ(file_stem("/"), "/");
  EXPECT_EQ(file_stem("a/.."), "a/..");
  EXPECT_EQ(CliError("info: missing file").display(), "info: missing file");
  // A closed pipe must stay distinguishable from other output failures, such as a full disk, which
  // share the same "stdout: " prefix.
  const CliError pipe = CliError::stdout_write(std::make_error_code(std::errc::broken_pipe));
  EXPECT_TRUE(pipe.broken_pipe());
  EXPECT_TRUE(pipe.display().starts_with("stdout: "));
  EXPECT_FALSE(CliError::stdout_write(std::make_error_code(std::errc::no_space_on_device)).broken_pipe());
  EXPECT_EQ(read("/nonexistent/x.pdf").error().display(), "/nonexistent/x.pdf: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavrel::cli
