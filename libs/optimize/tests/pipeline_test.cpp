/*
 * Runs the whole optimizer on small documents, mostly through a table in which each case builds a
 * document, adjusts the settings and names the object to look at afterwards. The loop below the
 * table takes a snapshot, runs the pipeline and hands result, document and object number to the
 * case's check. Separate tests cover the order of progress reports, with images before the
 * clean-up, and the two helpers for stored size and for ASCII wrappers. The encoders at the top
 * write filter data by hand, so the input does not depend on the code under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "builder.h"
#include "create/pixels.h"
#include "filters/filters.h"
#include "optimize/pipeline.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;

// A run of one character shrinks under Flate to a few bytes, the opposite of noise().
std::string repeat(std::size_t n, char c = 'a') { return std::string(n, c); }

// Bytes that Flate cannot make smaller.
std::vector<std::uint8_t> noise(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  // A xorshift generator. The state must not be 0, which would give zeros forever; the fixed start
  // makes the bytes the same in each run.
  std::uint32_t x = 2463534242u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

// Two digits per byte and then ">", which ends ASCIIHex data.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out + ">";
}

// Turns four bytes into five base-85 digits. A last group of n bytes is filled up with zeros and
// written as n + 1 characters: the single byte 0x41 becomes 0x41000000, whose first digits are 20
// and 75, so "5l". Four zero bytes are written as "!!!!!" without the short form "z".
std::string ascii85(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, bytes.size() - i);
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? bytes[i + k] : 0);
    char group[5];
    // Division gives the lowest digit first, so the group is filled from its end.
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    out.append(group, n + 1);
  }
  return out + "~>";
}

// Every live object and the trailer, to show that nothing changed.
std::pair<std::map<std::uint32_t, cos::Object>, cos::Dict> snapshot(const cos::Document& doc) {
  // Cloned objects, so that a later change made in place in the document cannot reach the
  // snapshot.
  std::map<std::uint32_t, cos::Object> objects;
  for (std::uint32_t num : doc.object_numbers()) objects.emplace(num, doc.get(num)->clone());
  return {objects, doc.trailer()};
}

// The reference lasts until the next call, which replaces the held object. Checks that look at
// several objects copy the dictionary first.
const cos::Dict& dict_of(const Pdf& pdf, std::uint32_t num) {
  static cos::SharedObject held;
  held = pdf.doc.get(num);
  return *held->dict_of();
}

// Gives the filter as PDF text, so a name and an array of one name stay distinct: "/FlateDecode"
// against "[/FlateDecode]".
std::string filter_of(const Pdf& pdf, std::uint32_t num) {
  const cos::Object* filter = dict_of(pdf, num).get("Filter");
  if (!filter) return "none";
  cos::Buffer text;
  cos::writer::serialize(*filter, text);
  return std::string(text.begin(), text.end());
}

using Result = std::expected<OptimizeCounts, OptimizeError>;

TEST(Pipeline, StepsAndTheirEdges) {
  struct Case {
    const char* name;
    // Builds the document and adjusts the settings; gives the object the
    // check looks at.
    std::function<std::uint32_t(Pdf&, OptimizeSettings&)> make;
    std::function<void(const Result&, const Pdf&, std::uint32_t)> check;
    // Makes the first progress report answer false, which cancels the run.
    bool stop_at_once = false;
    // The run must fail and leave the document exactly as it was before.
    bool fails = false;
  };
  // Enough stored bytes for the pass to look at.
  const auto flate_bytes = filters::encode_flate(noise(200));
  const std::string flated(flate_bytes.begin(), flate_bytes.end());
  const Case cases[] = {
      {"no /Root: no page tree",
       [](Pdf& pdf, OptimizeSettings&) {
         // The /Thumb entry is bait: a run that got as far as the clean-up would remove it and the
         // snapshots would differ.
         pdf.page("BT ET", "/Thumb 5 0 R");
         pdf.doc.trailer_mut().remove("Root");
         return 0u;
       },
       [](const Result& r, const Pdf&, std::uint32_t) {
         ASSERT_FALSE(r);
         EXPECT_EQ(r.error().display(), "the document has no page tree");
       },
       false, true},
      {"a catalog without /Pages: no page tree",
       [](Pdf& pdf, OptimizeSettings&) {
         pdf.page("BT ET", "/Thumb 5 0 R");
         pdf.set(2, "<< /Type /Catalog >>");
         return 0u;
       },
       [](const Result& r, const Pdf&, std::uint32_t) {
         ASSERT_FALSE(r);
         EXPECT_EQ(r.error().kind(), OptimizeError::Kind::NoPageTree);
       },
       false, true},
      {"stopped at once: cancelled before any change",
       [](Pdf& pdf, OptimizeSettings&) {
         // Both the content and the thumbnail would change in a normal run, so an unchanged
         // document shows that the cancel came first.
         pdf.page(repeat(200), "/Thumb 5 0 R");
         return 0u;
       },
       [](const Result& r, const Pdf&, std::uint32_t) {
         ASSERT_FALSE(r);
         EXPECT_EQ(r.error().display(), "the optimization was cancelled");
       },
       true, true},
      {"63 bytes without filter stay", [](Pdf& pdf, OptimizeSettings&) { return pdf.stream("", repeat(63)); },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         // 63 equal bytes would shrink just as well as the 64 of the next case, so the length
         // alone keeps them as they are.
         EXPECT_EQ(r->streams_compressed, 0u);
         EXPECT_EQ(filter_of(pdf, num), "none");
       }},
      {"64 bytes that shrink are compressed", [](Pdf& pdf, OptimizeSettings&) { return pdf.stream("", repeat(64)); },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         EXPECT_EQ(r->streams_compressed, 1u);
         EXPECT_EQ(filter_of(pdf, num), "/FlateDecode");
       }},
      {"64 random bytes stay", [](Pdf& pdf, OptimizeSettings&) { return pdf.stream("", noise(64)); },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         // Long enough to be tried, but Flate makes random bytes longer, and a result that is not
         // smaller is dropped.
         EXPECT_EQ(r->streams_compressed, 0u);
         EXPECT_EQ(filter_of(pdf, num), "none");
       }},
      {"the Flate pass is off",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.flate_unencoded = false;
         return pdf.stream("", repeat(500));
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         EXPECT_EQ(r->streams_compressed, 0u);
         EXPECT_EQ(filter_of(pdf, num), "none");
       }},
      {"XMP stays uncompressed",
       [](Pdf& pdf, OptimizeSettings&) { return pdf.stream("/Type /Metadata /Subtype /XML", repeat(500)); },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         // 500 equal bytes would shrink well, so it is the stream's type that keeps it plain.
         // Programs can then find XMP by scanning the file without decoding it.
         EXPECT_EQ(r->streams_compressed, 0u);
         EXPECT_EQ(filter_of(pdf, num), "none");
       }},
      {"a cross-reference stream is untouched",
       [&](Pdf& pdf, OptimizeSettings&) {
         // Has the same kind of wrapper that is removed from an ordinary stream in the next case.
         // Only /Type differs in kind, so that is what must protect it.
         return pdf.stream("/Type /XRef /Filter [/ASCIIHexDecode /FlateDecode]", hex(flate_bytes));
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         EXPECT_EQ(r->streams_compressed, 0u);
         EXPECT_EQ(filter_of(pdf, num), "[/ASCIIHexDecode /FlateDecode]");
       }},
      {"[/ASCII85Decode /FlateDecode] loses its wrapper",
       [&](Pdf& pdf, OptimizeSettings&) {
         return pdf.stream("/Filter [/ASCII85Decode /FlateDecode]", ascii85(flate_bytes));
       },
       [&](const Result& r, const Pdf& pdf, std::uint32_t num) {
         // Counts as compressed although nothing is encoded again: the bytes under the wrapper are
         // stored as they were, and the filter stays an array, now with one name.
         EXPECT_EQ(r->streams_compressed, 1u);
         EXPECT_EQ(filter_of(pdf, num), "[/FlateDecode]");
         EXPECT_EQ(pdf.doc.get(num)->as_stream()->data.view(), flated);
       }},
      {"ASCIIHex as a name stays",
       [&](Pdf& pdf, OptimizeSettings&) { return pdf.stream("/Filter /ASCIIHexDecode", hex(noise(100))); },
       [](const Result& r, const Pdf&, std::uint32_t) { EXPECT_EQ(r->streams_compressed, 0u); }},
      {"ASCIIHex alone in an array stays",
       [&](Pdf& pdf, OptimizeSettings&) { return pdf.stream("/Filter [/ASCIIHexDecode]", hex(noise(100))); },
       [](const Result& r, const Pdf&, std::uint32_t) { EXPECT_EQ(r->streams_compressed, 0u); }},
      {"a Crypt filter behind the wrapper stays",
       [&](Pdf& pdf, OptimizeSettings&) { return pdf.stream("/Filter [/ASCIIHexDecode /Crypt]", hex(noise(100))); },
       [](const Result& r, const Pdf&, std::uint32_t) { EXPECT_EQ(r->streams_compressed, 0u); }},
      {"the short name AHx does not count",
       [&](Pdf& pdf, OptimizeSettings&) { return pdf.stream("/Filter [/AHx /FlateDecode]", hex(flate_bytes)); },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         // Only the long names are recognised, so a chain with the abbreviation is left whole even
         // though it could be decoded.
         EXPECT_EQ(r->streams_compressed, 0u);
         EXPECT_EQ(filter_of(pdf, num), "[/AHx /FlateDecode]");
       }},
      {"a filtered stream with /DecodeParms stays",
       [&](Pdf& pdf, OptimizeSettings&) {
         // Parameters are matched to filters by position, so taking the first filter away would
         // shift them. The stream is left alone even when they are all null.
         return pdf.stream("/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null null]", hex(flate_bytes));
       },
       [](const Result& r, const Pdf&, std::uint32_t) { EXPECT_EQ(r->streams_compressed, 0u); }},
      {"an unfiltered stream loses a stray /DecodeParms",
       [](Pdf& pdf, OptimizeSettings&) { return pdf.stream("/DecodeParms << /Predictor 12 >>", repeat(300)); },
       [](const Result& r, const Pdf& pdf, std::uint32_t num) {
         // Without a filter the entry had no effect. Once /FlateDecode is added, a reader would
         // apply the predictor to data that was never predicted, so the entry has to go with the
         // change.
         EXPECT_EQ(r->streams_compressed, 1u);
         EXPECT_FALSE(dict_of(pdf, num).contains("DecodeParms"));
       }},
      {"/StructParents without a structure tree stay",
       [](Pdf& pdf, OptimizeSettings& s) {
         // Asking for tags to be dropped is not enough. With no structure tree in the catalog the
         // step does nothing, not even on the pages.
         s.discard_tags = true;
         return pdf.page("BT ET", "/StructParents 0");
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t page) {
         EXPECT_FALSE(r->tags_removed);
         EXPECT_TRUE(dict_of(pdf, page).contains("StructParents"));
       }},
      {"the structure tree goes with /MarkInfo and the pages' /StructParents",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.discard_tags = true;
         const auto tree = pdf.object("<< /Type /StructTreeRoot >>");
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /StructTreeRoot {} 0 R /MarkInfo << /Marked true >> "
                                "/Lang (en) >>",
                                tree));
         const auto annot = pdf.object("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /StructParent 3 >>");
         // The page has /StructParents and its annotation /StructParent, two different entries.
         // The step removes the first and leaves the second.
         pdf.page("BT ET", fmt::format("/StructParents 0 /Annots [{} 0 R]", annot));
         return annot;
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t annot) {
         EXPECT_TRUE(r->tags_removed);
         // A copy, because dict_of is called again below and would release the object behind a
         // reference.
         const cos::Dict catalog = dict_of(pdf, 2);
         EXPECT_FALSE(catalog.contains("StructTreeRoot"));
         EXPECT_FALSE(catalog.contains("MarkInfo"));
         EXPECT_TRUE(catalog.contains("Lang"));
         EXPECT_FALSE(dict_of(pdf, pdf.kids[0]).contains("StructParents"));
         EXPECT_TRUE(dict_of(pdf, annot).contains("StructParent"));
       }},
      {"inline print presets /Duplex and /NumCopies: 2 removed, the rest kept",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.discard_print_settings = true;
         pdf.set(2,
                 "<< /Type /Catalog /Pages 1 0 R /ViewerPreferences << /Duplex /Simplex /NumCopies 2 "
                 "/HideToolbar true >> >>");
         pdf.page("BT ET");
         return 2u;
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t) {
         // Counts the entries removed, not the dictionaries touched.
         EXPECT_EQ(r->print_settings_removed, 2u);
         const cos::Dict prefs = *dict_of(pdf, 2).get("ViewerPreferences")->as_dict();
         EXPECT_EQ(prefs.size(), 1u);
         EXPECT_TRUE(prefs.contains("HideToolbar"));
       }},
      {"print presets in an object of their own",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.discard_print_settings = true;
         const auto prefs =
             pdf.object("<< /PrintScaling /None /PrintClip /CropBox /PrintArea /MediaBox /Direction /L2R >>");
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /ViewerPreferences {} 0 R >>", prefs));
         pdf.page("BT ET");
         return prefs;
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t prefs) {
         // /PrintScaling, /PrintClip and /PrintArea go. /Direction is about reading and not
         // printing, so it is the one left.
         EXPECT_EQ(r->print_settings_removed, 3u);
         EXPECT_EQ(dict_of(pdf, prefs).size(), 1u);
       }},
      // Such a stray entry should not stop the whole run.
      {"preferences naming an array: nothing removed, the run goes on",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.discard_print_settings = true;
         const auto prefs = pdf.object("[/Duplex /Simplex]");
         pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /ViewerPreferences {} 0 R >>", prefs));
         pdf.page("BT ET");
         // A stream that can shrink shows that the steps after the print settings still ran.
         return pdf.stream("", repeat(300));
       },
       [](const Result& r, const Pdf&, std::uint32_t) {
         ASSERT_TRUE(r) << r.error().display();
         EXPECT_EQ(r->print_settings_removed, 0u);
         EXPECT_EQ(r->streams_compressed, 1u);
       }},
      {"preferences naming a missing object: nothing removed, the run goes on",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.discard_print_settings = true;
         // This small document has no object 99, so the reference leads to nothing.
         pdf.set(2, "<< /Type /Catalog /Pages 1 0 R /ViewerPreferences 99 0 R >>");
         pdf.page("BT ET");
         return 0u;
       },
       [](const Result& r, const Pdf&, std::uint32_t) {
         ASSERT_TRUE(r) << r.error().display();
         EXPECT_EQ(r->print_settings_removed, 0u);
       }},
      {"a /Thumb image: the entry goes, the image stays",
       [](Pdf& pdf, OptimizeSettings&) {
         const auto thumb =
             pdf.stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
         pdf.page("BT ET", fmt::format("/Thumb {} 0 R", thumb));
         return thumb;
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t thumb) {
         // Only the page's entry is removed. The image object stays in the document, now without
         // that reference.
         EXPECT_EQ(r->thumbnails, 1u);
         EXPECT_FALSE(dict_of(pdf, pdf.kids[0]).contains("Thumb"));
         EXPECT_NE(pdf.doc.get(thumb)->as_stream(), nullptr);
       }},
      {"thumbnails kept when asked",
       [](Pdf& pdf, OptimizeSettings& s) {
         s.discard_thumbnails = false;
         return pdf.page("BT ET", "/Thumb 3 0 R");
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t page) {
         EXPECT_EQ(r->thumbnails, 0u);
         EXPECT_TRUE(dict_of(pdf, page).contains("Thumb"));
       }},
      {"/Alternates of images go, of other streams stay",
       [](Pdf& pdf, OptimizeSettings&) {
         pdf.page("BT ET");
         const auto image = pdf.stream("/Subtype /Image /Alternates [] /Width 1 /Height 1", "x");
         pdf.stream("/Subtype /Form /Alternates []", "x");
         return image;
       },
       [](const Result& r, const Pdf& pdf, std::uint32_t image) {
         EXPECT_EQ(r->alternate_images, 1u);
         EXPECT_FALSE(dict_of(pdf, image).contains("Alternates"));
         // The form was added right after the image, so it has the next number. A make that added
         // an object between them would break this.
         EXPECT_TRUE(dict_of(pdf, image + 1).contains("Alternates"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdf pdf;
    OptimizeSettings settings;
    const std::uint32_t target = c.make(pdf, settings);
    // Taken after make, so it shows the document as the pipeline receives it.
    const auto before = snapshot(pdf.doc);
    const Result r = optimize_with_progress(pdf.doc, settings, [&](const Stage&) { return !c.stop_at_once; });
    if (c.fails) {
      // Each of these failures comes before any change.
      EXPECT_EQ(snapshot(pdf.doc), before);
    } else {
      ASSERT_TRUE(r) << r.error().display();
    }
    // Runs for failed cases too, so a check reads the counts only where success is certain. An
    // ASSERT inside it leaves the check, not the loop.
    c.check(r, pdf, target);
  }
}

TEST(Pipeline, ProgressTrace) {
  Pdf pdf;
  // One image on each of two pages. The flat gray JPEG may or may not get smaller, as the reports
  // count images looked at and not images changed.
  for (int i = 0; i < 2; ++i) {
    const auto jpeg = create::encode_jpeg(32, 32, 1, std::vector<std::uint8_t>(32 * 32, 90), 90);
    const auto im = pdf.stream(
        "/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /DCTDecode",
        *jpeg);
    pdf.page("q 72 0 0 72 0 0 cm /Im Do Q", fmt::format("/Resources << /XObject << /Im {} 0 R >> >>", im));
  }
  std::vector<Stage> seen;
  auto record = [&](const Stage& s) {
    seen.push_back(s);
    return true;
  };
  ASSERT_TRUE(optimize_with_progress(pdf.doc, {}, record));
  const std::vector<Stage> head = {Stage::images(0, 2), Stage::images(1, 2), Stage::images(2, 2), Stage::clean_up()};
  ASSERT_GE(seen.size(), head.size());
  EXPECT_EQ(std::vector<Stage>(seen.begin(), seen.begin() + 4), head);
  // How many clean-up reports follow is left open. What matters is that no image report comes
  // after the first of them.
  for (std::size_t i = 4; i < seen.size(); ++i) EXPECT_EQ(seen[i], Stage::clean_up());

  Pdf bare;
  bare.page("BT ET");
  seen.clear();
  ASSERT_TRUE(optimize_with_progress(bare.doc, {}, record));
  // The image stage reports even when there is nothing to do, so a caller sees both stages in
  // every full run.
  EXPECT_EQ(std::vector<Stage>(seen.begin(), seen.begin() + 2),
            (std::vector<Stage>{Stage::images(0, 0), Stage::clean_up()}));

  // Stopping at the clean-up report cancels after the images.
  const Result stopped =
      optimize_with_progress(bare.doc, {}, [](const Stage& s) { return s.kind != Stage::Kind::CleanUp; });
  ASSERT_FALSE(stopped);
  // The callback can stop the run in this stage as well as between images.
  EXPECT_EQ(stopped.error().kind(), OptimizeError::Kind::Cancelled);
}

TEST(Pipeline, StoredLengthAndWrapper) {
  // The dictionary claims 999 bytes but holds ten, so a size taken from /Length would be wrong.
  const cos::Stream plain =
      cos::Stream::from_raw(cos::Dict{{"Length", cos::Object::integer(999)}}, cos::Buffer(10, 'x'));
  // "<</Length 10>>" and ten bytes, whatever /Length said before.
  cos::Buffer text;
  cos::writer::serialize(cos::Object(cos::Dict{{"Length", cos::Object::integer(10)}}), text);
  // The dictionary is 14 characters, which with the ten bytes makes 24. Written with 999 it would
  // be 15 and the sum 25.
  EXPECT_EQ(stored_len(plain), text.size() + 10);
  // The wrapper's removal: the remaining names, as an array, and the decoded bytes.
  const cos::Stream wrapped = cos::Stream::from_raw(
      cos::Dict{
          {"Filter", cos::Object(cos::Array{cos::Object::name("ASCIIHexDecode"), cos::Object::name("FlateDecode")})},
          {"Length", cos::Object::integer(3)}},
      cos::Buffer{'4', '1', '>'});
  const auto stripped = strip_ascii_wrapper(wrapped);
  ASSERT_TRUE(stripped);
  // The hex digits 41 are the letter A. That is no valid Flate data, so the inner filter cannot
  // have been run: only the outer layer is decoded.
  EXPECT_EQ(stripped->data.view(), "A");
  EXPECT_EQ(*stripped->dict.get("Filter"), cos::Object(cos::Array{cos::Object::name("FlateDecode")}));
  // Broken hex is left alone.
  const cos::Stream broken = cos::Stream::from_raw(
      cos::Dict{
          {"Filter", cos::Object(cos::Array{cos::Object::name("ASCIIHexDecode"), cos::Object::name("FlateDecode")})}},
      cos::Buffer(200, 'z'));
  // "z" is no hex digit. Without a result the caller keeps the stream it has, so damaged data is
  // not cut short or lost.
  EXPECT_FALSE(strip_ascii_wrapper(broken));
}

}  // namespace
}  // namespace tavrel::optimize
