// The application object's saved settings: the document a fresh object
// writes, reading a stored document back key by key, and round trips.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>

#include "app/tavrel_app.h"
#include "combine/list/model.h"
#include "combine/page/look.h"
#include "comments/comment_prefs.h"
#include "comments/stamps/custom_stamp.h"
#include "fill_sign/fill_sign.h"
#include "fill_sign/pictures.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/base64.h"
#include "shell/desktop.h"
#include "sign/x509.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using testing::TempDir;

// The first `count` certificates of the system's CA bundle (package
// ca-certificates), each as its own PEM text.
std::vector<std::string> bundle_pems(std::size_t count) {
  // Reads the whole bundle once. The certificates used as test data therefore come from the
  // machine running the tests, and only their form matters, not whom they name.
  const std::string bundle = testing::read_all("/etc/ssl/certs/ca-certificates.crt");
  std::vector<std::string> out;
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
  std::size_t at = 0;
  while (out.size() < count) {
    // Both searches run before either result is checked. If no BEGIN line is left, `begin` is
    // npos, and a search that starts at npos also gives npos, so the test below covers both
    // misses.
    const std::size_t begin = bundle.find("-----BEGIN CERTIFICATE-----", at);
    const std::size_t end = bundle.find(kEnd, begin);
    if (begin == std::string::npos || end == std::string::npos) break;
    // The slice runs from the BEGIN line through the END line with its newline, so each text
    // stands as a complete PEM block and the bundle's remarks between certificates are left out.
    out.push_back(bundle.substr(begin, end + kEnd.size() - begin));
    // Resuming at the END marker rather than after it is enough, because that marker holds no
    // BEGIN text and the next search can't find the same certificate again.
    at = end;
  }
  // ADD_FAILURE records the failure but does not stop the caller, so a short list is still
  // returned. SetUp checks the size before it takes the first element.
  if (out.size() < count) ADD_FAILURE() << "the CA bundle is missing (package ca-certificates)";
  return out;
}

// The certificate of a PEM text.
sign::x509::Certificate certificate(std::string_view pem) {
  // The loader takes bytes, so the text is viewed as such without a copy. `pem` has to stay alive
  // for the length of the call.
  auto read = sign::x509::load_certificates(std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()));
  // This helper returns a value, so it can't use the fatal ASSERT macros. It throws instead, and
  // GoogleTest reports the exception as a failure of the running test.
  if (!read) throw std::runtime_error(read.error().display());
  return read->front();
}

// An object without a desktop-theme watcher, its author from the environment.
std::unique_ptr<TavrelApp> fresh_app() {
  ::setenv("USER", "Ada Lovelace", 1);
  // USER is set just before construction, with overwrite on, so the author is "Ada Lovelace"
  // whatever account runs the tests. The golden text depends on that name.
  return std::make_unique<TavrelApp>(platform::DesktopTheme());
}

// Writes the object's settings and parses them again, so tests can look at single members. On a
// parse failure it records a non-fatal failure and returns an empty object; callers that
// dereference a `find` result rely on the parse having worked.
json::Object persisted(const TavrelApp& app) {
  auto doc = json::parse_object(app.persist());
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : json::Object();
}

// Replaces each occurrence of `from`, going left to right. The search goes on after the inserted
// text, so a `to` that contains `from` is not expanded again: "a" to "aa" in "aba" gives "aabaa".
// `from` must not be empty, since an empty text is found at every position and the loop would not
// end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One entry of "comment_styles" in the exact form the writer gives it: names in alphabetical order
// and no spaces. Color and width are passed as ready JSON text, so "2.0" keeps its decimal and a
// color is a bracketed list.
std::string style(std::string_view color, std::string_view tool, std::string_view width) {
  return "{\"color\":" + std::string(color) + ",\"fill\":null,\"opacity\":1.0,\"tool\":\"comment." + std::string(tool) +
         "\",\"width\":" + std::string(width) + "}";
}

// The nineteen default styles in the order they are written. The order is part of the golden text,
// and other tests pick styles by position: counting from 0, "freetext" is 9 and "square" is 17. A
// style inserted before those shifts these indexes too.
std::string default_styles_text() {
  const std::string red = "[0.89,0.13,0.13]";
  const std::string blue = "[0.0,0.47,0.84]";
  const std::string ink = "[0.0,0.4,0.87]";
  const std::string black = "[0.0,0.0,0.0]";
  return "[" + style(ink, "eraser", "2.0") + "," + style(red, "replace", "1.0") + "," + style(blue, "attach", "1.0") +
         "," + style(red, "polygon", "2.0") + "," + style(red, "polyline", "2.0") + "," + style(red, "cloud", "2.0") +
         "," + style(black, "callout", "1.0") + "," + style(blue, "caret", "1.0") + "," +
         style("[1.0,0.82,0.0]", "note", "1.0") + "," + style(black, "freetext", "0.0") + "," +
         style("[1.0,0.94,0.0]", "highlight", "1.0") + "," + style(blue, "underline", "1.0") + "," +
         style(red, "strikeout", "1.0") + "," + style("[0.18,0.62,0.36]", "squiggly", "1.0") + "," +
         style(ink, "ink", "2.0") + "," + style(red, "line", "2.0") + "," + style(red, "arrow", "2.0") + "," +
         style(red, "square", "2.0") + "," + style(red, "circle", "2.0") + "]";
}

