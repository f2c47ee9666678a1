// The inspector on the headless harness: its header (counts, the pages
// selected, the buttons a restricted document keeps), closing it, the
// requests carried out after drawing, and the Attachments, Layers, Search
// and Signatures pages.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>

#include "inspector_fixture.h"
#include "labelled_pdf.h"
#include "test_files.h"
#include "ui/images.h"

namespace tavrel::desktop {
namespace {

using testing::InspectorHarness;

// The engine's signature list replaced by the test's.
void fake_signatures(engine::Document& doc, std::vector<engine::SignatureInfo> list) {
  // The list is held through a shared pointer to const, so the whole vector is swapped instead of
  // edited in place. Anything still holding the earlier pointer keeps the earlier list, and the
  // next frame reads this one.
  doc.signatures = std::make_shared<const std::vector<engine::SignatureInfo>>(std::move(list));
}

// A "Text" annotation whose only varying part is its state. Passing nullopt leaves the state
// unset, which the counting test needs to tell plain comments from entries that carry a state.
inspect::Annotation comment(std::optional<std::string> state) {
  inspect::Annotation a;
  a.subtype = "Text";
  a.state = std::move(state);
  return a;
}

TEST(InspectorShell, CountsComeFromTheOverviewAndTheSignatures) {
  // The expected numbers differ from the raw list sizes on purpose. Three annotations, one of them
  // with the state "Accepted", count as 2 comments; three signature fields, one of them unsigned,
  // count as 2 signatures.
  InspectorHarness t;
  engine::Document& doc = t.open(engine::testing::make_pdf(3), RightPanel::Comments);
  engine::SignatureInfo signed_field{"a", true, {}};
  engine::SignatureInfo empty_field{"b", false, {}};
  fake_signatures(doc, {signed_field, empty_field, signed_field});
  doc.info.annotations = {comment(std::nullopt), comment("Accepted"), comment(std::nullopt)};
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Comments, doc), 2u);
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Pages, doc), 3u);
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Signatures, doc), 2u);
  // An empty optional means the page has no count at all, which is not the same as a count of 0.
  // Comparing with 0u here would test something else.
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Bookmarks, doc), std::nullopt);
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Compare, doc), std::nullopt);
  // The Fields page counts the fields it lists, whatever the overview read.
  doc.info.fields.resize(1);
  // The overview keeps its one field through both checks, so the 0 and then the 2 can come only
  // from this list. A list that is present but empty gives 0, not an empty optional.
  doc.fields = std::make_shared<const std::vector<engine::FormField>>();
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Fields, doc), 0u);
  doc.fields = std::make_shared<const std::vector<engine::FormField>>(2);
  EXPECT_EQ(panels::page_count_of(t.app.panel_context(), RightPanel::Fields, doc), 2u);

  // The counts above are asked for directly. This frame checks that the header draws the same
  // comment count, 2, as a label of its own.
  t.frame();
  EXPECT_NE(t.node("Comments", ui::Role::Label), nullptr);
  EXPECT_NE(t.node("2", ui::Role::Label), nullptr);
}

TEST(InspectorShell, ARestrictedDocumentKeepsNoNewBookmarkButton) {
  // Matches by prefix, so whatever follows "New bookmark" in the label does not matter. The label
  // is optional and is tested before it is read.
  const auto new_bookmark = [](const InspectorHarness& t) {
    for (const ui::AccessNode& n : t.h.access_tree().nodes) {
      if (n.role == ui::Role::Button && n.label && n.label->starts_with("New bookmark")) return true;
    }
    return false;
  };
  InspectorHarness open;
  open.open(engine::testing::make_pdf(), RightPanel::Bookmarks);
  open.frame();
  EXPECT_TRUE(new_bookmark(open));
  EXPECT_NE(open.node("Bookmark options"), nullptr);

  InspectorHarness locked;
  // Starting from -1, where every bit is set, the mask clears bits 8 and 1024 and leaves the other
  // permissions granted. The document is encrypted, so it needs the password to open.
  locked.open(engine::testing::encrypted_pdf(-1 & ~8 & ~1024), RightPanel::Bookmarks, "user");
  locked.frame();
  EXPECT_FALSE(new_bookmark(locked));
  EXPECT_EQ(locked.node("Bookmark options"), nullptr);
  // Finding the close button proves that the header was drawn. Without this check an empty panel
  // would pass the two checks above it.
  EXPECT_NE(locked.node("Close"), nullptr);
}

