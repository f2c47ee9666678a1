// The MuPDF implementation of the interpreter interface.
//
// A MuPDF document is not thread-safe: everything that reads it (loading a
// page, interpreting it into a display list, reading boxes) runs under the
// document's lock. Display lists are then rasterised without the lock, so
// the threads that share one parse draw in parallel.
//
// The parse lives in contexts of its own (`DocumentContexts`): clones of one
// base share its locks, and MuPDF takes them for every glyph it draws (the
// glyph cache, and the allocation lock around every reference count).
// Threads drawing pages of small text through one parse spend most of their
// time waiting for each other there. So each
// render cache opens the same shared bytes once more in a private context of
// its own (`PrivateView`) and interprets and draws its pages there, without
// any lock. A cache that ends hands its view back to the document for the
// next cache (the single-page renderer makes one per call). A file that
// needed repair to be read is not opened again: every view would repair it
// anew; its caches draw through the shared parse.

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "cos/document.h"
#include "crypt/security.h"
#include "filters/filters.h"
#include "mupdf_context.h"
#include "text_device.h"

namespace tavrel::render::mupdf {
namespace {

std::string caught(fz_context* ctx) {
  const char* message = fz_caught_message(ctx);
  return message && *message ? message : "unknown interpreter error";
}

bool same_layers(const LayerChoices& a, const LayerChoices& b) {
  const bool a_none = !a || a->empty();
  const bool b_none = !b || b->empty();
  if (a_none || b_none) return a_none == b_none;
  return a == b || *a == *b;
}

// MuPDF's cookie, aborted when the settings' cancel flag is set.
class Cookie {
 public:
  explicit Cookie(const InterpreterSettings& settings) {
    if (settings.cancel) {
      watch_.emplace(settings.cancel->watch([this] { __atomic_store_n(&cookie_.abort, 1, __ATOMIC_RELAXED); }));
    }
  }
  Cookie(const Cookie&) = delete;
  Cookie& operator=(const Cookie&) = delete;

  fz_cookie* get() { return &cookie_; }
  bool aborted() const { return __atomic_load_n(&cookie_.abort, __ATOMIC_RELAXED) != 0; }

 private:
  fz_cookie cookie_{};
  std::optional<CancelFlag::Watch> watch_;
};

// Drops a display list reference at the end of a scope.
// Drops one reference to a MuPDF object at the end of a scope (MuPDF's
// drop functions accept null).
template <class T, void (*Drop)(fz_context*, T*)>
struct Held {
  fz_context* ctx;
  T* object;
  Held(fz_context* c, T* o) : ctx(c), object(o) {}
  ~Held() { Drop(ctx, object); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};
using ListRef = Held<fz_display_list, fz_drop_display_list>;
using PageRef = Held<fz_page, fz_drop_page>;
using DocumentRef = Held<pdf_document, pdf_drop_document>;

struct DocumentState {
  pdf_document* doc = nullptr;
  // The layer choices the document's optional-content state reflects now.
  LayerChoices applied;
  // What text extraction read of the document's fonts.
  std::shared_ptr<FontReadings> fonts = new_font_readings();
};

// The document opened a second time, in a private context (see the top of
// this file). Used by one thread at a time, like the cache that owns it.
struct PrivateView {
  // MuPDF reads the file from this memory.
  cos::SharedBuffer bytes;
  fz_context* ctx = nullptr;
  DocumentState state;

  PrivateView() = default;
  PrivateView(const PrivateView&) = delete;
  PrivateView& operator=(const PrivateView&) = delete;
  ~PrivateView() {
    if (!ctx) return;
    pdf_drop_document(ctx, state.doc);
    drop_private_context(ctx);
  }
};

// The glyph list text extraction keeps on its thread from page to page:
// growing a fresh list for every page took as long as reading the page, and
// ten times as long on a page of 20,000 glyphs (text drawn twice as fake
// bold), whose list the heap handed back to the system after every page.
// A trim of the thread's cache lets it go, and the reading order's work
// lists with it: an idle window's workers need none.
thread_local std::vector<text::ExtractedGlyph> t_spare_glyphs;

// Views that no cache uses now, kept for the next one. Shared by the
// document and its caches, so that either may end first.
class IdleViews {
 public:
  std::unique_ptr<PrivateView> take() {
    auto views = views_.lock();
    if (views->empty()) return nullptr;
    std::unique_ptr<PrivateView> view = std::move(views->back());
    views->pop_back();
    return view;
  }
  void give(std::unique_ptr<PrivateView> view) {
    auto views = views_.lock();
    if (views->size() < kKept) views->push_back(std::move(view));
  }
  // No cache uses these views: what their stores keep goes at once.
  void trim() {
    auto views = views_.lock();
    for (const std::unique_ptr<PrivateView>& view : *views) let_go_of_kept(view->ctx);
  }

 private:
  // More than a pool's workers and its single-page renderer.
  static constexpr std::size_t kKept = 10;
  platform::Guarded<std::vector<std::unique_ptr<PrivateView>>> views_;
};

// A worker's interpreted pages: the last few display lists, so that the
// tiles of one page interpret it once.
class ListCache final : public RenderCache {
 public:
  struct Entry {
    std::size_t page;
    AnnotationFilter annotations;
    LayerChoices layers;
    fz_display_list* list;
    fz_rect bounds;
  };

  ListCache(std::shared_ptr<DocumentContexts> contexts, std::shared_ptr<IdleViews> idle,
            std::shared_ptr<std::atomic<int>> live)
      : contexts_(std::move(contexts)), idle_(std::move(idle)), live_(std::move(live)) {
    live_->fetch_add(1, std::memory_order_relaxed);
  }