// The full text a fresh object must write, compared byte for byte, so key order, spacing and the
// ".0" of whole floats all count. Its keys are in alphabetical order. A new setting needs its key
// here at its sorted place, and the two checks for 33 members need the new count.
std::string golden_text() {
  return R"({"actions":[],"author":"Ada Lovelace",)"
         R"("combine_columns":{"order":["name","pages","size","modified","warnings"],"widths":null},)"
         R"("combine_view":"grid","combine_zoom":1.0,"comment_styles":)" +
         default_styles_text() +
         R"(,"comments_panel_closed":false,"custom_stamps":[],"date_format":"m/d/yyyy","date_language":null,)"
         R"("default_layout":"continuous","default_mode":"all","default_zoom":"fit-width","digital_ids":[],)"
         R"("docking":{"hidden":[],"layout":{"floating":[],"root":{"Split":{"axis":"Horizontal",)"
         R"("first":{"Tabs":{"active":0,"panels":["tools"]}},"second":{"Split":{"axis":"Horizontal",)"
         R"("first":{"Tabs":{"active":0,"panels":["canvas"]}},"second":{"Tabs":{"active":0,"panels":["inspector"]}},)"
         R"("size":{"FixedSecond":330.0}}},"size":{"FixedFirst":272.0}}}}},)"
         R"("docking_left_open":true,"docking_right":null,"flatten_fill_sign":false,"highlight_fields":false,)"
         R"("initials":null,"javascript":true,"language":"auto","last_session":null,"pinned_folders":[],)"
         R"("recent":[],"reopen_last_session":false,"scroll_speed":"normal","signature":null,)"
         R"("signature_image":null,"signature_text":null,"theme":"Light","trusted":[],"ui_scale":null})";
}

TEST(Settings, AFreshObjectWritesTheGoldenDocument) {
  const auto app = fresh_app();
  const std::string text = app->persist();
  EXPECT_EQ(text, golden_text());
  // The member count is checked again in the creation test, on a document that went through
  // storage. The two numbers have to change together.
  EXPECT_EQ(json::parse_object(text)->size(), 33u);
}

TEST(Settings, NewObjectsStartAtTheirDefaults) {
  const auto app = fresh_app();
  EXPECT_FALSE(app->active);
  EXPECT_EQ(app->mode, Mode::AllTools);
  EXPECT_EQ(app->default_mode, Mode::AllTools);
  EXPECT_TRUE(app->docking_left_open);
  EXPECT_FALSE(app->right_panel);
  EXPECT_TRUE(app->selected_tool.all_tools());
  EXPECT_EQ(app->language, "auto");
  EXPECT_EQ(app->theme, ui::ThemePreference::Light);
  EXPECT_FALSE(app->dark);
  // The value 2 stands for no report from the desktop watcher; the theme tests below set 0 for a
  // light desktop. An object built without a watcher must start without a report.
  EXPECT_EQ(app->desktop_theme_dark, 2);
  EXPECT_EQ(app->scroll_speed, ui::ScrollSpeed::Normal);
  EXPECT_FALSE(app->session.scripts_off);
  EXPECT_TRUE(app->session.documents().empty());
  EXPECT_EQ(app->auto_scale, 1.0f);
  // Off for objects built directly, as in most tests here. The creation test expects `create_app`
  // to turn it on.
  EXPECT_FALSE(app->use_system_store);
  EXPECT_EQ(app->workspace, Workspace::make_default());
  EXPECT_EQ(app->view_defaults, ViewDefaults{});
  // One style for each entry of `default_styles_text`.
  EXPECT_EQ(app->comment_prefs.styles.size(), 19u);
  EXPECT_FALSE(app->status);
  // The expected values are written as the same divisions by 255 in float, because the comparison
  // is exact and rounded decimals could differ in the last bit.
  EXPECT_EQ(app->clear_color(), (std::array<float, 4>{8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f}));
  EXPECT_EQ(app->auto_save_interval(), 30.0);
  EXPECT_TRUE(app->keeps_toolkit_memory());
}

