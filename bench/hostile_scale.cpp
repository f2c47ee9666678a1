// bench-deps: tavrel::platform tavrel::filters tavrel::cos
// Hostile scale through the console's whole process (`tavrel-cli run
// --script`), each with its wall time and peak resident memory:
//
// Signing a generated one-page form of 50,000 empty signature fields with a
// new field (sign_id_create, doc_open, sign_document): under 5 s, as the new
// field's name is found in a set of the taken ones.
//
// Listing the signature of a file whose /Contents holds 50 MiB of digits
// and one "G" (doc_open, sign_list): signed and invalid ("The signature
// contents are not hexadecimal.") in under 2 s.
//
// Listing the signatures of a signed form of 200,000 text fields on 2,000
// pages with an update that adds one field (doc_open, sign_list), against
// `qpdf --check` on the same file in the same run: under 2 s and 500 MB.
// (`pdfsig -nocert` had not finished this file after 7 minutes.)
//
// Hostile pictures made into a document (doc_create from images), each in
// under 1 s and 200 MB: a 1000 × 1000 PNG whose image data inflates to
// 4 GiB past its last row, a PNG with three text chunks of 60 MiB each
// compressed, and a 2000 × 2000 GIF with a Clear code before every pixel.
//
// Printing a page of 100,000 printable widgets that share one appearance
// to a print-ready PDF (doc_open, doc_print with a path): under 10 s and
// 1.5 GB, as each appearance name is added without a search. Printing a
// page whose content stream inflates to 1 GiB: the same bounds, as the
// content is compressed again without a joined copy.
//
// Detecting form fields on that page, and exporting 70,000 distinct
// pictures to DOCX (refused), as described at each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../libs/create/tests/raw_gif.h"
#include "../libs/create/tests/raw_png.h"
#include "bench_run.h"
#include "form_sample.h"

namespace {

using namespace tavrel::bench;

Folder& folder() {
  static Folder f("tavrel-hostile-scale");
  return f;
}

constexpr std::size_t kFields = 50'000;

// The bytes (a string or a byte vector) as the file at `path`.
template <class Bytes>
bool write_bytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// 1 catalog, 2 page root, 3 the page, 4 the form, then the fields.
const std::string& many_signature_fields() {
  static const std::string path = [] {
    std::string refs;
    for (std::size_t i = 0; i < kFields; ++i) refs += std::to_string(5 + i) + " 0 R ";
    const std::vector<std::string> heads = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>",
        "<< /Fields [" + refs + "] /SigFlags 1 >>"};
    const auto body = [&](std::size_t num) {
      return num <= 4 ? heads[num - 1]
                      : "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature" + std::to_string(num - 4) +
                            ") /Rect [0 0 0 0] /P 3 0 R /F 132 >>";
    };
    return write_objects((folder().path / "fields.pdf").string(), 4 + kFields, body, "/Root 1 0 R");
  }();
  return path;
}

// A one-page form whose one signature holds 50 MiB of zeros with a "G"
// halfway, its byte range exact.
const std::string& damaged_signature() {
  static const std::string path = [] {
    constexpr std::size_t kDigits = std::size_t{50} << 20;
    std::string text = "%PDF-1.7\n";
    std::vector<std::uint64_t> offsets;
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>", "<< /Fields [5 0 R] /SigFlags 3 >>",
        "<< /FT /Sig /T (Sig) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /V 6 0 R >>"};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      offsets.push_back(text.size());
      text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    offsets.push_back(text.size());
    text += "6 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /ByteRange [";
    const std::size_t range_at = text.size();
    text += std::string(32, ' ') + "] /Contents <";
    const std::size_t b = text.size() - 1;
    text += std::string(kDigits, '0');
    text[b + 1 + kDigits / 2] = 'G';
    text += "> >>\nendobj\n";
    const std::size_t c = b + kDigits + 2;
    const std::uint64_t xref = text.size();
    put_xref_table([&](const std::string& s) { text += s; }, offsets, xref, "/Root 1 0 R");
    const std::string range =
        "0 " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(text.size() - c);
    text.replace(range_at, range.size(), range);
    const std::string p = (folder().path / "damaged.pdf").string();
    return write_bytes(p, text) ? p : std::string();
  }();
  return path;
}

std::vector<std::uint8_t> gray_rows(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rows;
  rows.reserve(std::size_t{width + 1} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) rows.push_back(static_cast<std::uint8_t>(x ^ y));
  }
  return rows;
}

