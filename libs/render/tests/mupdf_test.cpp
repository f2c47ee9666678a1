// Rendering real PDF files through MuPDF: limits, passwords, layers, the
// annotation switch, font substitution, warnings and cancellation.
#include <gtest/gtest.h>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corpus.h"
#include "cos/document.h"
#include "crypt/security.h"
#include "fonts/faces.h"
#include "heap_in_use.h"
#include "mupdf_context.h"
#include "pdf_fixture.h"
#include "render/config.h"
#include "render/fonts.h"
#include "render/page_renderer.h"
#include "render/pool.h"
#include "render/raster.h"

namespace tavrel::render {
namespace {

using raster::work_queue::Key;
using raster::work_queue::Tile;
using testing::heap_in_use;
using testing::one_page;
using testing::PdfFixture;
using testing::shared;

Rgba at(const RenderedPage& page, std::uint32_t x, std::uint32_t y) {
  return page.pixels.pixels()[std::size_t{y} * page.width + x];
}
bool is(Rgba p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
  return near(p.r, r) && near(p.g, g) && near(p.b, b) && p.a == 255;
}
bool white(Rgba p) { return is(p, 255, 255, 255); }
std::size_t dark_pixels(const RenderedPage& page) {
  std::size_t n = 0;
  for (Rgba p : page.pixels.pixels()) n += (p.r + p.g + p.b) < 384;
  return n;
}
bool same_pixels(const RenderedPage& a, const RenderedPage& b) {
  return a.width == b.width && a.height == b.height &&
         std::equal(a.pixels.bytes().begin(), a.pixels.bytes().end(), b.pixels.bytes().begin());
}

RenderedPage render(const std::string& pdf, Key key, RenderConfig config = {}) {
  PageRenderer renderer(shared(pdf), std::move(config));
  return renderer.render(key);
}
Key whole(float scale, std::uint64_t page = 0) { return Key{page, 0, std::nullopt, scale, false}; }

// A black square from (10, 10) to (20, 20) in top-left page coordinates on
// a 100 × 100 page.
const std::string kSquare = one_page("0 g 10 80 10 10 re f", "/MediaBox [0 0 100 100]");

TEST(MupdfRender, LetterPageAtScale100KeepsWithinTheLimit) {
  const std::string letter = one_page("", "/MediaBox [0 0 612 792]");
  const RenderedPage page = render(letter, whole(100));
  ASSERT_FALSE(page.error) << *page.error;
  EXPECT_EQ(page.width, 6331u);
  EXPECT_EQ(page.height, 8192u);
  EXPECT_TRUE(white(at(page, 0, 0)));
  EXPECT_TRUE(white(at(page, 6330, 8191)));

  RenderConfig strict;
  strict.strict_scale = true;
  const RenderedPage refused = render(letter, whole(100), strict);
  EXPECT_EQ(refused.error, "requested page 1 raster scale 100 exceeds renderer limits (maximum scale 10.343434)");
  EXPECT_EQ(refused.width, 0u);
}

TEST(MupdfRender, DrawsWhereThePageSays) {
  const RenderedPage page = render(kSquare, whole(2));
  ASSERT_EQ(page.width, 200u);
  EXPECT_TRUE(is(at(page, 30, 30), 0, 0, 0));
  EXPECT_TRUE(white(at(page, 45, 30)));
  EXPECT_TRUE(white(at(page, 30, 45)));

  // User unit 2 doubles the page and what is on it.
  const RenderedPage doubled =
      render(one_page("0 g 10 80 10 10 re f", "/MediaBox [0 0 100 100] /UserUnit 2"), whole(1));
  ASSERT_EQ(doubled.width, 200u);
  EXPECT_TRUE(is(at(doubled, 30, 30), 0, 0, 0));
  EXPECT_TRUE(white(at(doubled, 45, 30)));

  // A quarter turn clockwise: (x, y) from the top-left corner moves to
  // (50 - y, x).
  const RenderedPage turned = render(one_page("0 g 10 30 10 10 re f", "/MediaBox [0 0 100 50] /Rotate 90"), whole(1));
  ASSERT_EQ(turned.width, 50u);
  ASSERT_EQ(turned.height, 100u);
  EXPECT_TRUE(is(at(turned, 35, 15), 0, 0, 0));
  EXPECT_TRUE(white(at(turned, 15, 35)));
}

TEST(MupdfRender, TilesAreClampedToTheirLimits) {
  // At scale 400 the square covers pixels 4000 to 8000; at 1000 this tile
  // would be white.
  const RenderedPage tile = render(kSquare, Key{0, 0, Tile{4000, 4000, 100, 100}, 1000, false});
  ASSERT_FALSE(tile.error);
  ASSERT_EQ(tile.width, 100u);
  EXPECT_TRUE(is(at(tile, 50, 50), 0, 0, 0));

  const RenderedPage thin = render(kSquare, Key{0, 0, Tile{60, 0, 0, 100}, 4, false});
  EXPECT_EQ(thin.width, 1u);
  EXPECT_EQ(thin.height, 100u);
  EXPECT_TRUE(is(at(thin, 0, 50), 0, 0, 0));
  EXPECT_TRUE(white(at(thin, 0, 10)));

  const RenderedPage far = render(kSquare, Key{0, 0, Tile{4'000'000'000u, 0, 8, 8}, 1, false});
  EXPECT_TRUE(white(at(far, 0, 0)));
}

TEST(MupdfRender, CropBoxOutsideTheMediaBoxRendersA4) {
  const RenderedPage page = render(one_page("", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]"), whole(1));
  ASSERT_FALSE(page.error) << *page.error;
  EXPECT_EQ(page.width, 596u);
  EXPECT_EQ(page.height, 842u);
}

TEST(MupdfRender, MissingPagesAndTextRequests) {
  const std::string pdf = one_page("BT /F1 24 Tf 10 40 Td (Hello World) Tj ET", "/MediaBox [0 0 200 100]",
                                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
  PageRenderer renderer(shared(pdf), {});
  const RenderedPage missing = renderer.render(whole(1, 1));
  EXPECT_EQ(missing.error, "page 2 does not exist");
  const RenderedPage text = renderer.render(Key{0, 0, std::nullopt, 1, true});
  ASSERT_FALSE(text.error) << *text.error;
  EXPECT_EQ(text.width, 0u);
  EXPECT_TRUE(text.pixels.empty());
  ASSERT_TRUE(text.text);
  EXPECT_EQ(text.text->plain_text(), "Hello World");
  EXPECT_EQ(text.text->find("world").size(), 1u);
  const Rect h = text.text->glyphs().front().rect;
  EXPECT_NEAR(h.x0, 10, 1);
  EXPECT_LT(h.y0, 60);
  EXPECT_GT(h.y1, 55);
}

// Content whose filter is no PDF filter is not read as if it had none
// (which would draw, find and redact bytes the file never gave as text):
// its page's text cannot be read, as other readers have it.
TEST(MupdfRender, ContentWithAnUnknownFilterIsUnreadable) {
  const std::string shown = "BT /F1 24 Tf 10 40 Td (Hello World) Tj ET";
  std::string hex;
  for (const unsigned char c : shown) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  hex += '>';
  const struct {
    std::string entries;
    std::string data;
    std::optional<std::string> error;
  } cases[] = {
      {"/Filter /FooDecode", shown, "unsupported filter: FooDecode"},
      {"/Filter [/FooDecode]", shown, "unsupported filter: FooDecode"},
      {"/Filter [/AHx /flatedecode]", hex, "unsupported filter: flatedecode"},
      {"/Filter /AHx", hex, std::nullopt},
      {"/Filter [/ASCIIHexDecode]", hex, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int first = pdf.add_stream(c.entries, c.data);
    const int second = pdf.add_stream("", "");
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                             " 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 << /Type /Font /Subtype "
                             "/Type1 /BaseFont /Helvetica >> >> >> /Contents [" +
                             std::to_string(second) + " 0 R " + std::to_string(first) + " 0 R] >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    PageRenderer renderer(shared(pdf.build(catalog)), {});
    const RenderedPage text = renderer.render(Key{0, 0, std::nullopt, 1, true});
    if (c.error) {
      ASSERT_TRUE(text.error);
      EXPECT_EQ(*text.error, "text of page 1 could not be read: " + *c.error) << "an error of the page, no crash";
      EXPECT_FALSE(text.text) << "nothing to find or redact";
    } else {
      ASSERT_FALSE(text.error) << *text.error;
      ASSERT_TRUE(text.text);
      EXPECT_EQ(text.text->plain_text(), "Hello World");
    }
  }
}

// The real interpreter, counting its parses.
class CountedInterpreter final : public Interpreter {
 public:
  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer bytes,
                                                                    std::string_view password) const override {
    ++opens;
    return pdf_interpreter()->open(std::move(bytes), password);
  }
  mutable std::atomic<int> opens{0};
};

// In the render pool too, such a page is an error of its own, for its
// picture and its text: not a crash, so the pool keeps its parse, draws the
// next page from it and answers the page the same way when asked again.
TEST(MupdfRender, APoolAnswersAnUnknownFilterAsAPageErrorAndKeepsItsParse) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const std::string resources =
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const int unknown = pdf.add_stream("/Filter /PlateDecode", "BT /F1 24 Tf 10 40 Td (Hello) Tj ET");
  const int plain = pdf.add_stream("", "BT /F1 24 Tf 10 40 Td (World) Tj ET");
  std::string kids;
  for (const int content : {unknown, plain}) {
    kids += std::to_string(pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 200 100] " +
                                   resources + " /Contents " + std::to_string(content) + " 0 R >>")) +
            " 0 R ";
  }
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  const auto interpreter = std::make_shared<CountedInterpreter>();
  raster::PoolOptions options;
  options.interpreter = interpreter;
  raster::RenderPool pool = raster::RenderPool::with_mode(shared(pdf.build(catalog)), 2, {}, false, options);
  const Key text{0, 0, std::nullopt, 1, true};
  const std::vector<Key> wanted{whole(1), text, whole(1, 1)};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    pool.set_queue(round == 0 ? wanted : std::vector<Key>{whole(1), text});
    std::vector<RenderedPage> results;
    while (results.size() < (round == 0 ? 3u : 2u)) {
      std::optional<RenderedPage> result = pool.recv_for(std::chrono::seconds(30));
      ASSERT_TRUE(result) << "no result in time";
      results.push_back(std::move(*result));
    }
    for (const RenderedPage& r : results) {
      if (r.key.page == 1) {
        EXPECT_FALSE(r.error) << *r.error;
      } else if (r.key.text) {
        EXPECT_EQ(r.error, "text of page 1 could not be read: unsupported filter: PlateDecode");
      } else {
        EXPECT_EQ(r.error, "page 1 could not be read: unsupported filter: PlateDecode");
      }
    }
  }
  EXPECT_EQ(interpreter->opens.load(), 1) << "parsed once";
}

// The document encrypted by MuPDF's own writer, by default with AES-128,
// user password "view" and owner password "owner".
std::string encrypted(const std::string& plain, int method = PDF_ENCRYPT_AES_128, const char* user = "view",
                      const char* owner = "owner") {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  std::string out;
  fz_buffer* buffer =
      fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  fz_stream* in = fz_open_buffer(ctx, buffer);
  pdf_document* doc = pdf_open_document_with_stream(ctx, in);
  fz_buffer* written = fz_new_buffer(ctx, 4096);
  fz_output* sink = fz_new_output_with_buffer(ctx, written);
  pdf_write_options options = pdf_default_write_options;
  options.do_encrypt = method;
  std::snprintf(options.upwd_utf8, sizeof options.upwd_utf8, "%s", user);
  std::snprintf(options.opwd_utf8, sizeof options.opwd_utf8, "%s", owner);
  pdf_write_document(ctx, doc, sink, &options);
  fz_close_output(ctx, sink);
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, written, &data);
  out.assign(reinterpret_cast<const char*>(data), size);
  fz_drop_output(ctx, sink);
  fz_drop_buffer(ctx, written);
  pdf_drop_document(ctx, doc);
  fz_drop_stream(ctx, in);
  fz_drop_buffer(ctx, buffer);
  fz_drop_context(ctx);
  return out;
}

TEST(MupdfRender, PasswordsDecideWhetherTheDocumentParses) {
  const std::string locked = encrypted(kSquare);
  ASSERT_NE(locked.find("/Encrypt"), std::string::npos);
  for (const char* password : {"wrong", ""}) {
    RenderConfig config;
    if (*password) config.password = std::make_shared<const std::string>(password);
    const RenderedPage page = render(locked, whole(1), config);
    EXPECT_EQ(page.error, "the document could not be parsed") << password;
    EXPECT_EQ(page.width, 0u);
    EXPECT_EQ(page.height, 0u);
  }
  RenderConfig right;
  right.password = std::make_shared<const std::string>("view");
  const RenderedPage page = render(locked, whole(1), right);
  ASSERT_FALSE(page.error);
  EXPECT_TRUE(is(at(page, 15, 15), 0, 0, 0));

  const auto failure = pdf_interpreter()->open(shared(locked), "wrong");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().kind, ParseFailure::Kind::Password);
  EXPECT_FALSE(pdf_interpreter()->open(shared("not a pdf at all"), ""));
}

// A file whose owner password is the empty one opens without a password,
// with the owner's rights, though its user password is another: the
// AES-256 finding, and files that MuPDF's own writer encrypts so at each
// revision (2, 3, 4 and 6), which MuPDF itself refuses without a password.
// The user password opens them too; another password does not.
TEST(MupdfRender, AnEmptyOwnerPasswordOpensTheFile) {
  const std::string hello = one_page("BT /F1 24 Tf 10 40 Td (Hello World) Tj ET", "/MediaBox [0 0 200 100]",
                                     "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
  struct Case {
    std::string name;
    std::string pdf;
    std::string text;
    std::optional<std::string> user;
  };
  std::vector<Case> cases;
  for (const auto& [name, method] : {std::pair{"revision 2", PDF_ENCRYPT_RC4_40},
                                     {"revision 3", PDF_ENCRYPT_RC4_128},
                                     {"revision 4", PDF_ENCRYPT_AES_128},
                                     {"revision 6", PDF_ENCRYPT_AES_256}}) {
    cases.push_back({name, encrypted(hello, method, "user", ""), "Hello World", "user"});
  }
  const std::filesystem::path finding = cos::testing::finding("aes256-empty-owner-password.pdf");
  if (std::filesystem::exists(finding)) {
    const cos::SharedBuffer bytes = cos::testing::read_file(finding);
    cases.push_back({"the finding", std::string(bytes->begin(), bytes->end()), "should be encrypting this.", {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.pdf.find("/Encrypt"), std::string::npos);
    const RenderedPage text = render(c.pdf, Key{0, 0, std::nullopt, 1, true});
    ASSERT_FALSE(text.error) << *text.error;
    ASSERT_TRUE(text.text);
    EXPECT_NE(text.text->plain_text().find(c.text), std::string::npos) << text.text->plain_text();
    const auto opened = cos::Document::open(shared(c.pdf));
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_FALSE(opened->handlers()[0]->opened_as_user()) << "the owner's rights";
    if (c.user) {
      RenderConfig user;
      user.password = std::make_shared<const std::string>(*c.user);
      EXPECT_FALSE(render(c.pdf, Key{0, 0, std::nullopt, 1, true}, user).error);
    }
    RenderConfig wrong;
    wrong.password = std::make_shared<const std::string>("wrong");
    EXPECT_EQ(render(c.pdf, whole(1), wrong).error, "the document could not be parsed");
  }
}

// Encryption of version 5 whose stream and string filters are the ones
// given; the password is not the empty one.
std::string encrypted_with_filters(const std::string& stream_filter) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int content = pdf.add_stream("", "0 g 10 80 10 10 re f");
  const int page =
      pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  auto hex = [](int bytes, char digit) {
    std::string text(1, '<');
    text.append(static_cast<std::size_t>(bytes) * 2, digit);
    return text + '>';
  };
  const int encrypt =
      pdf.add("<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O " + hex(48, '1') + " /U " + hex(48, '2') + " /OE " +
              hex(32, '3') + " /UE " + hex(32, '4') + " /Perms " + hex(16, '5') +
              " /CF << /StdCF << /CFM /AESV3 /AuthEvent /EFOpen /Length 32 >> >> /StmF /" + stream_filter + " /StrF /" +
              stream_filter + " /EFF /StdCF >>");
  return pdf.build(catalog,
                   "/Encrypt " + std::to_string(encrypt) + " 0 R /ID [" + hex(16, '6') + " " + hex(16, '6') + "]");
}

TEST(MupdfRender, PagesInClearNeedNoPasswordWhenOnlyAttachmentsAreEncrypted) {
  const RenderedPage clear = render(encrypted_with_filters("Identity"), whole(1));
  ASSERT_FALSE(clear.error) << *clear.error;
  EXPECT_TRUE(is(at(clear, 15, 15), 0, 0, 0));
  EXPECT_EQ(render(encrypted_with_filters("StdCF"), whole(1)).error, "the document could not be parsed");
}

// A page whose content draws a black square and whose Square comment
// draws a red one, either of the two streams unreadable (a predictor with
// more colour components than any colour space has).
std::string broken(bool content_readable) {
  const std::string unreadable = "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 536870913 >>";
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int content = pdf.add_stream(content_readable ? "" : unreadable, "0 g 10 80 10 10 re f");
  const int appearance = pdf.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 50 50] " + (content_readable ? unreadable : std::string()),
      "1 0 0 rg 0 0 50 50 re f");
  const int square = pdf.add("<< /Type /Annot /Subtype /Square /Rect [50 0 100 50] /AP << /N " +
                             std::to_string(appearance) + " 0 R >> >>");
  const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                           " 0 R /Annots [" + std::to_string(square) + " 0 R] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return pdf.build(catalog);
}

TEST(MupdfRender, AnUnreadablePartOfAPageLeavesTheOtherParts) {
  const RenderedPage no_comment = render(broken(true), whole(1));
  ASSERT_FALSE(no_comment.error) << *no_comment.error;
  EXPECT_TRUE(is(at(no_comment, 15, 15), 0, 0, 0));
  EXPECT_TRUE(white(at(no_comment, 75, 75)));

  const RenderedPage no_content = render(broken(false), whole(1));
  ASSERT_FALSE(no_content.error) << *no_content.error;
  EXPECT_TRUE(white(at(no_content, 15, 15)));
  EXPECT_TRUE(is(at(no_content, 75, 75), 255, 0, 0));
}

// Two layers: "on" (object 5) visible by default, "off" (object 6) hidden.
std::string layered() {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int content = pdf.add_stream(
      "", "/OC /On BDC 0 g 0 50 50 50 re f EMC /OC /Off BDC 0 g 50 50 50 50 re f EMC 0 g 0 0 10 10 re f");
  const int page = pdf.reserve();
  const int on = pdf.add("<< /Type /OCG /Name (on) >>");
  const int off = pdf.add("<< /Type /OCG /Name (off) >>");
  EXPECT_EQ(on, 5);
  EXPECT_EQ(off, 6);
  pdf.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                    " 0 R /Resources << /Properties << /On 5 0 R /Off 6 0 R >> >> >>");
  pdf.set(pages, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  pdf.set(catalog,
          "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] "
          "/D << /Order [5 0 R 6 0 R] /OFF [6 0 R] >> >> >>");
  return pdf.build(catalog);
}

TEST(MupdfRender, LayerChoicesForceLayersOnAndOff) {
  const std::string pdf = layered();
  auto choose = [](std::vector<LayerChoice> choices) {
    RenderConfig config;
    config.layers = std::make_shared<const std::vector<LayerChoice>>(std::move(choices));
    return config;
  };
  // Top-left quarter is layer "on", top-right quarter layer "off".
  const RenderedPage defaults = render(pdf, whole(1));
  EXPECT_TRUE(is(at(defaults, 25, 25), 0, 0, 0));
  EXPECT_TRUE(white(at(defaults, 75, 25)));

  const RenderedPage swapped = render(pdf, whole(1), choose({{5, 0, false}, {6, 0, true}}));
  EXPECT_TRUE(white(at(swapped, 25, 25)));
  EXPECT_TRUE(is(at(swapped, 75, 25), 0, 0, 0));
  EXPECT_TRUE(is(at(swapped, 5, 95), 0, 0, 0));  // content outside layers stays

  const RenderedPage other_generation = render(pdf, whole(1), choose({{5, 1, false}}));
  EXPECT_TRUE(is(at(other_generation, 25, 25), 0, 0, 0));

  // One parse, renders with different choices one after another.
  PageRenderer hidden(shared(pdf), choose({{5, 0, false}}));
  PageRenderer plain(shared(pdf), {});
  EXPECT_TRUE(white(at(hidden.render(whole(1)), 25, 25)));
  EXPECT_TRUE(is(at(plain.render(whole(1)), 25, 25), 0, 0, 0));
}

// A red Square comment over the left half, a blue push button on the right.
std::string commented() {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int content = pdf.add_stream("", "");
  const int page = pdf.reserve();
  const int square_ap = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 100]", "1 0 0 rg 0 0 50 100 re f");
  const int button_ap = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 100]", "0 0 1 rg 0 0 50 100 re f");
  const int square = pdf.add("<< /Type /Annot /Subtype /Square /Rect [0 0 50 100] /F 4 /AP << /N " +
                             std::to_string(square_ap) + " 0 R >> >>");
  const int button = pdf.add(
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b) /Rect [50 0 100 100] /F 4 "
      "/P " +
      std::to_string(page) + " 0 R /AP << /N " + std::to_string(button_ap) + " 0 R >> >>");
  pdf.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                    " 0 R /Annots [" + std::to_string(square) + " 0 R " + std::to_string(button) + " 0 R] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + std::to_string(button) + " 0 R] >> >>");
  return pdf.build(catalog);
}