TEST(Settings, ModesParseTheirExactWords) {
  // Matching is exact in case and in spacing: "Read" and "sign " give no mode, and neither does
  // the empty word. A restored "default_mode" of "Edit" is refused for the same reason and leaves
  // the mode it had.
  const std::pair<std::string_view, std::optional<Mode>> cases[] = {
      {"Read", std::nullopt},     {"read", Mode::Read}, {"all", Mode::AllTools}, {"edit", Mode::Edit},
      {"convert", Mode::Convert}, {"sign", Mode::Sign}, {"sign ", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [word, mode] : cases) EXPECT_EQ(Mode::parse(word), mode) << word;
}

TEST(Settings, ThemeChoiceWithoutAWindowOnlyStores) {
  const auto app = fresh_app();
  // The look starts dark while the watcher reports light, so the two disagree. Without a window,
  // choosing System must leave `dark` as it is, even though a report is there to follow.
  app->dark = true;
  app->desktop_theme_dark = 0;
  app->set_theme_preference(ui::ThemePreference::System);
  EXPECT_EQ(app->theme, ui::ThemePreference::System);
  EXPECT_TRUE(app->dark);
  // Light and Dark name the look themselves, so they set `dark` at once, with or without a window.
  app->set_theme_preference(ui::ThemePreference::Light);
  EXPECT_FALSE(app->dark);
  app->set_theme_preference(ui::ThemePreference::Dark);
  EXPECT_TRUE(app->dark);
}

TEST(Settings, ThemeChoiceWithAWindowFollowsItsReportThenTheWatcher) {
  // The harness is declared before the object that points into it, so it is destroyed after that
  // object and `ctx` never dangles.
  ui::Harness harness;
  const auto app = fresh_app();
  app->ctx = &harness.ctx();
  // No report from the window and none from the watcher: the look stays.
  app->dark = true;
  app->set_theme_preference(ui::ThemePreference::System);
  EXPECT_TRUE(app->dark);
  // The look is held in two places, the object's `dark` and the tokens of the UI context. With a
  // window, a theme choice must bring both into line, so the test looks at both.
  EXPECT_TRUE(ui::Tokens::get(harness.ctx()).dark);
  app->desktop_theme_dark = 0;
  // The same preference is set again on purpose: the call has to look at the watcher's report
  // anew, even though the stored choice doesn't change.
  app->set_theme_preference(ui::ThemePreference::System);
  EXPECT_FALSE(app->dark);
  EXPECT_FALSE(ui::Tokens::get(harness.ctx()).dark);
  app->set_theme_preference(ui::ThemePreference::Dark);
  EXPECT_TRUE(ui::Tokens::get(harness.ctx()).dark);
}

// Reading back: each case starts from an object that a prior document filled,
// applies the stored text, and compares members of the document it writes
// then (and, where the state is not written, the state itself).
class SettingsRestore : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. The file has to exist on disk because restoring drops
  // recent entries whose file is gone. The stream is a temporary, so the file is written and
  // closed by the end of the statement.
  void SetUp() override {
    std::ofstream(dir.path / "kept.pdf") << "%PDF-1.7";
    pems = bundle_pems(2);
    // Fatal, because the next line takes the first element. A fatal failure in SetUp also keeps
    // the test body from running.
    ASSERT_EQ(pems.size(), 2u);
    // The certificate is decoded and encoded again, so `pem` has the form `to_pem` gives. The
    // bundle's own text could break its lines differently and then not match the "trusted" member
    // that is written.
    pem = sign::x509::to_pem(certificate(pems[0]));
  }

  // {dir} is the test's folder, {pem} the first certificate's PEM as a JSON
  // string.
  std::string filled(std::string_view text) const {
    // The folder goes in as plain text inside a JSON string, so its path must hold nothing that
    // JSON escapes. The PEM goes in through the JSON writer, which adds the quotes and escapes the
    // newlines; "{pem}" therefore stands without quotes in the documents.
    return replaced(replaced(std::string(text), "{dir}", dir.path.string()), "{pem}", json::write(json::Value(pem)));
  }

  // The usual starting point of the reading tests. Its values differ from the defaults, so a test
  // can tell a member that was kept (language "de") from one that was reset ("auto").
  std::unique_ptr<TavrelApp> prior() const {
    auto app = fresh_app();
    EXPECT_TRUE(app->restore(filled(kPrior)));
    return app;
  }

  // An object with every saved member away from its default.
  std::unique_ptr<TavrelApp> filled_app() const {
    // Members are set directly or through the session's setters, not by restoring a text, so the
    // round trip tests the writer and the reader against a state that neither produced.
    auto full = fresh_app();
    TavrelApp& a = *full;
    EXPECT_TRUE(a.session.set_date_format("dd.mm.yyyy").has_value());
    EXPECT_TRUE(a.session.set_date_language("fr").has_value());
    a.session.scripts_off = true;
    engine::TrustStore store;
    // Both certificates of the bundle go in, so the order and the separation of several trusted
    // entries are tested too.
    for (const std::string& text : pems) store.certificates.emplace_back(certificate(text));
    a.session.set_trusted_certificates(std::move(store));
    a.view_defaults = {1.5f, Fit::None, PageLayout::TwoUp, true};
    using quarn_ui::Node;
    a.workspace.layout.root = Node<Panel>::split(quarn_ui::SplitAxis::Horizontal, quarn_ui::SplitSize::ratio(0.25f),
                                                 Node<Panel>::tabs({Panel::tools}), Node<Panel>::tabs({Panel::canvas}));
    // A hidden panel keeps the place it returns to: here the inspector, to the right of the canvas
    // with a fixed width of 330. The location has to survive the round trip along with the panel's
    // name.
    quarn_ui::Location<Panel> where;
    where.anchor = Panel::canvas;
    where.placement = quarn_ui::Placement<Panel>::split(quarn_ui::Zone::Right);
    where.size = quarn_ui::SplitSize::fixed_second(330);
    a.workspace.hidden.emplace_back(Panel::inspector, where);
    a.docking_left_open = false;
    a.right_panel = RightPanel::Signatures;
    a.comments_panel_closed = true;
    a.default_mode = Mode::Sign;
    a.language = "pt-br";
    a.ui_scale = 1.25f;
    a.theme = ui::ThemePreference::System;
    a.scroll_speed = ui::ScrollSpeed::Fast;
    a.flatten_fill_sign = true;
    // Needed for "last_session" to be written at all. With the switch off that member would stay
    // null, as in a fresh object, and the check that each member differs would fail.
    a.reopen_last_session = true;
    // Names the file SetUp made. An entry for a missing file would be dropped on reading, and the
    // round trip would not give the same text.
    a.recent = {{"kept.pdf", (dir.path / "kept.pdf").string(), 2, 10}};
    // The drive root keeps its backslash when read back, while a trailing separator on a longer
    // path would be trimmed and break the round trip.
    a.pinned->paths = {"/home", "C:\\"};
    a.comment_prefs.author = "Ada";
    // Index 17 is the square. Its fill is null by default, so this also tests a fill that is
    // present.
    a.comment_prefs.styles[17].fill = comments::Rgb{0.5, 0.25, 1};
    a.comment_prefs.styles[17].opacity = 0.5;
    a.signatures->signature =
        fill_sign::saved_sig::Image{engine::SignatureImage::from_bytes(testing::grey_png(3, 2)).value()};
    // Two strokes, one of two points and one of a single point. The value 0.1f has no exact binary
    // form, so it tests that floats are written in a way that reads back to the same text.
    a.signatures->initials = fill_sign::saved_sig::Drawn{{{{0.5f, 1.25f}, {2, 3}}, {{-1, 0.1f}}}};
    // The three entries cover an ID with a reason why it can't be used, one without, and one from
    // the system's store. The last is not written, so the saved document holds two.
    a.digital_ids = {{"/ids/a.p12", "Ada", "CA", "a@b.example", "2030", "expired"},
                     {"/ids/b.pem", "Bob", "CA", "b@b.example", "2031", std::nullopt},
                     {"windows:0011", "Store", "CA", "", "", std::nullopt}};
    // Copies the characters into a shared, read-only byte vector, the form in which a stamp holds
    // its file. Using the view's iterators keeps bytes above 127, such as the first one of the PNG
    // text.
    const auto bytes = [](std::string_view s) {
      return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
    };
    a.custom_stamps = {{"Mine", "Approved", "ok.png", bytes("\x89PNG"), 0},
                       {"Mine", "Seen", "seen.pdf", bytes("%PDF"), 3}};
    a.actions = {{"Tidy",
                  "Flatten and title",
                  {{engine::actions::StepKind::FlattenFields, ""}, {engine::actions::StepKind::SetTitle, "Report"}}}};
    *a.combine_columns = {{4, 3, 2, 1, 0}, std::array<float, 5>{130, 120, 70, 90, 110.5f}};
    a.combine_look->view = 1;
    a.combine_look->zoom = 1.5f;
    return full;
  }

  // The document `prior` restores. Members left out of it stay at their defaults, such as
  // "combine_view" at "grid". The zoom of "80%" and the scale of 1.25 let the cases below show the
  // two outcomes of a bad value: a bad zoom keeps 80%, a bad scale goes back to null.
  static constexpr std::string_view kPrior =
      R"({"actions":[{"description":"d","name":"Prior","steps":[["sanitize",""]]}],"author":"Prior Author",)"
      R"("combine_columns":{"order":["size","name","pages","modified","warnings"],"widths":[200,200,200,200,200]},)"
      R"("combine_zoom":0.75,"custom_stamps":[{"category":"c","data":"iVBORw==","file":"f.png","name":"n","page":0}],)"
      R"("date_language":"de","default_zoom":"80%","digital_ids":[{"email":"a@b.example","expires":"2030-01-01",)"
      R"("issuer":"CA","name":"Ada","path":"/ids/ada.p12"}],"language":"de",)"
      R"("last_session":{"active":"/a.pdf","files":[{"page":1,"path":"/a.pdf"}]},"pinned_folders":["/prior"],)"
      R"("recent":[{"name":"kept.pdf","pages":2,"path":"{dir}/kept.pdf","size":10}],"signature_text":"Prior Sig",)"
      R"("theme":"System","trusted":[{pem}],"ui_scale":1.25})";

  TempDir dir;
  // The texts as cut from the bundle; `pem` is the first of them after decoding and encoding
  // again.
  std::vector<std::string> pems;
  std::string pem;
};

