// The redaction content interpreter: reads one content (a page's content
// streams, or a form's) operator by operator with the graphics and text
// state needed to know where each glyph, path and image lands, and drops or
// rewrites what falls under the marks: glyphs one by one (the rest kept in
// place), paths removed or repainted with the marks clipped out, shadings
// clipped, inline images dropped, forms redacted through fresh copies (other
// users of a form keep it) and images removed or painted through a copy with
// the covered pixels cleared. The same walk drops hidden optional-content
// sections and, in its hidden-text mode, invisible or off-page text; its
// counting mode changes nothing and counts what would go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "content/matrix.h"
#include "content/op.h"
#include "cos/document.h"
#include "fonts/metrics.h"
#include "redact/error.h"
#include "redact/marks.h"

namespace tavrel::redact::interp {

// What the caller sets up for one page and passes to every call made for it
// (the page's own content and every form reached from it). The interpreter
// changes only `fresh_names`, `fonts`, `layers_removed`, `depth`,
// `forms_interpreted`, `inert_forms`, `outer_xobjects`, `outer_names` and
// the counters of `tally`.
struct Scope {
  explicit Scope(Tally& counters) : tally(counters) {}

  // Present: hidden-text mode, glyphs judged against this area (the crop
  // box) instead of the marks.
  std::optional<Rect> hidden_text_area;
  // The optional-content groups that count as hidden; empty for redaction.
  std::vector<cos::ObjRef> hidden_layers;
  // Resource names made so far for this page.
  std::vector<std::string> fresh_names;
  // The mark areas, in the space the page-level call's initial matrix maps
  // into (default user space).
  std::vector<Rect> rects;
  Tally& tally;
  // Metrics already read for the font resources in force, by name.
  std::unordered_map<std::string, std::shared_ptr<const fonts::pdf::Metrics>> fonts;
  // Hidden-layer sections and hidden XObjects removed.
  std::uint64_t layers_removed = 0;
  // Forms being interpreted around the current content; 0 for a page.
  std::uint64_t depth = 0;
  // Nothing is rewritten; what lies under the marks is counted in
  // Output::found.
  bool count_only = false;
  // How many form contents may be interpreted for the page, at every depth
  // together: a form painting another ten times, twelve deep, would
  // otherwise take 10^12 interpretations. A Do beyond it is treated like a
  // form nested too deep.
  std::uint64_t form_budget = 10'000;
  std::uint64_t forms_interpreted = 0;
  // Forms (by object number and generation) whose content shows no text and
  // paints no XObject, which may be skipped when their box misses the marks.
  std::unordered_map<std::uint64_t, bool> inert_forms;
  // The XObject names of the contents around the current form, innermost
  // last: a name a form's own resources lack is looked up there, as viewers
  // do, so that what they paint by it is redacted too.
  std::vector<const cos::Dict*> outer_xobjects;
  // The names a form painted through an enclosing content's resources:
  // those resources keep them.
  std::unordered_set<std::string> outer_names;

  // Whether some rectangle contains the box within 0.01 on every side.
  static bool covered(std::span<const Rect> rects, const Rect& box);
  // Whether content marked with this optional-content value (a reference to
  // a group, or a membership dictionary, which is hidden only when all its
  // groups are) lies on a hidden layer.
  static bool layer_hidden(std::span<const cos::ObjRef> hidden, const cos::Document& doc, const cos::Object& oc);
};

// The result of one call.
struct Output {
  // One per input stream, in order: the new bytes of a stream that changed.
  std::vector<std::optional<cos::Buffer>> streams;
  // XObjects added under fresh names, for the caller to add to the /XObject
  // dictionary of the resources it passed in.
  std::vector<std::pair<std::string, cos::ObjRef>> xobjects;
  // Marked-content property lists copied without their replacement texts,
  // under fresh names for the /Properties dictionary of those resources.
  std::vector<std::pair<std::string, cos::ObjRef>> properties;
  // Counting mode: glyphs (covered, or hidden) and inline images found.
  std::size_t found = 0;
  // The form and image objects this call (and the forms it reached) painted
  // through a redacted copy or removed, for the tags that point into them.
  std::vector<cos::ObjRef> redacted;
  // The XObject and property-list names the content used (Do, BDC, DP)
  // before the call and no longer uses: left in the resources, they would
  // keep the originals, with what was redacted, in the saved file.
  std::vector<std::string> retired_xobjects;
  std::vector<std::string> retired_properties;
};

// Interprets one content: its streams' decoded bytes in order, its resource
// dictionary (resolved; empty when none) and the initial matrix (identity
// for a page). Never fails.
Output process(cos::Document& doc, Scope& scope, std::span<const cos::Buffer> streams, const cos::Dict& resources,
               const content::Matrix& initial);

// The clipping operators that exclude, near `area` (in the marks' space),
// every mark that overlaps it strictly, in the space that `ctm` maps into the
// marks' space; none when the matrix cannot be inverted.
std::optional<std::vector<content::Op>> clip_out(std::span<const Rect> rects, const content::Matrix& ctm,
                                                 const Rect& area);

// A copy of the resource sub-dictionary under `key` (Font, XObject,
// Properties): the first entry, resolved, a Dictionary or a Stream's
// dictionary; empty otherwise.
cos::Dict res_dict(const cos::Document& doc, const cos::Dict& resources, std::string_view key);

// Takes out of the resources' /Properties the entries that name hidden
// layers (as Scope::layer_hidden judges them), dropping /Properties when
// nothing is left; whether any went.
bool drop_layer_properties(const cos::Document& doc, cos::Dict& resources, std::span<const cos::ObjRef> hidden);

// A resource name "LVRedacted{n}" that is neither a key of `xobjects` nor
// made before for the page; recorded in the scope's fresh names.
std::string fresh_name(Scope& scope, const cos::Dict& xobjects);

// A number as the interpreter writes it into content (the fine content
// number rule of the platform library).
cos::Object number(double v);

// The resources of a content after a call: a copy of `resources` with the
// new XObject and property-list names set in the /XObject and /Properties
// sub-dictionaries (an existing key keeps its place) and the retired names
// removed from them.
cos::Dict with_names(const cos::Document& doc, const cos::Dict& resources, const Output& out);

// Runs the interpreter over the page at zero-based `index` with `scope`.
// Outside counting mode, each changed stream becomes a new Flate object
// (its old dictionary kept but for /Length, /DecodeParms and /LVAdded),
// the page's /Contents a direct array of its streams, and its /Resources a
// direct copy holding any new names; then the page's tagged structure is
// pruned (tags::prune_page, counted in elements_changed).
// Gives Output::found; Unreadable when the page's content cannot be read,
// Cos when the page or a structure element cannot be stored.
RedactResult<std::size_t> process_page(cos::Document& doc, std::size_t index, Scope& scope);

}  // namespace tavrel::redact::interp
