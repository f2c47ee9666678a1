/*
 * Draws SVG pages and bitmap images into straight-alpha RGBA through MuPDF. Both kinds are
 * rendered by a draw device into a cleared RGB pixmap with alpha, which is then converted to a
 * ColorImage. A Rasteriser owns one MuPDF context for its lifetime and reuses it for each call,
 * while the free function at the end builds one for a single image. MuPDF reports errors by
 * longjmp, which shapes how rasterise() declares, releases and checks its objects.
 */
#include "raster.h"

#include <mupdf/fitz.h>

#include <algorithm>
#include <cmath>

namespace tavrel::ui {
namespace {

// Stands in for MuPDF's default callbacks, which print to stderr; failures reach the caller as the
// returned error text instead.
void quiet(void*, const char*) {}

// The suffix test is case-sensitive, so "A.SVG" is judged by its bytes: the first one that is not
// whitespace must be '<'. Empty or all-blank data is not SVG.
bool looks_like_svg(const std::vector<std::uint8_t>& bytes, std::string_view uri) {
  if (uri.size() >= 4 && uri.substr(uri.size() - 4) == ".svg") return true;
  for (std::uint8_t b : bytes) {
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
    return b == '<';
  }
  return false;
}

// Copies an RGB(A) pixmap into straight-alpha RGBA.
void copy_pixels(fz_context* ctx, fz_pixmap* pix, ColorImage& out) {
  const int w = fz_pixmap_width(ctx, pix);
  const int h = fz_pixmap_height(ctx, pix);
  const int n = fz_pixmap_components(ctx, pix);
  const bool alpha = fz_pixmap_alpha(ctx, pix) != 0;
  const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
  const unsigned char* samples = fz_pixmap_samples(ctx, pix);
  out.width = w;
  out.height = h;
  out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = samples + y * stride;
    std::uint8_t* dst = &out.rgba[static_cast<std::size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x, row += n, dst += 4) {
      // The component count includes alpha, which comes last in each pixel.
      const int a = alpha ? row[n - 1] : 255;
      for (int c = 0; c < 3; ++c) {
        const int v = row[c];
        // Undoes MuPDF's premultiplication, rounding to nearest: a stored 64 at alpha 128 gives
        // (64 * 255 + 64) / 128 = 128. Alpha 0 would divide by zero, and min() caps a channel that
        // exceeds its alpha.
        dst[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (v * 255 + a / 2) / a));
      }
      dst[3] = static_cast<std::uint8_t>(a);
    }
  }
}

}  // namespace

Rasteriser::Rasteriser() {
  ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (ctx_ != nullptr) {
    fz_set_warning_callback(ctx_, quiet, nullptr);
    fz_set_error_callback(ctx_, quiet, nullptr);
    // SVG documents can be opened only after their handler is registered. A failure here is
    // swallowed, and bitmap images do not depend on it.
    fz_try(ctx_) { fz_register_document_handlers(ctx_); }
    fz_catch(ctx_) {}
  }
}

Rasteriser::~Rasteriser() {
  if (ctx_ != nullptr) fz_drop_context(ctx_);
}