TEST_F(SettingsRestore, EachKeyIsReadOnItsOwn) {
  using Check = std::function<void(const TavrelApp&)>;
  // `written` lists only the members a case cares about, and "{}" means none, with the whole test
  // left to `check`. Members not listed are not compared, so a case makes no claim about them.
  struct Case {
    std::string stored;
    std::string written;  // members of the document written afterwards
    Check check = nullptr;
  };
  std::string seventy_files;
  // Builds 71 entries with three odd ones: a negative page, a fractional page and an empty path.
  // That leaves 70 usable entries, more than the 64 that are kept.
  for (int i = 0; i <= 70; ++i) {
    if (!seventy_files.empty()) seventy_files += ",";
    const std::string page = i == 0 ? "-3" : i == 1 ? "2.5" : std::to_string(i);
    seventy_files += "{\"page\":" + page + ",\"path\":\"" + (i == 2 ? "" : "/f" + std::to_string(i) + ".pdf") + "\"}";
  }
  std::string long_author;
  // Each "é" takes two bytes in UTF-8, so the author is 500 bytes long. The case expects the first
  // 400 bytes, which are 200 whole letters; the cut must not fall inside one.
  for (int i = 0; i < 250; ++i) long_author += "é";
  // One byte more than 4 MiB before encoding. The stamp is dropped, while the small one after it
  // in the same list is kept.
  const std::string too_large_stamp = platform::base64_encode(std::string((4u << 20) + 1, 'x'));
  // A picture as the settings keep it (re-encoded, so that it reads back the same).
  const cos::SharedBuffer kept = engine::SignatureImage::from_bytes(testing::grey_png(2, 2)).value().png();
  const std::string png =
      platform::base64_encode(std::string_view(reinterpret_cast<const char*>(kept->data()), kept->size()));
  // Valid base64 holding only the first bytes of a GIF, so decoding the text works and reading it
  // as a picture must fail.
  const std::string gif = platform::base64_encode("GIF89a");

  // Bad values end in one of three ways. Some are clamped: a combine zoom of 5 becomes 2.0. Some
  // leave the earlier value: zooms of "7%" and "6401" keep "80%". Some reset the member: scales of
  // 0.49 and 3.1 give null, while 0.5 and 3.0, the ends of the range, are taken. In lists, a bad
  // entry is often dropped alone, but a "digital_ids" list with one malformed entry or a "recent"
  // entry without its size leaves the whole earlier list in place.
  const Case cases[] = {
      // Only the six always replaced change.
      {"{}",
       R"({"actions":[],"combine_columns":{"order":["name","pages","size","modified","warnings"],"widths":null},)"
       R"("custom_stamps":[],"ui_scale":null,"theme":"System","author":"Prior Author","combine_zoom":0.75})",
       [](const TavrelApp& a) { EXPECT_EQ(a.pending_session, LastSession{}); }},
      // The two docking flags need a workspace that reads.
      {R"({"docking_left_open":false,"docking_right":"Bookmarks"})",
       R"({"docking_left_open":true,"docking_right":null})"},
      {R"({"docking":{"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas","canvas"]}}}},)"
       R"("docking_left_open":false})",
       R"({"docking_left_open":true})", [](const TavrelApp& a) { EXPECT_EQ(a.workspace, Workspace::make_default()); }},
      {R"({"docking":{"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas"]}}}},)"
       R"("docking_right":"Pages"})",
       R"({"docking":{"hidden":[],"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas"]}}}},)"
       R"("docking_left_open":false,"docking_right":"Pages"})"},
      {R"({"docking":{"layout":{"floating":[{"active":0,"panels":["tools"],"rect":[10,20,300,400]}],)"
       R"("root":{"Tabs":{"active":0,"panels":["canvas"]}}}},"docking_right":"pages"})",
       R"({"docking_left_open":true,"docking_right":null})"},
      {R"({"combine_columns":{"order":["name","size","pages","modified","warnings"],"widths":[10,5000,60,80,100]}})",
       R"({"combine_columns":{"order":["name","size","pages","modified","warnings"],)"
       R"("widths":[120.0,4000.0,60.0,80.0,100.0]}})"},
      {R"({"combine_columns":{"order":["name","name","pages","modified","warnings"],"widths":[1,2,3,4]}})",
       R"({"combine_columns":{"order":["name","pages","size","modified","warnings"],"widths":null}})"},
      {R"({"combine_columns":{"order":["name","pages","size","modified"]}})",
       R"({"combine_columns":{"order":["name","pages","size","modified","warnings"],"widths":null}})"},
      {R"({"combine_zoom":5,"combine_view":"List"})", R"({"combine_zoom":2.0,"combine_view":"grid"})"},
      {R"({"combine_zoom":"1.5","combine_view":"list"})", R"({"combine_zoom":0.75,"combine_view":"list"})"},
      {R"({"recent":[{"name":"gone.pdf","pages":1,"path":"{dir}/gone.pdf","size":5},)"
       R"({"name":"kept.pdf","pages":3,"path":"{dir}/kept.pdf","size":8}]})",
       R"({"recent":[{"name":"kept.pdf","pages":3,"path":"{dir}/kept.pdf","size":8}]})"},
      // A path holding a NUL names no file, whatever its first part names.
      {R"({"recent":[{"name":"nul.pdf","pages":1,"path":"{dir}/kept.pdf\u0000x","size":5},)"
       R"({"name":"kept.pdf","pages":3,"path":"{dir}/kept.pdf","size":8}]})",
       R"({"recent":[{"name":"kept.pdf","pages":3,"path":"{dir}/kept.pdf","size":8}]})"},
      {R"({"recent":[{"name":"other.pdf","pages":1,"path":"{dir}/kept.pdf"}]})",
       R"({"recent":[{"name":"kept.pdf","pages":2,"path":"{dir}/kept.pdf","size":10}]})"},
      {"{\"last_session\":{\"active\":\"\",\"files\":[" + seventy_files + "]}}", "{}",
       [](const TavrelApp& a) {
         // Fatal, because the lines below index up to 63.
         ASSERT_EQ(a.pending_session.files.size(), 64u);
         // The page of -3 becomes 0, and so does the 2.5 of the next entry: a page that is no
         // whole number from 0 up costs the page, not the entry.
         EXPECT_EQ(a.pending_session.files[0], (LastSession::File{"/f0.pdf", 0}));
         EXPECT_EQ(a.pending_session.files[1], (LastSession::File{"/f1.pdf", 0}));
         // The entry with the empty path is gone, so from here on the file's number is one above
         // its index.
         EXPECT_EQ(a.pending_session.files[2], (LastSession::File{"/f3.pdf", 3}));
         // Follows from the skipped entry: index 63 holds file 64. The limit counts entries that
         // were kept, not entries that were read; otherwise the list would end at file 63 with 63
         // entries.
         EXPECT_EQ(a.pending_session.files[63].path, "/f64.pdf");
         EXPECT_EQ(a.pending_session.active, "");
       }},
      {R"({"pinned_folders":["relative/dir","C:\\","C:\\Docs\\\\"," /p1 ",5,"/p1","/p2/","/p3","/p4","/p5",)"
       R"("/p6","/p7","/p8"]})",
       R"({"pinned_folders":["C:\\","C:\\Docs","/p1","/p2","/p3","/p4","/p5","/p6"]})",
       [](const TavrelApp& a) { EXPECT_TRUE(a.pinned->dirty); }},
      {R"({"pinned_folders":"/p1"})", R"({"pinned_folders":["/prior"]})"},
      // The root keeps its slash.
      {R"({"pinned_folders":["/","///","  ","\\\\server\\share\\"]})",
       R"({"pinned_folders":["/","\\\\server\\share"]})"},
      {R"({"theme":"dark"})", R"({"theme":"System"})", [](const TavrelApp& a) { EXPECT_FALSE(a.dark); }},
      {R"({"theme":"Dark"})", R"({"theme":"Dark"})", [](const TavrelApp& a) { EXPECT_TRUE(a.dark); }},
      {R"({"ui_scale":0.49})", R"({"ui_scale":null})"},
      {R"({"ui_scale":3.1})", R"({"ui_scale":null})"},
      {R"({"ui_scale":null})", R"({"ui_scale":null})"},
      {R"({"ui_scale":"1.5"})", R"({"ui_scale":null})"},
      {R"({"ui_scale":0.5})", R"({"ui_scale":0.5})"},
      {R"({"ui_scale":3.0})", R"({"ui_scale":3.0})"},
      {R"({"default_zoom":" 150 % ","default_layout":" TWO-UP"})",
       R"({"default_zoom":"150%","default_layout":"two-up"})"},
      {R"({"default_zoom":"FIT-PAGE","default_layout":"grid"})",
       R"({"default_zoom":"fit-page","default_layout":"continuous"})"},
      {R"({"default_zoom":"7%"})", R"({"default_zoom":"80%"})"},
      {R"({"default_zoom":"6401"})", R"({"default_zoom":"80%"})"},
      {R"({"language":"AUTO","default_mode":"Edit","scroll_speed":"fast"})",
       R"({"language":"auto","default_mode":"all","scroll_speed":"fast"})"},
      {R"({"language":"xx","default_mode":"edit","scroll_speed":"Fast"})",
       R"({"language":"de","default_mode":"edit","scroll_speed":"normal"})"},
      {R"({"date_format":"dd.mm.yyyy","date_language":""})", R"({"date_format":"dd.mm.yyyy","date_language":null})"},
      {R"({"date_format":"hh","date_language":"xx"})", R"({"date_format":"m/d/yyyy","date_language":"de"})"},
      {"{\"author\":\"" + long_author + "\"}", "{\"author\":\"" + long_author.substr(0, 400) + "\"}"},
      {R"({"author":"   "})", R"({"author":"Prior Author"})"},
      {R"({"comment_styles":[{"tool":"comment.ink","opacity":0,"width":20},{"tool":"comment.stamp","width":5}]})", "{}",
       [](const TavrelApp& a) {
         for (const auto& s : a.comment_prefs.styles) {
           // Looks up the default style of the same tool to compare with. The lambda lets the
           // search return from inside the loop and still fill a const variable.
           const comments::CommentStyle start = [&] {
             for (const auto& d : comments::default_styles())
               if (d.tool == s.tool) return d;
             return comments::CommentStyle{};
           }();
           // The stored list names one known tool, so each other style must be untouched. The
           // "comment.stamp" entry matches none of the styles and must not add or change one.
           if (s.tool != comments::CommentTool::Ink) {
             EXPECT_EQ(s, start);
             continue;
           }
           // An opacity of 0 is raised to 0.1 and a width of 20 is lowered to 12. Color and fill
           // are not in the stored entry and keep their defaults.
           EXPECT_EQ(s.opacity, 0.1);
           EXPECT_EQ(s.width, 12.0);
           EXPECT_EQ(s.color, start.color);
           EXPECT_FALSE(s.fill);
         }
       }},
      // A width of 0 (the text box's default) stays; others are clamped.
      {R"({"comment_styles":[{"tool":"comment.square","color":[2,-1,0.5],"fill":[0,0,1],"width":0.2},)"
       R"({"tool":"comment.square","color":[1,0],"opacity":0.5},{"tool":"comment.freetext","width":0}]})",
       "{}",
       [](const TavrelApp& a) {
         const auto& s = a.comment_prefs.styles[17];
         ASSERT_EQ(s.tool, comments::CommentTool::Square);
         // Each channel is clamped to the range 0 to 1, so [2,-1,0.5] reads as [1,0,0.5]. The
         // second entry for the square has a color of two numbers, which is ignored without
         // undoing the first one's color.
         EXPECT_EQ(s.color, (comments::Rgb{1, 0, 0.5}));
         EXPECT_EQ(s.fill, (comments::Rgb{0, 0, 1}));
         // Comes from the second entry for the same tool. Entries are applied in turn and member
         // by member, so the later one adds its opacity while fill and width stay from the earlier
         // one.
         EXPECT_EQ(s.opacity, 0.5);
         EXPECT_EQ(s.width, 0.5);
         EXPECT_EQ(a.comment_prefs.styles[9].width, 0.0);
       }},
      {R"({"signature_text":"  "})", R"({"signature_text":"Prior Sig"})"},
      {R"({"signature_text":" Ada "})", R"({"signature_text":" Ada ","signature":null,"signature_image":null})"},
      {R"({"signature_image":{"Typed":"Ada"},"initials":{"Typed":"AL"}})",
       R"({"signature_text":"Prior Sig","signature_image":null,"initials":{"Typed":"AL"}})"},
      {"{\"signature_image\":{\"Image\":\"" + png + "\"},\"initials\":{\"Image\":\"" + gif + "\"}}",
       "{\"signature_text\":null,\"signature_image\":{\"Image\":\"" + png + "\"},\"initials\":null}"},
      {R"({"signature":[[[0,0],[1,2]],[]],"initials":"Typed"})",
       R"({"signature":[[[0.0,0.0],[1.0,2.0]],[]],"signature_text":null,"initials":null})"},
      {R"({"signature":[[[0,1e300]]],"initials":{"Drawn":[[[0,1]]],"Typed":"x"}})",
       R"({"signature_text":"Prior Sig","initials":null})"},
      {"{\"custom_stamps\":[{\"category\":\"c\",\"data\":\"" + too_large_stamp +
           "\",\"file\":\"big.png\",\"name\":\"Big\",\"page\":0},"
           R"({"category":"c","data":"AAE=","file":"s.png","name":"Small","page":2},)"
           R"({"category":"c","data":"AAE","file":"s.png","name":"Unpadded","page":2}]})",
       R"({"custom_stamps":[{"category":"c","data":"AAE=","file":"s.png","name":"Small","page":2}]})"},
      {R"({"actions":[{"name":"A","steps":[["bogus",""],["add_header","Top"],["sanitize","dropped"],"x",[]]},)"
       R"({"name":"B"},{"name":"C","description":5,"steps":[]}]})",
       R"({"actions":[{"description":"","name":"A","steps":[["add_header","Top"],["sanitize",""]]},)"
       R"({"description":"","name":"C","steps":[]}]})"},
      {R"({"digital_ids":[{"email":"e","expires":"x","issuer":"i","name":"n","path":"/p","unusable":null}]})",
       R"({"digital_ids":[{"email":"e","expires":"x","issuer":"i","name":"n","path":"/p"}]})"},
      {R"({"digital_ids":[{"email":"e","expires":"x","issuer":"i","name":"n","path":"/p","unusable":"revoked"},)"
       R"({"email":"e","expires":"x","issuer":"i","name":"n"}]})",
       R"({"digital_ids":[{"email":"a@b.example","expires":"2030-01-01","issuer":"CA","name":"Ada",)"
       R"("path":"/ids/ada.p12"}]})"},
      {R"({"javascript":false,"trusted":[]})", R"({"javascript":false,"trusted":[]})"},
      {R"({"javascript":"no"})", R"({"javascript":true,"trusted":[{pem}]})"},
      {R"({"trusted":["not a certificate",{pem}]})", R"({"trusted":[{pem}]})"},
      {R"({"trusted":[{pem},5]})", R"({"trusted":[{pem}]})"},
  };
  for (const Case& c : cases) {
    const std::string stored = filled(c.stored);
    // The trace is cut to 300 characters because the case with the large stamp runs to more than
    // five million.
    SCOPED_TRACE(stored.substr(0, 300));
    // A new object for each case, so that nothing one case restored can reach the next.
    auto app = prior();
    // True even for cases full of refused values: the result tells whether the text was JSON, not
    // whether its members were accepted.
    EXPECT_TRUE(app->restore(stored));
    const json::Object written = persisted(*app);
    // The expected text goes through the same placeholders and the same parser as the stored one.
    // A typing error in the table fails here, with the text shown, instead of passing as an empty
    // list of members.
    const auto expected = json::parse_object(filled(c.written));
    ASSERT_TRUE(expected.has_value()) << c.written;
    for (const auto& [key, value] : *expected) {
      const json::Value* got = written.find(key);
      ASSERT_NE(got, nullptr) << key;
      // Both sides go through the JSON writer, so nested values are compared as text and a failure
      // prints both.
      EXPECT_EQ(json::write(*got), json::write(value)) << key;
    }
    if (c.check) c.check(*app);
  }
}