  ~ListCache() override {
    live_->fetch_sub(1, std::memory_order_relaxed);
    if (view_) {
      drop_entries(view_->ctx);
      // A render that ended in an error may have left the view's state
      // half-changed: such a view is not handed on.
      if (!view_suspect_ && idle_) idle_->give(std::move(view_));
      return;
    }
    if (entries_.empty()) return;
    try {
      DocumentContexts::Lease lease(*contexts_);
      drop_entries(lease.ctx());
    } catch (...) {
      // No context to drop them in: the lists stay allocated.
    }
  }

  // Called once the window is idle: its pages in view are drawn already,
  // so the interpreted pages go too (a zoom interprets its page again, once).
  void trim() override {
    if (view_) {
      drop_entries(view_->ctx);
      let_go_of_kept(view_->ctx);
    } else if (!entries_.empty()) {
      try {
        DocumentContexts::Lease lease(*contexts_);
        drop_entries(lease.ctx());
      } catch (...) {
        // No context to drop them in: the lists stay until the next trim.
      }
    }
    std::vector<text::ExtractedGlyph>().swap(t_spare_glyphs);
    text::let_go_of_workspace();
  }

  // The context the cached lists belong to and new pages are drawn in.
  fz_context* context(fz_context* shared) const { return view_ ? view_->ctx : shared; }
  PrivateView* view() const { return view_.get(); }

  // Whether this cache still has to get its view (once: a failed opening
  // is not tried again).
  bool wants_view() const { return !view_ && !view_tried_; }
  // Takes the view (null when it could not be had); the lists made in the
  // shared context are let go.
  void adopt_view(std::unique_ptr<PrivateView> view, fz_context* shared) {
    view_tried_ = true;
    if (!view) return;
    drop_entries(shared);
    view_ = std::move(view);
  }
  // Set while a render runs in the view; left set when it ends with an
  // exception.
  void set_suspect(bool suspect) { view_suspect_ = suspect; }

  const Entry* find(std::size_t page, const InterpreterSettings& settings) const {
    for (const Entry& e : entries_) {
      if (e.page == page && e.annotations == settings.annotations && same_layers(e.layers, settings.layers)) return &e;
    }
    return nullptr;
  }

  // Takes over one reference to the list.
  void add(fz_context* ctx, Entry entry) {
    if (entries_.size() >= kCapacity) {
      fz_drop_display_list(ctx, entries_.front().list);
      entries_.pop_front();
    }
    entries_.push_back(std::move(entry));
  }

 private:
  void drop_entries(fz_context* ctx) {
    for (const Entry& e : entries_) fz_drop_display_list(ctx, e.list);
    entries_.clear();
  }

  static constexpr std::size_t kCapacity = 4;
  std::deque<Entry> entries_;
  // The contexts the lists made through the shared parse belong to.
  std::shared_ptr<DocumentContexts> contexts_;
  std::shared_ptr<IdleViews> idle_;
  std::shared_ptr<std::atomic<int>> live_;
  bool view_tried_ = false;
  bool view_suspect_ = false;
  std::unique_ptr<PrivateView> view_;
};

struct Layer {
  int num = 0;
  int gen = 0;
  bool enabled_by_default = true;
};

// The page tree as this adapter reads it: how many pages, whether the tree
// is damaged (a cycle, a depth or size beyond the bounds, or counts that
// the tree does not bear out), and, for a sound tree, each page's object
// (one reference held each), so that a page's geometry is found at once.
// (MuPDF's own page map is not used: its look-ups keep a reference they
// never give back.)
struct PageTree {
  std::size_t pages = 0;
  bool damaged = false;
  std::vector<pdf_obj*> objects;
};

class MupdfDocument final : public Document {
 public:
  MupdfDocument(std::shared_ptr<DocumentContexts> contexts, cos::SharedBuffer bytes, std::string password,
                Encryption encryption, bool views, pdf_document* doc, PageTree tree, PdfVersion version,
                std::vector<Layer> layers)
      : contexts_(std::move(contexts)),
        bytes_(std::move(bytes)),
        password_(std::move(password)),
        encryption_(std::move(encryption)),
        views_(views),
        tree_(std::move(tree)),
        version_(version),
        layers_(std::move(layers)) {
    state_.lock()->doc = doc;
  }

  ~MupdfDocument() override {
    auto state = state_.lock();
    try {
      DocumentContexts::Lease lease(*contexts_);
      fz_context* ctx = lease.ctx();
      for (pdf_obj* page : tree_.objects) pdf_drop_obj(ctx, page);
      // The store outlives the document while render caches keep the
      // contexts; what it keeps for this document goes now.
      fz_try(ctx) { pdf_empty_store(ctx, state->doc); }
      fz_catch(ctx) {}
      pdf_drop_document(ctx, state->doc);
    } catch (...) {
    }
  }

  std::size_t page_count() const override { return tree_.pages; }
  bool page_tree_damaged() const override { return tree_.damaged; }
  bool intact() const override { return !bytes_ || bytes_->intact(); }
  PdfVersion version() const override { return version_; }
  std::unique_ptr<RenderCache> new_cache() const override {
    return std::make_unique<ListCache>(contexts_, idle_, live_caches_);
  }
  void trim() const override {
    idle_->trim();
    try {
      DocumentContexts::Lease lease(*contexts_);
      let_go_of_kept(lease.ctx());
    } catch (...) {
      // No context to trim with: the store keeps its bound.
    }
  }

  PageGeometry page(std::size_t index) const override;
  void render(RenderCache& cache, std::size_t index, const InterpreterSettings& settings,
              const RasterTarget& target) const override;
  std::optional<PageText> extract_text(std::size_t index, const InterpreterSettings& settings) const override;
  std::optional<text::RecordedPage> record_text(std::size_t index, const InterpreterSettings& settings) const override;

