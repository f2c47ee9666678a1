// The page dialogs in the running program on a virtual X display, driven by
// the console client and read back by the peer tools: a split into one file
// a page, page boxes set on pages of three sizes, even pages rotated and
// pages numbered, then saved.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::ui;

// Five pages reading "P1" to "P5": Letter with a crop 36 points in, A4,
// Letter turned landscape, and two more Letter pages.
cos::SharedBuffer five_sizes() {
  // Entry k - 1 belongs to page k. Only the first has a crop box, and its 36-point margins are
  // what the page boxes dialog is expected to read.
  const char* boxes[] = {"/MediaBox [0 0 612 792] /CropBox [36 36 576 756]", "/MediaBox [0 0 595 842]",
                         "/MediaBox [0 0 792 612]", "/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792]"};
  // Objects are numbered in the order they are added: catalog 1, page tree 2, font 3. Each page
  // then takes two numbers, itself and its contents, so the pages are the even numbers 4 to 12 in
  // /Kids.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 10 0 R 12 0 R] /Count 5 >>",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int k = 1; k <= 5; ++k) {
    // The contents come right after their page: for k = 3 the page is object 8 and its contents
    // are 5 + 2 × 2 = 9. Adding an object before the loop would shift all these numbers.
    bodies.push_back("<< /Type /Page /Parent 2 0 R " + std::string(boxes[k - 1]) +
                     " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * (k - 1)) +
                     " 0 R >>");
    const std::string text = "BT /F1 24 Tf 72 300 Td (P" + std::to_string(k) + ") Tj ET";
    // /Length counts the text alone, not the line break before endstream.
    bodies.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// Needed because pdftotext ends its output with line breaks and a form feed, which count as space
// here. The cast keeps bytes above 127 from reaching isspace as negative values.
std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
  return text;
}

// The open dialog's name in the state report; empty when none is open.
std::string dialog_of(const fs::path& control) {
  // A reply that can't be parsed gives "?", not an empty name, so that waiting for a dialog to
  // close doesn't take a failed query for success.
  const auto state = json::parse(ui(control, {"state"}).out);
  if (!state) return "?";
  const std::string* name = (*state)["dialog"].as_string();
  return name ? *name : std::string();
}

// A click fails while no such widget is drawn yet, so it is repeated until one succeeds. This lets
// a test click right after the command that opens the dialog.
bool clicked(const fs::path& control, const std::string& label) {
  return testing::within_a_minute([&] { return ui(control, {"click", "label=" + label}).code == 0; });
}

// Clicks the drop-down showing `shown`, then its entry `entry`.
::testing::AssertionResult choose(const fs::path& control, const std::string& shown, const std::string& entry) {
  std::optional<std::string> id;
  // The query can return other widgets with similar text, so the value must match exactly and the
  // role must be a ComboBox. Either string may be missing, hence the null checks.
  for (const json::Value& w : testing::widgets(control, shown)) {
    const std::string* value = w["value"].as_string();
    const std::string* role = w["role"].as_string();
    if (value != nullptr && *value == shown && role != nullptr && *role == "ComboBox") id = *w["id"].as_string();
  }
  if (!id) return ::testing::AssertionFailure() << "no list showing " << shown;
  // Clicks by id, since the text shown may match more than one widget. The entries are queried
  // only after this click has opened the list.
  const testing::CliRun open = ui(control, {"click", "id=" + *id});
  if (open.code != 0) return ::testing::AssertionFailure() << open.out << open.err;
  // Labels are matched in any case: "i, ii, iii" is also "I, II, III".
  std::optional<std::string> item;
  // Only the exact spelling is taken, and its id is clicked, so that the lower-case style can't
  // end up as the upper-case one.
  for (const json::Value& w : testing::widgets(control, entry)) {
    const std::string* label = w["label"].as_string();
    if (label != nullptr && *label == entry) item = *w["id"].as_string();
  }
  if (!item) return ::testing::AssertionFailure() << "no entry " << entry;
  const testing::CliRun pick = ui(control, {"click", "id=" + *item});
  if (pick.code != 0) return ::testing::AssertionFailure() << pick.out << pick.err;
  return ::testing::AssertionSuccess();
}