const std::string& png_long_tail() {
  static const std::string path = [] {
    using tavrel::create::testing::deflate_with_zeros;
    const auto idat = deflate_with_zeros(gray_rows(1000, 1000), std::size_t{4} << 30);
    const std::string p = (folder().path / "tail.png").string();
    return write_bytes(p, tavrel::create::testing::png_of_chunks(1000, 1000, 0, false, {}, idat)) ? p : std::string();
  }();
  return path;
}

const std::string& png_text_bomb() {
  static const std::string path = [] {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
    for (const std::string key : {"Comment", "Author", "Title"}) {
      std::vector<std::uint8_t> z(key.begin(), key.end());
      z.insert(z.end(), {0, 0});
      const auto text = tavrel::create::testing::deflate_with_zeros(std::vector<std::uint8_t>{'x'}, 60u << 20);
      z.insert(z.end(), text.begin(), text.end());
      chunks.emplace_back("zTXt", std::move(z));
    }
    const std::string p = (folder().path / "text.png").string();
    const auto idat = tavrel::filters::encode_flate(gray_rows(64, 64));
    return write_bytes(p, tavrel::create::testing::png_of_chunks(64, 64, 0, false, chunks, idat)) ? p : std::string();
  }();
  return path;
}

const std::string& gif_clear_every_code() {
  static const std::string path = [] {
    constexpr std::uint16_t kSide = 2000;
    std::vector<std::uint16_t> codes;
    codes.reserve(std::size_t{kSide} * kSide * 2 + 1);
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x)
        codes.insert(codes.end(), {256, static_cast<std::uint16_t>((x ^ y) & 255)});
    codes.push_back(257);
    const std::string p = (folder().path / "cleared.gif").string();
    return write_bytes(p, tavrel::create::testing::gif_of_codes(kSide, kSide, codes)) ? p : std::string();
  }();
  return path;
}

void timed(benchmark::State& state, const std::vector<std::string>& args) {
  std::vector<Run> runs;
  for (auto _ : state) runs.push_back(run(args));
  report(state, "ours", runs);
}

void BM_SignAmongManyFields(benchmark::State& state) {
  const std::string& in = many_signature_fields();
  if (in.empty()) return state.SkipWithError("the form could not be written");
  const std::string id = (folder().path / "id.p12").string();
  const std::string out = (folder().path / "signed.pdf").string();
  const std::string steps = script(
      folder(), "sign.json",
      "{\"tool\": \"sign_id_create\", \"args\": {\"name\": \"Bench\", \"password\": \"bench-pw\", \"path\": \"" + id +
          "\", \"key\": \"p256\"}},\n " + open_step(in) +
          ",\n {\"tool\": \"sign_document\", \"args\": {\"doc\": 1, \"id\": \"" + id +
          "\", \"password\": \"bench-pw\", \"page\": 1, \"rect\": [100, 100, 300, 160], \"out\": \"" + out + "\"}}");
  timed(state, {TAVREL_CLI, "run", "--script", steps});
}
BENCHMARK(BM_SignAmongManyFields)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kWidgets = 100'000;

// 1 catalog, 2 page root, 3 the page, 4 its content, 5 the appearance, then
// the widgets in a grid.
const std::string& many_widgets() {
  static const std::string path = [] {
    std::string refs;
    for (std::size_t i = 0; i < kWidgets; ++i) refs += std::to_string(6 + i) + " 0 R ";
    const std::string look = "0 0 1 rg 0 0 10 10 re f";
    const std::vector<std::string> heads = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + refs + "] >>",
        "<< /Length 11 >>\nstream\n0 0 m 1 1 l\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " + std::to_string(look.size()) + " >>\nstream\n" +
            look + "\nendstream"};
    const auto body = [&](std::size_t num) {
      if (num <= 5) return heads[num - 1];
      const std::size_t i = num - 6;
      const std::size_t x = i % 60 * 10;
      const std::size_t y = i / 60 % 79 * 10;
      return "<< /Type /Annot /Subtype /Widget /F 4 /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(x + 10) + " " + std::to_string(y + 10) + "] /AP << /N 5 0 R >> >>";
    };
    return write_objects((folder().path / "widgets.pdf").string(), 5 + kWidgets, body, "/Root 1 0 R");
  }();
  return path;
}

void print_to_file(benchmark::State& state, const std::string& in, const char* name);