 private:
  void apply_layers(fz_context* ctx, DocumentState& state, const LayerChoices& wanted) const;
  // Records the glyphs of page `index` (below page_count()) into
  // `recorder`; returns the page's display width and height.
  std::pair<float, float> record(std::size_t index, const InterpreterSettings& settings, GlyphRecorder& recorder) const;
  fz_display_list* interpret(fz_context* ctx, DocumentState& state, std::size_t index,
                             const InterpreterSettings& settings, Cookie& cookie, fz_rect& bounds) const;
  // The bytes opened again in a private context; null when that fails or
  // the result differs from this parse.
  std::unique_ptr<PrivateView> open_view() const;

  // First, so that it is let go last.
  std::shared_ptr<DocumentContexts> contexts_;
  cos::SharedBuffer bytes_;  // MuPDF reads the file from this memory
  // For opening private views the way this parse was opened.
  std::string password_;
  Encryption encryption_;
  // Whether private views are opened at all.
  bool views_;
  std::shared_ptr<IdleViews> idle_ = std::make_shared<IdleViews>();
  // The caches alive: a single one draws through this parse, since no
  // other thread competes for it.
  std::shared_ptr<std::atomic<int>> live_caches_ = std::make_shared<std::atomic<int>>(0);
  PageTree tree_;
  PdfVersion version_;
  // Optional-content groups in MuPDF's layer order.
  std::vector<Layer> layers_;
  mutable platform::Guarded<DocumentState> state_;
};

// The parts of a page, drawn in this order: content, comments, form
// fields. MuPDF keeps links out of its annotation list and never draws them.
using RunPhase = void (*)(fz_context*, fz_page*, fz_device*, fz_matrix, fz_cookie*);
constexpr RunPhase kPhases[] = {&fz_run_page_contents, &fz_run_page_annots, &fz_run_page_widgets};

// Runs one part of a page into the device. An error in the page's data is
// returned as its message; only running out of memory is thrown.
std::optional<std::string> run_phase(fz_context* ctx, RunPhase phase, fz_page* page, fz_device* device, fz_matrix ctm,
                                     fz_cookie* cookie) {
  bool failed = false;
  int code = 0;
  fz_var(failed);
  fz_var(code);
  fz_try(ctx) { phase(ctx, page, device, ctm, cookie); }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
  }
  if (!failed) return std::nullopt;
  if (code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  return caught(ctx);
}

// Closes and drops a device; false when closing failed (the message is
// then the caught one).
bool close_device(fz_context* ctx, fz_device* device) {
  bool closed = true;
  fz_var(closed);
  fz_try(ctx) { fz_close_device(ctx, device); }
  fz_always(ctx) { fz_drop_device(ctx, device); }
  fz_catch(ctx) { closed = false; }
  return closed;
}

// Runs the wanted parts of a page into a device made by `make_device`. A
// part that fails on the page's data may leave the device's state
// unbalanced, so the device is thrown away and the page run again without
// that part; what the interpreter could read is kept, as a tolerant viewer
// shows it, and each failure goes to the warning sink. `make_device` and
// `discard` manage the target (a display list or the recorded glyphs);
// `ctm` places the page.
template <class MakeDevice, class Discard>
void run_page(fz_context* ctx, fz_page* page, const InterpreterSettings& settings, fz_matrix ctm, fz_cookie* cookie,
              MakeDevice make_device, Discard discard) {
  bool wanted[std::size(kPhases)] = {true, settings.annotations == AnnotationFilter::All, true};
  for (;;) {
    fz_device* device = make_device();
    std::optional<std::string> failure;
    std::size_t failed = 0;
    try {
      for (std::size_t i = 0; i < std::size(kPhases) && !failure; ++i) {
        if (wanted[i]) failure = run_phase(ctx, kPhases[i], page, device, ctm, cookie);
        failed = i;
      }
    } catch (...) {
      fz_drop_device(ctx, device);
      discard();
      throw;
    }
    const bool closed = close_device(ctx, device);
    if (!failure && closed) return;
    // A cancelled run is incomplete anyway; the caller drops it.
    if (__atomic_load_n(&cookie->abort, __ATOMIC_RELAXED)) return;
    discard();
    if (!failure) throw InterpreterError(caught(ctx));
    if (settings.warnings) (*settings.warnings)({InterpreterWarning::Kind::Other, *failure});
    wanted[failed] = false;
  }
}

// The first filter of one content stream's /Filter (a name or an array of
// them) that is not a PDF filter, as the document holds its name; none when
// there is none. Called inside fz_try: nothing here needs a destructor.
const char* unknown_filter_of(fz_context* ctx, pdf_obj* stream) {
  pdf_obj* filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
  const auto unknown = [&](pdf_obj* name) {
    return pdf_is_name(ctx, name) &&
           filters::Filter::from_name(pdf_to_name(ctx, name)).kind() == filters::Filter::Kind::Unknown;
  };
  if (unknown(filter)) return pdf_to_name(ctx, filter);
  const int count = pdf_is_array(ctx, filter) ? pdf_array_len(ctx, filter) : 0;
  for (int i = 0; i < count; ++i) {
    pdf_obj* name = pdf_array_get(ctx, filter, i);
    if (unknown(name)) return pdf_to_name(ctx, name);
  }
  return nullptr;
}

// The first filter of the page's content streams that is not a PDF filter:
// MuPDF reads such a stream as if it had none, which would show, find and
// redact bytes the file never gave as text; the page is unreadable instead,
// as other readers have it. None when every filter is known. Called inside
// fz_try.
const char* unknown_content_filter(fz_context* ctx, fz_page* page) {
  pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
  if (!pdf) return nullptr;
  pdf_obj* contents = pdf_dict_get(ctx, pdf->obj, PDF_NAME(Contents));
  if (!pdf_is_array(ctx, contents)) return pdf_is_stream(ctx, contents) ? unknown_filter_of(ctx, contents) : nullptr;
  const int count = pdf_array_len(ctx, contents);
  for (int i = 0; i < count; ++i) {
    pdf_obj* stream = pdf_array_get(ctx, contents, i);
    if (!pdf_is_stream(ctx, stream)) continue;
    if (const char* name = unknown_filter_of(ctx, stream)) return name;
  }
  return nullptr;
}

// Loads a page; throws when it cannot be loaded, or (PageUnreadable) when
// its content uses a filter that is not a PDF filter.
fz_page* load_page(fz_context* ctx, fz_document* doc, std::size_t index) {
  fz_page* page = nullptr;
  fz_var(page);
  const char* unknown = nullptr;
  fz_var(unknown);
  bool failed = false;
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, static_cast<int>(index));
    unknown = unknown_content_filter(ctx, page);
  }
  fz_catch(ctx) { failed = true; }
  if (failed) {
    fz_drop_page(ctx, page);
    throw InterpreterError(caught(ctx));
  }
  if (unknown != nullptr) {
    const std::string message = filters::FilterError::unsupported(unknown).display();
    fz_drop_page(ctx, page);
    throw PageUnreadable(message);
  }
  return page;
}

fz_rect bound_page(fz_context* ctx, fz_page* page) {
  fz_rect bounds{};
  bool failed = false;
  fz_try(ctx) { bounds = fz_bound_page(ctx, page); }
  fz_catch(ctx) { failed = true; }
  if (failed) throw InterpreterError(caught(ctx));
  return bounds;
}

// Runs one MuPDF call (which calls only C) as a C++ call: an error becomes
// an exception.
template <class R, class F>
R call(fz_context* ctx, F f) {
  R result{};
  bool failed = false;
  int code = 0;
  fz_var(result);
  fz_var(failed);
  fz_var(code);
  fz_try(ctx) { result = f(); }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
  }
  if (code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  if (failed) throw InterpreterError(caught(ctx));
  return result;
}

Rect as_rect(fz_rect r) { return {r.x0, r.y0, r.x1, r.y1}; }

PageGeometry MupdfDocument::page(std::size_t index) const {
  if (index >= tree_.pages) throw std::out_of_range("page index out of range");
  DocumentContexts::Lease lease(*contexts_);
  fz_context* ctx = lease.ctx();
  auto state = state_.lock();
  std::optional<Rect> media;
  std::optional<Rect> crop;
  float user_unit = 1;
  int rotate = 0;
  bool failed = false;
  pdf_obj* known = index < tree_.objects.size() ? tree_.objects[index] : nullptr;
  fz_var(media);
  fz_var(crop);
  fz_var(user_unit);
  fz_var(rotate);
  fz_var(failed);
  fz_var(known);
  fz_try(ctx) {
    pdf_obj* page = known ? known : pdf_lookup_page_obj(ctx, state->doc, static_cast<int>(index));
    pdf_obj* media_obj = pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox));
    if (pdf_is_array(ctx, media_obj)) media = as_rect(pdf_to_rect(ctx, media_obj));
    pdf_obj* crop_obj = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
    if (pdf_is_array(ctx, crop_obj)) crop = as_rect(pdf_to_rect(ctx, crop_obj));
    pdf_obj* unit = pdf_dict_get(ctx, page, PDF_NAME(UserUnit));
    if (pdf_is_number(ctx, unit)) user_unit = pdf_to_real(ctx, unit);
    rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
  }
  fz_catch(ctx) { failed = true; }
  if (failed) throw InterpreterError(caught(ctx));
  return page_geometry(media, crop, user_unit, rotate);
}

