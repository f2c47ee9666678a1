// The first frame of a GIF file through giflib, placed on its logical screen
// (transparent elsewhere) as RGBA, within the caller's pixel limit.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "readers.h"

namespace tavrel::create::detail {
namespace {

// Walks the records of an in-memory GIF up to its first image and paints that image on a canvas of
// the logical screen's size. giflib pulls its bytes through read_fn, which moves the position in
// Input forward; extension records met before the image serve only to give the transparent index.
// Lzw then takes the compressed blocks from the same giflib handle, so start must run after the
// image descriptor is read and before line. Rows are decoded in stored order, even those that fall
// off the canvas, because the decoder's state runs on from one row to the next.
struct Input {
  ByteView bytes;
  std::size_t at = 0;
};

// Copies what is left when fewer than `size` bytes remain, so giflib sees the end of the data as a
// short read. `at` never passes the size, which keeps the subtraction from wrapping.
int read_fn(GifFileType* gif, GifByteType* out, int size) {
  auto* in = static_cast<Input*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), in->bytes.size() - in->at);
  std::memcpy(out, in->bytes.data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

// giflib returns null for a code it has no text for, hence the general message.
std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "the GIF file can't be read";
}

// Closes the handle on every way out of decode_gif. The colour tables and data blocks used there
// belong to the handle, so it has to stay open until the pixels are written.
struct Closer {
  GifFileType* gif;
  ~Closer() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// The frame's LZW codes, decoded here rather than by giflib: giflib wipes its
// whole code table at every Clear code, so a picture that sends a Clear after
// each pixel took seconds. Entries past the next free code are never read, so
// a Clear only resets the counters.
class Lzw {
 public:
  // False when the minimum code size is not one a GIF can have.
  bool start(GifFileType* gif) {
    gif_ = gif;
    GifByteType* block = nullptr;
    int size = 0;
    if (DGifGetCode(gif, &size, &block) == GIF_ERROR) return fail(gif->Error);
    // With 11 the first codes are already 12 bits wide, the widest there are. With 8, Clear is
    // 256, the end code 257, the first free code 258 and the first width 9.
    if (size < 1 || size > 11) return fail(D_GIF_ERR_IMAGE_DEFECT);
    min_ = size;
    clear_ = 1 << min_;
    reset();
    take(block);
    return true;
  }
  // The next `n` indexes; false with `error` set when the data is damaged or
  // ends early.
  bool line(GifPixelType* out, std::size_t n) {
    while (n > 0) {
      // A string may be longer than what is left of the row; the rest stays on the stack and opens
      // the next call's row.
      if (stack_top_ > 0) {
        *out++ = stack_[--stack_top_];
        --n;
        continue;
      }
      int code = 0;
      if (!read_code(code)) return false;
      if (code == clear_) {
        reset();
        continue;
      }
      // The end code is an error here because the loop still wants pixels.
      if (code == clear_ + 1) return fail(D_GIF_ERR_EOF_TOO_SOON);
      int string = code;
      // After a Clear there is no previous string, so the first code must be a plain index, and it
      // adds no table entry.
      if (prev_ < 0) {
        if (code >= clear_) return fail(D_GIF_ERR_IMAGE_DEFECT);
      } else if (code > next_ || (code == next_ && next_ >= kCodes)) {
        return fail(D_GIF_ERR_IMAGE_DEFECT);
      }
      // The string of `code`, pushed last character first.
      if (prev_ >= 0 && code == next_) {
        // The code about to be defined: the previous string followed by its own first character.
        // With a minimum size of 2, codes 4, 1, 6 meet this at 6, the first free code, and give
        // the indexes 1, 1, 1.
        push(first_);
        string = prev_;
      }
      // An entry's prefix is a smaller code than the entry itself, so this walk must end at a
      // plain index.
      while (string >= clear_) {
        push(suffix_[string]);
        string = prefix_[string];
      }
      push(static_cast<std::uint8_t>(string));
      first_ = static_cast<std::uint8_t>(string);
      // Once all 4096 codes are taken nothing is added, and codes stay 12 bits wide until a Clear.
      if (prev_ >= 0 && next_ < kCodes) {
        prefix_[next_] = static_cast<std::uint16_t>(prev_);
        suffix_[next_] = first_;
        ++next_;
        // From 9 bits, the width becomes 10 as soon as the next free code is 512.
        if (next_ == (1 << width_) && width_ < 12) ++width_;
      }
      prev_ = code;
    }
    return true;
  }
  int error = 0;

 private:
  static constexpr int kCodes = 4096;
  // The bit buffer is left alone, since the codes after a Clear follow in the same bits.
  void reset() {
    width_ = min_ + 1;
    next_ = clear_ + 2;
    prev_ = -1;
  }
  bool fail(int code) {
    error = code;
    return false;
  }
  // A block begins with its own length byte; null stands for the end of the image data.
  void take(const GifByteType* block) {
    if (!block) {
      data_ = nullptr;
      size_ = at_ = 0;
      return;
    }
    data_ = block + 1;
    size_ = block[0];
    at_ = 0;
  }
  // Codes are packed from the lowest bit up and may straddle bytes and blocks. At width 3 the byte
  // 0x8C gives 4, then 1, and leaves two bits for the next code. At most 11 bits are held when a
  // byte is added, so 32 bits are enough.
  bool read_code(int& code) {
    while (bits_ < width_) {
      while (data_ && at_ == size_) {
        GifByteType* block = nullptr;
        if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return fail(gif_->Error);
        take(block);
      }
      if (!data_) return fail(D_GIF_ERR_EOF_TOO_SOON);
      buffer_ |= std::uint32_t{data_[at_++]} << bits_;
      bits_ += 8;
    }
    code = static_cast<int>(buffer_ & ((1u << width_) - 1));
    buffer_ >>= width_;
    bits_ -= width_;
    return true;
  }
  void push(std::uint8_t c) {
    // A string is at most one character longer than the table is large.
    if (stack_top_ < stack_.size()) stack_[stack_top_++] = c;
  }