TEST(MupdfRender, HiddenCommentsKeepFormFields) {
  const std::string pdf = commented();
  const RenderedPage shown = render(pdf, whole(1));
  EXPECT_TRUE(is(at(shown, 25, 50), 255, 0, 0));
  EXPECT_TRUE(is(at(shown, 75, 50), 0, 0, 255));

  RenderConfig config;
  config.hide_comments = true;
  const RenderedPage hidden = render(pdf, whole(1), config);
  EXPECT_TRUE(white(at(hidden, 25, 50)));
  EXPECT_TRUE(is(at(hidden, 75, 50), 0, 0, 255));
}

// "A" (CID 34 of Adobe-Japan1) in a non-embedded CID font of this name.
std::string japanese(const std::string& name) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int content = pdf.add_stream("", "BT /F1 80 Tf 10 20 Td <0022> Tj ET");
  const int descriptor = pdf.add("<< /Type /FontDescriptor /FontName /" + name +
                                 " /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                                 "/CapHeight 700 /StemV 80 >>");
  const int cid = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> /FontDescriptor " +
                          std::to_string(descriptor) + " 0 R /DW 1000 >>");
  const int font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                           " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) + " 0 R] >>");
  const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                           " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return pdf.build(catalog);
}

// A face that looks nothing like MuPDF's own CJK substitute: its built-in
// Times.
std::span<const std::uint8_t> times_face() {
  static const std::span<const std::uint8_t> face = [] {
    fz_context* ctx = fz_new_context(nullptr, nullptr, 0);
    int size = 0;
    const unsigned char* data = fz_lookup_base14_font(ctx, "Times-Roman", &size);
    fz_drop_context(ctx);
    return std::span<const std::uint8_t>(data, static_cast<std::size_t>(size));
  }();
  return face;
}

