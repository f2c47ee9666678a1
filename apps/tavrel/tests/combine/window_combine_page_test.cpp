// The combine page worked from its own toolbar and keys in the running
// program on a virtual X display: files chosen through "Add files…"
// (answered from TAVREL_PICKER_ANSWERS), moved and removed with keys, undone
// and redone, combined into "Combined.pdf" and saved, the saved pages in the
// list's order; in the table, sorted by name, protected files unlocked with
// one password and unreadable ones left out after asking, and a file whose
// permissions forbid assembling opened with its permissions password.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;

// A PDF of `pages` pages, each saying whose page it is ("two page 1").
void write_pdf(const fs::path& path, const std::string& name, int pages) {
  // bodies[n] becomes object n + 1, as the references show: the catalog is object 1 and points at
  // object 2, the page tree. The page tree's text stays empty for now because its /Kids list is
  // only known after the loop, but its slot must exist so that the pages start at object 3.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  // Each page takes two objects, the page and its content stream, and the one shared font follows
  // them all. With two pages, the pages are objects 3 and 5, their contents 4 and 6, and the font
  // 7, so the font must be appended last.
  const int font = 3 + 2 * pages;
  for (int i = 0; i < pages; ++i) {
    const int page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                     " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
    // The name goes unescaped into a PDF literal string, so it must hold no parentheses or
    // backslashes. This text is what expect_saved later looks for in pdftotext's output.
    const std::string content = "BT /F1 11 Tf 72 700 Td (" + name + " page " + std::to_string(i + 1) + ") Tj ET";
    // /Length counts the content alone; the line break before endstream is not part of the
    // stream's data.
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const cos::SharedBuffer bytes = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  // The stream is a temporary, so the file is flushed and closed when this statement ends, and
  // qpdf or the program can read it as soon as write_pdf returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The program started in `dir`, its pickers answered from the file
// "answers" there.
pid_t start_answered(const TempDir& dir, const fs::path& control) {
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  // The variable is set only around the start: the child inherits it, and nothing this test
  // process starts afterwards does. Each line of the answers file serves one dialog, with tabs
  // between several chosen files.
  const pid_t window = start({"--control", control.string()}, dir.path, dir / "out");
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  // The caller owns the process and has to end it with a quit request and finish(), as the tests
  // do.
  return window;
}

// Polls the state report until `done` accepts it and returns the last one read, also when the
// minute runs out. A timeout is not reported here, so callers check the returned report again,
// which lets them print the state the program was stuck in.
json::Value report_once(const fs::path& control, const std::function<bool(const json::Value&)>& done) {
  json::Value report;
  testing::within_a_minute([&] {
    report = testing::state_report(control);
    return done(report);
  });
  return report;
}

// Builds the array that a report's combine files are compared with. Order and repeated names both
// count, so a file that was split in two has to be listed twice.
json::Value names(std::vector<std::string> list) {
  json::Array out;
  for (std::string& n : list) out.emplace_back(std::move(n));
  return out;
}

// The name of the combine list's file at `i` in a state report, or "".
std::string file_at(const json::Value& report, std::size_t i) {
  // Both a report without a file list and an index past its end give "", so the polling conditions
  // can ask for row 15 before the list has grown that far.
  const json::Array* files = report["combine"]["files"].as_array();
  if (files == nullptr || i >= files->size()) return {};
  const std::string* name = (*files)[i].as_string();
  return name != nullptr ? *name : std::string();
}

// Clicks the first enabled clickable widget labelled exactly `label` (the
// page's toolbar and its empty state both offer "Add files…").
void click(const fs::path& control, const std::string& label) {
  std::optional<std::string> id;
  testing::within_a_minute([&] {
    // Labels are compared in full because the lookup may bring back longer ones: "Unlock" must not
    // press "Unlock…", nor "Combine" press "Combine the rest". A widget that is present but still
    // disabled keeps the loop waiting.
    for (const json::Value& w : testing::widgets(control, label)) {
      if (w["label"] == json::Value(label) && w["clickable"] == json::Value(true) &&
          w["enabled"] == json::Value(true)) {
        id = *w["id"].as_string();
        return true;
      }
    }
    return false;
  });
  // A fatal assertion in a helper leaves only the helper. It keeps the empty id from being read
  // below, while the calling test carries on to its own next check.
  ASSERT_TRUE(id) << label;
  ASSERT_EQ(ui(control, {"click", "id=" + *id}).code, 0) << label;
}

// `modifiers` is the text of a JSON array, such as ["alt"]; the default is an empty one.
void key(const fs::path& control, const std::string& name, const std::string& modifiers = "[]") {
  ASSERT_EQ(ui(control, {"key", "key=" + name, "modifiers=" + modifiers}).code, 0) << name;
}

// The saved file passes qpdf's check, has `pages` pages and shows `texts`
// in this order.
void expect_saved(const fs::path& file, int pages, const std::vector<std::string>& texts) {
  // peer_output hands back the word "failed" in place of output when the tool does not succeed, so
  // that is the value to rule out.
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", file.string()}), "failed");
  const std::string info = testing::peer_output({"/usr/bin/pdfinfo", file.string()});
  const std::size_t at_pages = info.find("Pages:");
  ASSERT_NE(at_pages, std::string::npos) << info;
  // "Pages:" is six characters long, so the number is read from just after the colon. stoi skips
  // the padding and stops at the end of the line: "Pages:   5" gives 5.
  EXPECT_EQ(std::stoi(info.substr(at_pages + 6)), pages) << info;
  const std::string text = testing::peer_output({"/usr/bin/pdftotext", file.string(), "-"});
  std::vector<std::size_t> at;
  for (const std::string& page : texts) {
    // Only the first occurrence is found, so each text should be unique in the document: "two page
    // 1" would also match inside "two page 10".
    at.push_back(text.find(page));
    EXPECT_NE(at.back(), std::string::npos) << page << "\n" << text;
  }
  // Positions that rise in the order of `texts` show that the pages were saved in that order.
  // Equal positions pass as sorted too, so listing a text twice would prove nothing.
  EXPECT_TRUE(std::ranges::is_sorted(at)) << text;
}

// Waits for the one combined document, saves it as the picker's
// "combined.pdf", keeps the state report in `state` and quits.
void save_combined_and_quit(const fs::path& control, pid_t window, const TempDir& dir, std::string& state) {
  // Combining runs in the program while the test goes on, so saving has to wait until the result
  // is open as a document. Before that, the save command would have nothing to act on.
  const json::Value report = report_once(control, [](const json::Value& r) {
    const json::Array* docs = r["documents"].as_array();
    return docs != nullptr && docs->size() == 1;
  });
  ASSERT_EQ(report["documents"].as_array()->size(), 1u) << json::write(report);
  // This dialog takes the second line of the answers file; the first was used up by "Add files…".
  // A test that opens another dialog in between needs another line.
  ASSERT_EQ(ui(control, {"command", "id=file.save_as"}).code, 0);
  testing::within_a_minute([&] { return fs::exists(dir / "combined.pdf"); });
  // The state has to be read before quitting, since the control channel ends with the program. If
  // an assertion above fails, `state` stays as the caller passed it.
  state = json::write(testing::state_report(control));
  ui(control, {"quit"});
  EXPECT_EQ(finish(window), 0) << read_all(dir / "out.err");
}

TEST(DesktopCombinePage, FilesAreArrangedWithKeysAndCombinedInListOrder) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write_pdf(dir / "three.pdf", "three", 3);
  write_pdf(dir / "two.pdf", "two", 2);
  ASSERT_TRUE(testing::write_png(dir / "picture.png", 60, 40));
  std::ofstream(dir / "answers") << (dir / "three.pdf").string() << "\t" << (dir / "two.pdf").string() << "\t"
                                 << (dir / "picture.png").string() << "\n"
                                 << (dir / "combined.pdf").string() << "\n";
  const fs::path control = dir / "control.json";
  const pid_t window = start_answered(dir, control);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  ASSERT_EQ(ui(control, {"command", "id=page.combine"}).code, 0);
  // The button is looked up again until it is there and disabled. An enabled "Combine" makes the
  // condition false, so the wait goes on and the test fails only when the minute is over.
  ASSERT_TRUE(testing::within_a_minute([&] {
    for (const json::Value& w : testing::widgets(control, "Combine")) {
      if (w["label"] == json::Value("Combine")) return w["enabled"] == json::Value(false);
    }
    return false;
  })) << "Combine starts disabled";
  click(control, "Add files…");
  const json::Value first = names({"three.pdf", "two.pdf", "picture.png"});
  json::Value report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == first; });
  ASSERT_EQ(report["combine"]["files"], first) << json::write(report);
  // The picture counts as one page: 3 + 2 + 1 = 6.
  EXPECT_FALSE(testing::widgets(control, "3 files · 6 pages · ").empty());

  // Down selects the first file, Alt+Down moves it, Right goes on with it
  // (the three cards share a row of the grid, where Down steps by rows),
  // Delete removes the one after.
  key(control, "ArrowDown");
  // Waiting for the selection before the next key matters, because Alt+Down acts on whatever is
  // selected when it arrives.
  report = report_once(control,
                       [](const json::Value& r) { return r["combine"]["selected"] == json::Value(json::Array{0}); });
  key(control, "ArrowDown", R"(["alt"])");
  const json::Value moved = names({"two.pdf", "three.pdf", "picture.png"});
  // three.pdf goes from index 0 to index 1 and two.pdf takes its place. The selection travels with
  // the moved file, which is why Right leads to index 2 next.
  report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == moved; });
  ASSERT_EQ(report["combine"]["files"], moved) << json::write(report);
  key(control, "ArrowRight");
  report = report_once(control,
                       [](const json::Value& r) { return r["combine"]["selected"] == json::Value(json::Array{2}); });
  ASSERT_EQ(report["combine"]["selected"], json::Value(json::Array{2})) << json::write(report);
  key(control, "Delete");
  const json::Value removed = names({"two.pdf", "three.pdf"});
  report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == removed; });
  ASSERT_EQ(report["combine"]["files"], removed) << json::write(report);
  ASSERT_EQ(ui(control, {"command", "id=edit.undo"}).code, 0);
  // Undo must bring back exactly the list from before the removal, picture included, and leave the
  // earlier move in place. That shows that moving and removing are separate steps.
  report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == moved; });
  ASSERT_EQ(report["combine"]["files"], moved) << json::write(report);
  ASSERT_EQ(ui(control, {"command", "id=edit.redo"}).code, 0);
  report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == removed; });
  ASSERT_EQ(report["combine"]["files"], removed) << json::write(report);

  click(control, "Combine");
  report = report_once(control, [](const json::Value& r) {
    const json::Array* docs = r["documents"].as_array();
    return docs != nullptr && docs->size() == 1 && (*docs)[0]["name"] == json::Value("Combined.pdf");
  });
  ASSERT_EQ(report["documents"].as_array()->size(), 1u) << json::write(report);
  EXPECT_EQ(report["combine"]["showing"], json::Value(false));
  EXPECT_EQ(report["notice"], json::Value("Combined 2 files"));

  ASSERT_EQ(ui(control, {"command", "id=file.save_as"}).code, 0);
  // The file can exist before the program has finished with it, so the wait also asks for the
  // document to be no longer dirty before the program is told to quit.
  report = report_once(control, [&](const json::Value& r) {
    const json::Array* docs = r["documents"].as_array();
    return docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(false) &&
           fs::exists(dir / "combined.pdf");
  });
  ASSERT_TRUE(fs::exists(dir / "combined.pdf")) << json::write(report);
  ui(control, {"quit"});
  EXPECT_EQ(finish(window), 0) << read_all(dir / "out.err");

  expect_saved(dir / "combined.pdf", 5, {"two page 1", "two page 2", "three page 1", "three page 2", "three page 3"});
}