std::expected<ColorImage, std::string> Rasteriser::rasterise(const std::vector<std::uint8_t>& bytes,
                                                             std::string_view uri, int width, int height) {
  if (ctx_ == nullptr) return std::unexpected("the image library could not start");
  // Zero must come in pairs: 0 × 0 means the image's own size, while 800 × 0 is refused. The code
  // below therefore tests the width alone.
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide || (width == 0) != (height == 0)) {
    return std::unexpected("image size out of range");
  }
  if (bytes.empty()) return std::unexpected("no image data");
  const bool svg = looks_like_svg(bytes, uri);
  fz_context* ctx = ctx_;
  // Assigned inside fz_try and read after a possible longjmp, so without volatile their values
  // would be indeterminate in the cleanup. Null marks what was not created yet.
  fz_buffer* volatile buf = nullptr;
  fz_stream* volatile stm = nullptr;
  fz_document* volatile doc = nullptr;
  fz_page* volatile page = nullptr;
  fz_image* volatile img = nullptr;
  fz_pixmap* volatile pix = nullptr;
  fz_device* volatile dev = nullptr;
  const char* volatile failure = nullptr;
  char message[256] = {0};
  fz_try(ctx) {
    buf = fz_new_buffer_from_copied_data(ctx, bytes.data(), bytes.size());
    if (svg) {
      stm = fz_open_buffer(ctx, buf);
      doc = fz_open_document_with_stream(ctx, "image/svg+xml", stm);
      page = fz_load_page(ctx, doc, 0);
      const fz_rect b = fz_bound_page(ctx, page);
      const float bw = b.x1 - b.x0;
      const float bh = b.y1 - b.y0;
      // Phrased as a negated "all good" test so that NaN bounds are refused as well.
      if (!(bw > 0 && bh > 0 && bw <= kMaxImageSide && bh <= kMaxImageSide)) {
        failure = "the SVG image has no usable size";
        // Leave the block by throwing, not by return: a return would skip the cleanup and leave
        // MuPDF's exception stack unbalanced. The text in failure is set first and wins over
        // MuPDF's message.
        fz_throw(ctx, FZ_ERROR_GENERIC, "bad size");
      }
      int w = width;
      int h = height;
      if (w == 0) {
        w = std::max(1, static_cast<int>(std::lround(bw)));
        h = std::max(1, static_cast<int>(std::lround(bh)));
      }
      pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 1);
      fz_clear_pixmap(ctx, pix);
      dev = fz_new_draw_device(ctx, fz_identity, pix);
      // Moves the page's corner to the origin, then scales each axis by itself: a 100 × 50 page
      // drawn at 200 × 200 is scaled by 2 across and 4 down, so proportions are not kept.
      const fz_matrix ctm = fz_concat(fz_translate(-b.x0, -b.y0), fz_scale(w / bw, h / bh));
      fz_run_page(ctx, page, dev, ctm, nullptr);
      // Closing finishes pending drawing and may throw, so it belongs in the try block and before
      // the drop.
      fz_close_device(ctx, dev);
    } else {
      img = fz_new_image_from_buffer(ctx, buf);
      if (img->w <= 0 || img->h <= 0 || img->w > kMaxImageSide || img->h > kMaxImageSide) {
        failure = "the image is too large";
        fz_throw(ctx, FZ_ERROR_GENERIC, "bad size");
      }
      const int w = width == 0 ? img->w : width;
      const int h = width == 0 ? img->h : height;
      pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 1);
      fz_clear_pixmap(ctx, pix);
      dev = fz_new_draw_device(ctx, fz_identity, pix);
      // MuPDF places an image on the unit square, so scaling by w and h fills the pixmap.
      fz_fill_image(ctx, dev, img, fz_scale(static_cast<float>(w), static_cast<float>(h)), 1.0f,
                    fz_default_color_params);
      fz_close_device(ctx, dev);
    }
  }
  fz_always(ctx) {
    // Runs on success and failure alike, and dropping null does nothing. The pixmap is left out
    // because it is the result.
    fz_drop_device(ctx, dev);
    fz_drop_image(ctx, img);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_stream(ctx, stm);
    fz_drop_buffer(ctx, buf);
  }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, pix);
    pix = nullptr;
    if (failure == nullptr) {
      std::snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
    }
  }
  // The catch block clears pix, so null here means that something threw.
  if (pix == nullptr) {
    if (failure != nullptr) return std::unexpected(std::string(failure));
    return std::unexpected(std::string("the image could not be read: ") + message);
  }
  ColorImage out;
  copy_pixels(ctx, pix, out);
  fz_drop_pixmap(ctx, pix);
  return out;
}

}  // namespace tavrel::ui

#include "ui/images.h"

namespace tavrel::ui {

std::expected<ColorImage, std::string> rasterise_image(const std::vector<std::uint8_t>& bytes, std::string_view uri,
                                                       int width, int height) {
  Rasteriser r;
  return r.rasterise(bytes, uri, width, height);
}

}  // namespace tavrel::ui