TEST(FontSubstitution, NamesDecideWhichJapaneseFontsGetTheBuiltInFace) {
  struct Case {
    const char* name;
    bool serif;
    FontChoice expected;
  };
  const std::vector<Case> cases = {
      {"MS-Mincho", false, FontChoice::BuiltinFace},
      {"HeiseiMin-W3", false, FontChoice::BuiltinFace},
      {"MinchoGothic", false, FontChoice::BuiltinFace},  // "min" wins over "goth"
      {"Jasmine", false, FontChoice::BuiltinFace},
      {"MS-Gothic", true, FontChoice::DefaultResolver},
      {"HiraMaruProN-W4", true, FontChoice::DefaultResolver},
      {"KozGoPr6N", true, FontChoice::DefaultResolver},
      {"Kakugothic", true, FontChoice::DefaultResolver},
      {"Ryumin-Light", false, FontChoice::BuiltinFace},
      {"Osaka", true, FontChoice::BuiltinFace},
      {"Osaka", false, FontChoice::DefaultResolver},
      {"", true, FontChoice::BuiltinFace},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_japanese_font(c.name, c.serif), c.expected) << c.name;
}

std::span<const std::uint8_t> no_face() { return {}; }

TEST(FontSubstitution, MinchoGetsTheBuiltInFaceGothicDoesNot) {
  const std::string mincho = japanese("MS-Mincho");
  const std::string gothic = japanese("MS-Gothic");
  set_builtin_face_source(&no_face);
  const RenderedPage mincho_default = render(mincho, whole(1));
  const RenderedPage gothic_default = render(gothic, whole(1));
  set_builtin_face_source(&times_face);
  const RenderedPage mincho_builtin = render(mincho, whole(1));
  const RenderedPage gothic_builtin = render(gothic, whole(1));
  set_builtin_face_source(nullptr);

  EXPECT_GT(dark_pixels(mincho_builtin), 50u);
  EXPECT_GT(dark_pixels(gothic_builtin), 50u);
  EXPECT_FALSE(same_pixels(mincho_default, mincho_builtin));
  EXPECT_TRUE(same_pixels(gothic_default, gothic_builtin));
  EXPECT_TRUE(same_pixels(mincho_default, gothic_default));
}

