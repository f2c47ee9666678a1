// The `tools`, `run` and `mcp` subcommands, run as child processes through
// the shell so that standard input and output can be redirected and closed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;

// Starts the built program anew for each check and compares its exit code, output and error text,
// mostly to the exact character. Each test owns a `Folder`, which is removed with its contents at
// the end, and fills it through `spill` or `write_pdf`. `cli` changes into that folder before it
// starts the program, so relative paths in arguments and scripts resolve there. It leaves the
// streams in .out and .err, which the next run overwrites. Tests that need a time limit or a pipe
// build their own command but follow the same pattern.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp replaces the X's in place, so it needs a string of its own that it may write to.
    std::string tmpl = (fs::temp_directory_path() / "tavrel-cli-run-XXXXXX").string();
    // The program's messages show resolved paths, and the tests compare them with this one, so
    // links in the temporary path are resolved here.
    path = fs::canonical(::mkdtemp(tmpl.data()));
  }
  ~Folder() {
    // Taking an error code keeps the removal from throwing, which in a destructor would end the
    // whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(std::string_view name) const { return path / name; }
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spill(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

struct ShellRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `tavrel-cli {args}` in `dir` through bash; `redirect` is appended to
// the command (such as "< requests").
ShellRun cli(const Folder& dir, const std::vector<std::string>& args, const std::string& redirect = "< /dev/null") {
  // Arguments are quoted one by one, while `redirect` is appended bare so that the shell reads it
  // as syntax. The default gives the program an empty input, so it can't wait for a terminal.
  std::string command = "cd " + quote(dir.path.string()) + " && " + quote(TAVREL_CLI);
  for (const std::string& a : args) command += " " + quote(a);
  command += " " + redirect + " > .out 2> .err";
  // std::system hands the line to sh, which starts bash, so the whole command is quoted a second
  // time on top of the quoting of its arguments.
  const int status = std::system(("bash -c " + quote(command)).c_str());
  ShellRun r;
  // A child ended by a signal has no exit code and is reported as -1, which no expected code
  // matches.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(dir / ".out");
  r.err = slurp(dir / ".err");
  return r;
}

void write_pdf(const fs::path& path, int pages = 1) {
  const cos::SharedBuffer pdf = engine::testing::make_pdf(pages, "/Title (Fixture)");
  spill(path, std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
}

// Only exit code 0 passes, and qpdf also uses other codes for mere warnings, so a file with
// warnings fails.
bool qpdf_check(const fs::path& path) {
  return std::system(("qpdf --check " + quote(path.string()) + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(ToolsCommand, ListsTheWholeCatalogue) {
  Folder dir;
  const ShellRun r = cli(dir, {"tools"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto list = json::parse_array(r.out);
  ASSERT_TRUE(list) << r.out.substr(0, 200);
  // The total has to be raised or lowered whenever a tool is added or removed.
  ASSERT_EQ(list->size(), 144u);
  for (const json::Value& tool : *list) {
    // Joining the keys checks their names, number and order at once. "command" must be present
    // even for a tool without one, where it is null, as the second entry shows below.
    std::string keys;
    for (const json::Member& m : *tool.as_object()) keys += m.key + " ";
    EXPECT_EQ(keys, "command description input_schema name read_only ") << json::write(tool["name"]);
  }
  EXPECT_EQ((*list)[0]["name"], json::Value("doc_open"));
  EXPECT_EQ((*list)[0]["command"], json::Value("file.open"));
  EXPECT_EQ((*list)[1]["command"], json::Value());
  // Two-space indentation, and words after the subcommand are ignored.
  EXPECT_TRUE(r.out.starts_with("[\n  {\n    \"command\": \"file.open\",")) << r.out.substr(0, 80);
  EXPECT_EQ(cli(dir, {"tools", "--anything"}).out, r.out);
}

TEST(RunCommand, OneToolWithKeyValueArguments) {
  Folder dir;
  write_pdf(dir / "F.pdf", 3);
  ShellRun r = cli(dir, {"run", "doc_open", "path=F.pdf"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The answer repeats the path as it was typed, "F.pdf", since no root was given.
  EXPECT_EQ(r.out,
            "{\n  \"dirty\": false,\n  \"doc\": 1,\n  \"editable\": true,\n  \"encrypted\": false,\n"
            "  \"name\": \"F.pdf\",\n  \"pages\": 3,\n  \"path\": \"F.pdf\",\n  \"read_only_reason\": null,\n"
            "  \"redo\": null,\n  \"undo\": null\n}\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A value is read as JSON if it parses and as plain text otherwise: path=F.pdf is text, path=3
  // is a number and is refused, and path="3" is the string 3.
  const Case cases[] = {
      {{"run", "doc_open", "F.pdf"}, "tavrel-cli: run: expected key=value, got \"F.pdf\"\n"},
      {{"run", "doc_open", "a\"b"}, "tavrel-cli: run: expected key=value, got \"a\\\"b\"\n"},
      {{"run", "--out", "x.png"}, "tavrel-cli: run: missing tool name (see `tavrel-cli tools`)\n"},
      {{"run"}, "tavrel-cli: run: missing tool name (see `tavrel-cli tools`)\n"},
      {{"run", "doc_opne"}, "tavrel-cli: unknown tool \"doc_opne\"\n"},
      {{"run", "doc_open", "path="}, "tavrel-cli: : No such file or directory (os error 2)\n"},
      {{"run", "doc_open", "path=3"}, "tavrel-cli: path must be a string\n"},
      {{"run", "doc_open", "path=\"3\""}, "tavrel-cli: 3: No such file or directory (os error 2)\n"},
      {{"run", "page_rotate", "doc=1", "pages=[1,2]", "degrees=90"},
       "tavrel-cli: no open document with id 1 (see doc_list)\n"},
      {{"run", "doc_list", "--bogus", "1"}, "tavrel-cli: run: unknown option --bogus\n"},
      {{"run", "--root", "missing", "doc_list"},
       "tavrel-cli: --root missing: No such file or directory (os error 2)\n"},
      {{"run", "--root", "F.pdf", "doc_list"}, "tavrel-cli: --root F.pdf: the root must be a folder\n"},
      {{"run", "--root", ".", "doc_open", "path=../F.pdf"},
       "tavrel-cli: ../F.pdf is outside the allowed directory " + dir.path.string() + "\n"},
  };
  // Each case is a new process with a new session, so no document is open and page_rotate can't
  // find id 1 even though doc_open succeeded above.
  for (const Case& c : cases) {
    r = cli(dir, c.args);
    EXPECT_EQ(r.code, 1) << c.args.back();
    EXPECT_EQ(r.err, c.error) << c.args.back();
    // A failed run prints nothing on standard output, so its reader never gets half an answer.
    EXPECT_EQ(r.out, "") << c.args.back();
  }
}

TEST(RunCommand, ScriptsShareOneSession) {
  Folder dir;
  write_pdf(dir / "F.pdf", 2);
  const std::string source = slurp(dir / "F.pdf");
  // The first save writes a whole new file at out/G.pdf, in a folder that doesn't exist yet. From
  // then on that file is the document's own path, so the second save, which names none, appends to
  // it.
  spill(dir / "save.json", R"([{"tool": "doc_open", "args": {"path": "F.pdf"}},
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Title", "value": "Saved"}},
    {"tool": "doc_save", "args": {"doc": 1, "path": "out/G.pdf"}},
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Author", "value": "Me"}},
    {"tool": "doc_save", "args": {"doc": 1}},
    {"tool": "doc_close", "args": {"doc": 1}}])");
  ShellRun r = cli(dir, {"run", "--root", ".", "--script", "save.json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"incremental\": false,\n  \"path\": \"" + (dir / "out/G.pdf").string() + "\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"incremental\": true"), std::string::npos) << r.out;
  EXPECT_TRUE(qpdf_check(dir / "out/G.pdf"));
  // Both saves went to the new path, so the file that was opened must be unchanged byte for byte.
  EXPECT_EQ(slurp(dir / "F.pdf"), source);

  // Saving to the document's own path appends an update: the earlier file
  // is a prefix of the new one.
  spill(dir / "own.json", R"([{"tool": "doc_open", "args": {"path": "F.pdf"}},
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Title", "value": "In place"}},
    {"tool": "doc_save", "args": {"doc": 1}}])");
  r = cli(dir, {"run", "--script", "own.json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string updated = slurp(dir / "F.pdf");
  // The update must add bytes. Stopping here if it didn't also keeps the prefix comparisons below
  // meaningful.
  ASSERT_GT(updated.size(), source.size());
  spill(dir / "F.orig", source);
  // With -n, cmp looks at just the first source.size() bytes, the part that must have stayed the
  // same, and ignores the appended update.
  EXPECT_EQ(std::system(("cmp -s -n " + std::to_string(source.size()) + " " + quote((dir / "F.orig").string()) + " " +
                         quote((dir / "F.pdf").string()))
                            .c_str()),
            0);
  EXPECT_EQ(updated.substr(0, source.size()), source);
  EXPECT_TRUE(qpdf_check(dir / "F.pdf"));

  struct Case {
    std::string script;
    std::string out;
    std::string error;
  };
  // Steps before the failing one keep their output, so doc_list's answer is printed even though
  // step 2 fails. A script that is not a JSON array is refused before any step runs, and an empty
  // array succeeds with no output.
  const Case cases[] = {
      {R"([{"tool": "doc_list", "args": {}}, {"args": {}}])", "{\n  \"documents\": []\n}\n",
       "tavrel-cli: step 2: missing \"tool\"\n"},
      {R"([{"tool": "doc_list"}, {"tool": "doc_list", "args": 3}])", "{\n  \"documents\": []\n}\n",
       "tavrel-cli: step 2 (doc_list): arguments must be a JSON object\n"},
      {R"([{"tool": "doc_open", "args": {"path": "F.pdf"}}, {"tool": "doc_set_info", "args": {"doc": 1, "key": "K", "value": "v"}}, {"tool": "doc_close", "args": {"doc": 1}}])",
       "",
       "tavrel-cli: step 3 (doc_close): the document has unsaved changes: save it with doc_save, or pass "
       "discard_changes: true\n"},
      {"{}", "", "tavrel-cli: s.json: invalid type: map, expected a sequence at line 1 column 1\n"},
      {"[]\n[]", "", "tavrel-cli: s.json: trailing characters at line 2 column 1\n"},
      {"[]", "", ""},
  };
  for (const Case& c : cases) {
    spill(dir / "s.json", c.script);
    r = cli(dir, {"run", "--script", "s.json"});
    EXPECT_EQ(r.err, c.error) << c.script;
    EXPECT_EQ(r.code, c.error.empty() ? 0 : 1) << c.script;
    // An empty `out` means that the output is not compared; the case with unsaved changes, for
    // one, prints the answers of its first two steps.
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.script;
    }
  }
  r = cli(dir, {"run", "--script", "none.json"});
  EXPECT_EQ(r.err, "tavrel-cli: none.json: No such file or directory (os error 2)\n");
  // A script that is no regular file is refused at once; a FIFO no one
  // writes to must not hold the run (timeout ends it with 124 after 2 s).
  ASSERT_EQ(::mkfifo((dir / "steps.fifo").c_str(), 0600), 0);
  // The three stand for a pipe that would block, a folder, and a device whose content never ends.
  for (const std::string script : {"steps.fifo", ".", "/dev/zero"}) {
    const std::string command = "cd " + quote(dir.path.string()) + " && timeout 2 " + quote(TAVREL_CLI) +
                                " run --script " + quote(script) + " < /dev/null > .out 2> .err";
    const int status = std::system(("bash -c " + quote(command)).c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << script;
    EXPECT_EQ(slurp(dir / ".err"), "tavrel-cli: " + script + " is not a regular file\n");
  }
}

TEST(McpCommand, ExitCodesAndBanner) {
  Folder dir;
  spill(dir / "ping", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  ShellRun r = cli(dir, {"mcp"}, "< ping");
  EXPECT_EQ(r.code, 0);
  // Standard output carries protocol messages alone, one on each line; the banner goes to standard
  // error so that it can't disturb a client. The end of the input is the normal way to stop and
  // gives code 0.
  EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(r.err, "tavrel-cli: MCP server on stdio (protocol 2025-06-18); close stdin to stop\n");
  r = cli(dir, {"mcp", "--compact"}, "< ping");
  EXPECT_EQ(r.err, "tavrel-cli: MCP server on stdio (protocol 2025-06-18, compact tool list); close stdin to stop\n");

  // The byte 0xff can't occur in UTF-8. The valid request before it is still answered, and then
  // the server stops with a failure.
  spill(dir / "bad", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"p\xff\"}\n");
  r = cli(dir, {"mcp"}, "< bad");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  // The banner comes first in the error text, so only the end is compared.
  EXPECT_TRUE(r.err.ends_with("tavrel-cli: stream did not contain valid UTF-8\n")) << r.err;

  // A reader that goes away: the server ends with a failure.
  std::string many;
  // head leaves after one byte, so twenty full tool lists are far more than the pipe can hold, and
  // the server is sure to write to a closed one.
  for (int i = 0; i < 20; ++i)
    many += "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"tools/list\"}\n";
  spill(dir / "many", many);
  // PIPESTATUS[0] is the server's own code, where $? would give that of head. It exists in bash
  // but not in plain sh.
  const std::string command = "cd " + quote(dir.path.string()) + " && " + quote(TAVREL_CLI) +
                              " mcp < many 2> .err | head -c 1 > /dev/null; echo ${PIPESTATUS[0]} > .code";
  // This 0 comes from the final echo and says nothing about the server, whose code is read from
  // the .code file.
  ASSERT_EQ(std::system(("bash -c " + quote(command)).c_str()), 0);
  EXPECT_EQ(slurp(dir / ".code"), "1\n");
  EXPECT_TRUE(slurp(dir / ".err").ends_with("tavrel-cli: Broken pipe (os error 32)\n")) << slurp(dir / ".err");

  r = cli(dir, {"mcp", "--root"}, "< ping");
  // The exact match also shows that no banner was printed: options are checked before the server
  // starts.
  EXPECT_EQ(r.err, "tavrel-cli: mcp: --root needs a directory value\n");
  EXPECT_EQ(r.code, 1);
  r = cli(dir, {"mcp", "--bogus"}, "< ping");
  EXPECT_EQ(r.err, "tavrel-cli: mcp: unknown option --bogus\n");
}

}  // namespace
}  // namespace tavrel::cli
