// bench-deps: tavrel::xml tavrel::platform
// Reading a large XML file into the reader's tree (with every element's byte
// range), against libxml2's `xmllint --noout` on the same file in the same
// run (Debian's libxml2-utils), which also reads the file into a tree.
//
// The file is $TAVREL_BENCH_XML, or else a document of 1,000,000 elements
// made here: records with attributes, text, entity references, a comment
// and a CDATA section now and then, written to a temporary file.
//
// Then one element whose attributes take 100 MB, as many short ones or as
// one long value, refused with its peak memory; and the same shapes at 100 kB,
// which are read whole.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "peak_memory.h"
#include "platform/files.h"
#include "xml/xml.h"

namespace {

namespace fs = std::filesystem;

std::string generated_document() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records xmlns=\"urn:bench\">\n";
  constexpr int kRecords = 249'999;  // four elements each, and the document element
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = std::to_string(i);
    text += "  <record id=\"r" + n + "\" kind=\"" + (i % 3 ? "plain" : "rich") + "\">\n";
    text += "    <name>Record &amp; number " + n + "</name>\n";
    text += "    <value unit=\"mm\">" + std::to_string(i * 7 % 1000) + ".25</value>\n";
    if (i % 100 == 0) {
      text += "    <note><![CDATA[<b>" + n + "</b>]]><!-- checked --></note>\n";
    } else {
      text += "    <note>\xC3\xA9t\xC3\xA9 \xE2\x82\xAC " + n + "</note>\n";
    }
    text += "  </record>\n";
  }
  text += "</records>\n";
  return text;
}

struct Input {
  fs::path path;
  std::string text;
  bool made = false;

  Input() {
    if (const char* given = std::getenv("TAVREL_BENCH_XML"); given && *given) {
      path = given;
    } else {
      path = fs::temp_directory_path() / ("tavrel-bench-" + std::to_string(::getpid()) + ".xml");
      if (!tavrel::platform::write_file_atomically(path, generated_document())) return;
      made = true;
    }
    if (auto read = tavrel::platform::read_file(path, std::numeric_limits<std::size_t>::max())) {
      text = std::move(*read);
    }
  }
  ~Input() {
    if (made) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

const Input& input() {
  static const Input in;
  return in;
}

void parse_file(benchmark::State& state) {
  const Input& in = input();
  if (in.text.empty()) {
    state.SkipWithError("no input document");
    return;
  }
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto doc = tavrel::xml::parse(in.text, std::numeric_limits<std::size_t>::max());
    if (!doc) {
      state.SkipWithError(doc.error().display().c_str());
      return;
    }
    nodes = doc->node_count();
    benchmark::DoNotOptimize(doc->root().range());
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}
BENCHMARK(parse_file)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The reader's time above includes nothing of reading the file; xmllint's
// includes reading it from the page cache, a small part.
void xmllint_noout(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) {
    const auto status = tavrel::platform::run_quietly({"xmllint", "--noout", "--huge", in.path.string()});
    if (!status || *status != 0) {
      state.SkipWithError("xmllint failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}
BENCHMARK(xmllint_noout)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Arguments: the bytes of the attributes, and whether they are many short
// ones (1) or one long value (0).
void attributes_of_one_element(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::string text = "<r><e";
  std::size_t count = 0;
  if (state.range(1)) {
    while (text.size() < bytes) text += " a" + std::to_string(count++) + "=\"value\"";
  } else {
    text += " a=\"" + std::string(bytes, 'v') + "\"";
    count = 1;
  }
  text += "/></r>";
  const bool refused = bytes > tavrel::xml::kMaxAttributeBytes;
  double peak = 0;
  for (auto _ : state) {
    const tavrel::bench::PeakMemory memory;
    auto doc = tavrel::xml::parse(text, std::numeric_limits<std::size_t>::max());
    peak = std::max(peak, memory.mib());
    if (refused) {
      if (doc || doc.error().kind() != tavrel::xml::Error::Kind::AttributesTooLong)
        state.SkipWithError("not refused for its attributes");
    } else if (!doc || doc->root().first_child()->attributes().size() != count) {
      state.SkipWithError("attributes not read whole");
    }
  }
  state.counters["peak_mib"] = peak;
  state.counters["attributes"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(attributes_of_one_element)
    ->ArgsProduct({{100'000, 100'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
