/*
 * Builds documents whose pages list XObjects, runs unused::remove_unused on them and checks how
 * many entries went and which names stayed. An entry goes when its name is found in none of the
 * scanned streams, wherever they hang in the document, so a mere mention is enough to keep it. The
 * first test covers the places entries are looked for and what counts as a mention. The second
 * covers streams that cannot be read with certainty, where the whole run must remove nothing, and
 * the last covers the early end and cancelling through the callback.
 */
#include <gtest/gtest.h>

#include "builder.h"
#include "filters/filters.h"
#include "optimize/unused.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;

std::uint32_t image(Pdf& pdf) { return pdf.stream("/Subtype /Image /Width 1 /Height 1", "x"); }

// The callback answers true to let the work go on; the result is the number of entries removed, or
// an error.
std::expected<std::uint64_t, OptimizeError> remove(Pdf& pdf) {
  return unused::remove_unused(pdf.doc, pdf.pages(), [](const Stage&) { return true; });
}

// The names left in an XObject dictionary.
std::vector<std::string> names_in(const cos::Document& doc, const cos::Dict& xobjects) {
  // Names come in the dictionary's own order, so the expected lists have to be written in that
  // order.
  std::vector<std::string> out;
  for (const auto& [key, value] : xobjects) out.push_back(key);
  return out;
}

// Follows references at both steps, so direct and indirect dictionaries read alike. The page must
// itself have /Resources with an /XObject entry, even an emptied one, as neither lookup is
// checked.
std::vector<std::string> page_names(const Pdf& pdf, std::uint32_t page) {
  const cos::SharedObject object = pdf.doc.get(page);
  const cos::SharedObject resources = pdf.doc.resolve(*object->dict_of()->get("Resources"));
  const cos::SharedObject xobjects = pdf.doc.resolve(*resources->dict_of()->get("XObject"));
  return names_in(pdf.doc, *xobjects->dict_of());
}

using Names = std::vector<std::string>;