TEST(FontSubstitution, TheBuiltInFaceIsTheFirstJapaneseDocumentFace) {
  set_builtin_face_source(nullptr);
  const auto faces = fonts::quarn::document_faces();
  const std::span<const std::uint8_t> face = builtin_face();
  if (faces.empty()) {
    EXPECT_TRUE(face.empty());
  } else {
    EXPECT_EQ(face.data(), faces.front()->data.data());
    EXPECT_EQ(face.size(), faces.front()->data.size());
    // And MuPDF draws Mincho text with it.
    const RenderedPage page = render(japanese("MS-Mincho"), whole(1));
    EXPECT_GT(dark_pixels(page), 50u);
  }
}

TEST(MupdfRender, ContentPastTheSyntaxErrorBudgetIsReported) {
  std::string content = "0 g ";
  for (int i = 0; i < 300; ++i) content += "] ";
  content += "0 0 50 50 re f";
  const RenderedPage page = render(one_page(content, "/MediaBox [0 0 100 100]"), whole(1));
  ASSERT_FALSE(page.error);
  EXPECT_EQ(page.warnings, std::vector<RenderWarning>{RenderWarning::ContentPastBudget});
  EXPECT_TRUE(render(kSquare, whole(1)).warnings.empty());
}

TEST(MupdfRender, ACancelledRenderStopsEarly) {
  auto document = raster::parse(shared(kSquare), nullptr);
  ASSERT_TRUE(document);
  auto cache = document->new_cache();
  InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  settings.cancel = std::make_shared<CancelFlag>();
  settings.cancel->set();
  const auto outcome = raster::render_page(*document, *cache, settings, false, whole(1));
  ASSERT_TRUE(outcome);
  // Only the background: the square was never drawn.
  const Rgba square_pixel = outcome->pixels.pixels()[15 * 100 + 15];
  EXPECT_TRUE(white(square_pixel));

  settings.cancel = std::make_shared<CancelFlag>();
  const auto drawn = raster::render_page(*document, *cache, settings, false, whole(1));
  EXPECT_TRUE(is(drawn->pixels.pixels()[15 * 100 + 15], 0, 0, 0));
}

