// The narrow interface through which rendering uses a PDF interpreter: parse
// shared file bytes with a password, list the pages with their boxes, render
// a page or a part of it into a caller's RGBA buffer, and extract its text.
// The real interpreter (MuPDF) sits behind it; tests put their own in its
// place to make pages hang, fail or crash on purpose.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "platform/guarded.h"
#include "render/page_text.h"
#include "render/reading_order.h"
#include "render/request.h"

namespace tavrel::crypt {
class SecurityHandler;
}

namespace tavrel::render {

// The encryption this program made for a file, whose file key reads it in
// place of a password.
using Encryption = std::shared_ptr<const crypt::SecurityHandler>;

// Asks a running render to stop early. Another thread sets it; the
// interpreter polls it (directly, or through the watch it registers).
class CancelFlag {
 public:
  CancelFlag() = default;
  CancelFlag(const CancelFlag&) = delete;
  CancelFlag& operator=(const CancelFlag&) = delete;

  void set();
  bool is_set() const { return set_.load(std::memory_order_acquire); }

  // While the returned watch lives, `on_set` runs once when the flag is set
  // (at once when it is set already). It runs on the setting thread and must
  // be short.
  class Watch {
   public:
    Watch(Watch&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)), id_(other.id_) {}
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Watch& operator=(Watch&&) = delete;
    ~Watch();

   private:
    friend class CancelFlag;
    Watch(CancelFlag* flag, std::uint64_t id) : flag_(flag), id_(id) {}
    CancelFlag* flag_;
    std::uint64_t id_;
  };
  [[nodiscard]] Watch watch(std::function<void()> on_set);

 private:
  struct Watchers {
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
  };
  std::atomic<bool> set_{false};
  platform::Guarded<Watchers> watchers_;
};

// Every interpreter context (the parse that workers share, each private
// view, each thread's own) holds at most this many bytes at once: beyond it
// an allocation is refused and the operation fails with
// MemoryLimitExceeded, so that a hostile page cannot take the machine's
// memory. 1 GiB, the object layer's decoding bound, unless the environment
// variable TAVREL_RENDER_MEMORY_MIB names another number of MiB.
inline constexpr std::uint64_t kDefaultMemoryBound = std::uint64_t{1} << 30;
std::uint64_t memory_bound();
// Applies to every context from its next allocation on (tests set a small
// one); 0 restores the default.
void set_memory_bound(std::uint64_t bytes);
// The bound as a user reads it: "1 GiB", "256 MiB", "1000 bytes".
std::string bound_text(std::uint64_t bytes);

// An operation of the interpreter needed more memory than the bound allows.
class MemoryLimitExceeded : public std::runtime_error {
 public:
  explicit MemoryLimitExceeded(std::uint64_t bound);
  std::uint64_t bound() const { return bound_; }

 private:
  std::uint64_t bound_;
};

// A page that cannot be read because of its own data (a content stream
// whose filter is no PDF filter): an error of that page, not a crash of
// the interpreter, so its document stays as it was parsed.
class PageUnreadable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A user's choice for one optional-content group, by its object reference.
struct LayerChoice {
  std::int32_t num = 0;
  std::int32_t gen = 0;
  bool visible = true;
  bool operator==(const LayerChoice&) const = default;
};
using LayerChoices = std::shared_ptr<const std::vector<LayerChoice>>;

// Which annotations are drawn after the page content.
enum class AnnotationFilter : std::uint8_t {
  All,
  // Only form fields (Widget) and links: comments hidden.
  WidgetsAndLinks,
};

// How fonts that are not embedded are resolved.
enum class FontResolver : std::uint8_t {
  // The interpreter's own substitutes.
  Default,
  // Japanese fonts in the Mincho (serif) style get the built-in face
  // (render/fonts.h); everything else goes to the default.
  JapaneseSubstitution,
};

struct InterpreterWarning {
  enum class Kind : std::uint8_t {
    // Content past the page's safety budget was skipped.
    ContentPastBudget,
    Other,
  };
  Kind kind = Kind::Other;
  std::string_view message;
};
using WarningSink = std::function<void(const InterpreterWarning&)>;

// What the interpreter is told for one render or extraction. Copies are
// cheap: the shared parts are read-only.
struct InterpreterSettings {
  // Forced layer states; null or empty keeps the document's defaults.
  LayerChoices layers;
  AnnotationFilter annotations = AnnotationFilter::All;
  FontResolver fonts = FontResolver::Default;
  // Polled during rendering; null: the render runs to its end.
  std::shared_ptr<CancelFlag> cancel;
  // Receives the interpreter's warnings; null: they are dropped.
  std::shared_ptr<const WarningSink> warnings;
};

// A page as the interpreter reads it: boxes in PDF user space, normalised
// (x0 <= x1, y0 <= y1); the crop box is the media box when absent.
struct PageGeometry {
  Rect media_box;
  Rect crop_box;
  float user_unit = 1;
  // 0, 90, 180 or 270.
  std::uint16_t rotation = 0;
};

struct PdfVersion {
  int major = 1;
  int minor = 7;
};

// The geometry the interpreter gives a page whose dictionary (with what it
// inherits) holds these values: each box as its four numbers in the file's
// order, none when the page has no such array; /UserUnit, 1 when absent or
// not a number; /Rotate as an integer, 0 when absent.
PageGeometry page_geometry(const std::optional<Rect>& media, const std::optional<Rect>& crop, float user_unit,
                           int rotate);