  GifFileType* gif_ = nullptr;
  int min_ = 0, clear_ = 0, width_ = 0, next_ = 0, prev_ = -1;
  std::uint8_t first_ = 0;
  std::uint16_t prefix_[kCodes] = {};
  std::uint8_t suffix_[kCodes] = {};
  std::array<std::uint8_t, kCodes + 1> stack_{};
  std::size_t stack_top_ = 0;
  const GifByteType* data_ = nullptr;
  std::size_t size_ = 0, at_ = 0;
  std::uint32_t buffer_ = 0;
  int bits_ = 0;
};

std::unexpected<DecodeFailure> failed(std::string text) {
  return std::unexpected(DecodeFailure{false, std::move(text)});
}
std::unexpected<DecodeFailure> over_limit() { return std::unexpected(DecodeFailure{true, {}}); }

}  // namespace

std::expected<Rgba, std::string> decode_gif(ByteView bytes) {
  auto rgba = create::decode_gif(bytes, PixelLimit{});
  if (!rgba) return std::unexpected(std::move(rgba.error().text));
  return std::move(*rgba);
}

}  // namespace tavrel::create::detail

namespace tavrel::create {

std::expected<Rgba, DecodeFailure> decode_gif(std::span<const std::uint8_t> bytes, PixelLimit limit) {
  using detail::failed;
  using detail::gif_error;
  detail::Input in{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, detail::read_fn, &error);
  if (!gif) return failed(gif_error(error));
  detail::Closer closer{gif};
  if (!limit.allows(static_cast<std::uint32_t>(std::max(gif->SWidth, 0)),
                    static_cast<std::uint32_t>(std::max(gif->SHeight, 0))))
    return detail::over_limit();
  // -1 equals no index, so without a transparent colour every pixel is painted.
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return failed(gif_error(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return failed("the GIF file has no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return failed(gif_error(gif->Error));
      // ext[0] is the block's length, the low bit of ext[1] tells whether there is a transparent
      // colour, and ext[4] is its index. A later block of this kind replaces an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      // The remaining sub-blocks must be read off before the next record can be found.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return failed(gif_error(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return failed(gif_error(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return failed("the GIF image has no colour table");
    const auto frame_w = static_cast<std::uint32_t>(std::max(desc.Width, 0));
    const auto frame_h = static_cast<std::uint32_t>(std::max(desc.Height, 0));
    // The frame can be larger than the screen, and the row buffers follow its size, so it is
    // checked by itself.
    if (!limit.allows(frame_w, frame_h)) return detail::over_limit();
    Rgba out;
    out.width = gif->SWidth > 0 ? static_cast<std::uint32_t>(gif->SWidth) : frame_w;
    out.height = gif->SHeight > 0 ? static_cast<std::uint32_t>(gif->SHeight) : frame_h;
    if (!limit.allows(out.width, out.height)) return detail::over_limit();
    if (std::uint64_t{out.width} * out.height * 4 > detail::kDecodedLimit ||
        std::uint64_t{frame_w} * frame_h * 4 > detail::kDecodedLimit)
      return failed("image too large");
    if (out.width == 0 || out.height == 0) return failed("the GIF image has no size");
    out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    std::vector<GifPixelType> line(std::max<std::uint32_t>(frame_w, 1));
    // Interlaced rows come in four passes.
    std::vector<std::uint32_t> order;
    order.reserve(frame_h);
    if (desc.Interlace) {
      // Ten rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static constexpr std::uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (std::uint32_t y = start[pass]; y < frame_h; y += step[pass]) order.push_back(y);
    } else {
      for (std::uint32_t y = 0; y < frame_h; ++y) order.push_back(y);
    }
    const auto left = static_cast<std::uint32_t>(std::max(desc.Left, 0));
    const auto top = static_cast<std::uint32_t>(std::max(desc.Top, 0));
    auto lzw = std::make_unique<detail::Lzw>();
    if (frame_w && frame_h && !lzw->start(gif)) return failed(gif_error(lzw->error));
    for (std::uint32_t y : order) {
      if (frame_w && !lzw->line(line.data(), frame_w)) return failed(gif_error(lzw->error));
      const std::uint64_t cy = std::uint64_t{top} + y;
      // Not a break: in an interlaced image a later pass comes back to rows inside the canvas.
      if (cy >= out.height) continue;
      for (std::uint32_t x = 0; x < frame_w; ++x) {
        const std::uint64_t cx = std::uint64_t{left} + x;
        if (cx >= out.width) break;
        const int index = line[x];
        if (index == transparent) continue;
        std::uint8_t* px = out.pixels.data() + (cy * out.width + cx) * 4;
        // An index past the colour table leaves the zeroed colour, so the pixel turns opaque
        // black.
        if (index < map->ColorCount) {
          px[0] = map->Colors[index].Red;
          px[1] = map->Colors[index].Green;
          px[2] = map->Colors[index].Blue;
        }
        px[3] = 255;
      }
    }
    return out;
  }
}

}  // namespace tavrel::create
