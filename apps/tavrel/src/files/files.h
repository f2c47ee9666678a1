// Chosen files and what they are for: opened, inserted into the active
// document, staged on the combine page, handed to the Replace Pages dialog,
// recognised, or read as a redaction word list; produced files written into
// a chosen folder; and safe file stems from what the user typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cos/bytes.h"
#include "engine/session.h"
#include "platform/error.h"

namespace tavrel::desktop {

class TavrelApp;

// What a batch of chosen or dropped files is for.
enum class FileUse : std::uint8_t { CombinePage, Insert, Replace, Recognize, WordList };

// A chosen file read whole: its file name and bytes.
struct NamedFile {
  std::string name;
  cos::SharedBuffer bytes;
};
using FileBatch = std::vector<NamedFile>;

namespace asks {
// The chosen file becomes the source of the Replace Pages dialog.
struct ReplaceSource {
  std::string name;
  cos::SharedBuffer bytes;
};
// The files' text recognised in one batch; until recognition comes, no room
// handles it.
struct RecognizeFiles {
  FileBatch files;
};
// The chosen file becomes the redaction search's word list.
struct WordList {
  NamedFile file;
};
// What a document's scripts asked for, to be carried out for that document.
struct ScriptOutput {
  engine::JsOutput output;
  engine::DocId doc;
};
}  // namespace asks

// Files dropped on a tab's page organiser, waiting for the gap between pages
// the organiser reports under the pointer, or for their deadline (GUI-clock
// seconds), after which they go to the end. Each file is its name and
// either its contents or the absolute path to read when it goes in.
struct GridDrop {
  struct File {
    std::string name;
    std::variant<cos::SharedBuffer, std::filesystem::path> source;
  };
  std::vector<File> files;
  engine::DocId target;
  double deadline = 0;
};

// A file for the combine page: its name, a remark listed first among its
// warnings, its bytes as read (not yet converted) and its last change.
struct IncomingFile {
  std::string name;
  std::optional<std::string> note;
  cos::SharedBuffer bytes;
  std::optional<std::filesystem::file_time_type> modified;
  // Why the file could not be read; it is listed with that problem.
  std::optional<std::string> unreadable;
};

namespace asks {
// What the files and the edit path hand the combine page, done at once:
// files become rows (converted and assessed, one undo step, the page in
// front), a folder's PDFs, images and text files become rows, and undo or
// redo on its list.
struct CombineFiles {
  std::vector<IncomingFile> files;
};
struct CombineFolder {
  std::filesystem::path folder;
  bool subfolders = true;
};
struct CombineHistory {
  bool back = true;
};
}  // namespace asks

// A file to write into a chosen folder: a plain name and its bytes, shared
// with the caller.
struct FileToWrite {
  std::string name;
  cos::SharedBuffer bytes;
};
using WriteList = std::vector<FileToWrite>;

// What runs once every file of a write list was written.
using AfterWrite = std::function<void(TavrelApp&)>;

// A word list larger than this is refused.
inline constexpr std::size_t kMaxWordListBytes = 1048576;

namespace files {

// A file stem made safe from what the user typed: trimmed, a final ".pdf"
// dropped, characters that file names cannot hold made underscores, at most
// 200 bytes, no trailing full stops or spaces, and a reserved device name
// ("CON", "LPT1", …) led by an underscore. May be empty.
std::string file_stem_from_user(std::string_view text);

// The name a save dialog suggests for an embedded file, whose name the
// document chose: the part after the last "/" or "\", without control
// characters and leading full stops and spaces, at most 255 bytes cut at a
// character's end; "attachment" when nothing is left.
std::string attachment_save_name(std::string_view name);

// The name of a path as text: its last component with invalid UTF-8
// replaced, or "file.pdf" when it has none.
std::string display_name(const std::filesystem::path& path);

// Why a chosen file could not be read, as "Couldn't read {name}: {e}" says
// it: the refusal of what is not a regular file, else the system's text.
std::string read_error_text(const platform::Error& error);

// A name that can be written inside a folder as it is: not empty, not "."
// or "..", without "/" or NUL.
bool is_plain_file_name(std::string_view name);

// "{stem} (n){ext}" for the n-th name tried for `name` (n ≥ 2).
std::string numbered_name(std::string_view name, std::size_t n);

// A file's size as lists show it: "1023 bytes", "1.0 KB", "1.5 MB".
std::string size_text(std::uint64_t bytes);

}  // namespace files
}  // namespace tavrel::desktop
