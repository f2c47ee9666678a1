// The command table: every command a user can ask for, with its dotted id,
// menu group, English label, icon, shortcut and the rule that enables it.
// Constant data shared read-only by every thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::engine::commands {

struct Shortcut {
  std::string_view key;  // one key: a capital letter, a digit or punctuation
  bool command = false;  // the primary modifier: Ctrl, or ⌘ on macOS
  bool shift = false;
  bool control = false;  // the Control key itself (⌃ on macOS, Ctrl elsewhere)

  // "Ctrl+Shift+S", or in the macOS form "⇧⌘S".
  std::string label(bool mac) const;
};

// The kinds of page marks a document can carry, in this order.
enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };

struct Enablement {
  // In this order of declaration.
  enum class Kind : std::uint8_t {
    Always,
    Document,
    Organize,
    Modify,
    Annotate,
    FillForms,
    HasComments,
    HasFields,
    HasRedactions,
    HasMark,
    Security,
    Encrypted,
    CanUndo,
    CanRedo,
    CoverPage,
  };

  Kind kind = Kind::Always;
  MarkKind mark = MarkKind::HeaderFooter;  // meaningful for HasMark only

  constexpr Enablement(Kind k) : kind(k) {}  // NOLINT: rows name their rule by kind
  static constexpr Enablement has_mark(MarkKind m) {
    Enablement e(Kind::HasMark);
    e.mark = m;
    return e;
  }
  friend constexpr bool operator==(const Enablement&, const Enablement&) = default;
};

struct CommandSpec {
  std::optional<std::string_view> menu;  // "File", "Edit", "View", "Pages" or "Help"
  std::string_view id;
  std::string_view label;
  std::string_view icon;
  std::optional<Shortcut> shortcut;
  Enablement rule;
  // Whether the shortcut still fires while a text field has keyboard focus.
  bool in_text_fields = true;
};

// Every row, in table order.
std::span<const CommandSpec> table();

// The row whose id equals `id` byte for byte.
const CommandSpec* command(std::string_view id);

// Permission bits of /P, numbered as in the PDF standard.
inline constexpr std::uint32_t kPermitPrint = 1u << 2;      // bit 3
inline constexpr std::uint32_t kPermitModify = 1u << 3;     // bit 4
inline constexpr std::uint32_t kPermitAnnotate = 1u << 5;   // bit 6
inline constexpr std::uint32_t kPermitFill = 1u << 8;       // bit 9
inline constexpr std::uint32_t kPermitAssemble = 1u << 10;  // bit 11
inline constexpr std::uint32_t kSecurityBits = 3900;        // bits 3-6 and 9-12

// What the rules need to know of the active document. The engine fills it
// from an open document; the rules themselves need nothing else.
struct DocumentFacts {
  bool readable = true;  // its object graph was read
  // Opened with the user password rather than the owner password.
  bool restricted = false;
  std::int32_t permissions = -1;  // /P of the security handler it was opened with
  bool encrypted = false;         // a security summary exists for it
  bool has_fields = false;
  bool has_comments = false;
  bool has_redactions = false;  // some comment has the subtype "Redact"
  bool has_header_footer = false;
  bool has_watermark = false;
  bool has_background = false;
  // The labels of the newest undo and redo entries; none when a stack is empty.
  std::optional<std::string_view> undo_label;
  std::optional<std::string_view> redo_label;

  bool has_mark(MarkKind kind) const;
};

// Whether the command can run now; `active` is null when no document is active.
bool is_enabled(const CommandSpec& spec, const DocumentFacts* active);

// The label as a menu shows it now ("Undo Rotate page").
std::string current_label(const CommandSpec& spec, const DocumentFacts* active);

}  // namespace tavrel::engine::commands