// A page that is one 1,200 × 1,200 image: drawn at scale 1, MuPDF keeps the
// decoded pixels (4 MiB) in its store for the next render.
std::string image_page() {
  PdfFixture pdf;
  std::string pixels(std::size_t{1200} * 1200 * 3, '\0');
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 % 251);
  const int image = pdf.add_stream(
      "/Type /XObject /Subtype /Image /Width 1200 /Height 1200 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels);
  const int content = pdf.add_stream("", "q 1200 0 0 1200 0 0 cm /I Do Q");
  const int pages = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 1200 1200]" +
                           " /Resources << /XObject << /I " + std::to_string(image) + " 0 R >> >> /Contents " +
                           std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  return pdf.build(pdf.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
}

// Trimming between renders lets go of what the renders kept, whether a
// cache's own view holds it or the document's shared parse; the page then
// draws the same from the file again.
TEST(MupdfRender, TrimmingLetsGoOfDecodedImagesAndThePageDrawsTheSame) {
  auto document = raster::parse(shared(image_page()), nullptr);
  ASSERT_TRUE(document);
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  constexpr std::size_t kDecoded = std::size_t{1200} * 1200 * 3;
  std::vector<std::uint8_t> first;
  // Draws with the cache, trims, and draws again.
  const auto trimmed = [&](RenderCache& cache, const auto& trim, const char* what) {
    SCOPED_TRACE(what);
    const auto drawn = raster::render_page(*document, cache, settings, false, whole(1));
    ASSERT_TRUE(drawn);
    if (first.empty()) first.assign(drawn->pixels.bytes().begin(), drawn->pixels.bytes().end());
    const std::size_t kept = heap_in_use();
    trim();
    EXPECT_GE(kept, heap_in_use() + kDecoded * 3 / 4) << "the trim let go of too little";
    const auto again = raster::render_page(*document, cache, settings, false, whole(1));
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::ranges::equal(first, again->pixels.bytes()));
  };
  {
    // Two caches alive: each draws in a view of its own, as pool workers do.
    auto drawing = document->new_cache();
    auto other = document->new_cache();
    trimmed(
        *drawing, [&] { drawing->trim(); }, "a cache's own view");
  }
  // A cache alone draws through the document's shared parse.
  auto alone = document->new_cache();
  trimmed(
      *alone, [&] { document->trim(); }, "the shared parse");
}