TEST(DesktopCombinePage, TheTableSortsUnlocksAndLeavesOutUnreadableFiles) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  std::string chosen;
  // Joins the paths with tabs into one answer line, with no tab in front of the first. The order
  // of the calls is the order in which the files are expected to be chosen: b, c, d, a, then the
  // junk files.
  const auto add = [&](const fs::path& path) { chosen += (chosen.empty() ? "" : "\t") + path.string(); };
  for (const std::string name : {"b", "c", "d"}) {
    write_pdf(dir / (name + ".plain.pdf"), name, name == "c" ? 2 : 1);
    // Two open with "secret", one with another password.
    const std::string user = name == "d" ? "other" : "secret";
    // qpdf takes the user password, the owner password and the key length, then the input and
    // output files. Only the encrypted copy is added to the list; the plain one merely serves as
    // its source.
    ASSERT_NE(testing::peer_output({"/usr/bin/qpdf", "--encrypt", user, user + "-owner", "256", "--",
                                    (dir / (name + ".plain.pdf")).string(), (dir / (name + ".pdf")).string()}),
              "failed");
    add(dir / (name + ".pdf"));
  }
  write_pdf(dir / "a.pdf", "a", 1);
  add(dir / "a.pdf");
  for (int i = 0; i < 12; ++i) {
    const fs::path junk = dir / ("junk" + std::to_string(i) + ".pdf");
    // The name ends in .pdf but the contents are no PDF, so the file gets a row in the list and
    // then can't be read.
    std::ofstream(junk) << "not a pdf " << i;
    add(junk);
  }
  std::ofstream(dir / "answers") << chosen << "\n" << (dir / "combined.pdf").string() << "\n";
  const fs::path control = dir / "control.json";
  const pid_t window = start_answered(dir, control);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  ASSERT_EQ(ui(control, {"command", "id=page.combine"}).code, 0);
  click(control, "Add files…");
  json::Value report = report_once(control, [](const json::Value& r) {
    const json::Array* files = r["combine"]["files"].as_array();
    // Three protected files, a.pdf and twelve junk files make 16 rows.
    return files != nullptr && files->size() == 16;
  });
  ASSERT_EQ(report["combine"]["files"].as_array()->size(), 16u) << json::write(report);
  click(control, "List view");
  click(control, "File name");
  report = report_once(control, [](const json::Value& r) { return file_at(r, 0) == "a.pdf"; });
  ASSERT_EQ(file_at(report, 0), "a.pdf") << json::write(report);
  // The header's label now names the sort order, so the second click has to use the new label.
  // Descending puts the twelve junk files at 0 to 11, then d at 12, c at 13, b at 14 and a at 15.
  click(control, "File name, sorted ascending");
  report = report_once(control, [](const json::Value& r) { return file_at(r, 15) == "a.pdf"; });
  ASSERT_EQ(file_at(report, 15), "a.pdf") << json::write(report);

  // The three protected files selected, one password for all of them.
  key(control, "A", R"(["ctrl"])");
  click(control, "Unlock…");
  // Thirteen of the sixteen selected files need no password, so a count of three shows that the
  // prompt covers just the protected ones. It has to be open before the password is typed.
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(control, "Unlock 3 files").empty(); }));
  ASSERT_EQ(ui(control, {"type", "text=secret"}).code, 0);
  click(control, "Unlock");
  // b and c open with "secret" and d does not, hence two of three.
  report =
      report_once(control, [](const json::Value& r) { return r["notice"] == json::Value("Unlocked 2 of 3 files"); });
  ASSERT_EQ(report["notice"], json::Value("Unlocked 2 of 3 files")) << json::write(report);

  // d.pdf still waits for its password: up from the end (a, b, c) to it,
  // and out.
  for (int i = 0; i < 4; ++i) key(control, "ArrowUp");
  report = report_once(control,
                       [](const json::Value& r) { return r["combine"]["selected"] == json::Value(json::Array{12}); });
  ASSERT_EQ(file_at(report, 12), "d.pdf") << json::write(report);
  key(control, "Delete");
  report = report_once(control, [](const json::Value& r) {
    const json::Array* files = r["combine"]["files"].as_array();
    return files != nullptr && files->size() == 15;
  });
  ASSERT_EQ(report["combine"]["files"].as_array()->size(), 15u) << json::write(report);
  click(control, "Combine");
  // The question names some of the twelve unreadable files and sums up the rest; "and 4 more"
  // means that eight are listed.
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(control, "and 4 more").empty(); }));
  click(control, "Combine the rest");
  std::string state;
  // Stopping here on a failure matters: `state` would still be empty, and the search for the
  // password in it would pass without having checked anything.
  ASSERT_NO_FATAL_FAILURE(save_combined_and_quit(control, window, dir, state));

  // Descending names: c (2 pages), b, a; the password is nowhere kept.
  expect_saved(dir / "combined.pdf", 4, {"c page 1", "c page 2", "b page 1", "a page 1"});
  EXPECT_EQ(state.find("secret"), std::string::npos);
  // The walk comes after the program has ended, so files written on the way out are searched as
  // well. The answers file and the PDFs are passed over.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".pdf" || entry.path().filename() == "answers") {
      continue;
    }
    EXPECT_EQ(read_all(entry.path()).find("secret"), std::string::npos) << entry.path();
  }
}