TEST_F(SettingsRestore, TextThatIsNotJsonChangesNothing) {
  auto app = prior();
  const std::string before = app->persist();
  // Besides empty and plain text, this covers an object cut off after a complete member and one
  // with a character after its end. In both, the readable part must not be applied, so the text
  // has to parse as a whole before anything changes.
  for (const std::string_view text : {"", "{", "{\"theme\":\"Dark\"", "tavrel", "{\"a\":1}x"}) {
    EXPECT_FALSE(app->restore(text)) << text;
    // The same object is used for all texts, so a change caused by one of them would go on failing
    // for the later ones.
    EXPECT_EQ(app->persist(), before) << text;
  }
}

TEST_F(SettingsRestore, ADocumentOfAnotherTypeResetsOnlyWhatIsAlwaysReplaced) {
  // The reference is what an empty object leaves behind. A valid document that is no object must
  // have the same effect, even when it holds a "theme" further in.
  auto from_object = prior();
  ASSERT_TRUE(from_object->restore("{}"));
  for (const std::string_view text : {"[]", "[{\"theme\":\"Dark\"}]", "\"Dark\"", "null", "12"}) {
    auto app = prior();
    EXPECT_TRUE(app->restore(text)) << text;
    EXPECT_EQ(app->persist(), from_object->persist()) << text;
  }
  // Guards the loop above against proving nothing: if restoring "{}" changed nothing, the
  // comparisons would also pass for a reader that ignores these texts.
  EXPECT_NE(prior()->persist(), from_object->persist());
}