void BM_PrintManyWidgets(benchmark::State& state) { print_to_file(state, many_widgets(), "widgets"); }
BENCHMARK(BM_PrintManyWidgets)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page whose content is a line and then zero bytes up to 1 GiB.
const std::string& gibibyte_content() {
  static const std::string path = [] {
    const std::string line = "0 0 m 1 1 l S\n";
    const auto packed = tavrel::create::testing::deflate_with_zeros(std::vector<std::uint8_t>(line.begin(), line.end()),
                                                                    (std::size_t{1} << 30) - line.size());
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
            std::string(packed.begin(), packed.end()) + "\nendstream"};
    return write_objects((folder().path / "gibibyte.pdf").string(), bodies.size(),
                         [&](std::size_t num) { return bodies[num - 1]; }, "/Root 1 0 R");
  }();
  return path;
}

void print_to_file(benchmark::State& state, const std::string& in, const char* name) {
  if (in.empty()) return state.SkipWithError("the document could not be written");
  const std::string out = (folder().path / (std::string(name) + "-sheets.pdf")).string();
  const std::string steps =
      script(folder(), std::string(name) + ".json",
             open_step(in) + ",\n {\"tool\": \"doc_print\", \"args\": {\"doc\": 1, \"path\": \"" + out + "\"}}");
  timed(state, {TAVREL_CLI, "run", "--script", steps});
}

void BM_PrintGibibyteContent(benchmark::State& state) { print_to_file(state, gibibyte_content(), "gibibyte"); }
BENCHMARK(BM_PrintGibibyteContent)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Detecting fields on the same page (doc_open, form_detect_fields): under
// 5 s and 1 GB, as the detector reads the content as it inflates.
void BM_DetectGibibyteContent(benchmark::State& state) {
  const std::string& in = gibibyte_content();
  if (in.empty()) return state.SkipWithError("the document could not be written");
  const std::string steps =
      script(folder(), "detect.json", open_step(in) + ",\n {\"tool\": \"form_detect_fields\", \"args\": {\"doc\": 1}}");
  timed(state, {TAVREL_CLI, "run", "--script", steps});
}
BENCHMARK(BM_DetectGibibyteContent)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kPictures = 70'000;
constexpr std::size_t kPicturesPerPage = 1'000;

