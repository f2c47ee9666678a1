// bench-deps: tavrel::platform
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
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_run.h"

namespace {

using namespace tavrel::bench;

Folder& folder() {
  static Folder f("tavrel-hostile-scale");
  return f;
}

constexpr std::size_t kFields = 50'000;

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
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr) return std::string();
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written ? p : std::string();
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

void BM_ListDamagedSignature(benchmark::State& state) {
  const std::string& in = damaged_signature();
  if (in.empty()) return state.SkipWithError("the file could not be written");
  const std::string steps =
      script(folder(), "list.json", open_step(in) + ",\n {\"tool\": \"sign_list\", \"args\": {\"doc\": 1}}");
  timed(state, {TAVREL_CLI, "run", "--script", steps});
}
BENCHMARK(BM_ListDamagedSignature)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