TEST_F(SettingsRestore, FreshGoldenAndFilledStatesSurviveARoundTrip) {
  // Compares the text written before with the text written by a new object that read it. A member
  // that is never written escapes this check, which is why the differences from a fresh object are
  // tested separately below.
  const auto round_trip = [](const TavrelApp& app) {
    const std::string text = app.persist();
    auto again = fresh_app();
    EXPECT_TRUE(again->restore(text));
    EXPECT_EQ(again->persist(), text);
  };
  round_trip(*fresh_app());
  auto golden = fresh_app();
  // Reading the literal text, not the output of `persist`, ties the reader to the stored form
  // itself: a change made to both the writer and the reader would still show here.
  ASSERT_TRUE(golden->restore(golden_text()));
  EXPECT_EQ(golden->persist(), golden_text());

  auto full = filled_app();
  TavrelApp& a = *full;
  round_trip(a);

  // Every member differs from a fresh object's, and the store's ID is left out.
  const json::Object fresh = persisted(*fresh_app());
  const json::Object filled_doc = persisted(a);
  // Makes sure `filled_app` leaves no saved member at its default, since a member the reader
  // ignored would then go unnoticed. A setting added to the document fails here until `filled_app`
  // sets it.
  for (const auto& [key, value] : fresh) {
    if (key == "signature" || key == "signature_text") continue;  // one form of the signature at a time
    EXPECT_NE(json::write(*filled_doc.find(key)), json::write(value)) << key;
  }
  // Three IDs were set; the one whose path starts with "windows:" is not written.
  EXPECT_EQ(filled_doc.find("digital_ids")->as_array()->size(), 2u);
  // The picture form was covered by the first round trip. The typed and drawn forms follow one at
  // a time, because each replaces the other in the same member.
  a.signatures->signature = fill_sign::saved_sig::Typed{"Ada"};
  EXPECT_NE(json::write(*persisted(a).find("signature_text")), "null");
  round_trip(a);
  a.signatures->signature = fill_sign::saved_sig::Drawn{{{{1, 2}}}};
  EXPECT_NE(json::write(*persisted(a).find("signature")), "null");
  round_trip(a);
}