// 1 catalog, 2 page root, then each page and its content, then the pictures:
// 2 × 2 RGB, each of its own colour.
const std::string& many_pictures() {
  static const std::string path = [] {
    constexpr std::size_t kPages = kPictures / kPicturesPerPage;
    constexpr std::size_t kFirstPicture = 3 + 2 * kPages;
    std::string kids;
    for (std::size_t p = 0; p < kPages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    std::string content;
    for (std::size_t i = 0; i < kPicturesPerPage; ++i)
      content += "q 10 0 0 10 " + std::to_string(i % 50 * 12) + " " + std::to_string(i / 50 * 12) + " cm /I" +
                 std::to_string(i) + " Do Q\n";
    const auto body = [&](std::size_t num) -> std::string {
      if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
      if (num == 2) return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
      if (num < kFirstPicture) {
        if (num % 2 == 0)
          return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
        const std::size_t first = kFirstPicture + (num - 3) / 2 * kPicturesPerPage;
        std::string names;
        for (std::size_t i = 0; i < kPicturesPerPage; ++i)
          names += "/I" + std::to_string(i) + " " + std::to_string(first + i) + " 0 R ";
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " + names +
               ">> >> /Contents " + std::to_string(num + 1) + " 0 R >>";
      }
      const std::size_t k = num - kFirstPicture;
      std::string pixels;
      for (int i = 0; i < 4; ++i)
        pixels += {static_cast<char>(k >> 16 & 255), static_cast<char>(k >> 8 & 255), static_cast<char>(k & 255)};
      return "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Length 12 >>\nstream\n" +
             pixels + "\nendstream";
    };
    return write_objects((folder().path / "pictures.pdf").string(), kFirstPicture - 1 + kPictures, body, "/Root 1 0 R");
  }();
  return path;
}

// Exporting 70,000 distinct pictures to DOCX (doc_open, doc_export_office),
// which a DOCX cannot hold: refused at once, as the pictures are counted
// before any is decoded; beside `qpdf --check` of the same file.
void BM_ExportTooManyPictures(benchmark::State& state) {
  const std::string& in = many_pictures();
  if (in.empty()) return state.SkipWithError("the document could not be written");
  const std::string out = (folder().path / "pictures.docx").string();
  const std::string steps = script(
      folder(), "pictures.json",
      open_step(in) + ",\n {\"tool\": \"doc_export_office\", \"args\": {\"doc\": 1, \"path\": \"" + out + "\"}}");
  std::vector<Run> ours, peer;
  for (auto _ : state) {
    Run r = run({TAVREL_CLI, "run", "--script", steps});
    // The refusal is the expected end: the step fails.
    if (r.exit_code == 1) r.ms = r.wall_ms;
    ours.push_back(r);
    peer.push_back(run({"qpdf", "--check", in}));
  }
  report(state, "ours", ours);
  report(state, "peer", peer);
}
BENCHMARK(BM_ExportTooManyPictures)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListDamagedSignature(benchmark::State& state) {
  const std::string& in = damaged_signature();
  if (in.empty()) return state.SkipWithError("the file could not be written");
  const std::string steps =
      script(folder(), "list.json", open_step(in) + ",\n {\"tool\": \"sign_list\", \"args\": {\"doc\": 1}}");
  timed(state, {TAVREL_CLI, "run", "--script", steps});
}
BENCHMARK(BM_ListDamagedSignature)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The form of 100 fields a page on `pages` pages signed in a new field by
// the console, then given a text field in an update saved to its own path.
std::string signed_large_form(int pages) {
  static std::map<int, std::string> made;
  if (auto found = made.find(pages); found != made.end()) return found->second;
  const std::string tag = std::to_string(pages);
  const std::string form = (folder().path / ("form-" + tag + ".pdf")).string();
  const std::string id = (folder().path / "form-id.p12").string();
  const std::string out = (folder().path / ("signed-form-" + tag + ".pdf")).string();
  tavrel::bench::write_file(form, make_form(pages));
  const std::string steps =
      script(folder(), "sign-form-" + tag + ".json",
             "{\"tool\": \"sign_id_create\", \"args\": {\"name\": \"Bench\", \"password\": \"bench-pw\", \"path\": \"" +
                 id + "\", \"key\": \"p256\"}},\n " + open_step(form) +
                 ",\n {\"tool\": \"sign_document\", \"args\": {\"doc\": 1, \"id\": \"" + id +
                 "\", \"password\": \"bench-pw\", \"page\": 1, \"rect\": [400, 20, 580, 60], \"out\": \"" + out +
                 "\"}},\n {\"tool\": \"form_add_field\", \"args\": {\"doc\": 1, \"page\": 2, \"type\": \"text\", "
                 "\"rect\": [400, 20, 580, 40]}},\n {\"tool\": \"doc_save\", \"args\": {\"doc\": 1}}");
  const bool signed_ok = run({TAVREL_CLI, "run", "--script", steps}, std::chrono::seconds(600)).ms >= 0;
  return made[pages] = signed_ok ? out : std::string();
}

// The argument is the form's pages (2,000: 200,000 fields).
void BM_ListSignaturesOfALargeForm(benchmark::State& state) {
  const std::string in = signed_large_form(static_cast<int>(state.range(0)));
  if (in.empty()) return state.SkipWithError("the form could not be signed");
  const std::string steps = script(folder(), "list-form-" + std::to_string(state.range(0)) + ".json",
                                   open_step(in) + ",\n {\"tool\": \"sign_list\", \"args\": {\"doc\": 1}}");
  versus(state, {cli(TAVREL_CLI), "run", "--script", steps}, {"qpdf", "--check", in});
}
BENCHMARK(BM_ListSignaturesOfALargeForm)->Arg(2'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void picture_document(benchmark::State& state, const std::string& in, const char* name) {
  if (in.empty()) return state.SkipWithError("the picture could not be written");
  const std::string steps =
      script(folder(), std::string(name) + ".json",
             "{\"tool\": \"doc_create\", \"args\": {\"from\": \"images\", \"paths\": [\"" + in + "\"]}}");
  timed(state, {TAVREL_CLI, "run", "--script", steps});
}

void BM_PngDataPastTheImage(benchmark::State& state) { picture_document(state, png_long_tail(), "tail"); }
BENCHMARK(BM_PngDataPastTheImage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngTextChunkBomb(benchmark::State& state) { picture_document(state, png_text_bomb(), "text"); }
BENCHMARK(BM_PngTextChunkBomb)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GifClearBeforeEveryPixel(benchmark::State& state) {
  picture_document(state, gif_clear_every_code(), "cleared");
}
BENCHMARK(BM_GifClearBeforeEveryPixel)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