TEST(DesktopCombinePage, AFileThatForbidsAssemblingIsCombinedWithItsPermissionsPassword) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write_pdf(dir / "kept.plain.pdf", "kept", 2);
  // Opens without a password; only the owner's allows taking its pages
  // (neither assembling nor changing it is allowed).
  ASSERT_NE(testing::peer_output({"/usr/bin/qpdf", "--encrypt", "", "perm", "256", "--modify=none", "--",
                                  (dir / "kept.plain.pdf").string(), (dir / "kept.pdf").string()}),
            "failed");
  write_pdf(dir / "open.pdf", "open", 1);
  std::ofstream(dir / "answers") << (dir / "kept.pdf").string() << "\t" << (dir / "open.pdf").string() << "\n"
                                 << (dir / "combined.pdf").string() << "\n";
  const fs::path control = dir / "control.json";
  const pid_t window = start_answered(dir, control);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  ASSERT_EQ(ui(control, {"command", "id=page.combine"}).code, 0);
  click(control, "Add files…");
  // open.pdf was chosen second, so its name at index 1 means that both files have arrived.
  json::Value report = report_once(control, [](const json::Value& r) { return file_at(r, 1) == "open.pdf"; });
  ASSERT_EQ(file_at(report, 0), "kept.pdf") << json::write(report);
  // The pointer reaches into `report`, so `report` must not be assigned again while it is in use.
  const json::Array* problems = report["combine"]["problems"].as_array();
  ASSERT_TRUE(problems != nullptr && !problems->empty()) << json::write(report);
  EXPECT_EQ((*problems)[0], json::Value("Its security settings don't allow copying pages")) << json::write(report);
  click(control, "List view");
  // The row's own link, which asks for the permissions password.
  click(control, "Unlock…");
  ASSERT_TRUE(testing::within_a_minute(
      [&] { return !testing::widgets(control, "Enter the permissions password to allow combining").empty(); }));
  ASSERT_EQ(ui(control, {"type", "text=perm"}).code, 0);
  click(control, "Unlock");
  // The link disappears once no row needs a password any more. Pressing "Combine" sooner could
  // catch kept.pdf while it is still restricted.
  ASSERT_TRUE(testing::within_a_minute([&] { return testing::widgets(control, "Unlock…").empty(); }));
  click(control, "Combine");
  std::string state;
  ASSERT_NO_FATAL_FAILURE(save_combined_and_quit(control, window, dir, state));

  expect_saved(dir / "combined.pdf", 3, {"kept page 1", "kept page 2", "open page 1"});
  // The quotes are part of the search because the bare letters also occur in longer words such as
  // "permissions", which the report may well contain.
  EXPECT_EQ(state.find("\"perm\""), std::string::npos);
}

