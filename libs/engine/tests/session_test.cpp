/*
 * Drives a Session through opening, viewing, changing, refreshing and closing documents, and
 * checks what the caller gets back at each stage. Some tests run the default features on real PDF
 * bytes, so actual pools draw pages. Others build the session from a shared Probe that supplies
 * processors, layers, signatures or failures and records the pools asked for. The session keeps
 * reading that probe, so a test can alter it after opening and see whether the session asks again.
 * Documents are reached by id through the session, and a failed opening must leave neither a
 * document nor a used-up id behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <thread>

#include "engine_fixture.h"
#include "eventually.h"
#include "render/pool.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

using platform::testing::eventually;
using testing::bytes_of;
using testing::make_pdf;
using testing::Probe;
using testing::probed_features;

// The counter moves on with successful openings and closing does not wind it back: after 1 and 2,
// closing 1 still makes the next id 3. A stale id therefore can't come to mean another document.
TEST(SessionTest, IdentitiesGrowAndAreNeverReused) {
  Session session;
  auto a = session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  auto b = session.open("b.pdf", std::nullopt, make_pdf(2), std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->value, 1u);
  EXPECT_EQ(b->value, 2u);
  EXPECT_EQ(a->debug(), "DocId(1)");
  EXPECT_EQ(a->debug(true), "DocId(\n    1,\n)");
  session.close(*a);
  EXPECT_EQ(session.get(*a), nullptr);
  // Closing an id that is already gone has no effect; the next line checks that b was not removed
  // in its place.
  session.close(*a);
  ASSERT_EQ(session.documents().size(), 1u);
  auto c = session.open("c.pdf", std::nullopt, make_pdf(), std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->value, 3u);
  EXPECT_EQ(session.documents()[0]->name, "b.pdf");
  EXPECT_EQ(session.documents()[1]->name, "c.pdf");
  EXPECT_EQ(session.get(*b)->page_count(), 2u);
}

// Pins the state a fresh document has before any edit. The probe stands in for the machine, so the
// worker count does not depend on where the test runs.
TEST(SessionTest, OpenedDocumentStartsClean) {
  auto probe = std::make_shared<Probe>();
  probe->processors = 16;
  Session session(probed_features(probe));
  auto id = session.open("a.pdf", "/tmp/a.pdf", make_pdf(), "secret");
  ASSERT_TRUE(id);
  const Document& doc = *session.get(*id);
  ASSERT_TRUE(doc.editor);
  EXPECT_FALSE(doc.unreadable);
  EXPECT_EQ(doc.revision, 0u);
  EXPECT_FALSE(doc.modified);
  // The one password given at opening fills both halves of the editor's keys, and it also reaches
  // the render configuration checked next.
  EXPECT_EQ(doc.editor->keys, (Keys{"secret", "secret"}));
  EXPECT_EQ(*doc.render_config.password, "secret");
  // The layer list is present but empty, which is not the same as absent: both the pointer-like
  // value and its content are checked.
  EXPECT_TRUE(doc.render_config.layers && doc.render_config.layers->empty());
  EXPECT_FALSE(doc.render_config.hide_comments || doc.render_config.strict_scale);
  // Nothing lacks an appearance: the pool draws the file's own bytes.
  EXPECT_EQ(doc.display_bytes, doc.bytes);
  ASSERT_EQ(probe->pools.size(), 1u);
  EXPECT_EQ(probe->pools[0].bytes, doc.bytes);
  // With 16 processors render_workers gives 7, the same value WorkersPerPool checks.
  EXPECT_EQ(probe->pools[0].workers, 7u);
  EXPECT_FALSE(probe->pools[0].inline_mode);
}

// The threads of this process.
std::size_t process_threads() {
  // Linux lists one directory per live thread under /proc/self/task, so counting the entries
  // counts the threads, the main one included.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(SessionTest, OpenedDocumentRendersWithItsOwnPool) {
  // Threads of earlier tests may still be ending: they only lower the count.
  const std::size_t before = process_threads();
  Session session;
  auto id = session.open("secret.pdf", std::nullopt, testing::encrypted_pdf(-4), "user");
  ASSERT_TRUE(id) << id.error().display();
  // Held weakly so that the test does not keep the pool alive. The document must own it alone for
  // the expiry check after closing to mean anything.
  std::weak_ptr<render::raster::RenderPool> held = session.get(*id)->pool;
  {
    // The strong reference lives just inside this block. If it outlasted the close below, the pool
    // would survive and held would not expire.
    auto pool = held.lock();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->threads(), render_workers(std::thread::hardware_concurrency()));
    // The workers read the encrypted file with the document's password.
    pool->set_queue({{.page = 0, .scale = 0.25f}});
    std::optional<render::RenderedPage> page;
    // Pages arrive from worker threads, so the queue is polled until one is there. The assignment
    // inside the condition keeps the received page for the checks that follow.
    ASSERT_TRUE(eventually([&] { return (page = pool->try_recv()).has_value(); }));
    EXPECT_FALSE(page->error) << *page->error;
    // At scale 0.25 a page of 612 by 792 units becomes 612 / 4 = 153 by 792 / 4 = 198 pixels.
    EXPECT_EQ(page->width, 153u);
    EXPECT_EQ(page->height, 198u);
  }
  session.close(*id);
  EXPECT_TRUE(held.expired());
  // Polled because a finished thread's entry can linger for a moment, and compared with <= because
  // threads left from earlier tests may end meanwhile and take the count below the starting one.
  EXPECT_TRUE(eventually([&] { return process_threads() <= before; }))
      << process_threads() << " threads, " << before << " before opening";
}

// One small form file feeds the outline, the fields and the annotations at once. Object 7 is both
// a form field and an entry of the page's /Annots; it must show up among the fields and not a
// second time among the comments.
TEST(SessionTest, OverviewHoldsTheDocumentsStructure) {
  cos::testing::TestFile file;
  file.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /AcroForm << /Fields [7 0 R] >> >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R 8 0 R] >>");
  file.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  file.object(5, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>");
  file.object(6, "<< /Title (Chapter 2) /Parent 5 0 R /Dest [4 0 R /Fit] >>");
  file.object(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [10 10 110 30] /P 3 0 R >>");
  file.object(8, "<< /Type /Annot /Subtype /Text /Rect [200 700 220 720] /T (Bo) /Contents (Check this) >>");
  file.xref_table("/Size 9 /Root 1 0 R");
  Session session;
  auto id = session.open("form.pdf", std::nullopt, file.buffer(), std::nullopt);
  ASSERT_TRUE(id) << id.error().display();
  const DocInfo& info = session.get(*id)->info;
  EXPECT_TRUE(info.warnings.empty()) << info.warnings.front();
  ASSERT_EQ(info.outline.size(), 1u);
  EXPECT_EQ(info.outline[0].title, "Chapter 2");
  ASSERT_TRUE(info.outline[0].dest);
  // Pages are counted from zero here: the destination names object 4, the second entry of /Kids,
  // hence 1.
  EXPECT_EQ(info.outline[0].dest->page, 1u);
  ASSERT_EQ(info.fields.size(), 1u);
  EXPECT_EQ(info.fields[0].name, "name");
  EXPECT_EQ(info.fields[0].value, "Ada");
  EXPECT_EQ(info.fields[0].kind, FieldKind::Text);
  // The widget's /P names object 3, the first page.
  EXPECT_EQ(info.fields[0].page, 0u);
  ASSERT_EQ(info.annotations.size(), 1u);
  EXPECT_EQ(info.annotations[0].subtype, "Text");
  EXPECT_EQ(info.annotations[0].author, "Bo");
  EXPECT_EQ(info.annotations[0].contents, "Check this");
}

// Drawing comments that have no appearance of their own takes bytes with
// appearances made for them: made when first asked for (by a render or a
// tool), not by the opening, and then the same for every reader.
TEST(SessionTest, BytesWithMadeAppearancesWaitUntilAskedFor) {
  cos::testing::TestFile file;
  file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
  // The square has a colour and a rectangle but no /AP entry, which is what makes display bytes
  // differ from the source bytes in this test.
  file.object(4, "<< /Type /Annot /Subtype /Square /Rect [10 10 110 60] /C [1 0 0] >>");
  file.xref_table("/Size 5 /Root 1 0 R");
  Session session;
  auto id = session.open("square.pdf", std::nullopt, file.buffer(), std::nullopt);
  ASSERT_TRUE(id) << id.error().display();
  const Document& doc = *session.get(*id);
  // made() reports whether the bytes exist without causing them to be built. Reading display_bytes
  // as a buffer before this check would spoil it.
  EXPECT_FALSE(doc.display_bytes.made());
  std::weak_ptr<render::raster::RenderPool> held = doc.pool;
  {
    // The pool's workers ask for them when they first draw.
    auto pool = held.lock();
    ASSERT_TRUE(pool);
    pool->set_queue({{.page = 0, .scale = 0.25f}});
    std::optional<render::RenderedPage> page;
    ASSERT_TRUE(eventually([&] { return (page = pool->try_recv()).has_value(); }));
    EXPECT_FALSE(page->error) << *page->error;
  }
  EXPECT_TRUE(doc.display_bytes.made());
  const cos::SharedBuffer drawn = doc.display_bytes;
  ASSERT_TRUE(drawn);
  EXPECT_NE(drawn, doc.bytes);
  EXPECT_GT(drawn->size(), doc.bytes->size());
  // Reads the drawn bytes back as a PDF of their own to show that they are a complete file in
  // which object 4 kept its number and gained an appearance.
  auto reread = cos::Document::open(drawn);
  ASSERT_TRUE(reread);
  const cos::SharedObject square = reread->get(4);
  ASSERT_TRUE(square && square->dict_of());
  EXPECT_TRUE(square->dict_of()->get("AP"));
}

// The expected values fit one worker fewer than there are processors, held between 1 and 7: 2
// gives 1, 4 gives 3, and 16 gives 7 rather than 15. Zero, which hardware_concurrency() returns
// when it can't tell, gives the same 3 as four processors.
TEST(SessionTest, WorkersPerPool) {
  EXPECT_EQ(render_workers(1), 1u);
  EXPECT_EQ(render_workers(2), 1u);
  EXPECT_EQ(render_workers(4), 3u);
  EXPECT_EQ(render_workers(16), 7u);
  EXPECT_EQ(render_workers(0), 3u);  // unknown
}

// A refused file must not use up an id: the counter still reads 0 afterwards, and the next good
// file gets 1.
TEST(SessionTest, NotPdfLeavesTheCounterAlone) {
  Session session;
  auto opened = session.open("notes.txt", std::nullopt, bytes_of("just some words\n"), std::nullopt);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), OpenError::Kind::NotPdf);
  EXPECT_TRUE(opened.error().display().starts_with("the file is not a readable PDF: "));
  EXPECT_EQ(session.next_id(), 0u);
  EXPECT_TRUE(session.documents().empty());
  auto next = session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_EQ(next->value, 1u);
}

// An exception thrown by a feature must come out of open() as an ordinary error value, with the
// session unchanged. The text of a std::exception is quoted in parentheses; anything else that is
// thrown, such as an int, has no text and becomes "unknown error".
TEST(SessionTest, FailureInsideOpeningIsGuarded) {
  Features f = Features::defaults();
  f.inspect = [](const cos::SharedBuffer&, const cos::Credential&) -> std::expected<DocInfo, OpenError> {
    throw std::out_of_range("index out of bounds");
  };
  Session session(std::move(f));
  auto opened = session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), OpenError::not_pdf("reading it failed unexpectedly (index out of bounds)"));
  EXPECT_EQ(opened.error().display(),
            "the file is not a readable PDF: reading it failed unexpectedly (index out of bounds)");
  EXPECT_EQ(session.next_id(), 0u);
  EXPECT_TRUE(session.documents().empty());

  // The features of a living session can be replaced, and the next opening uses the new ones. This
  // check reads message(), which lacks the "not a readable PDF" prefix that display() adds.
  session.features().inspect = [](const cos::SharedBuffer&,
                                  const cos::Credential&) -> std::expected<DocInfo, OpenError> { throw 42; };
  EXPECT_EQ(session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt).error().message(),
            "reading it failed unexpectedly (unknown error)");
}

// Inspection succeeds here while the object layer finds nothing to parse, so the document opens
// without an editor and keeps the reason in unreadable. Code that touches the editor has to allow
// for its absence.
TEST(SessionTest, UnreadableGraphOpensForViewingOnly) {
  // The interpreter reads what the object layer cannot.
  auto probe = std::make_shared<Probe>();
  Features f = probed_features(probe);
  f.inspect = [](const cos::SharedBuffer& bytes, const cos::Credential&) -> std::expected<DocInfo, OpenError> {
    DocInfo info;
    info.pages.resize(3);
    info.file_size = bytes->size();
    return info;
  };
  // A signature is on offer, yet the document's list must stay empty: without readable objects the
  // probe's answer is not taken over.
  probe->signatures = {SignatureInfo{"sig", true, {}}};
  Session session(std::move(f));
  auto id = session.open("broken.pdf", std::nullopt, bytes_of("%PDF-1.4\ngarbage without objects\n"), std::nullopt);
  ASSERT_TRUE(id);
  Document& doc = *session.get(*id);
  EXPECT_FALSE(doc.editor);
  ASSERT_TRUE(doc.unreadable);
  EXPECT_FALSE(doc.unreadable->empty());
  EXPECT_EQ(doc.page_count(), 3u);
  EXPECT_TRUE(doc.fields->empty());
  EXPECT_TRUE(doc.signatures->empty());
  EXPECT_TRUE(doc.links.empty());
  EXPECT_TRUE(doc.repair_log().empty());
  EXPECT_EQ(probe->pools.size(), 1u);  // pages still render

  // Editing is refused with the stored reason attached, while refreshing still succeeds. Undo and
  // redo give the same plain messages as an empty history would, although there is no editor to
  // hold one.
  auto applied = session.apply(*id, Edit::SetInfo{"Title", "x"});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "this document can't be edited: " + *doc.unreadable);
  EXPECT_TRUE(session.refresh(doc));
  EXPECT_EQ(session.undo(*id).error().display(), "nothing to undo");
  EXPECT_EQ(session.redo(*id).error().display(), "nothing to redo");
}

TEST(SessionTest, WrongPasswordThenRightOne) {
  Features f = Features::defaults();
  auto basic = f.inspect;
  f.inspect = [basic](const cos::SharedBuffer& bytes,
                      const cos::Credential& credential) -> std::expected<DocInfo, OpenError> {
    const std::optional<std::string_view>& password = credential.password();
    if (!password) return std::unexpected(OpenError::password_required());
    if (*password != "right") return std::unexpected(OpenError::wrong_password());
    return basic(bytes, std::nullopt);
  };
  Session session(std::move(f));
  auto none = session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_EQ(none.error().display(), "the document is protected by a password");
  auto wrong = session.open("a.pdf", std::nullopt, make_pdf(), "wrong");
  EXPECT_EQ(wrong.error().display(), "the password is incorrect");
  EXPECT_EQ(session.next_id(), 0u);
  auto right = session.open("a.pdf", std::nullopt, make_pdf(), "right");
  ASSERT_TRUE(right);
  EXPECT_EQ(right->value, 1u);
  EXPECT_EQ(session.get(*right)->password, "right");
}

// A warning already in the list is skipped, including one repeated within the same batch: adding
// one, two, two to a list holding one leaves one, two. A list that has reached 50 takes no more,
// and the newcomer is dropped rather than an old entry.
TEST(SessionTest, WarningsAreKeptOnceAndAtMostFifty) {
  std::vector<std::string> list = {"one"};
  note_warnings(list, {"one", "two", "two"});
  EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));
  std::vector<std::string> full;
  for (int i = 0; i < 50; ++i) full.push_back(std::to_string(i));
  note_warnings(full, {"more"});
  EXPECT_EQ(full.size(), 50u);
}

// Runs with one and with three adopted fields because the note's wording differs: "1 field; it
// was" against "3 fields; they were". A single repair line is expected however many fields were
// adopted.
TEST(SessionTest, AdoptedFieldsAreNotedAsARepair) {
  for (std::size_t adopted : {1u, 3u}) {
    auto probe = std::make_shared<Probe>();
    probe->adopted = adopted;
    Session session(probed_features(probe));
    auto id = session.open("form.pdf", std::nullopt, make_pdf(), std::nullopt);
    ASSERT_TRUE(id);
    auto log = session.get(*id)->repair_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], adopted == 1
                          ? "the form's /Fields list omits 1 field; it was read from the page annotations"
                          : "the form's /Fields list omits 3 fields; they were read from the page annotations");
  }
}

TEST(SessionTest, AFileDrawnFromARebuiltPageTreeNotesTheRepair) {
  // The root's /Count says nothing of the three pages below it.
  const cos::SharedBuffer sound = make_pdf(3);
  std::string text(sound->begin(), sound->end());
  // The replacement has the same length as the text it replaces, 8 characters, so no byte offset
  // in the file shifts and the count is the sole thing wrong with it.
  text.replace(text.find("/Count 3"), 8, "/Count 0");
  Session session;
  auto id = session.open("miscounted.pdf", std::nullopt, bytes_of(text), std::nullopt);
  ASSERT_TRUE(id) << id.error().display();
  const Document& doc = *session.get(*id);
  EXPECT_EQ(doc.page_count(), 3u);
  EXPECT_EQ(doc.repair_log(), std::vector<std::string>{"the page tree was rebuilt to display this file"});
  // Nothing about saving changes: the source bytes stay the document's.
  EXPECT_EQ(doc.bytes->size(), text.size());
}

// A pool request may carry the page tree already walked at opening, which spares the pool a second
// walk. It is passed on just when the /Count agrees with the pages found; with 599 declared for
// 600 pages the request goes without it.
TEST(SessionTest, PoolsDrawATreeFoundSoundWithoutWalkingItAgain) {
  // Enough pages for the overview to walk the tree itself; the same tree
  // with a /Count that its pages do not bear out is not taken as sound.
  const cos::SharedBuffer sound = make_pdf(600);
  std::string text(sound->begin(), sound->end());
  text.replace(text.find("/Count 600"), 10, "/Count 599");
  const struct {
    const char* name;
    cos::SharedBuffer bytes;
    std::optional<std::size_t> walked;
  } cases[] = {{"sound", sound, 600}, {"miscounted", bytes_of(text), std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Features f = Features::defaults();
    auto asked = std::make_shared<std::vector<std::optional<WalkedTree>>>();
    // The capture copies the original make_pool before the assignment replaces it, so the wrapper
    // records the request and then calls the real maker instead of itself.
    f.make_pool = [asked, make = f.make_pool](const PoolRequest& request) {
      asked->push_back(request.walked);
      return make(request);
    };
    Session session(f);
    auto id = session.open("tree.pdf", std::nullopt, c.bytes, std::nullopt);
    ASSERT_TRUE(id) << id.error().display();
    const Document& doc = *session.get(*id);
    ASSERT_FALSE(asked->empty());
    const std::optional<WalkedTree>& walked = asked->back();
    EXPECT_EQ(walked.has_value(), c.walked.has_value());
    if (walked) {
      // The walked tree is tied to the bytes it was read from; handing it on with other bytes
      // would describe the wrong file.
      EXPECT_EQ(walked->bytes, doc.bytes);
      EXPECT_EQ(walked->pages, *c.walked);
    }
    EXPECT_EQ(doc.walked_tree().has_value(), c.walked.has_value());
  }
}

// The return value tells whether anything changed. A real change raises the revision and asks for
// a new pool, so pools[0] belongs to the opening and pools[1] to the change. Repeating the
// setting, or naming an unknown id, returns false and does neither.
TEST(SessionTest, HideCommentsChangesOnlyWhenDifferent) {
  auto probe = std::make_shared<Probe>();
  Session session(probed_features(probe));
  auto id = *session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_TRUE(session.set_hide_comments(id, true));
  EXPECT_EQ(session.get(id)->revision, 1u);
  ASSERT_EQ(probe->pools.size(), 2u);
  EXPECT_TRUE(probe->pools[1].config.hide_comments);
  EXPECT_FALSE(session.set_hide_comments(id, true));
  EXPECT_EQ(session.get(id)->revision, 1u);
  EXPECT_EQ(probe->pools.size(), 2u);
  EXPECT_FALSE(session.set_hide_comments(DocId{99}, false));
}

// Opens a document with four layers and offers their visibility as a list in the order A, B, C, D.
// The probe must be declared before the session, whose initializer uses it. The layers are filled
// in after the session is built, which works because its features consult the shared probe at
// opening.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A, B and C form a radio group; D stands alone.
    probe->layers = {{"A", {10, 0}, true}, {"B", {11, 0}, false}, {"C", {12, 0}, true}, {"D", {13, 0}, false}};
    probe->radio_groups = {{{10, 0}, {11, 0}, {12, 0}}};
    id = *session.open("layers.pdf", std::nullopt, make_pdf(), std::nullopt);
  }
  std::vector<bool> visible() {
    std::vector<bool> out;
    for (const auto& layer : session.get(id)->info.layers) out.push_back(layer.visible);
    return out;
  }
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  Session session{probed_features(probe)};
  DocId id;
};

// Turning on B with the radio rule kept turns off A and C, the others in its group. D belongs to
// no group and keeps its state: on, off, on, off becomes off, on, off, off.
TEST_F(LayerTest, TurningOnHidesTheRadioGroup) {
  EXPECT_TRUE(session.set_layer_state(id, {{LayerState::On, {11, 0}}}, true));
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, false, false}));
  // The pool draws the new choices.
  const auto& choices = *probe->pools.back().config.layers;
  // The configuration lists all four layers with their states, not just those the request touched.
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[1], (LayerChoice{11, 0, true}));
  EXPECT_EQ(choices[0], (LayerChoice{10, 0, false}));
}

// With the last argument false the radio rule is ignored, so A, B and C may all be on together.
TEST_F(LayerTest, WithoutPreserveTheGroupIsLeftAlone) {
  EXPECT_TRUE(session.set_layer_state(id, {{LayerState::On, {11, 0}}}, false));
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, false}));
}

// Toggling A off leaves C as it was, since hiding a member does not involve the group. Toggling A
// on again does, and C goes off.
TEST_F(LayerTest, ToggleHidesThenShowsWithItsGroup) {
  EXPECT_TRUE(session.set_layer_state(id, {{LayerState::Toggle, {10, 0}}}, true));
  EXPECT_EQ(visible(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(session.set_layer_state(id, {{LayerState::Toggle, {10, 0}}}, true));
  EXPECT_EQ(visible(), (std::vector<bool>{true, false, false, false}));
}

// What counts is the outcome of the whole request list, not its steps: on followed by off cancels
// out and must not cost a new pool. Unknown layers, an index past the end, a state already set and
// an unknown document likewise return false.
TEST_F(LayerTest, RequestsThatChangeNothing) {
  const std::size_t pools = probe->pools.size();
  // On then off for a layer that was off; a reference that is no layer.
  EXPECT_FALSE(session.set_layer_state(id, {{LayerState::On, {13, 0}}, {LayerState::Off, {13, 0}}}, true));
  EXPECT_FALSE(session.set_layer_state(id, {{LayerState::On, {99, 0}}}, true));
  // Layers are numbered from zero, so 4 is one past D; index 0 on the next line is A, which is
  // visible already.
  EXPECT_FALSE(session.set_layer_visible(id, 4, true));
  EXPECT_FALSE(session.set_layer_visible(id, 0, true));
  EXPECT_FALSE(session.set_layer_state(DocId{7}, {{LayerState::On, {13, 0}}}, true));
  EXPECT_EQ(probe->pools.size(), pools);
  EXPECT_TRUE(session.set_layer_visible(id, 3, true));
  EXPECT_EQ(probe->pools.size(), pools + 1);
}

// Refreshing inspects the file anew, and the probe still reports A as visible, so the user's
// choice has to be laid over the fresh data. Unlike hiding comments, a layer change leaves the
// revision at 0.
TEST_F(LayerTest, HiddenLayerStaysHiddenAfterFullRefresh) {
  ASSERT_TRUE(session.set_layer_visible(id, 0, false));
  ASSERT_TRUE(session.refresh(*session.get(id)));
  EXPECT_EQ(visible(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(session.get(id)->revision, 0u);
}

TEST(SessionTest, NewTrustStoreRevalidatesOpenDocuments) {
  auto probe = std::make_shared<Probe>();
  Session session(probed_features(probe));
  auto id = *session.open("signed.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_TRUE(session.get(id)->signatures->empty());
  // Set after the opening, so the signature can appear in the document only if the new trust store
  // makes the session verify again.
  probe->signatures = {SignatureInfo{"Signature1", true, std::string("trusted")}};
  session.set_trusted_certificates(TrustStore{{std::string("root")}});
  const Document& doc = *session.get(id);
  ASSERT_EQ(doc.signatures->size(), 1u);
  EXPECT_EQ(doc.signatures->front().field, "Signature1");
  EXPECT_EQ(doc.trusted_certificates, session.trusted_certificates());
}

// A failed refresh must leave the document usable: title, page count and bytes stay as they were
// before it, and the error names both the failed reopening and its cause.
TEST(SessionTest, RefreshThatCannotInspectKeepsTheDerivedData) {
  auto probe = std::make_shared<Probe>();
  Session session(probed_features(probe));
  auto id = *session.open("a.pdf", std::nullopt, make_pdf(2, "/Title (Report)"), std::nullopt);
  Document& doc = *session.get(id);
  const auto bytes = doc.bytes;
  probe->fail_inspection = true;
  auto refreshed = session.refresh(doc);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().display(),
            "the edited document could not be reopened: the file is not a readable PDF: inspection refused");
  EXPECT_EQ(doc.info.title, "Report");
  EXPECT_EQ(doc.page_count(), 2u);
  EXPECT_EQ(doc.bytes, bytes);
}

TEST(SessionTest, DatesForwardToTheSettings) {
  Session session;
  // A fixed clock makes today() independent of the day the test runs.
  session.set_clock([] { return std::int64_t{1706702400}; });  // 2024-01-31 12:00 UTC
  EXPECT_EQ(session.today().year, 2024);
  EXPECT_TRUE(session.set_date_format("dd.mm.yyyy"));
  EXPECT_EQ(session.dates().date_format, "dd.mm.yyyy");
  EXPECT_EQ(pretty_date("D:20240131120000Z"), "2024-01-31 12:00");
  // Text that is not recognised as a PDF date comes back unchanged instead of being cut up or
  // dropped.
  EXPECT_EQ(pretty_date("2024013112"), "2024013112");
}

}  // namespace
}  // namespace tavrel::engine