// One damaged member costs only itself: every other member of a full
// document still reads back (the docking flags go with "docking", the three
// signature members with one another, the last session with the switch
// that writes it).
TEST_F(SettingsRestore, ADamagedValueLosesNoOtherSetting) {
  // Starts from the filled state because a lost member falls back to its default there and so
  // differs from the expected text. With default values a loss could not be seen.
  const json::Object full = persisted(*filled_app());
  // One value of each JSON type, plus some that get further into a reader: a negative number, one
  // too large for a float, a list inside a list, and an object that looks like a typed signature
  // but holds a number. Each is put in place of each member in turn.
  const json::Value damaged[] = {json::Value(),      json::Value(true),          json::Value(-1),
                                 json::Value(1e308), json::Value("x"),           json::Array{},
                                 json::Object{},     json::Array{json::Array{}}, json::Object{{"Typed", 5}}};
  // `a` is the member being compared and `b` the damaged one. The last rule works one way only: a
  // damaged switch may cost the last session, but a damaged last session must leave the switch
  // alone. "initials" is not covered by the "signature" prefix and has to survive damage to the
  // signature.
  const auto goes_with = [](std::string_view a, std::string_view b) {
    return (a.starts_with("docking") && b.starts_with("docking")) ||
           (a.starts_with("signature") && b.starts_with("signature")) ||
           (a == "last_session" && b == "reopen_last_session");
  };
  for (const auto& [key, value] : full) {
    for (const json::Value& bad : damaged) {
      // A new copy each time, so only one member is damaged in any document.
      json::Object doc = full;
      doc.insert(key, bad);
      const std::string text = json::write(doc);
      SCOPED_TRACE(key + " = " + json::write(bad));
      // A fresh object has no earlier values to fall back on, so a member can match the full
      // document only if it was read from this text.
      auto app = fresh_app();
      // Fatal, since a refused text would make each comparison below fail and hide the cause.
      ASSERT_TRUE(app->restore(text));
      const json::Object written = persisted(*app);
      for (const auto& [other, kept] : full) {
        // What becomes of the damaged member itself is not checked here; the table of single keys
        // covers that.
        if (other == key || goes_with(other, key)) continue;
        EXPECT_EQ(json::write(*written.find(other)), json::write(kept)) << other;
      }
    }
  }
}