TEST(InspectorShell, ClosingFromCommentsRemembersItButFromLayersNot) {
  for (const auto& [page, remembered] : {std::pair{RightPanel::Comments, true}, std::pair{RightPanel::Layers, false}}) {
    // Each case gets a harness of its own, because the closed panel and the remembered flag live
    // in the application object and would carry over from the first case to the second.
    InspectorHarness t;
    t.open(engine::testing::make_pdf(), page);
    t.frame();
    // One call is enough: the click is drawn as a frame, and the request it leaves is carried out
    // before that call returns.
    t.click("Close");
    EXPECT_FALSE(t.app.right_panel);
    EXPECT_EQ(t.app.comments_panel_closed, remembered);
  }
}

// Fills every kind of request by hand and passes them to carry_out without drawing, so the result
// depends on the carrying out alone and not on which widgets a frame can trigger together.
TEST(InspectorShell, EveryRequestOfOneFrameIsCarriedOutInOrder) {
  InspectorHarness t;
  engine::Document& doc = t.open(engine::testing::make_pdf(4), RightPanel::Layers);
  doc.info.layers = {{"Notes", {}, true}};
  // Taken before the layer is toggled, so that the comparison below shows that changing a layer's
  // visibility neither raises the revision nor marks the document as modified.
  const std::uint64_t revision = doc.revision;
  panels::InspectorRequests r;
  r.close = true;
  r.command = "first";
  r.signature = sign_ui::PanelAction{sign_ui::PanelAction::ValidateAll{}};
  // This document has no attachments, so 7 matches nothing. The layer and navigation requests must
  // still take effect, which means a failing request may not stop the others.
  r.attachment = panels::AttachmentRequest{7, false};
  r.layer = panels::LayerToggle{0, false};
  r.navigation = panels::NavTarget{panels::NavTarget::Page{2}};
  panels::carry_out(t.app.panel_context(), std::move(r));
  // The signature request ends up as the command "sign.validate", and it is recorded after the
  // plain command. Swapping the two steps in carry_out would fail this comparison.
  EXPECT_EQ(t.app.commands_run, (std::vector<std::string>{"first", "sign.validate"}));
  EXPECT_FALSE(t.app.right_panel);
  EXPECT_FALSE(doc.info.layers[0].visible);
  EXPECT_EQ(doc.revision, revision);
  EXPECT_FALSE(doc.modified);
  // Pages are counted from zero, so 2 is the third of the four pages.
  EXPECT_EQ(t.view().page, 2u);
}

TEST(InspectorAttachments, SizesAndThePageOfACommentsFile) {
  // The cases sit on the edges of the units: 1023 stays in bytes, 1024 is the first value shown in
  // KB, and 1572864 / 1048576 gives 1.5 MB. An unknown size gives an empty text, not "0 bytes".
  for (const auto& [size, text] : std::vector<std::pair<std::optional<std::uint64_t>, std::string>>{
           {1023, "1023 bytes"}, {1024, "1.0 KB"}, {1572864, "1.5 MB"}, {std::nullopt, ""}}) {
    EXPECT_EQ(panels::size_text(size), text);
  }
  InspectorHarness t;
  engine::Document& doc = t.open(testing::labelled_pdf(), RightPanel::Attachments);
  // The annotation names its page by an index from zero. Index 2 is the third page, shown by its
  // label "iii" and not by its number.
  inspect::Attachment on_page{"a.txt", "Minutes", 2048, {inspect::AttachmentSource::Annotation{2, 0}}};
  EXPECT_EQ(panels::attachment_details(on_page, doc.info), "2.0 KB  ·  on page iii  ·  Minutes");
  // Index 40 lies past the last page, so there is no label to look up and the text shows "?". With
  // size and description unset, their parts vanish together with their separators.
  on_page.source = {inspect::AttachmentSource::Annotation{40, 0}};
  on_page.size.reset();
  on_page.description.reset();
  EXPECT_EQ(panels::attachment_details(on_page, doc.info), "on page ?");
}