void MupdfDocument::apply_layers(fz_context* ctx, DocumentState& state, const LayerChoices& wanted) const {
  if (same_layers(state.applied, wanted)) return;
  bool failed = false;
  const std::size_t count = layers_.size();
  fz_try(ctx) {
    for (std::size_t i = 0; i < count; ++i) {
      pdf_enable_layer(ctx, state.doc, static_cast<int>(i), layers_[i].enabled_by_default);
    }
    if (wanted) {
      for (const LayerChoice& choice : *wanted) {
        for (std::size_t i = 0; i < count; ++i) {
          if (layers_[i].num == choice.num && layers_[i].gen == choice.gen) {
            pdf_enable_layer(ctx, state.doc, static_cast<int>(i), choice.visible);
          }
        }
      }
    }
  }
  fz_catch(ctx) { failed = true; }
  if (failed) {
    state.applied = nullptr;
    throw InterpreterError(caught(ctx));
  }
  state.applied = wanted;
}

fz_display_list* MupdfDocument::interpret(fz_context* ctx, DocumentState& state, std::size_t index,
                                          const InterpreterSettings& settings, Cookie& cookie, fz_rect& bounds) const {
  apply_layers(ctx, state, settings.layers);
  fz_page* page = load_page(ctx, &state.doc->super, index);
  PageRef hold(ctx, page);
  bounds = bound_page(ctx, page);
  ListRef list_ref(ctx, nullptr);
  fz_display_list*& list = list_ref.object;
  run_page(
      ctx, page, settings, fz_identity, cookie.get(),
      [&] {
        list = call<fz_display_list*>(ctx, [&] { return fz_new_display_list(ctx, bounds); });
        return call<fz_device*>(ctx, [&] { return fz_new_list_device(ctx, list); });
      },
      [&] {
        fz_drop_display_list(ctx, list);
        list = nullptr;
      });
  return std::exchange(list, nullptr);
}