TEST(DesktopCombineCards, PicturesArriveAndAnExpandedFileShowsAPageCardEach) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write_pdf(dir / "a.pdf", "a", 3);
  write_pdf(dir / "b.pdf", "b", 1);
  write_pdf(dir / "c.plain.pdf", "c", 1);
  ASSERT_NE(testing::peer_output({"/usr/bin/qpdf", "--encrypt", "secret", "secret-owner", "256", "--",
                                  (dir / "c.plain.pdf").string(), (dir / "c.pdf").string()}),
            "failed");
  write_pdf(dir / "d.pdf", "d", 2);
  std::string chosen;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
    chosen += (chosen.empty() ? "" : "\t") + (dir / name).string();
  }
  // One line is enough, since this test adds files but saves nothing.
  std::ofstream(dir / "answers") << chosen << "\n";
  const fs::path control = dir / "control.json";
  const pid_t window = start_answered(dir, control);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  ASSERT_EQ(ui(control, {"command", "id=page.combine"}).code, 0);
  click(control, "Add files…");
  // The open files' first pages are drawn; the locked one has none.
  const auto ready = [](const json::Value& t) {
    const std::string* s = t.as_string();
    return s != nullptr && s->starts_with("Ready { page: 0, ");
  };
  // Index 2 is left out of the wait: c.pdf is locked and gets no picture, so waiting for it would
  // use up the whole minute.
  json::Value report = report_once(control, [&](const json::Value& r) {
    const json::Array* t = r["combine"]["thumbnails"].as_array();
    return t != nullptr && t->size() == 4 && ready((*t)[0]) && ready((*t)[1]) && ready((*t)[3]);
  });
  const json::Array* thumbs = report["combine"]["thumbnails"].as_array();
  ASSERT_TRUE(thumbs != nullptr && thumbs->size() == 4) << json::write(report);
  for (const std::size_t i : {0u, 1u, 3u}) {
    EXPECT_TRUE(ready((*thumbs)[i])) << json::write(report);
    // Never more than 768 pixels a side.
    const std::string text = *(*thumbs)[i].as_string();
    // The numbers start right after "width: " and "height: ", 7 and 8 characters long, and stoi
    // stops at the first character that is no digit.
    const std::size_t w = text.find("width: ");
    const std::size_t h = text.find("height: ");
    ASSERT_NE(h, std::string::npos) << text;
    EXPECT_LE(std::stoi(text.substr(w + 7)), 768) << text;
    EXPECT_LE(std::stoi(text.substr(h + 8)), 768) << text;
  }
  // The report writes thumbnail states as text, so a missing picture is the string "None" and not
  // a JSON null.
  EXPECT_EQ((*thumbs)[2], json::Value("None")) << json::write(report);

  // Over a's card its buttons show: "Expand" makes a card of each page.
  const auto card = testing::rect_of(control, "a.pdf");
  ASSERT_TRUE(card);
  // A rectangle is left, top, right, bottom, so the middle is the mean of elements 0 and 2 across
  // and of 1 and 3 down.
  const double cx = ((*card)[0] + (*card)[2]) / 2;
  const double cy = ((*card)[1] + (*card)[3]) / 2;
  // The card's buttons appear under the pointer, so it has to be moved there before click() can
  // find "Expand".
  ASSERT_EQ(ui(control, {"move", "x=" + std::to_string(cx), "y=" + std::to_string(cy)}).code, 0);
  click(control, "Expand");
  report = report_once(control,
                       [](const json::Value& r) { return r["combine"]["expanded"] == json::Value(json::Array{0}); });
  ASSERT_EQ(report["combine"]["expanded"], json::Value(json::Array{0})) << json::write(report);
  for (const char* page : {"Page 1 \u00b7 a.pdf", "Page 2 \u00b7 a.pdf", "Page 3 \u00b7 a.pdf"}) {
    EXPECT_TRUE(testing::within_a_minute([&] { return testing::rect_of(control, page).has_value(); })) << page;
  }
  ui(control, {"quit"});
  EXPECT_EQ(finish(window), 0) << read_all(dir / "out.err");
}