TEST(InspectorAttachments, OnlyPdfsOfferToOpenAndTheButtonsRequestTheirAction) {
  InspectorHarness t;
  t.open(engine::testing::make_pdf(), RightPanel::Attachments);
  t.frame();
  EXPECT_NE(t.node("This document has no attachments.", ui::Role::Label), nullptr);
  // The entries are put straight into the overview, so the list shows names that the file itself
  // does not hold. The upper-case ending checks that a PDF is recognised whatever the case of its
  // extension: two rows give two save buttons but a single open button.
  t.doc().info.attachments = {{"X.PDF", std::nullopt, 10, {inspect::AttachmentSource::NameTree{"X.PDF"}}},
                              {"x.xml", std::nullopt, 10, {inspect::AttachmentSource::NameTree{"missing"}}}};
  t.frame();
  EXPECT_EQ(t.count("Save attachment…"), 2u);
  EXPECT_EQ(t.count("Open in a new tab"), 1u);
  // Saving the second one reads it first, and it is not there.
  const ui::AccessNode* second = nullptr;
  // Both rows carry the same button label, so a search by label cannot tell them apart. The loop
  // runs to the end and keeps the last match, which is then clicked by its id.
  for (const ui::AccessNode& n : t.h.access_tree().nodes) {
    if (n.role == ui::Role::Button && n.label == "Save attachment…") second = &n;
  }
  ASSERT_NE(second, nullptr);
  t.h.access_request(ui::Id{second->id}, ui::AccessAction::Click);
  t.frame();
  // Only the start of the message is compared, since the rest is the reason given by the failed
  // read.
  EXPECT_TRUE(t.app.status.value_or("").starts_with("Couldn't read x.xml: ")) << t.app.status.value_or("");
}

// A one-page document with one embedded file under `name`.
cos::SharedBuffer attached_pdf(const std::string& name, const std::string& data) {
  // Objects are numbered from 1 in the order listed, so the name tree's "4 0 R" is the file
  // specification and its "5 0 R" the embedded stream. Inserting an object earlier means
  // renumbering these references. The name goes into PDF literal strings unescaped, so it must not
  // hold backslashes or unbalanced parentheses. Both sizes are taken from the data and stay right
  // when it changes.
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(" + name + ") 4 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /EF << /F 5 0 R >> >>",
       "<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " /Params << /Size " +
           std::to_string(data.size()) + " >> >>\nstream\n" + data + "\nendstream"},
      "/Root 1 0 R");
}

TEST(InspectorAttachments, SaveSuggestsASafeNameAndWritesTheEmbeddedBytes) {
  testing::TempDir dir;
  const std::string data = "<notes>\n  <a>1</a>\n</notes>\n";
  // The embedded name climbs two directories. The picker must be offered only its last part,
  // "notes.xml".
  const cos::SharedBuffer pdf = attached_pdf("../../notes.xml", data);
  {
    // The inner block closes the stream, which flushes the file before pdfdetach reads it.
    std::ofstream out(dir / "doc.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
  }
  // Poppler's pdfdetach extracts the first embedded file to serve as the reference, so the test
  // needs that tool on the path. The paths are quoted for the shell with single quotes.
  const std::string detach =
      "pdfdetach -save 1 -o '" + (dir / "peer.bin").string() + "' '" + (dir / "doc.pdf").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(detach.c_str()), 0);

  InspectorHarness t;
  // The answer is prepared before the click, and every question the pickers receive is collected
  // in `asked`. Both are locals of the test and have to outlive the frames below.
  std::deque<Paths> answers{{dir / "saved.xml"}};
  std::vector<Ask> asked;
  testing::answer_at_once(t.app.pickers, answers, asked);
  engine::Document& doc = t.open(pdf, RightPanel::Attachments);
  ASSERT_EQ(doc.info.attachments.size(), 1u);
  t.frame();
  t.click("Save attachment…");
  // These frames run the whole application and not just the panel. By the end of them the picker
  // has been asked exactly once and the file has been written.
  for (int i = 0; i < 3; ++i) t.h.frame(t.app);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].file_name, "notes.xml");
  // The comparison is with what another PDF reader extracted, so a mistake in how the test wrote
  // its own document could not go unnoticed on both sides.
  EXPECT_EQ(testing::read_all(dir / "saved.xml"), testing::read_all(dir / "peer.bin"));
  EXPECT_EQ(t.app.status.value_or(""), "Saved " + (dir / "saved.xml").string());
}