void draw(fz_context* ctx, fz_display_list* list, fz_rect bounds, const RasterTarget& target, Cookie& cookie) {
  if (target.pixels.size() != std::size_t{target.width} * target.height || target.width == 0 || target.height == 0 ||
      target.width > INT_MAX / 4 || target.height > INT_MAX) {
    throw std::logic_error("raster target size does not match its buffer");
  }
  const int width = static_cast<int>(target.width);
  const int height = static_cast<int>(target.height);
  // A tile beyond any real page still gets a valid (white) raster.
  const int origin_x = static_cast<int>(std::min<std::uint32_t>(target.origin_x, INT_MAX - width));
  const int origin_y = static_cast<int>(std::min<std::uint32_t>(target.origin_y, INT_MAX - height));
  const fz_matrix ctm =
      fz_concat(fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(target.scale_x, target.scale_y)),
                fz_translate(-target.offset_x, -target.offset_y));
  auto* samples = reinterpret_cast<unsigned char*>(target.pixels.data());
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  fz_var(pixmap);
  fz_var(device);
  bool failed = false;
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, nullptr, 1, width * 4, samples);
    pixmap->x = origin_x;
    pixmap->y = origin_y;
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    fz_run_display_list(ctx, list, device, ctm, fz_rect_from_irect(fz_pixmap_bbox(ctx, pixmap)), cookie.get());
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) { failed = true; }
  // A draw stopped midway leaves the device's clips and groups open, and
  // closing it then fails; the raster is dropped anyway, and the parse is
  // as sound as before.
  if (failed && !cookie.aborted()) throw InterpreterError(caught(ctx));
}

void MupdfDocument::render(RenderCache& cache, std::size_t index, const InterpreterSettings& settings,
                           const RasterTarget& target) const {
  std::fill(target.pixels.begin(), target.pixels.end(), Rgba{255, 255, 255, 255});
  if (index >= tree_.pages) throw std::out_of_range("page index out of range");
  auto* lists = dynamic_cast<ListCache*>(&cache);
  if (!lists) throw std::logic_error("render cache of another interpreter");
  ThreadContext& thread = thread_context();
  ActiveSettings active(thread, settings);
  // After the settings: it reports its warnings when it ends.
  DocumentContexts::Lease lease(*contexts_);
  Cookie cookie(settings);
  MemoryWatch watch;

  const ListCache::Entry* hit = lists->find(index, settings);
  if (!hit && views_ && lists->wants_view() && live_caches_->load(std::memory_order_relaxed) > 1) {
    std::unique_ptr<PrivateView> view = idle_->take();
    lists->adopt_view(view ? std::move(view) : open_view(), lease.ctx());
  }
  fz_context* ctx = lists->context(lease.ctx());
  if (PrivateView* view = lists->view()) active.also(view->ctx);
  lists->set_suspect(true);
  fz_display_list* list = nullptr;
  fz_rect bounds{};
  if (hit) {
    list = fz_keep_display_list(ctx, hit->list);
    bounds = hit->bounds;
  } else {
    try {
      if (PrivateView* view = lists->view()) {
        list = interpret(ctx, view->state, index, settings, cookie, bounds);
      } else {
        list = interpret(ctx, *state_.lock(), index, settings, cookie, bounds);
      }
    } catch (...) {
      watch.check();
      throw;
    }
  }
  ListRef hold(ctx, list);
  // A page that ran into the memory bound is incomplete, as is an
  // interrupted interpretation: neither is kept or drawn.
  watch.check();
  if (!cookie.aborted()) {
    if (!lists->find(index, settings)) {
      lists->add(ctx, {index, settings.annotations, settings.layers, fz_keep_display_list(ctx, list), bounds});
    }
    try {
      draw(ctx, list, bounds, target, cookie);
    } catch (...) {
      watch.check();
      throw;
    }
    watch.check();
  }
  lists->set_suspect(false);
}

// The page's glyphs as TextDevice records them, in page space with the
// origin at the top-left corner of the displayed page, then put into
// reading order.
std::pair<float, float> MupdfDocument::record(std::size_t index, const InterpreterSettings& settings,
                                              GlyphRecorder& recorder) const {
  ActiveSettings active(thread_context(), settings);
  DocumentContexts::Lease lease(*contexts_);
  fz_context* ctx = lease.ctx();
  Cookie cookie(settings);
  fz_rect bounds{};
  within_memory_bound([&] {
    auto state = state_.lock();
    apply_layers(ctx, *state, settings.layers);
    fz_page* page = load_page(ctx, &state->doc->super, index);
    PageRef hold(ctx, page);
    bounds = bound_page(ctx, page);
    pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
    if (!pdf) return;
    // Only while the document is held.
    recorder.fonts = state->fonts.get();
    struct Release {
      GlyphRecorder& recorder;
      ~Release() { recorder.fonts = nullptr; }
    } release{recorder};
    // As run_page does for drawing: a part that fails on the page's data
    // is left out and the rest read again without it.
    constexpr PagePart kParts[] = {PagePart::Content, PagePart::Comments, PagePart::Fields};
    bool wanted[std::size(kParts)] = {true, settings.annotations == AnnotationFilter::All, true};
    const fz_matrix ctm = fz_translate(-bounds.x0, -bounds.y0);
    for (std::size_t i = 0; i < std::size(kParts);) {
      if (cookie.aborted()) return;
      std::optional<std::string> failure;
      if (wanted[i]) failure = record_page_part(ctx, pdf, kParts[i], ctm, cookie.get(), recorder);
      if (recorder.failure) return;
      if (!failure) {
        ++i;
        continue;
      }
      recorder.glyphs.clear();
      if (settings.warnings) (*settings.warnings)({InterpreterWarning::Kind::Other, *failure});
      wanted[i] = false;
      i = 0;
    }
  });
  if (recorder.failure) std::rethrow_exception(recorder.failure);
  const float width = bounds.x1 - bounds.x0, height = bounds.y1 - bounds.y0;
  text::keep_on_page(recorder.glyphs, width, height);
  return {width, height};
}