// Types `text` into the field labelled `label` in place of what it holds.
::testing::AssertionResult retype(const fs::path& control, const std::string& label, const std::string& text) {
  // The order matters: focus the field, select all it holds, then type over it. Without the
  // selection the new text would join the old. The text goes between quotes unescaped, so it must
  // not contain a quote or a backslash.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"focus", "label=" + label},
                                             {"key", "key=A", "modifiers=[\"command\"]"},
                                             {"type", "text=\"" + text + "\""}}) {
    const testing::CliRun run = ui(control, words);
    if (run.code != 0) return ::testing::AssertionFailure() << words[0] << ": " << run.out << run.err;
  }
  return ::testing::AssertionSuccess();
}

// "Page    2 CropBox:  36.00 ..." lines of pdfinfo -box: page → box.
std::map<int, std::array<double, 4>> boxes_of(const fs::path& pdf, const std::string& box) {
  // Each box is left, bottom, right and top in points, keyed by the page number from 1.
  std::map<int, std::array<double, 4>> out;
  // With a page range pdfinfo prints a line for each page, which is what the pattern relies on to
  // tell the pages apart.
  std::istringstream lines(testing::peer_output({"/usr/bin/pdfinfo", "-box", "-f", "1", "-l", "5", pdf.string()}));
  const std::regex line("Page +([0-9]+) " + box + ": +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)");
  std::string text;
  std::smatch m;
  while (std::getline(lines, text)) {
    if (std::regex_search(text, m, line))
      out[std::stoi(m[1])] = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
  }
  // A page whose line didn't match is simply absent, so callers check the size before they
  // compare.
  return out;
}

// Reads the "Page    2 rot:  90" lines in the same way. The caller compares the whole map, so a
// missing page fails too.
std::map<int, int> rotations_of(const fs::path& pdf) {
  std::map<int, int> out;
  std::istringstream lines(testing::peer_output({"/usr/bin/pdfinfo", "-f", "1", "-l", "5", pdf.string()}));
  const std::regex line("Page +([0-9]+) rot: +([0-9]+)");
  std::string text;
  std::smatch m;
  while (std::getline(lines, text)) {
    if (std::regex_search(text, m, line)) out[std::stoi(m[1])] = std::stoi(m[2]);
  }
  return out;
}

