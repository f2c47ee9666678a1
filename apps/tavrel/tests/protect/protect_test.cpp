// Protect Using Password: the strength shown, what keeps "Apply" disabled,
// the request handed to the engine, that nothing typed is left behind
// (Cancel, the dialog going away, a refused or a taken request), and the
// four compatibility levels as the peer reads the saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/tavrel_app.h"
#include "engine_fixture.h"
#include "peer_tools.h"
#include "platform/secret.h"
#include "protect/protect_draft.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using protect_ui::ProtectDraft;
using protect_ui::Strength;

TEST(ProtectStrength, CountsCharactersAndClassesOfAnyScript) {
  const struct {
    std::string_view password;
    Strength expected;
  } cases[] = {
      {"Abcdefghij12", Strength::Strong},  // 12 characters, upper, lower, digit
      {"Abcdefghij1", Strength::Medium},   // 11
      {"abcdefgh", Strength::Weak},        // one class
      {"abc", Strength::Weak},
      {"abcdefghij12", Strength::Medium},  // lower and digits only
      // Two accented letters are two characters, not four bytes: 12.
      {"Abcdéfghíj12", Strength::Strong},
      {"Abcdéfghíj1", Strength::Medium},
      // A Greek capital counts as upper case, a Cyrillic small as lower.
      {"Ωabcdefghi12", Strength::Strong},
      {"Ωжжжжжжжжж12", Strength::Strong},
      // A space is neither letter nor digit.
      {"abcdefghijk ", Strength::Medium},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protect_ui::strength(c.password), c.expected) << c.password;
  }
}

TEST(ProtectDraftProblem, NamesWhatBlocksApply) {
  const struct {
    std::string password;
    std::string confirm;
    std::uint8_t method;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"", "", 3, "Type a password."},
      {"", "typed", 3, "Type a password."},
      {"secret", "secreT", 3, "The passwords don't match."},
      {"é", "é", 2, "This compatibility level supports only plain ASCII passwords."},
      {"é", "é", 0, "This compatibility level supports only plain ASCII passwords."},
      {"é", "é", 3, std::nullopt},
      {"a b", "a b", 0, std::nullopt},
      {"a b", "a b", 1, std::nullopt},
      {"a b", "a b", 2, std::nullopt},
      {"a b", "a b", 3, std::nullopt},
      {"tab\there", "tab\there", 2, "This compatibility level supports only plain ASCII passwords."},
  };
  for (const auto& c : cases) {
    ProtectDraft d;
    d.password = c.password;
    d.confirm = c.confirm;
    d.protection.method = c.method;
    EXPECT_EQ(d.problem(), c.expected) << c.password << " / " << c.confirm << " at " << int{c.method};
  }
}

TEST(ProtectDraftEdit, CarriesThePasswordForTheMode) {
  ProtectDraft viewing;
  viewing.password = viewing.confirm = "open sesame";
  const engine::Edit viewing_edit = viewing.edit();
  const auto* v = viewing_edit.as<engine::Edit::Protect>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->protection.open_password, "open sesame");
  EXPECT_FALSE(v->protection.permissions_password);
  EXPECT_EQ(v->protection.method, 3);

  ProtectDraft editing;
  editing.password = editing.confirm = "owner";
  editing.open_password = false;
  editing.protection.printing = 1;
  editing.protection.changes = 2;
  const engine::Edit editing_edit = editing.edit();
  const auto* e = editing_edit.as<engine::Edit::Protect>();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->protection.open_password);
  EXPECT_EQ(e->protection.permissions_password, "owner");
  EXPECT_EQ(e->protection.printing, 1);
  EXPECT_EQ(e->protection.changes, 2);
  // The engine takes what was asked: low-resolution printing, filling
  // and signing, no copying.
  EXPECT_TRUE(e->protection.validate().has_value());
}

// Records every wiped buffer, to see that its bytes were overwritten.
struct WipeWatch {
  WipeWatch() {
    platform::set_wipe_hook([this](std::string_view bytes) {
      wiped.push_back(bytes.size());
      if (std::ranges::any_of(bytes, [](char c) { return c != 0; })) dirty = true;
    });
  }
  ~WipeWatch() { platform::set_wipe_hook({}); }
  std::vector<std::size_t> wiped;
  bool dirty = false;
};