std::optional<PageText> MupdfDocument::extract_text(std::size_t index, const InterpreterSettings& settings) const {
  if (index >= tree_.pages) return std::nullopt;
  // A list grown past 32,768 glyphs (3.5 MiB) is let go.
  constexpr std::size_t kKeptGlyphs = 32768;
  std::vector<text::ExtractedGlyph>& spare = t_spare_glyphs;
  GlyphRecorder recorder;
  recorder.glyphs = std::move(spare);
  recorder.glyphs.clear();
  const auto [width, height] = record(index, settings, recorder);
  PageText text = text::arrange_page(recorder.glyphs, width, height);
  if (recorder.glyphs.capacity() <= kKeptGlyphs) {
    recorder.glyphs.clear();
    spare = std::move(recorder.glyphs);
  }
  return text;
}

std::optional<text::RecordedPage> MupdfDocument::record_text(std::size_t index,
                                                             const InterpreterSettings& settings) const {
  if (index >= tree_.pages) return std::nullopt;
  GlyphRecorder recorder;
  const auto [width, height] = record(index, settings, recorder);
  return text::RecordedPage{std::move(recorder.glyphs), width, height};
}

// Whether the file's encryption leaves page content and strings in clear
// (crypt filters of version 4 and later with Identity as the stream and
// string filter), so that only embedded files need the password. MuPDF asks
// for the password all the same; such pages are readable without it.
// Called inside fz_try.
bool only_attachments_encrypted(fz_context* ctx, pdf_document* doc) {
  pdf_obj* encrypt = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
  if (pdf_dict_get_int(ctx, encrypt, PDF_NAME(V)) < 4) return false;
  auto identity = [&](pdf_obj* filter) { return !filter || pdf_name_eq(ctx, filter, PDF_NAME(Identity)); };
  return identity(pdf_dict_get(ctx, encrypt, PDF_NAME(StmF))) && identity(pdf_dict_get(ctx, encrypt, PDF_NAME(StrF)));
}

// A file encryption key as the object layer's security handler finds it.
struct FileKey {
  std::array<unsigned char, 32> bytes{};
  std::size_t size = 0;
};

// The handler's file key; none (size 0) when it is longer than MuPDF's.
FileKey key_of(const crypt::SecurityHandler& handler) noexcept {
  FileKey key;
  if (handler.file_key().size() > key.bytes.size()) return key;
  key.size = handler.file_key().size();
  std::copy_n(handler.file_key().begin(), key.size, key.bytes.begin());
  return key;
}

// The file key with which the password opens the bytes in the object
// layer; none (size 0) when it does not open them there either.
FileKey object_layer_key(const cos::SharedBuffer& bytes, const char* password) noexcept {
  try {
    auto doc = cos::Document::open_with_password(bytes, password);
    const cos::SharedHandler* handler = doc ? &doc->handlers()[0] : nullptr;
    if (!handler || !*handler) return {};
    return key_of(**handler);
  } catch (...) {
    return {};
  }
}

// MuPDF refuses some passwords that open a file: an empty password that is
// the owner password of an AES-256 file is one. The object layer's handler
// (which tries each password as owner, then as user) decides instead, and
// MuPDF decrypts with the key it found, when MuPDF's key is as long. Called
// inside fz_try; `key` was found outside MuPDF's calls.
bool adopt_key(fz_context* ctx, pdf_document* doc, const FileKey& key) {
  if (!doc->crypt || key.size == 0) return false;
  if (key.size != static_cast<std::size_t>(pdf_crypt_length(ctx, doc->crypt)) / 8) return false;
  std::memcpy(pdf_crypt_key(ctx, doc->crypt), key.bytes.data(), key.size);
  return true;
}

// Parses the bytes in `ctx` and tries the password (MuPDF reads the bytes
// in place; they must outlive the document). Called inside fz_try: errors
// go on to the caller's fz_catch. `authenticated` is set false when the
// password does not open the file.
pdf_document* parse_with_password(fz_context* ctx, const cos::SharedBuffer& bytes, const char* password,
                                  const crypt::SecurityHandler* encryption, int* authenticated) {
  // The key of the encryption that wrote the file, taken before MuPDF's
  // calls; MuPDF is then given no password.
  const FileKey known = encryption ? key_of(*encryption) : FileKey{};
  fz_stream* stream = fz_open_memory(ctx, bytes->data(), bytes->size());
  pdf_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document_with_stream(ctx, stream);
    *authenticated = 1;
    if (pdf_needs_password(ctx, doc)) {
      if (encryption) {
        *authenticated = adopt_key(ctx, doc, known);
      } else {
        *authenticated = pdf_authenticate_password(ctx, doc, password) || only_attachments_encrypted(ctx, doc);
        if (!*authenticated) *authenticated = adopt_key(ctx, doc, object_layer_key(bytes, password));
      }
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) {
    pdf_drop_document(ctx, doc);
    fz_rethrow(ctx);
  }
  return doc;
}