// Where and how to draw: `pixels` holds width × height pixels; pixel (0, 0)
// is pixel (origin_x, origin_y) of the whole-page raster at the given scale.
// The buffer comes uninitialised: the interpreter first fills all of it with
// opaque white, before anything can fail or be cancelled.
struct RasterTarget {
  std::span<Rgba> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale_x = 1;
  float scale_y = 1;
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
  // Pixel (0, 0) starts this far (0 up to 1 pixel) past that pixel.
  float offset_x = 0;
  float offset_y = 0;
};

// Whatever an interpreter keeps between renders of one document on one
// thread (interpreted pages, for example). Used by one thread at a time.
class RenderCache {
 public:
  virtual ~RenderCache() = default;
  // Lets go of what this cache keeps that the next render can make again
  // (interpreted pages, decoded fonts, images and glyphs); called between
  // renders by the thread that uses the cache.
  virtual void trim() {}
};

// A parsed document. Immutable from the outside and shared between threads:
// every operation may be called from several threads at once.
class Document {
 public:
  virtual ~Document() = default;

  // The pages found by walking the page tree; never a count the file
  // merely states.
  virtual std::size_t page_count() const = 0;
  // The walk met damage (a cycle, a node it cannot read, counts that the
  // tree does not bear out): the file may hold pages beyond page_count().
  virtual bool page_tree_damaged() const { return false; }
  // The pages are drawn from a copy of the file whose page tree the object
  // layer rebuilt (see pdf_interpreter).
  virtual bool page_tree_rebuilt() const { return false; }
  // False once the bytes the pages are read from can no longer be trusted
  // (a mapped file truncated by another program): pages then fail.
  virtual bool intact() const { return true; }
  // `index` below page_count(). Throws when the page cannot be read.
  virtual PageGeometry page(std::size_t index) const = 0;
  virtual PdfVersion version() const = 0;

  virtual std::unique_ptr<RenderCache> new_cache() const = 0;
  // Lets go of what the document keeps for renders beside its caches and
  // that the next render can make again; safe beside running renders.
  virtual void trim() const {}
  // Renders page `index` into the target. Stops early, leaving the buffer
  // partly drawn, when the settings' cancel flag is set. An interpreter
  // failure is thrown as an exception.
  virtual void render(RenderCache& cache, std::size_t index, const InterpreterSettings& settings,
                      const RasterTarget& target) const = 0;
  // The page's text layer; none when the index is out of range.
  virtual std::optional<PageText> extract_text(std::size_t index, const InterpreterSettings& settings) const = 0;
  // The glyphs the page shows as the extraction records them, before they
  // are put in reading order; none when the index is out of range or the
  // interpreter does not record glyphs of its own.
  virtual std::optional<text::RecordedPage> record_text(std::size_t index, const InterpreterSettings& settings) const {
    (void)index;
    (void)settings;
    return std::nullopt;
  }
};

struct ParseFailure {
  enum class Kind : std::uint8_t {
    // The password (or the empty one) does not open the file.
    Password,
    // No usable file structure.
    Structure,
    // Encryption of a kind the interpreter does not support; the message
    // names the problem.
    Encryption,
  };
  Kind kind = Kind::Structure;
  std::string message;
};

class Interpreter {
 public:
  virtual ~Interpreter() = default;
  // Parses the bytes (shared, never copied) with the password; the empty
  // password when none was given.
  virtual std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer bytes,
                                                                            std::string_view password) const = 0;
  // Like open, for a caller that has walked the file's page tree itself and
  // found it sound (each node's /Count borne out, each /Parent the node
  // above, no cycle) with `walked` pages: an interpreter that reads the file
  // without repair and the same count at the root (or a larger one, when the
  // walk stopped at its node bound) may take that count instead of walking
  // the tree again, and then finds each page by the counts when it is asked
  // for.
  virtual std::expected<std::shared_ptr<const Document>, ParseFailure> open_walked(cos::SharedBuffer bytes,
                                                                                   std::string_view password,
                                                                                   std::size_t walked) const {
    (void)walked;
    return open(std::move(bytes), password);
  }
  // Like open (or open_walked, with `walked`), for a file written with
  // `encryption`: its file key reads the file and no password is given. An
  // interpreter that cannot take a key answers as for a wrong password.
  virtual std::expected<std::shared_ptr<const Document>, ParseFailure> open_encrypted(
      cos::SharedBuffer bytes, const Encryption& encryption, std::optional<std::size_t> walked) const {
    (void)bytes;
    (void)encryption;
    (void)walked;
    return std::unexpected(ParseFailure{ParseFailure::Kind::Password, "the file key can't be used here"});
  }
};

// The real interpreter (MuPDF). A file whose page tree MuPDF cannot read
// in full, or cannot read at all, while the object layer finds pages in it
// is drawn from a normalised copy: the object layer's full rewrite of the
// file, in memory only, with a page tree rebuilt from the pages it finds.
// The copy is made once per file bytes and password while those bytes live.
std::shared_ptr<const Interpreter> pdf_interpreter();
// MuPDF alone, without the copy.
std::shared_ptr<const Interpreter> mupdf_interpreter();
// `inner`, except that `bytes` themselves (that buffer, while it lives, not
// another of the same content) open as a file whose page tree was walked
// sound with `pages` pages (open_walked): a pool drawing the bytes an
// overview walked need not walk their tree again.
std::shared_ptr<const Interpreter> walked_interpreter(std::shared_ptr<const Interpreter> inner,
                                                      const cos::SharedBuffer& bytes, std::size_t pages);

// The repair note of a document drawn from the rebuilt copy.
inline constexpr std::string_view kRebuiltPageTreeNote = "the page tree was rebuilt to display this file";

}  // namespace tavrel::render