TEST(DesktopPageDialogs, SplitBoxesRotateAndNumberReachTheFiles) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "Report.pdf";
  {
    const cos::SharedBuffer bytes = five_sizes();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the program opens it.
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const fs::path parts = dir.path / "parts";
  fs::create_directories(parts);
  const fs::path answers = dir.path / "answers.txt";
  // The folder that the program takes in place of asking with a picker, written before it starts.
  std::ofstream(answers) << parts.string() << "\n";
  const char* kept = std::getenv("TAVREL_PICKER_ANSWERS");
  // Copied because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string kept_answers = kept ? kept : "";
  ::setenv("TAVREL_PICKER_ANSWERS", answers.c_str(), 1);
  const fs::path control = dir.path / "control.json";
  // The program inherits the environment as it is at this moment. The variable is therefore set
  // just before and put back right after, so later tests in this process don't see it.
  const pid_t window = testing::start({"--control", control.string(), pdf.string()}, dir.path, dir.path / "out");
  if (kept) {
    ::setenv("TAVREL_PICKER_ANSWERS", kept_answers.c_str(), 1);
  } else {
    ::unsetenv("TAVREL_PICKER_ANSWERS");
  }
  // Nothing can be sent before the control file exists. If it never appears, the program's error
  // output is shown.
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  ASSERT_EQ(ui(control, {"resize", "width=1200", "height=900"}).code, 0);

  // Split every page: one file a page, each holding its page's text.
  ASSERT_EQ(ui(control, {"command", "id=page.split"}).code, 0);
  // The dialog's initial choice is used as it stands and gives one file a page.
  ASSERT_TRUE(clicked(control, "Split"));
  // Another process writes the files, so the folder is polled until it holds five entries.
  ASSERT_TRUE(testing::within_a_minute(
      [&] { return std::distance(fs::directory_iterator(parts), fs::directory_iterator{}) == 5; }));
  for (int k = 1; k <= 5; ++k) {
    const fs::path part = parts / ("Report (page " + std::to_string(k) + ").pdf");
    ASSERT_TRUE(fs::exists(part)) << part;
    // The "-" sends the text to standard output. Part k must read "Pk", which shows that the pages
    // are in order and not just named so.
    EXPECT_EQ(trimmed(testing::peer_output({"/usr/bin/pdftotext", part.string(), "-"})), "P" + std::to_string(k));
  }

  // Page boxes read from page 1's crop and applied to every page.
  ASSERT_EQ(ui(control, {"command", "id=page.boxes"}).code, 0);
  // The 36-point crop is 0.5 inch. Queries ignore case and may find other widgets, so the exact
  // label and the text input role are required. Only the start of the value is compared, which
  // leaves the number of decimals open.
  ASSERT_TRUE(testing::within_a_minute([&] {
    for (const json::Value& w : testing::widgets(control, "top")) {
      const std::string* l = w["label"].as_string();
      const std::string* role = w["role"].as_string();
      if (l != nullptr && *l == "Top" && role != nullptr && *role == "TextInput")
        return w["value"].as_string() && w["value"].as_string()->starts_with("0.5");
    }
    return false;
  })) << "0.5 in read from the crop: "
      << ui(control, {"inspect", "query=top"}).out;
  ASSERT_TRUE(clicked(control, "OK"));
  // The dialog closes once its edit is accepted, and only then is the next command sent.
  ASSERT_TRUE(testing::within_a_minute([&] { return dialog_of(control).empty(); }));

  // Rotate even pages.
  ASSERT_EQ(ui(control, {"command", "id=page.rotate_dialog"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(control, "even and odd pages").empty(); }));
  ASSERT_TRUE(choose(control, "Even and Odd Pages", "Even Pages Only"));
  ASSERT_TRUE(clicked(control, "OK"));
  ASSERT_TRUE(testing::within_a_minute([&] { return dialog_of(control).empty(); }));

  // Pages 1 to 5 numbered "A-i", "A-ii", ….
  ASSERT_EQ(ui(control, {"command", "id=page.number"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(control, "1, 2, 3").empty(); }));
  ASSERT_TRUE(choose(control, "1, 2, 3", "i, ii, iii"));
  // The range has to reach page 5 before the prefix is checked, since the labels of all five pages
  // are wanted.
  ASSERT_TRUE(retype(control, "Last page", "5"));
  ASSERT_TRUE(retype(control, "Prefix", "A-"));
  // The preview shows the new labels only when the style and the prefix have both arrived, so OK
  // isn't clicked too early.
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(control, "a-i, a-ii").empty(); }));
  ASSERT_TRUE(clicked(control, "OK"));
  ASSERT_TRUE(testing::within_a_minute([&] { return dialog_of(control).empty(); }));

  // Saves over the file the program was started with, which the tools below then read.
  const testing::CliRun save = ui(control, {"command", "id=file.save"});
  ASSERT_EQ(save.code, 0) << save.err;
  ::kill(window, SIGTERM);
  // The program is ended before the saved file is examined.
  testing::finish(window);

  const auto media = boxes_of(pdf, "MediaBox");
  const auto crop = boxes_of(pdf, "CropBox");
  ASSERT_EQ(media.size(), 5u);
  ASSERT_EQ(crop.size(), 5u);
  // Each page is compared with its own media box, since one inset was applied to three sizes. On
  // the 595 by 842 page the crop must be 36, 36, 559, 806.
  for (const auto& [page, m] : media) {
    const auto& c = crop.at(page);
    EXPECT_NEAR(c[0], m[0] + 36, 0.01) << page;
    EXPECT_NEAR(c[1], m[1] + 36, 0.01) << page;
    EXPECT_NEAR(c[2], m[2] - 36, 0.01) << page;
    EXPECT_NEAR(c[3], m[3] - 36, 0.01) << page;
  }
  // Only pages 2 and 4 turn. Page 3 is landscape through its media box, so its rotation stays 0.
  EXPECT_EQ(rotations_of(pdf), (std::map<int, int>{{1, 0}, {2, 90}, {3, 0}, {4, 90}, {5, 0}}));
  // The labels are searched for in the file's raw structure, by a tool that shares no code with
  // the program.
  const std::string json = testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()});
  EXPECT_NE(json.find("/PageLabels"), std::string::npos);
  EXPECT_NE(json.find("\"/S\": \"/r\""), std::string::npos) << "lower-case roman";
  EXPECT_NE(json.find("A-"), std::string::npos) << "the prefix";
}

}  // namespace
}  // namespace tavrel::desktop