// Files with more objects than this are not opened a second time per
// worker: the cross-reference table alone would be copied once per worker.
constexpr int kMaxViewObjects = 500000;
// The store of each private view. Far below the shared context's: every
// worker has one, and each draws other pages.
constexpr std::size_t kViewStoreBytes = std::size_t{64} << 20;

std::unique_ptr<PrivateView> MupdfDocument::open_view() const {
  auto view = std::make_unique<PrivateView>();
  view->bytes = bytes_;
  view->ctx = new_private_context(kViewStoreBytes);
  if (!view->ctx) return nullptr;
  fz_context* ctx = view->ctx;
  pdf_document* doc = nullptr;
  fz_var(doc);
  int authenticated = 0;
  int pages = -1;
  fz_var(authenticated);
  fz_var(pages);
  bool failed = false;
  const int wanted = static_cast<int>(tree_.pages);
  fz_try(ctx) {
    doc = parse_with_password(ctx, view->bytes, password_.c_str(), encryption_.get(), &authenticated);
    if (authenticated && !pdf_was_repaired(ctx, doc)) pages = pdf_count_pages(ctx, doc);
  }
  fz_catch(ctx) { failed = true; }
  view->state.doc = doc;
  // The same bytes read the same way give the same pages; anything else
  // keeps the worker on the shared parse.
  if (failed || !authenticated || pages != wanted) return nullptr;
  return view;
}

// The page-tree walk's bounds: as many nodes as the object layer's walk
// takes, and a depth far beyond any real tree.
constexpr std::size_t kMaxTreeNodes = 1'000'000;
constexpr std::size_t kMaxTreeDepth = 256;

enum class NodeKind : int { Page, Intermediate };

// What a /Kids element is, by MuPDF's own rule: /Type /Pages, or without a
// /Type a node with /Kids and no /MediaBox, is an intermediate node; any
// other element is a page.
NodeKind node_kind(fz_context* ctx, pdf_obj* node) {
  return call<NodeKind>(ctx, [&] {
    pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
    const bool intermediate =
        type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
             : pdf_dict_get(ctx, node, PDF_NAME(Kids)) && !pdf_dict_get(ctx, node, PDF_NAME(MediaBox));
    return intermediate ? NodeKind::Intermediate : NodeKind::Page;
  });
}

// Counts the pages by walking the tree (never from a /Count alone), depth
// first and iteratively, within the bounds, taking every element of a
// /Kids array that is not an intermediate node as a page, as MuPDF does (a
// page that cannot be read then fails on its own). Each node's /Count must
// be the pages found under it: MuPDF finds a page by those counts, so only
// then is the walk's order MuPDF's. A cycle, a node beyond the depth bound
// or a count that the walk does not bear out leaves the tree damaged, with
// the pages that both the walk and the root's /Count allow; past the node
// bound the walk stops with the pages found.
PageTree read_page_tree(fz_context* ctx, pdf_document* doc) {
  PageTree tree;
  struct Frame {
    pdf_obj* kids;
    int next;
    int length;
    int num;
    // The node's /Count, and the pages found before it.
    int count;
    std::size_t before;
  };
  std::vector<Frame> path;
  const auto release = [&] {
    for (pdf_obj* page : tree.objects) pdf_drop_obj(ctx, page);
    tree.objects.clear();
  };
  const auto hold = [&](pdf_obj* page) {
    tree.objects.push_back(nullptr);
    tree.objects.back() = call<pdf_obj*>(ctx, [&] { return pdf_keep_obj(ctx, page); });
  };
  int stated = 0;
  try {
    stated = std::max(call<int>(ctx, [&] { return pdf_count_pages(ctx, doc); }), 0);
    pdf_obj* root = call<pdf_obj*>(ctx, [&] { return pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"); });
    auto enter = [&](pdf_obj* node) {
      pdf_obj* kids = call<pdf_obj*>(ctx, [&] { return pdf_dict_get(ctx, node, PDF_NAME(Kids)); });
      const int length = call<int>(ctx, [&] { return pdf_array_len(ctx, kids); });
      const int num = call<int>(ctx, [&] { return pdf_to_num(ctx, node); });
      const int count = call<int>(ctx, [&] { return pdf_dict_get_int(ctx, node, PDF_NAME(Count)); });
      path.push_back({kids, 0, length, num, count, tree.pages});
    };
    if (call<int>(ctx, [&] { return pdf_is_dict(ctx, root); })) {
      enter(root);
    } else {
      tree.damaged = true;
    }
    std::size_t nodes = 1;
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next >= top.length) {
        if (top.count < 0 || static_cast<std::size_t>(top.count) != tree.pages - top.before) tree.damaged = true;
        path.pop_back();
        continue;
      }
      pdf_obj* kids = top.kids;
      const int at = top.next++;
      if (++nodes > kMaxTreeNodes) {
        // The rest of the tree is left out, as every walk leaves it. MuPDF
        // still finds the pages found so far by the counts when each node
        // still open counts at least the pages found under it.
        for (const Frame& open : path)
          if (open.count < 0 || static_cast<std::size_t>(open.count) < tree.pages - open.before) tree.damaged = true;
        break;
      }
      pdf_obj* kid = call<pdf_obj*>(ctx, [&] { return pdf_array_get(ctx, kids, at); });
      if (node_kind(ctx, kid) != NodeKind::Intermediate) {
        ++tree.pages;
        hold(kid);
        continue;
      }
      const int num = call<int>(ctx, [&] { return pdf_to_num(ctx, kid); });
      const bool cycle =
          num != 0 && std::any_of(path.begin(), path.end(), [&](const Frame& f) { return f.num == num; });
      if (cycle || path.size() >= kMaxTreeDepth) {
        tree.damaged = true;
        continue;
      }
      enter(kid);
    }
  } catch (const InterpreterError&) {
    tree.damaged = true;
  } catch (...) {
    release();
    throw;
  }
  if (tree.damaged) {
    // MuPDF finds these pages by its counts, one by one.
    release();
    tree.pages = std::min(tree.pages, static_cast<std::size_t>(stated));
  }
  return tree;
}