// A trimmed cache holds no interpreted page (an idle window's pages are
// drawn already), whether it draws in a view of its own or through the
// shared parse; the page then draws the same, interpreted again.
TEST(MupdfRender, TrimmingLetsGoOfTheInterpretedPages) {
  constexpr int kPaths = 20000;
  std::string content;
  for (int i = 0; i < kPaths; ++i) {
    content += std::to_string(i % 100) + " " + std::to_string(i / 200) + " 2 2 re f\n";
  }
  auto document = raster::parse(shared(one_page(content, "/MediaBox [0 0 100 100]")), nullptr);
  ASSERT_TRUE(document);
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  std::vector<std::uint8_t> first;
  const auto trimmed = [&](RenderCache& cache, const char* what) {
    SCOPED_TRACE(what);
    const auto drawn = raster::render_page(*document, cache, settings, false, whole(1));
    ASSERT_TRUE(drawn);
    if (first.empty()) first.assign(drawn->pixels.bytes().begin(), drawn->pixels.bytes().end());
    const std::size_t kept = heap_in_use();
    cache.trim();
    // Each filled path as the page's list records it is over 32 bytes.
    EXPECT_GE(kept, heap_in_use() + std::size_t{kPaths} * 32) << "the interpreted page stayed";
    const auto again = raster::render_page(*document, cache, settings, false, whole(1));
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::ranges::equal(first, again->pixels.bytes()));
  };
  {
    auto drawing = document->new_cache();
    auto other = document->new_cache();
    trimmed(*drawing, "a cache's own view");
  }
  auto alone = document->new_cache();
  trimmed(*alone, "the shared parse");
}