TEST(SettingsCreation, EarlierSettingsAreRestoredAndUnreadableOnesKept) {
  ui::Harness harness;
  ui::MemoryStorage storage;
  // Only the earlier key is filled at first, so the settings found below can have come from
  // nowhere else.
  storage.set_string("lumvandrel", R"({"theme":"Dark","language":"de"})");
  ui::CreationContext cc{harness.ctx(), storage};
  auto made = create_app(cc);
  ASSERT_TRUE(made.has_value());
  // The cast is to a reference, so an application of another type throws and fails the test
  // instead of giving a null pointer.
  auto& app = dynamic_cast<TavrelApp&>(**made);
  EXPECT_EQ(app.theme, ui::ThemePreference::Dark);
  EXPECT_TRUE(app.use_system_store);
  EXPECT_EQ(app.auto_scale, 1.0f);
  // Saving goes to the "tavrel" key, whichever key the settings were read from.
  app.save(storage);
  // A missing key becomes an empty text, which is not JSON, so the check below catches a save that
  // wrote nothing as well as one that wrote something unreadable.
  const auto saved = json::parse_object(storage.get_string("tavrel").value_or(""));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->size(), 33u);
  EXPECT_EQ(json::write(*saved->find("language")), "\"de\"");

  // "tavrel" wins over the earlier key; text that does not read is kept aside.
  storage.set_string("tavrel", "{\"theme\":");
  // The second object is created from the same storage, now with a damaged text under "tavrel".
  auto second = create_app(cc);
  ASSERT_TRUE(second.has_value());
  // Light is the default. The Dark stored under the earlier key must not come back: the presence
  // of "tavrel" decides which key is read, not whether its text parses.
  EXPECT_EQ(dynamic_cast<TavrelApp&>(**second).theme, ui::ThemePreference::Light);
  // The unreadable text is kept unchanged under a key of its own, so a later save to "tavrel" does
  // not destroy the only copy.
  EXPECT_EQ(storage.get_string(kUnreadableSettingsKey), "{\"theme\":");
}

}  // namespace
}  // namespace tavrel::desktop