TEST(InspectorLayers, AClickAsksForTheOppositeAndTheRowWaitsForIt) {
  InspectorHarness t;
  t.open(engine::testing::make_pdf(), RightPanel::Layers).info.layers = {{"Shown", {}, true}, {"Hidden", {}, false}};
  t.frame();
  const ui::AccessNode* hidden = t.node("Hidden", ui::Role::CheckBox);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->toggled, ui::Toggled::False);
  EXPECT_EQ(t.node("Shown", ui::Role::CheckBox)->toggled, ui::Toggled::True);

  // The Layers page is drawn here without the inspector around it, so the request lands in `asked`
  // and nobody carries it out. That separates what the row asks for from what the application then
  // does.
  std::optional<panels::LayerToggle> asked;
  const auto draw = [&](ui::Ui& ui) { panels::layers(ui, ui::Tokens::light(), t.doc().info, asked); };
  // A first frame is needed so that the id looked up next belongs to this drawing and not to the
  // whole panel drawn before.
  t.h.frame(draw);
  t.h.access_request(ui::Id{testing::widget(t.h, "Hidden", ui::Role::CheckBox)->id}, ui::AccessAction::Click);
  t.h.frame(draw);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->index, 1u);
  EXPECT_TRUE(asked->visible);
  // Drawing must not change the overview by itself: the row keeps showing the old state until the
  // request has been carried out.
  EXPECT_FALSE(t.doc().info.layers[1].visible);

  // Through the inspector the layer is shown, without an undo step.
  t.frame();
  t.click("Hidden", ui::Role::CheckBox);
  EXPECT_TRUE(t.doc().info.layers[1].visible);
  EXPECT_FALSE(t.doc().modified);
  // The click's own frame drew the box before the request was carried out, so it takes another
  // frame for the box to appear ticked.
  t.frame();
  EXPECT_EQ(t.node("Hidden", ui::Role::CheckBox)->toggled, ui::Toggled::True);

  InspectorHarness none;
  none.open(engine::testing::make_pdf(), RightPanel::Layers);
  none.frame();
  EXPECT_NE(none.node("This document has no layers.", ui::Role::Label), nullptr);
}

// A page whose black square belongs to the layer "Notes", shown or not at
// opening.
cos::SharedBuffer layered_pdf(bool shown) {
  // The red square lies outside the marked content and is painted in either case. The black one
  // sits between BDC and EMC under the name oc1, which the page's resources map to the layer
  // object 5, so only it follows the layer.
  const std::string content = "1 0 0 rg 20 20 60 60 re f /OC /oc1 BDC 0 0 0 rg 100 50 200 100 re f EMC";
  // `shown` only picks whether the default configuration lists the layer under ON or OFF; the rest
  // of the document is identical.
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /" + std::string(shown ? "ON" : "OFF") +
           " [5 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Properties << /oc1 5 0 R "
       ">> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /OCG /Name (Notes) >>"},
      "/Root 1 0 R");
}

// The share of pixels within 32 levels of each other.
double agreement(const Snapshot& shot, const ui::ColorImage& ref) {
  // Images of different sizes cannot be compared pixel by pixel. They count as no agreement, so a
  // render of the wrong size cannot pass the final check.
  if (static_cast<int>(shot.width) != ref.width || static_cast<int>(shot.height) != ref.height) return 0;
  std::size_t close = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      // The snapshot holds four bytes per pixel, row after row. Alpha is not compared.
      const std::uint8_t* a = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 4];
      const ui::Color32 b = ref.pixel(x, y);
      // A pixel counts only when all three channels are close; the truth value adds 1 or 0.
      close += std::abs(a[0] - b.r) <= 32 && std::abs(a[1] - b.g) <= 32 && std::abs(a[2] - b.b) <= 32;
    }
  }
  return static_cast<double>(close) / (static_cast<double>(ref.width) * ref.height);
}