class MupdfInterpreter final : public Interpreter {
 public:
  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer bytes,
                                                                    std::string_view password) const override {
    return parse(std::move(bytes), password, std::nullopt);
  }
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_walked(cos::SharedBuffer bytes,
                                                                           std::string_view password,
                                                                           std::size_t walked) const override {
    return parse(std::move(bytes), password, walked);
  }
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_encrypted(
      cos::SharedBuffer bytes, const Encryption& encryption, std::optional<std::size_t> walked) const override {
    return parse(std::move(bytes), "", walked, encryption);
  }

 private:
  std::expected<std::shared_ptr<const Document>, ParseFailure> parse(cos::SharedBuffer bytes, std::string_view password,
                                                                     std::optional<std::size_t> walked,
                                                                     Encryption encryption = nullptr) const;
};

std::expected<std::shared_ptr<const Document>, ParseFailure> MupdfInterpreter::parse(cos::SharedBuffer bytes,
                                                                                     std::string_view password,
                                                                                     std::optional<std::size_t> walked,
                                                                                     Encryption encryption) const {
  if (!bytes) return std::unexpected(ParseFailure{ParseFailure::Kind::Structure, "no file data"});
  // Repair and other warnings while parsing have no listener.
  const InterpreterSettings quiet;
  ActiveSettings active(thread_context(), quiet);
  auto contexts = std::make_shared<DocumentContexts>(FZ_STORE_DEFAULT);
  DocumentContexts::Lease lease(*contexts);
  fz_context* ctx = lease.ctx();
  const std::string pw(password);

  pdf_document* doc = nullptr;
  fz_var(doc);
  int authenticated = 1;
  int pages = 0;
  int version = 0;
  int ocg_count = 0;
  int views = 0;
  int repaired = 0;
  std::int64_t objects = 0;
  fz_var(objects);
  fz_var(authenticated);
  fz_var(pages);
  fz_var(version);
  fz_var(ocg_count);
  fz_var(views);
  fz_var(repaired);
  bool failed = false;
  fz_try(ctx) {
    doc = parse_with_password(ctx, bytes, pw.c_str(), encryption.get(), &authenticated);
    if (authenticated) {
      repaired = pdf_was_repaired(ctx, doc);
      // A file that needed repair would be repaired again by every view.
      objects = pdf_xref_len(ctx, doc);
      views = !repaired && objects <= kMaxViewObjects;
      pages = pdf_count_pages(ctx, doc);
      version = pdf_version(ctx, doc);
      // Layer choices are matched to MuPDF's layers through the document's
      // list of groups; MuPDF keeps its layers in that list's order.
      pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
      ocg_count = pdf_array_len(ctx, ocgs);
      if (ocg_count != pdf_count_layers(ctx, doc)) ocg_count = 0;
    }
  }
  fz_catch(ctx) { failed = true; }
  if (failed) {
    std::string error = caught(ctx);
    pdf_drop_document(ctx, doc);
    const bool encrypted = error.find("crypt") != std::string::npos;
    return std::unexpected(
        ParseFailure{encrypted ? ParseFailure::Kind::Encryption : ParseFailure::Kind::Structure, std::move(error)});
  }
  DocumentRef drop(ctx, doc);
  if (!authenticated) return std::unexpected(ParseFailure{ParseFailure::Kind::Password, "the password is incorrect"});
  if (pages < 0) return std::unexpected(ParseFailure{ParseFailure::Kind::Structure, "no page tree"});
  // A tree the caller walked as sound, over the same objects (no repair
  // here), is what this walk would find: the root's count is taken, and
  // each page is found by the counts.
  PageTree tree;
  // A walk cut short at the node bound (only a file of more objects than
  // the bound can have more nodes) finds fewer pages than the root counts.
  const bool beyond_bound = objects > static_cast<std::int64_t>(kMaxTreeNodes);
  if (walked && !repaired &&
      (static_cast<std::size_t>(pages) == *walked || (beyond_bound && *walked < static_cast<std::size_t>(pages)))) {
    tree.pages = *walked;
  } else {
    tree = read_page_tree(ctx, doc);
  }

  std::vector<Layer> layers(static_cast<std::size_t>(std::max(ocg_count, 0)));
  Layer* out = layers.data();
  fz_var(out);
  fz_try(ctx) {
    pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
    for (int i = 0; i < ocg_count; ++i) {
      pdf_obj* group = pdf_array_get(ctx, ocgs, i);
      out[i].num = pdf_to_num(ctx, group);
      out[i].gen = pdf_to_gen(ctx, group);
      out[i].enabled_by_default = pdf_layer_is_enabled(ctx, doc, i) != 0;
    }
  }
  fz_catch(ctx) { layers.clear(); }

  PdfVersion v{version / 10, version % 10};
  auto document = std::make_shared<const MupdfDocument>(contexts, std::move(bytes), pw, std::move(encryption),
                                                        views != 0, doc, tree, v, std::move(layers));
  drop.object = nullptr;
  return document;
}

}  // namespace

}  // namespace tavrel::render::mupdf

namespace tavrel::render {

std::shared_ptr<const Interpreter> mupdf_interpreter() {
  static const auto interpreter = std::make_shared<const mupdf::MupdfInterpreter>();
  return interpreter;
}

}  // namespace tavrel::render