// The centre of the card labelled `label`, or of its left edge's strip.
std::optional<std::array<double, 2>> on_card(const fs::path& control, const std::string& label, bool left_half) {
  std::optional<std::array<double, 4>> r;
  testing::within_a_minute([&] { return (r = testing::rect_of(control, label)).has_value(); });
  if (!r) return std::nullopt;
  // For a card from x 100 to 300 and y 50 to 250, the centre is (200, 150) and the left strip's
  // point (115, 150). The height is the same in both cases.
  const double x = left_half ? (*r)[0] + 15 : ((*r)[0] + (*r)[2]) / 2;
  return std::array<double, 2>{x, ((*r)[1] + (*r)[3]) / 2};
}

// Writes the point as the drag command takes it; to_string gives six decimals, so (115, 150)
// becomes "[115.000000,150.000000]".
std::string point(const std::array<double, 2>& p) {
  return "[" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "]";
}

TEST(DesktopCombinePage, CardsAreDraggedAndPagesPreviewed) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write_pdf(dir / "a.pdf", "a", 1);
  write_pdf(dir / "b.pdf", "b", 2);
  write_pdf(dir / "c.pdf", "c", 1);
  std::ofstream(dir / "answers") << (dir / "a.pdf").string() << "\t" << (dir / "b.pdf").string() << "\t"
                                 << (dir / "c.pdf").string() << "\n"
                                 << (dir / "combined.pdf").string() << "\n";
  const fs::path control = dir / "control.json";
  const pid_t window = start_answered(dir, control);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  ASSERT_EQ(ui(control, {"command", "id=page.combine"}).code, 0);
  click(control, "Add files…");
  const json::Value added = names({"a.pdf", "b.pdf", "c.pdf"});
  json::Value report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == added; });
  ASSERT_EQ(report["combine"]["files"], added) << json::write(report);

  // c's card dropped on a's left half goes in front of a.
  const auto drag = [&](const std::string& from, const std::string& to) {
    // The card is gripped at its centre and let go on the target's left strip, which means "in
    // front of". Both places are looked up afresh for each drag, since an earlier drop or an
    // expanded file moves the cards.
    const auto start_at = on_card(control, from, false);
    const auto end_at = on_card(control, to, true);
    ASSERT_TRUE(start_at && end_at) << from << " " << to;
    const testing::CliRun run = ui(control, {"drag", "from=" + point(*start_at), "to=" + point(*end_at), "steps=10"});
    ASSERT_EQ(run.code, 0) << run.err;
  };
  drag("c.pdf", "a.pdf");
  const json::Value moved = names({"c.pdf", "a.pdf", "b.pdf"});
  report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == moved; });
  ASSERT_EQ(report["combine"]["files"], moved) << json::write(report);

  // b's preview, a page on, and closed.
  const auto b = on_card(control, "b.pdf", false);
  ASSERT_TRUE(b);
  ASSERT_EQ(ui(control, {"click", "x=" + std::to_string((*b)[0]), "y=" + std::to_string((*b)[1] + 80)}).code, 0);
  click(control, "Preview");
  // Pages count from 1 here, unlike the thumbnails' "page: 0". Name and page are checked together,
  // so another file's preview doesn't pass.
  const auto previewing = [&](int page) {
    return report_once(control, [&](const json::Value& r) {
      return r["combine"]["preview"]["name"] == json::Value("b.pdf") &&
             r["combine"]["preview"]["page"] == json::Value(page);
    });
  };
  report = previewing(1);
  ASSERT_EQ(report["combine"]["preview"]["page"], json::Value(1)) << json::write(report);
  key(control, "ArrowRight");
  report = previewing(2);
  ASSERT_EQ(report["combine"]["preview"]["page"], json::Value(2)) << json::write(report);
  key(control, "Escape");
  report = report_once(control, [](const json::Value& r) { return r["combine"]["preview"].is_null(); });
  ASSERT_TRUE(report["combine"]["preview"].is_null()) << json::write(report);

  // b's second page in front of c.
  click(control, "Expand all");
  // The list is now c, a, b, and "Expand all" yields only index 2: b.pdf is the one file with more
  // than one page.
  report = report_once(control,
                       [](const json::Value& r) { return r["combine"]["expanded"] == json::Value(json::Array{2}); });
  ASSERT_EQ(report["combine"]["expanded"], json::Value(json::Array{2})) << json::write(report);
  drag("Page 2 \u00b7 b.pdf", "c.pdf");
  // Dragging a single page out splits its file into two entries of the same name: b's page 2 in
  // front, and what is left of b still at the end.
  const json::Value split = names({"b.pdf", "c.pdf", "a.pdf", "b.pdf"});
  report = report_once(control, [&](const json::Value& r) { return r["combine"]["files"] == split; });
  ASSERT_EQ(report["combine"]["files"], split) << json::write(report);

  click(control, "Combine");
  std::string state;
  save_combined_and_quit(control, window, dir, state);
  // Both entries are called b.pdf in the list, so only the page texts show which of them holds
  // page 2.
  expect_saved(dir / "combined.pdf", 4, {"b page 2", "c page 1", "a page 1", "b page 1"});
}

}  // namespace
}  // namespace tavrel::desktop
