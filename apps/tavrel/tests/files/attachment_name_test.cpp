// The name a save dialog suggests for an embedded file: the document names
// it, so nothing of a path, no control characters and no hidden-file dot
// reach the dialog.
#include <gtest/gtest.h>

#include <string>

#include "files/files.h"

namespace tavrel::desktop {
namespace {

TEST(AttachmentSaveName, KeepsOnlyAPlainFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"../../.bashrc", "bashrc"},
      {"a\\b/c.pdf", "c.pdf"},
      {"..", "attachment"},
      {"", "attachment"},
      {"dir/", "attachment"},
      {" . .notes.xml", "notes.xml"},
      {"re\x01port\x7f.pdf", "report.pdf"},
      {"c\xc2\x85.txt", "c.txt"},
      {"plain name.xml", "plain name.xml"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(files::attachment_save_name(name), safe) << name;
}

TEST(AttachmentSaveName, ALongNameIsCutAtACharactersEnd) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\xc3\xa9";  // 300 bytes
  const std::string safe = files::attachment_save_name(long_name);
  EXPECT_EQ(safe.size(), 254u);
  EXPECT_EQ(safe, long_name.substr(0, 254));
  EXPECT_EQ(files::attachment_save_name(std::string(300, 'a')).size(), 255u);
}

}  // namespace
}  // namespace tavrel::desktop