// The glyph list text extraction keeps on its thread for the next page goes
// with a trim of that thread's cache, and the next page reads the same.
TEST(MupdfRender, TrimmingLetsGoOfTheGlyphListTextExtractionKept) {
  constexpr std::size_t kGlyphs = 20000;
  const std::string pdf =
      one_page("BT /F1 1 Tf 0 50 Td (" + std::string(kGlyphs, 'x') + ") Tj ET", "/MediaBox [0 0 20000 100]",
               "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
  auto document = raster::parse(shared(pdf), nullptr);
  ASSERT_TRUE(document);
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  auto cache = document->new_cache();
  const std::optional<PageText> first = document->extract_text(0, settings);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), kGlyphs);
  const std::size_t kept = heap_in_use();
  cache->trim();
  // Each glyph as the extraction records it is over 64 bytes.
  EXPECT_GE(kept, heap_in_use() + kGlyphs * 64) << "the trim let go of too little";
  const std::optional<PageText> again = document->extract_text(0, settings);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->plain_text(), first->plain_text());
}

// The file with its startxref pointing nowhere, so that it is read only
// after repair.
// A render cancelled while it draws an interpreted page (the page's list
// kept from an earlier render, so only the drawing is left) stops inside
// the page's clip; that is a cancellation, not a failure of the document.
TEST(MupdfRender, ARenderCancelledWhileDrawingIsNoFailure) {
  std::string content = "q 0 0 100 100 re W n\n";
  for (int i = 0; i < 20000; ++i) content += "0.5 g 0 0 100 100 re f\n";
  content += "Q";
  auto document = raster::parse(shared(one_page(content, "/MediaBox [0 0 100 100]")), nullptr);
  ASSERT_TRUE(document);
  auto cache = document->new_cache();
  InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  ASSERT_TRUE(raster::render_page(*document, *cache, settings, false, whole(2)));
  for (int attempt = 0; attempt < 3; ++attempt) {
    settings.cancel = std::make_shared<CancelFlag>();
    std::thread cancel([flag = settings.cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      flag->set();
    });
    EXPECT_NO_THROW(raster::render_page(*document, *cache, settings, false, whole(2)));
    cancel.join();
  }
}

std::string needing_repair(std::string pdf) {
  const std::size_t at = pdf.rfind("startxref\n");
  EXPECT_NE(at, std::string::npos);
  return pdf.substr(0, at) + "startxref\n1\n%%EOF\n";
}

TEST(MupdfRender, ALaterRenderCacheForgetsTheLayerChoicesOfAnEarlierOne) {
  auto document = raster::parse(shared(layered()), nullptr);
  ASSERT_TRUE(document);
  const auto hide_on = std::make_shared<const std::vector<LayerChoice>>(std::vector<LayerChoice>{{5, 0, false}});
  // Each cache ends before the next begins, so that what one cache leaves
  // behind is the next one's to take over.
  auto top_left = [&](LayerChoices layers) {
    auto cache = document->new_cache();
    const auto page = raster::render_page(*document, *cache, RenderConfig::settings(layers, false), false, whole(1));
    EXPECT_TRUE(page);
    return page ? page->pixels.pixels()[25 * 100 + 25] : Rgba{};
  };
  EXPECT_TRUE(white(top_left(hide_on)));
  EXPECT_TRUE(is(top_left(nullptr), 0, 0, 0));
  EXPECT_TRUE(white(top_left(hide_on)));
}

TEST(MupdfRender, AFileReadOnlyAfterRepairDrawsLikeItsSoundOriginal) {
  const RenderedPage sound = render(kSquare, whole(2));
  const RenderedPage repaired = render(needing_repair(kSquare), whole(2));
  ASSERT_FALSE(repaired.error) << *repaired.error;
  EXPECT_TRUE(same_pixels(sound, repaired));
}

// Every thread has its own render cache on one parsed document; a file
// read after repair is drawn through the shared parse alone.
TEST(MupdfRender, ThreadsDrawWhatOneThreadDraws) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  std::string kids;
  for (int i = 0; i < 8; ++i) {
    const std::string content =
        "0 g " + std::to_string(i * 10) + " 0 10 10 re f BT /F1 12 Tf 10 50 Td (page " + std::to_string(i) + ") Tj ET";
    const int stream = pdf.add_stream("", content);
    const int page =
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(stream) +
                " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                ">> >> >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  const std::string sound = pdf.build(catalog);
  for (const std::string& file : {sound, needing_repair(sound)}) {
    auto document = raster::parse(shared(file), nullptr);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->page_count(), 8u);
    const InterpreterSettings settings = RenderConfig::settings(nullptr, false);

    auto render_all = [&](std::vector<std::vector<std::uint8_t>>& out) {
      auto cache = document->new_cache();
      for (std::uint64_t i = 0; i < 8; ++i) {
        for (int repeat = 0; repeat < 3; ++repeat) {
          auto r = raster::render_page(*document, *cache, settings, false, whole(3, i));
          ASSERT_TRUE(r);
          out[i].assign(r->pixels.bytes().begin(), r->pixels.bytes().end());
        }
      }
    };
    std::vector<std::vector<std::uint8_t>> serial(8), a(8), b(8);
    render_all(serial);
    std::thread ta([&] { render_all(a); });
    std::thread tb([&] { render_all(b); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, serial);
    EXPECT_EQ(b, serial);
    EXPECT_NE(serial[0], serial[1]);
  }
}