TEST(Unused, PlacesAndWhatCountsAsUse) {
  struct Case {
    const char* name;
    // Builds the document; the page whose names are looked at.
    std::function<std::uint32_t(Pdf&)> make;
    // Counts dictionary entries, not objects: two names for one image make 2.
    std::uint64_t removed;
    Names left;
  };
  const Case cases[] = {
      {"a direct dictionary on the page",
       [](Pdf& pdf) {
         const auto a = image(pdf), b = image(pdf);
         return pdf.page("/A Do", fmt::format("/Resources << /XObject << /A {} 0 R /B {} 0 R >> >>", a, b));
       },
       1,
       {"A"}},
      {"resources of their own, an XObject dictionary of its own",
       [](Pdf& pdf) {
         const auto a = image(pdf), b = image(pdf);
         const auto xo = pdf.object(fmt::format("<< /A {} 0 R /B {} 0 R >>", a, b));
         const auto res = pdf.object(fmt::format("<< /XObject {} 0 R >>", xo));
         return pdf.page("/B Do", fmt::format("/Resources {} 0 R", res));
       },
       1,
       {"B"}},
      {"resources shared by two pages keep every entry",
       [](Pdf& pdf) {
         // Neither page draws anything, so both entries would go if the dictionary belonged to one
         // page alone.
         const auto a = image(pdf), b = image(pdf);
         const auto res = pdf.object(fmt::format("<< /XObject << /A {} 0 R /B {} 0 R >> >>", a, b));
         pdf.page("", fmt::format("/Resources {} 0 R", res));
         return pdf.page("", fmt::format("/Resources {} 0 R", res));
       },
       0,
       {"A", "B"}},
      {"inherited resources are not looked at",
       [](Pdf& pdf) {
         const auto a = image(pdf);
         // Object 1 is the root of the page tree, from which the page below inherits its
         // resources.
         pdf.set(1, fmt::format("<< /Type /Pages /Kids [] /Count 0 /Resources << /XObject << /A {} 0 R >> >> >>", a));
         pdf.page("");
         // 0 stands for no page to look at: the page has no resources of its own for page_names to
         // read, so only the count is checked.
         return 0u;
       },
       0,
       {}},
      {"a name in a string of another page's content counts",
       [](Pdf& pdf) {
         const auto a = image(pdf), b = image(pdf);
         // The /B here is text to be shown, not an operand, and it is on a page that does not have
         // the entry. It still keeps /B, and only /A goes.
         pdf.page("BT (/B) Tj ET");
         return pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R /B {} 0 R >> >>", a, b));
       },
       1,
       {"B"}},
      {"the content of a form about to be removed still counts",
       [](Pdf& pdf) {
         const auto a = image(pdf);
         // Nothing draws /F, so it goes, but its content names /A. One run removes one entry; /A
         // stays although its only user has just been dropped.
         const auto form = pdf.stream("/Subtype /Form /BBox [0 0 1 1]", "/A Do");
         return pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R /F {} 0 R >> >>", a, form));
       },
       1,
       {"A"}},
      {"#-escaped names count as decoded, /A/B gives both",
       [](Pdf& pdf) {
         const auto a = image(pdf), b = image(pdf), c = image(pdf);
         // #31 is the code of the digit 1, so /Im#31 is /Im1. A slash ends the name before it, so
         // /Im2/Im3 mentions Im3 as well, and only /Im4 is left without a mention.
         return pdf.page("/Im#31 Do /Im2/Im3",
                         fmt::format("/Resources << /XObject << /Im1 {} 0 R /Im3 {} 0 R /Im4 {} 0 R >> >>", a, b, c));
       },
       1,
       {"Im1", "Im3"}},
      {"two names of one unused image both go",
       [](Pdf& pdf) {
         const auto a = image(pdf);
         return pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R /B {} 0 R >> >>", a, a));
       },
       2,
       {}},
      {"a name longer than every candidate does not hide a shorter one",
       [](Pdf& pdf) {
         const auto a = image(pdf);
         // A name is compared whole: /AAAA begins with /A but is no use of it, so the entry goes.
         return pdf.page("/AAAA Do", fmt::format("/Resources << /XObject << /A {} 0 R >> >>", a));
       },
       1,
       {}},
      {"a name found in a Flate stream",
       [](Pdf& pdf) {
         const auto a = image(pdf);
         const std::string text = "/A Do";
         // The name can only be seen after decoding; a scan of the packed bytes could miss it and
         // remove an image in use.
         const auto packed = filters::encode_flate(filters::as_bytes(text));
         const auto contents = pdf.stream("/Filter /FlateDecode", packed);
         return pdf.page_with(fmt::format("/Contents {} 0 R /Resources << /XObject << /A {} 0 R >> >>", contents, a));
       },
       0,
       {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdf pdf;
    const std::uint32_t page = c.make(pdf);
    const auto removed = remove(pdf);
    ASSERT_TRUE(removed) << removed.error().display();
    EXPECT_EQ(*removed, c.removed);
    if (page) {
      EXPECT_EQ(page_names(pdf, page), c.left);
    }
  }
}

// In each case /A is not drawn and would be removed if everything could be read. A stream that may
// hide a mention of it must bring the count to 0, with no error.
TEST(Unused, DoubtRemovesNothing) {
  const char* doubtful[] = {
      "/Filter /Crypt",
      "/F (external.dat)",
      "/DP << /K 1 >>",
      "/Filter 99 0 R",
      "/DecodeParms 99 0 R /Filter /FlateDecode",
      "/Filter [/FlateDecode 1]",
      "/Filter (FlateDecode)",
      "/Filter /FlateDecode /DecodeParms << /Predictor /None >>",
      "/Filter [/FlateDecode /ASCIIHexDecode] /DecodeParms << /Predictor 1 >>",
      "/Filter /FlateDecode",  // not deflate data: fails to decode
      "/Filter /DCTDecode",    // an image codec on what is no image
  };
  for (const char* entries : doubtful) {
    SCOPED_TRACE(entries);
    Pdf pdf;
    const auto a = image(pdf);
    const auto odd = pdf.stream(entries, "data");
    // The odd stream hangs from a key of the page that has nothing to do with drawing, so being
    // reachable is enough for it to matter.
    pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R >> >> /Extra {} 0 R", a, odd));
    const auto removed = remove(pdf);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 0u);
  }
  {
    SCOPED_TRACE("a JPEG also reached in another role");
    Pdf pdf;
    const auto jpeg = pdf.stream("/Subtype /Image /Width 1 /Height 1 /Filter /DCTDecode", "jpeg");
    const auto a = image(pdf);
    // Neither entry is drawn, so a plain scan would remove two. The second path, through /Other,
    // means the JPEG data can no longer be passed over as mere picture data.
    pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R /J {} 0 R >> >> /Other {} 0 R", a, jpeg, jpeg));
    EXPECT_EQ(*remove(pdf), 0u);
  }
  {
    SCOPED_TRACE("a JPEG reached only as an image is passed over");
    Pdf pdf;
    const auto jpeg = pdf.stream("/Subtype /Image /Width 1 /Height 1 /Filter /DCTDecode", "jpeg");
    const auto a = image(pdf);
    // Here the image entry is the only path to the JPEG, so its undecoded data raises no doubt and
    // the undrawn /A goes.
    pdf.page("/J Do", fmt::format("/Resources << /XObject << /A {} 0 R /J {} 0 R >> >>", a, jpeg));
    EXPECT_EQ(*remove(pdf), 1u);
  }
  {
    SCOPED_TRACE("encrypted, metadata in the clear");
    Pdf pdf;
    const auto a = image(pdf);
    const auto meta = pdf.stream("/Type /Metadata /Subtype /XML", "<x/>");
    // The page is an ordinary one; the doubt comes only from the catalog's metadata stream
    // together with the encryption entry in the trailer.
    pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Metadata {} 0 R >>", meta));
    pdf.doc.trailer_mut().set("Encrypt", cos::testing::parse("<< /Filter /Standard /EncryptMetadata false >>"));
    pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R >> >>", a));
    EXPECT_EQ(*remove(pdf), 0u);
  }
}

TEST(Unused, ScanningStopsAndReports) {
  {
    SCOPED_TRACE("every candidate used: 0 at once");
    Pdf pdf;
    const auto a = image(pdf);
    pdf.page("/A Do", fmt::format("/Resources << /XObject << /A {} 0 R >> >>", a));
    EXPECT_EQ(*remove(pdf), 0u);
  }
  {
    SCOPED_TRACE("a large scan asks the callback, which stops it");
    Pdf pdf;
    const auto a = image(pdf);
    // 70 MiB of spaces pack into a small stream, so it is the decoded size that makes the scan
    // large enough to ask the callback.
    const std::string big(70u << 20, ' ');
    const auto packed = filters::encode_flate(filters::as_bytes(big));
    const auto filler = pdf.stream("/Filter /FlateDecode", packed);
    pdf.page("", fmt::format("/Resources << /XObject << /A {} 0 R >> >> /Filler {} 0 R", a, filler));
    std::vector<Stage> seen;
    // A copy of the page, taken to show that a cancelled run leaves it unchanged.
    const cos::Object before = *pdf.doc.get(pdf.kids.back());
    const auto r = unused::remove_unused(pdf.doc, pdf.pages(), [&](const Stage& s) {
      seen.push_back(s);
      return false;
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), OptimizeError::Kind::Cancelled);
    // The callback is asked exactly once: its first false ends the run, with no further report.
    EXPECT_EQ(seen, std::vector<Stage>{Stage::clean_up()});
    EXPECT_EQ(*pdf.doc.get(pdf.kids.back()), before);
  }
}

}  // namespace
}  // namespace tavrel::optimize