TEST(InspectorLayers, HidingALayerRendersThePageWithoutIt) {
  testing::TempDir dir;
  {
    const cos::SharedBuffer off = layered_pdf(false);
    std::ofstream(dir / "off.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(off->data()), static_cast<std::streamsize>(off->size()));
  }
  // At 72 dots per inch one PDF point becomes one pixel, so the reference is 400 by 200 like the
  // snapshots below. With -singlefile the output is named off.png, without a page number.
  const std::string command = "pdftoppm -r 72 -png -singlefile '" + (dir / "off.pdf").string() + "' '" +
                              (dir / "off").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string png = testing::read_all(dir / "off.png");
  const auto ref = ui::rasterise_image(std::vector<std::uint8_t>(png.begin(), png.end()), "off.png", 0, 0);
  ASSERT_TRUE(ref) << ref.error();

  InspectorHarness t;
  engine::Document& doc = t.open(layered_pdf(true), RightPanel::Layers);
  ASSERT_EQ(doc.info.layers.size(), 1u);
  // Zoom 1 matches the reference's scale of one pixel per point.
  t.view().zoom = 1;
  t.app.use_clipboard = false;
  ASSERT_TRUE(t.app.snapshot(0, 0, {0, 0, 400, 200}));
  const double before = agreement(*t.app.last_snapshot, *ref);
  // The black square covers 200 × 100 of the page's 400 × 200 pixels, a quarter. While it shows,
  // about 0.75 of the pixels can agree, well below 0.9.
  EXPECT_LT(before, 0.9) << "the square shows while the layer is on";

  // An entry for the first page has to exist before the click, or there would be nothing to mark
  // as stale and the lookup with at() would throw.
  t.view().page_textures[0] = PageTex{};
  t.frame();
  t.click("Notes", ui::Role::CheckBox);
  EXPECT_FALSE(doc.info.layers[0].visible);
  EXPECT_EQ(t.view().page_textures.at(0).key, render_key::kStale) << "the pages are drawn again";
  EXPECT_FALSE(doc.modified);
  ASSERT_TRUE(t.app.snapshot(0, 0, {0, 0, 400, 200}));
  // The remaining hundredth, 800 pixels, leaves room for two renderers to differ along edges.
  EXPECT_GT(agreement(*t.app.last_snapshot, *ref), 0.99);
}

// A text layer of one line of single-letter glyphs.
std::shared_ptr<const render::PageText> line_of(const std::string& text) {
  std::vector<render::TextGlyph> glyphs;
  std::vector<std::uint32_t> lines;
  std::vector<bool> gaps;
  for (std::size_t i = 0; i < text.size(); ++i) {
    render::TextGlyph g;
    g.text = std::string(1, text[i]);
    g.rect = {10.0f * i, 100, 10.0f * i + 10, 112};
    glyphs.push_back(g);
    lines.push_back(0);
    gaps.push_back(false);
  }
  return std::make_shared<const render::PageText>(std::move(glyphs), std::move(lines), std::move(gaps));
}

TEST(InspectorSearch, TheStatusLineCountsAndShowsProgress) {
  // The numbers are the matches, the pages read so far and the pages in all. Progress is shown
  // until the last two are equal, and "0 instances" appears only then. A query of spaces gives an
  // empty line even with 5 matches passed in.
  EXPECT_EQ(search_ui::status_line("cat", 3, 4, 10), "3 instances (searching… 4 of 10 pages)");
  EXPECT_EQ(search_ui::status_line("cat", 0, 4, 10), "Searching… 4 of 10 pages");
  EXPECT_EQ(search_ui::status_line("cat", 1, 10, 10), "1 instance");
  EXPECT_EQ(search_ui::status_line("cat", 0, 10, 10), "0 instances");
  EXPECT_EQ(search_ui::status_line("   ", 5, 4, 10), "");
}

// A tab of `pages` pages showing the Search page with the query typed.
DocView& searching(InspectorHarness& t, int pages, std::string query) {
  // The search state is created after opening, as it belongs to the new tab. The returned
  // reference points into the harness, which must outlive it.
  t.open(engine::testing::make_pdf(pages), RightPanel::Search);
  DocView& v = t.view();
  v.find = Find{};
  v.find->query = std::move(query);
  return v;
}

TEST(InspectorSearch, MatchesAreGroupedByPageWithTheirContext) {
  InspectorHarness t;
  DocView& v = searching(t, 10, "ab");
  // Only four of the ten pages have text, hence "4 of 10". The string holds "ab" twice, at glyphs
  // 10 and 17, so the search finds 4 × 2 = 8 matches.
  for (std::size_t p : {0u, 1u, 2u, 3u}) v.text_layers[p] = line_of("0123456789ab xyz ab");
  t.frame();
  EXPECT_NE(t.node("8 instances (searching… 4 of 10 pages)", ui::Role::Label), nullptr);
  // Each match is a page, its first glyph and the glyph after its last, so 10 to 12 covers "ab".
  // Setting `searched` to the query keeps the next frame from searching again and replacing this
  // list.
  v.find->matches = {{0, 10, 12}, {0, 17, 19}, {2, 10, 12}};
  v.find->searched = v.find->query;
  t.frame();
  EXPECT_NE(t.node("3 instances (searching… 4 of 10 pages)", ui::Role::Label), nullptr);
  EXPECT_EQ(t.count("Page 1", ui::Role::Label), 1u);
  EXPECT_EQ(t.count("Page 3", ui::Role::Label), 1u);
  EXPECT_EQ(t.count("Page 2", ui::Role::Label), 0u);
  // A match at glyph 10 shows the ten glyphs before it.
  EXPECT_EQ(t.count("…0123456789 ab xyz ab…"), 2u);
  EXPECT_TRUE(v.find->shown_in_panel);

  // Two rows carry this label, from pages 1 and 3; the checks below expect the first of them.
  t.click("…0123456789 ab xyz ab…");
  EXPECT_EQ(v.find->current, 0u);
  EXPECT_EQ(v.page, 0u);

  // Page 6 has no text yet, but its heading already shows. Once the text arrives, 2000 of the 2500
  // matches get a row, which bounds the work of drawing the list.
  v.find->matches.assign(2500, FindMatch{5, 0, 1});
  t.frame();
  EXPECT_EQ(t.count("Page 6", ui::Role::Label), 1u);
  v.text_layers[5] = line_of("q");
  t.frame();
  EXPECT_EQ(t.count("… q …"), 2000u);
}

TEST(InspectorSearch, ABlankQueryShowsAnEmptyStatusAndAChangedOptionSearchesAgain) {
  InspectorHarness t;
  DocView& v = searching(t, 2, "  ");
  v.text_layers[0] = line_of("abc");
  t.frame();
  // A blank query is also recorded as searched, though it yields no matches and no status line.
  EXPECT_EQ(v.find->searched, "  ");
  EXPECT_EQ(t.node("0 instances", ui::Role::Label), nullptr);
  v.find->query = "B";
  t.frame();
  // The lower-case "b" in "abc" matches "B" until case counts.
  EXPECT_EQ(v.find->matches.size(), 1u);
  t.click("Case-sensitive", ui::Role::CheckBox);
  // The option changes in the click's frame; another is drawn before the matches are read.
  t.frame();
  EXPECT_TRUE(v.find->match_case);
  EXPECT_TRUE(v.find->matches.empty());
}

TEST(InspectorSignatures, SignedFieldsFirstByRevisionThenTheUnsigned) {
  using sign_ui::SignatureRow;
  // The rows come in the reverse of the expected order, so returning them unsorted would fail. The
  // titles below are taken from `rows`, not from the sorted list: rows[1] is "two", which has no
  // signer name.
  const std::vector<SignatureRow> rows{
      {"u", false, false, 0, {}, 1}, {"two", true, false, 2, {}, 1}, {"one", true, true, 1, "Ana", 0}};
  const std::vector<SignatureRow> listed = sign_ui::ordered(rows);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].field, "one");
  EXPECT_EQ(listed[1].field, "two");
  EXPECT_EQ(listed[2].field, "u");
  EXPECT_EQ(sign_ui::title_of(rows[1]), "Rev. 2: Signed by an unknown signer");
  EXPECT_EQ(sign_ui::title_of(rows[2]), "Rev. 1: Certified by Ana");
  EXPECT_EQ(sign_ui::title_of(rows[0]), "Unsigned signature field: u");
}

TEST(InspectorSignatures, TheEnginesListExpandsAndValidates) {
  InspectorHarness t;
  fake_signatures(t.open(engine::testing::make_pdf(), RightPanel::Signatures), {{"Approval", false, {}}});
  t.frame();
  EXPECT_NE(t.node("Unsigned signature field: Approval", ui::Role::Label), nullptr);
  t.click("Expand");
  // Expansion is remembered in the application by field name, and the next frame reads it to offer
  // "Collapse" instead.
  EXPECT_EQ(t.app.expanded_signatures, (std::vector<std::string>{"Approval"}));
  t.frame();
  EXPECT_NE(t.node("Collapse"), nullptr);
  t.click("Validate all");
  EXPECT_EQ(t.app.commands_run, (std::vector<std::string>{"sign.validate"}));

  InspectorHarness none;
  none.open(engine::testing::make_pdf(), RightPanel::Signatures);
  none.frame();
  EXPECT_NE(none.node("This document has no signatures.", ui::Role::Label), nullptr);
}

}  // namespace
}  // namespace tavrel::desktop