// Documents opened, drawn, read and let go on eight threads at once, each
// with a font given inline in the same words as half of the others' and a
// table of two subsections: none reads another's freed or smaller tables.
TEST(MupdfRender, DocumentsLetGoWhileOthersDrawLeaveNoKeysBehind) {
  const auto file = [](int n) {
    PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int stream = pdf.add_stream("", "BT /F1 12 Tf 10 50 Td (file " + std::to_string(n) + ") Tj ET");
    const int page =
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(stream) +
                " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 " + "/BaseFont /" +
                (n % 2 ? "Helvetica" : "Times-Roman") + " >> >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string out = pdf.build(catalog);
    // An update that rewrites the content: its table has two subsections,
    // which MuPDF merges when an object is first looked up.
    const std::size_t prev = out.rfind("xref\n");
    const std::size_t offset = out.size();
    const std::string content = "BT /F1 14 Tf 10 30 Td (update " + std::to_string(n) + ") Tj ET";
    out += std::to_string(stream) + " 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream\nendobj\n";
    const std::size_t xref = out.size();
    const std::string at = std::to_string(offset);
    out += "xref\n0 1\n0000000000 65535 f \n" + std::to_string(stream) + " 1\n" + std::string(10 - at.size(), '0') +
           at + " 00000 n \ntrailer\n<< /Size " + std::to_string(page + 1) + " /Root 1 0 R /Prev " +
           std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  };
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  std::atomic<int> failures{0};
  auto open_draw_close = [&](int first) {
    for (int n = first; n < first + 60; ++n) {
      auto document = raster::parse(shared(file(n)), nullptr);
      if (!document) {
        ++failures;
        continue;
      }
      // One cache: the page is read through the shared parse.
      auto cache = document->new_cache();
      if (!raster::render_page(*document, *cache, settings, false, whole(1))) ++failures;
      if (!document->extract_text(0, settings)) ++failures;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(open_draw_close, t * 100);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Two files can give a resource inline in the same words while the objects
// it names differ: each document draws with what its own objects say, even
// while the other is open.
TEST(MupdfRender, AResourceGivenInlineIsReadFromItsOwnDocument) {
  const auto file = [](const std::string& color) {
    PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int function = pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [" + color + "] /C1 [" + color + "] /N 1 >>");
    const int content = pdf.add_stream("", "/Sh1 sh");
    const int page =
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                " 0 R /Resources << /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                "/Extend [true true] /Function " +
                std::to_string(function) + " 0 R >> >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    return pdf.build(catalog);
  };
  PageRenderer red(shared(file("1 0 0")), {});
  const RenderedPage first = red.render(whole(1));
  ASSERT_FALSE(first.error) << *first.error;
  EXPECT_TRUE(is(at(first, 50, 50), 255, 0, 0));
  PageRenderer blue(shared(file("0 0 1")), {});
  const RenderedPage second = blue.render(whole(1));
  ASSERT_FALSE(second.error) << *second.error;
  EXPECT_TRUE(is(at(second, 50, 50), 0, 0, 255)) << int(at(second, 50, 50).r) << " " << int(at(second, 50, 50).b);
}

// MuPDF's store compares keys with its allocation lock held, and a key
// compared may read a cross-reference table that allocates: the holder of
// a lock takes it again without waiting for itself, and other threads still
// wait for it to let go. The locks are called as the library calls them
// (fz_lock itself is an inline function that a build without NDEBUG turns
// into MuPDF's lock checker, which the system library lacks).
TEST(MupdfContext, TheHolderOfALockTakesItAgainAndOthersWait) {
  const auto lock = [](fz_context* ctx) { ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC); };
  const auto unlock = [](fz_context* ctx) { ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC); };
  std::atomic<int> stage{0};
  std::atomic<bool> other_got_in{false};
  mupdf::DocumentContexts contexts(std::size_t{1} << 20);
  auto held = std::async(std::launch::async, [&] {
    const mupdf::DocumentContexts::Lease lease(contexts);
    fz_context* ctx = lease.ctx();
    lock(ctx);
    void* inside = fz_malloc_no_throw(ctx, 64);  // takes the same lock
    fz_free(ctx, inside);
    stage = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool other_early = other_got_in.load();
    unlock(ctx);
    return !other_early;
  });
  auto other = std::async(std::launch::async, [&] {
    while (stage.load() == 0) std::this_thread::yield();
    const mupdf::DocumentContexts::Lease lease(contexts);
    fz_context* ctx = lease.ctx();
    lock(ctx);
    other_got_in = true;
    unlock(ctx);
  });
  if (held.wait_for(std::chrono::seconds(30)) != std::future_status::ready ||
      other.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "a thread waits for a lock it holds";
    std::fflush(stdout);
    std::_Exit(1);  // the waiting thread can never be joined
  }
  EXPECT_TRUE(held.get()) << "another thread took the lock while it was held";
  EXPECT_TRUE(other_got_in);
}

}  // namespace
}  // namespace tavrel::render