struct Window : testing::AppFrames<testing::RecordingApp> {
  ProtectDraft& draft() { return app.protect_draft; }
  bool shows_prefix(std::string_view prefix) const {
    return std::ranges::any_of(h.shapes(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.text.starts_with(prefix);
    });
  }
  void open_dialog() {
    testing::open_tab(app, "Report.pdf");
    ASSERT_EQ(app.TavrelApp::execute("protect.password").kind, CommandOutcome::Kind::Ran);
    frames();
  }
  void type_both(std::string_view password) {
    draft().password = password;
    draft().confirm = password;
    frames();
  }
};

TEST(ProtectDialog, FreshDraftShowsNothingAndWaits) {
  Window w;
  w.open_dialog();
  EXPECT_FALSE(w.shows_prefix("Strength:"));
  EXPECT_FALSE(w.shows_prefix("Type a password."));
  const ui::AccessNode* apply = w.node("Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_TRUE(apply->disabled);
  w.draft().confirm = "x";
  w.frames();
  EXPECT_TRUE(w.shows_prefix("Type a password."));
  EXPECT_FALSE(w.shows_prefix("Strength:"));
  w.type_both("Abcdefghij12");
  EXPECT_TRUE(w.shows_prefix("Strength: Strong"));
  EXPECT_FALSE(w.node("Apply")->disabled);
  // The fields are named by their labels and never carry what was typed.
  for (const char* label : {"Type Password", "Re-type Password"}) {
    const ui::AccessNode* field = w.node(label);
    ASSERT_NE(field, nullptr) << label;
    EXPECT_FALSE(field->value && field->value->find("Abcdefghij12") != std::string::npos);
  }
}

TEST(ProtectDialog, RcLevelsEncryptTheMetadataAgain) {
  Window w;
  w.open_dialog();
  w.draft().advanced_open = true;
  w.draft().protection.encrypt_metadata = false;
  w.draft().protection.method = 1;
  w.frames();
  EXPECT_TRUE(w.draft().protection.encrypt_metadata);
  const ui::AccessNode* except = w.node("All document contents except metadata");
  ASSERT_NE(except, nullptr);
  EXPECT_TRUE(except->disabled);
}

TEST(ProtectDialog, NothingTypedOutlivesTheDialog) {
  // Cancel.
  {
    WipeWatch watch;
    Window w;
    w.open_dialog();
    w.type_both("hunter2");
    w.act("Cancel", ui::AccessAction::Click);
    EXPECT_FALSE(w.app.dialog);
    EXPECT_TRUE(w.draft().password.empty() && w.draft().confirm.empty());
    EXPECT_FALSE(watch.wiped.empty());
    EXPECT_FALSE(watch.dirty);
    // Reopened, it shows no strength line.
    ASSERT_EQ(w.app.TavrelApp::execute("protect.password").kind, CommandOutcome::Kind::Ran);
    w.frames();
    EXPECT_FALSE(w.shows_prefix("Strength:"));
  }
  // The dialog closed some other way.
  {
    WipeWatch watch;
    Window w;
    w.open_dialog();
    w.type_both("hunter2");
    w.app.dialog.reset();
    w.frames();
    EXPECT_TRUE(w.draft().password.empty() && w.draft().confirm.empty());
    EXPECT_FALSE(watch.dirty);
  }
  // A refused request: no document is active any more.
  {
    WipeWatch watch;
    Window w;
    w.open_dialog();
    w.type_both("hunter2");
    w.app.active.reset();
    EXPECT_FALSE(protect_ui::apply(w.app.room(), w.draft()));
    EXPECT_TRUE(w.draft().password.empty() && w.draft().confirm.empty());
    EXPECT_FALSE(watch.dirty);
  }
}

TEST(ProtectDialog, ApplyProtectsAndStartsAfresh) {
  WipeWatch watch;
  Window w;
  w.open_dialog();
  w.draft().open_password = false;
  w.type_both("Abcdefghij12");
  w.act("Apply", ui::AccessAction::Click);
  EXPECT_FALSE(w.app.dialog);
  EXPECT_EQ(w.app.status, "Password protection will be applied when you save");
  const auto& undo = w.app.session.get(w.app.tabs[0].doc_id)->editor->undo;
  ASSERT_FALSE(undo.empty());
  EXPECT_EQ(undo.back().label, "Protect with password");
  EXPECT_TRUE(w.draft().password.empty() && w.draft().confirm.empty());
  EXPECT_TRUE(w.draft().open_password);
  // The draft's two buffers and the request's copy.
  EXPECT_GE(watch.wiped.size(), 3U);
  EXPECT_FALSE(watch.dirty);
}

// A password too long to live inside its string object is copied to the
// heap at each hand-over: the draft's two fields, the request the window
// makes, the session's copy of it, and the encryption's own request and
// prepared password. Each copy is overwritten once the encryption has it
// (the one kept until the save is in a secret buffer of its own).
TEST(ProtectDialog, ApplyLeavesNoCopyOfALongPassword) {
  for (const bool viewing : {true, false}) {
    SCOPED_TRACE(viewing ? "Viewing" : "Editing");
    const std::string password = "Correct-Horse-Battery-Staple-0123456789!";
    ASSERT_EQ(password.size(), 40U);
    WipeWatch watch;
    Window w;
    w.open_dialog();
    w.draft().open_password = viewing;
    w.type_both(password);
    watch.wiped.clear();
    w.act("Apply", ui::AccessAction::Click);
    ASSERT_EQ(w.app.status, "Password protection will be applied when you save");
    const auto long_ones = std::ranges::count_if(watch.wiped, [](std::size_t n) { return n >= 40; });
    EXPECT_GE(long_ones, 6) << "the draft's two, the window's request, the session's copy, the encryption's two";
    EXPECT_FALSE(watch.dirty);
  }
}

// The saved file as the peer reads it, at each level: the revision, the
// cipher (qpdf names the AES ones; the RC4 key length shows in the key) and
// who needs the password.
TEST(ProtectSaved, PeerReadsEachLevel) {
  const struct {
    std::uint8_t method;
    std::string_view revision;
    std::string cipher;
  } cases[] = {{3, "R = 6\n", "file encryption method: AESv3"},
               {2, "R = 4\n", "file encryption method: AESv2"},
               {1, "R = 3\n", "Encryption key = " + std::string(32, '.')},
               {0, "R = 2\n", "Encryption key = " + std::string(10, '.')}};
  const auto dir = std::filesystem::temp_directory_path() / ("tavrel-protect-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    for (const bool viewing : {true, false}) {
      testing::RecordingApp app;
      testing::open_tab(app, "Plain.pdf");
      ProtectDraft& d = app.protect_draft;
      d.password = d.confirm = "Pass word1";
      d.protection.method = c.method;
      d.open_password = viewing;
      d.protection.printing = 1;
      ASSERT_TRUE(protect_ui::apply(app.room(), d));
      const auto bytes = app.session.save_full_bytes(app.tabs[0].doc_id);
      ASSERT_TRUE(bytes) << bytes.error().display();
      const auto file = dir / ("level" + std::to_string(c.method) + (viewing ? "v" : "e") + ".pdf");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>((*bytes)->data()), static_cast<std::streamsize>((*bytes)->size()));
      const std::string where = std::to_string(c.method) + (viewing ? " viewing" : " editing");
      const std::string with = testing::peer_output(
          {"/usr/bin/qpdf", "--show-encryption", "--show-encryption-key", "--password=Pass word1", file.string()});
      EXPECT_TRUE(with.starts_with(c.revision)) << where << "\n" << with;
      EXPECT_TRUE(std::regex_search(with, std::regex(c.cipher + "\n"))) << where << "\n" << with;
      EXPECT_EQ(with.find("AESv"), c.method >= 2 ? with.find("AESv") : std::string::npos) << where;
      const std::string without = testing::peer_output({"/usr/bin/qpdf", "--show-encryption", file.string()});
      if (viewing) {
        EXPECT_TRUE(without.starts_with("Incorrect password supplied")) << where << "\n" << without;
      } else {
        // It opens without a password and shows the restrictions.
        EXPECT_TRUE(without.starts_with(c.revision)) << where << "\n" << without;
        EXPECT_NE(without.find("print low resolution: allowed"), std::string::npos) << without;
        // The 40-bit level has one printing permission only.
        if (c.method > 0) {
          EXPECT_NE(without.find("print high resolution: not allowed"), std::string::npos) << without;
        }
        EXPECT_NE(without.find("extract for any purpose: not allowed"), std::string::npos) << without;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::desktop
