/*
 * Builds small PDFs in memory, runs the conversion on them in place and checks the report against
 * the changed document. The tests look at three results: the lines in `fixed`, the issues in
 * `remaining`, and the objects, metadata and output intents that can be read back afterwards.
 * Documents come from the shared fixture, mostly as a file that already identifies itself as PDF/A
 * and draws nothing, so an extra line or issue comes from what the test adds. Since a conversion
 * changes its document, a test that needs another starting state builds a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cos/writer.h"
#include "crypt/security.h"
#include "fixture.h"
#include "model/page.h"
#include "preflight/preflight.h"

namespace tavrel::preflight {
namespace {

using testing::issue;
using testing::kIntent;
using testing::meeting;
using testing::Pages;

// These texts are compared whole with the report's lines, so a change of wording in the conversion
// has to be made here too.
const std::string kIdentified2 = "Identified the file as PDF/A-2b in its XMP metadata";
const std::string kIdentified3 = "Identified the file as PDF/A-3b in its XMP metadata";
const std::string kIntentAdded = "Added an sRGB output intent";

// A failed conversion is recorded with its error text, and an empty Report is returned so that the
// caller's comparisons still run and the other rows of a table are still tried. Tests that expect
// a failure call convert directly.
Report converted(cos::Document& doc, Level level = Level::A2b) {
  auto report = convert(doc, level);
  EXPECT_TRUE(report) << (report ? "" : report.error().display());
  return report ? std::move(*report) : Report{};
}

// Expected objects go through the same parser and writer (the overload below), so spacing in the
// literals does not matter, while a changed value does.
std::string pdf(const cos::Document& doc, std::uint32_t num) { return cos::writer::to_pdf(*doc.get(num)); }
// An object in PDF syntax as the writer writes it.
std::string pdf(std::string_view text) { return cos::writer::to_pdf(cos::testing::parse(text)); }

TEST(Convert, FixedLinesInStepOrder) {
  struct Row {
    const char* name;
    std::function<Pages()> build;
    Level level;
    // The whole list is compared, so a missing, extra or misplaced line fails the row.
    std::vector<std::string> fixed;
  };
  // Document-wide steps come first, then the identification, then the lines that begin with a
  // count. An output intent is added even to a page that draws nothing, which is why kIntentAdded
  // stands in nearly every row.
  const std::vector<Row> rows = {
      {"already conforming",
       [] {
         // kIntent only refers to object 80, and with_profile supplies that stream. With an RGB
         // intent in place no second one is added, but the metadata is written again, so the
         // identification line still appears.
         Pages p = meeting(Level::A2b, 1, std::string(kIntent));
         return testing::with_profile(p, 3);
       },
       Level::A2b,
       {kIdentified2}},
      {"everything at once",
       [] {
         // This catalog has no metadata at all, yet the file ends up identified. Several
         // references (61, 62, 43, 67) lead to objects the test does not define; the steps work
         // from the keys that hold them.
         Pages p(2, "/AA << >> /OpenAction 60 0 R /Names << /JavaScript 61 0 R /Dests 62 0 R >> /AcroForm 63 0 R");
         // The counts are of objects changed. Image 65 has both Interpolate and OPI but counts
         // once. Of the annotations only 40 is counted as set to print: its F is 2, while Screen
         // 41 is removed and Popup 42 is exempt from the flag rule.
         p.object(60, "<< /S /JavaScript /JS (app.alert(1)) >>")
             .object(63, "<< /Fields [] /NeedAppearances true >>")
             .draw(0, "1 0 0 rg")
             .page(1, "/AA << >> /Annots [40 0 R 41 0 R 42 0 R]")
             .object(40, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 2 /A 64 0 R /AP << /N 43 0 R >> >>")
             .object(41, "<< /Type /Annot /Subtype /Screen /Rect [0 0 1 1] >>")
             .object(42, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /F 3 >>")
             .object(64, "<< /S /Launch /F (x) >>")
             .stream(65, "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true /Interpolate true /OPI << >> >>", "x")
             .object(66, "<< /Type /Filespec /F (a) /EF << /F 67 0 R >> >>");
         return p;
       },
       Level::A3b,
       {"Removed the document's additional actions", "Removed the open action", "Removed document-level JavaScript",
        "Cleared NeedAppearances", kIntentAdded, kIdentified3, "4: removed forbidden or additional actions",
        "1: set annotations to print and show", "1: cleared image interpolation and alternates",
        "1: removed multimedia annotations", "1: marked embedded files' relationship"}},
      {"a direct AcroForm",
       [] { return meeting(Level::A2b, 1, "/AcroForm << /NeedAppearances false >>"); },
       Level::A2b,
       {"Cleared NeedAppearances", kIntentAdded, kIdentified2}},
      {"a GoTo open action stays",
       [] { return meeting(Level::A2b, 1, "/OpenAction << /S /GoTo /D [1000 0 R /Fit] >>"); },
       Level::A2b,
       {kIntentAdded, kIdentified2}},
      {"a destination open action stays",
       [] { return meeting(Level::A2b, 1, "/OpenAction [1000 0 R /Fit]"); },
       Level::A2b,
       {kIntentAdded, kIdentified2}},
      {"an open action to a missing object stays",
       [] { return meeting(Level::A2b, 1, "/OpenAction 99 0 R"); },
       Level::A2b,
       {kIntentAdded, kIdentified2}},
      {"a Launch open action goes",
       [] { return meeting(Level::A2b, 1, "/OpenAction << /S /Launch /F (x) >>"); },
       Level::A2b,
       {"Removed the open action", kIntentAdded, kIdentified2}},
      {"an image without interpolation is left alone",
       [] {
         // ImageMask lets the image do without a colour space, so device colour plays no part in
         // the row.
         return meeting(Level::A2b)
             .stream(60, "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true /Interpolate false >>", "x");
       },
       Level::A2b,
       {kIntentAdded, kIdentified2}},
      {"no relationship under 2b",
       [] { return meeting(Level::A3b).object(60, "<< /Type /Filespec /F (a) /EF << /F 61 0 R >> >>"); },
       Level::A2b,
       {kIntentAdded}},
      {"a relationship already set",
       [] {
         // An AFRelationship that is present is kept, so nothing is counted and the file can be
         // identified as 3b. In the row before, under 2b, the embedded file itself stays a breach,
         // and so the identification line is missing there.
         return meeting(Level::A3b)
             .object(60, "<< /Type /Filespec /F (a) /EF << /F 61 0 R >> /AFRelationship /Data >>");
       },
       Level::A3b,
       {kIntentAdded, kIdentified3}},
  };
  for (const Row& r : rows) {
    // The first build() makes the Pages, the second the Document, which has to be a named object
    // because the conversion changes it.
    cos::Document doc = r.build().build();
    EXPECT_EQ(converted(doc, r.level).fixed, r.fixed) << r.name;
  }
}

TEST(Convert, AnnotationFlagsAndActions) {
  struct Row {
    const char* name;
    std::string annotation;
    std::string after;
  };
  // F is a set of bits: Print (4) is set, while Invisible (1), Hidden (2) and NoView (32) are
  // cleared. So 36 = 32 + 4 becomes 4, and 129 = 128 + 1 becomes 128 + 4 = 132, which keeps the
  // unrelated bit 128. A missing F counts as 0. An action goes when it is forbidden or its object
  // is missing; a URI action stays.
  const std::vector<Row> rows = {
      {"F 6", "<< /Type /Annot /Subtype /Text /F 6 >>", "<< /Type /Annot /Subtype /Text /F 4 >>"},
      {"F 4", "<< /Type /Annot /Subtype /Text /F 4 >>", "<< /Type /Annot /Subtype /Text /F 4 >>"},
      {"F 36", "<< /Type /Annot /Subtype /Text /F 36 >>", "<< /Type /Annot /Subtype /Text /F 4 >>"},
      {"F 4 with other bits", "<< /Type /Annot /Subtype /Text /F 129 >>", "<< /Type /Annot /Subtype /Text /F 132 >>"},
      {"no F", "<< /Type /Annot /Subtype /Text >>", "<< /Type /Annot /Subtype /Text /F 4 >>"},
      {"a Popup keeps its flags", "<< /Type /Annot /Subtype /Popup /F 2 >>", "<< /Type /Annot /Subtype /Popup /F 2 >>"},
      {"an action to a missing object", "<< /Type /Annot /Subtype /Link /F 4 /A 99 0 R >>",
       "<< /Type /Annot /Subtype /Link /F 4 >>"},
      {"a direct forbidden action", "<< /Type /Annot /Subtype /Link /F 4 /A << /S /JavaScript /JS (x) >> >>",
       "<< /Type /Annot /Subtype /Link /F 4 >>"},
      {"an allowed action", "<< /Type /Annot /Subtype /Link /F 4 /A << /S /URI /URI (http://a.example) >> >>",
       "<< /Type /Annot /Subtype /Link /F 4 /A << /S /URI /URI (http://a.example) >> >>"},
      {"no Type Annot is not touched", "<< /Subtype /Text /Rect [0 0 1 1] /P 1000 0 R /F 2 >>",
       "<< /Subtype /Text /Rect [0 0 1 1] /P 1000 0 R /F 2 >>"},
  };
  for (const Row& r : rows) {
    Pages pages = meeting(Level::A2b);
    pages.page(0, "/Annots [40 0 R]").object(40, r.annotation);
    cos::Document doc = pages.build();
    const Report report = converted(doc);
    EXPECT_EQ(pdf(doc, 40), pdf(r.after)) << r.name;
  }
  // What the conversion leaves alone stays among the remaining issues.
  Pages untyped = meeting(Level::A2b);
  // The page lists this annotation, but without /Type /Annot the repair steps pass it by, while
  // the check still finds it.
  untyped.page(0, "/Annots [40 0 R]").object(40, "<< /Subtype /Text /Rect [0 0 1 1] /P 1000 0 R /F 2 /AA << >> >>");
  cos::Document doc = untyped.build();
  // Issues marked fixable can thus remain. They also keep the file from being identified: the
  // fixture's packet claimed 2b, and the packet written in its place does not, hence the first
  // issue.
  EXPECT_EQ(converted(doc).remaining,
            (std::vector<Issue>{issue("6.6.4", "The metadata doesn't identify the file as PDF/A-2b", true),
                                issue("6.3.2", "A Text annotation isn't set to print, or is hidden", true, 0),
                                issue("6.3.3", "A Text annotation has no appearance stream", false, 0),
                                issue("6.5.2", "A Text annotation has additional actions", true, 0)}));
}

TEST(Convert, MultimediaAnnotationsLeaveEveryPageAndTheDocument) {
  Pages pages = meeting(Level::A2b, 2);
  // Annotation 40 is shared by both pages, so it has to leave two /Annots arrays, yet the report
  // counts it once. Annotation 41 already prints and has an appearance entry, so it adds no line
  // and no issue.
  pages.page(0, "/Annots [40 0 R 41 0 R]")
      .page(1, "/Annots [40 0 R]")
      .object(40, "<< /Type /Annot /Subtype /RichMedia /Rect [0 0 1 1] >>")
      .object(41, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /AP << /N 43 0 R >> >>");
  cos::Document doc = pages.build();
  const Report report = converted(doc);
  EXPECT_EQ(report.fixed, (std::vector<std::string>{kIntentAdded, kIdentified2, "1: removed multimedia annotations"}));
  const std::vector<model::Page> list = model::pages(doc);
  EXPECT_EQ(cos::writer::to_pdf(*list[0].dict.get("Annots")), pdf("[41 0 R]"));
  // An array that loses its last entry stays as an empty array; the key is not removed from the
  // page.
  EXPECT_EQ(cos::writer::to_pdf(*list[1].dict.get("Annots")), "[]");
  EXPECT_TRUE(doc.get(40)->is_null());
  EXPECT_EQ(report.remaining, std::vector<Issue>{});
}

TEST(Convert, OutlineActionsStayAndActionObjectsGo) {
  Pages pages = meeting(Level::A2b, 1, "/Outlines 70 0 R");
  // Three places where a forbidden action type occurs. The Launch held directly in outline item 71
  // stays, the free-standing Hide action 72 becomes null, and 73 is taken for a structure element
  // because it has both P and K. Only 72 is counted, and what stays does not prevent the
  // identification.
  pages.object(70, "<< /First 71 0 R /Last 71 0 R >>")
      .object(71, "<< /Title (a) /Parent 70 0 R /A << /S /Launch /F (x) >> >>")
      .object(72, "<< /Type /Action /S /Hide /T (f) >>")
      .object(73, "<< /S /Sound /P 74 0 R /K [] >>");
  cos::Document doc = pages.build();
  const Report report = converted(doc);
  EXPECT_EQ(pdf(doc, 71), pdf("<< /Title (a) /Parent 70 0 R /A << /S /Launch /F (x) >> >>"));
  EXPECT_TRUE(doc.get(72)->is_null());
  EXPECT_EQ(pdf(doc, 73), pdf("<< /S /Sound /P 74 0 R /K [] >>"));
  EXPECT_EQ(report.fixed,
            (std::vector<std::string>{kIntentAdded, kIdentified2, "1: removed forbidden or additional actions"}));
}

TEST(Convert, OutputIntentsAreAddedOnlyWhereSrgbServes) {
  // RGB: the profile is added, Flate-compressed with N 3.
  Pages rgb = meeting(Level::A2b);
  rgb.draw(0, "0 0 1 rg");
  cos::Document doc = rgb.build();
  Report report = converted(doc);
  EXPECT_EQ(report.fixed, (std::vector<std::string>{kIntentAdded, kIdentified2}));
  EXPECT_EQ(report.remaining, std::vector<Issue>{});
  // The identifier and the component count are read back from the document, so this checks what
  // was stored and not just what was reported.
  EXPECT_EQ(declared(doc).output_intents, std::vector<std::string>{"sRGB IEC61966-2.1"});
  EXPECT_EQ(pdfa_intent_profile(doc), (IntentProfile{IntentProfile::Kind::Components, 3}));
  // A second run finds the first intent, and writes metadata again.
  report = converted(doc);
  // The metadata line is the only one repeated, and the intent list still has one entry, so
  // converting twice does not pile up intents.
  EXPECT_EQ(report.fixed, std::vector<std::string>{kIdentified2});
  EXPECT_EQ(declared(doc).output_intents.size(), 1u);

  // DeviceCMYK: no intent, and the file does not claim the level.
  Pages cmyk = meeting(Level::A2b);
  cmyk.draw(0, "0 0 0 1 k");
  doc = cmyk.build();
  report = converted(doc);
  // CMYK content blocks the sRGB intent, since that profile would not describe it. Metadata is
  // still written, but without the claim the fixture's packet had, so it exists and declares no
  // PDF/A part.
  EXPECT_EQ(report.fixed, std::vector<std::string>{});
  EXPECT_EQ(
      report.remaining,
      (std::vector<Issue>{
          issue("6.6.4", "The metadata doesn't identify the file as PDF/A-2b", true),
          issue("6.2.3", "Device colour is used, but there is no PDF/A output intent", false),
          issue("6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", false)}));
  EXPECT_EQ(declared(doc).pdfa, std::nullopt);
  EXPECT_TRUE(metadata(doc));

  // An existing PDF/A intent is kept, even a CMYK one under RGB content.
  Pages kept = meeting(Level::A2b, 1, std::string(kIntent));
  testing::with_profile(kept, 4).draw(0, "1 0 0 rg");
  doc = kept.build();
  report = converted(doc);
  EXPECT_EQ(report.fixed, std::vector<std::string>{});
  // kIntent has no OutputConditionIdentifier, so its entry reads as an empty string. One empty
  // entry shows that the old intent is still there and that no sRGB intent was put beside it.
  EXPECT_EQ(declared(doc).output_intents, std::vector<std::string>{""});
  EXPECT_EQ(report.remaining.back().message, "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile");
}

// A file that keeps a breach the conversion can't repair is not declared.
TEST(Convert, UnrepairableBreachesLeaveTheIdentificationOut) {
  // Each row adds one breach that has no automatic repair.
  const std::vector<std::pair<const char*, std::function<void(Pages&)>>> rows = {
      {"unembedded font", [](Pages& p) { p.object(60, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); }},
      {"LZW", [](Pages& p) { p.stream(60, "<< /Filter /LZWDecode >>", "x"); }},
      {"missing appearance",
       [](Pages& p) {
         // The missing F of this annotation does get repaired, which adds a line of its own. The
         // loop therefore looks for the identification line and does not compare the whole list.
         p.page(0, "/Annots [40 0 R]").object(40, "<< /Type /Annot /Subtype /Circle /Rect [0 0 9 9] >>");
       }},
  };
  for (const auto& [name, build] : rows) {
    // The document actions give each row something repairable, so `fixed` has a first line and
    // shows that repairs go ahead despite the breach. There is no metadata to start with, so the
    // title found at the end was taken from Info.
    Pages pages(1, "/AA << >>");
    pages.trailer("Info", "<< /Title (T) >>");
    build(pages);
    cos::Document doc = pages.build();
    const Report report = converted(doc);
    EXPECT_EQ(report.fixed.front(), "Removed the document's additional actions") << name;
    EXPECT_EQ(std::count(report.fixed.begin(), report.fixed.end(), kIdentified2), 0) << name;
    EXPECT_EQ(declared(doc).pdfa, std::nullopt) << name;
    EXPECT_EQ(xmp::value(*metadata(doc), "dc:title"), "T") << name;
  }
}

TEST(Convert, TheXmpAgreesWithTheInformationAndKeepsThePdfuaPart) {
  Pages pages = testing::with_packet("<x pdfuaid:part=\"1\" pdfaid:part=\"1\"/>");
  // The doubled backslash leaves \001 for the PDF parser, which reads it as an octal escape. The
  // control character comes out as a space and the outer spaces are trimmed, giving "Annual
  // report".
  pages.trailer("Info", "<< /Title ( Annual\\001report ) /Author (Me) >>");
  cos::Document doc = pages.build();
  const Report report = converted(doc);
  EXPECT_EQ(report.remaining, std::vector<Issue>{});
  EXPECT_EQ(xmp::info(doc, "Title"), "Annual report");
  EXPECT_EQ(xmp::info(doc, "Author"), "Me");
  // The old part 1 is replaced by 2 with conformance B, while the PDF/UA part 1 is carried over
  // from the old packet.
  EXPECT_EQ(declared(doc), (Declared{{"sRGB IEC61966-2.1"}, std::pair<std::uint8_t, std::string>{2, "B"}, 1}));
  EXPECT_TRUE(testing::well_formed(*metadata(doc)));
}

TEST(Convert, EncryptionGoesFirstAndACatalogIsNeeded) {
  Pages pages = meeting(Level::A2b);
  cos::Document plain = pages.build();
  crypt::EncryptionRequest request;
  request.user_password = "u";
  request.owner_password = "o";
  // The file has to be written and opened again to get a document that really is encrypted; the
  // request on its own only tells the writer what to do.
  plain.set_encryption(request);
  auto written = cos::writer::write_full(plain, {});
  ASSERT_TRUE(written);
  auto doc = cos::Document::open_with_password(std::make_shared<const cos::Buffer>(std::move(*written)), "o");
  ASSERT_TRUE(doc);
  const Report report = converted(*doc);
  EXPECT_EQ(report.fixed, (std::vector<std::string>{"Removed encryption", kIntentAdded, kIdentified2}));
  EXPECT_EQ(report.remaining, std::vector<Issue>{});

  cos::Document rootless = meeting(Level::A2b).build();
  // Root now holds a plain number instead of a reference to the catalog. The conversion needs a
  // catalog to write to and fails, whereas verify can still run without one.
  rootless.trailer_mut().set("Root", cos::Object(2));
  auto failed = convert(rootless, Level::A2b);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "syntax error at byte 0: no catalog");

  Pages bad_form(1, "/AcroForm 60 0 R");
  // A form that is an array stops the conversion with an error that names the object, and is not
  // passed over as if there were no form.
  bad_form.object(60, "[1 2]");
  cos::Document form_doc = bad_form.build();
  failed = convert(form_doc, Level::A2b);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "object 60 0 R is not a dictionary");
}

}  // namespace
}  // namespace tavrel::preflight
