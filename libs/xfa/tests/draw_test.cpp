// Drawing fields, draws and groups into items and widgets, and the layout
// entry with its helpers (page count, default page, hidden root, values by
// id, date patterns and widget frames), from short XDP texts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "layout_fixtures.h"
#include "platform/base64.h"
#include "xfa/layout.h"

namespace tavrel::xfa::layout {
namespace {

using fixtures::datasets;
using fixtures::parsed;

// A PNG header of 200 x 100 pixels, as Base64.
constexpr std::string_view kPng200x100 = "iVBORw0KGgoAAAANSUhEUgAAAMgAAABkCAYAAAA=";

// The check doesn't end the test, because gtest's ASSERT macros need a function that returns void.
// After a failed layout the caller goes on with an empty Form, so tests check the number of pages
// or widgets before they index into them. Without data the template's own values are laid out.
Form laid_out(const model::Template& t, const data::DataNode* data = nullptr) {
  auto form = layout(t, data);
  EXPECT_TRUE(form) << form.error().display();
  return form ? std::move(*form) : Form{};
}

// The pointers lead into the widgets the form owns. Keep the form in a local variable for as long
// as they are used; passing a temporary would leave them dangling. They come in page order, and
// within a page in the order of its items.
std::vector<const Widget*> widgets_of(const Form& form) {
  std::vector<const Widget*> out;
  for (const Page& page : form.pages)
    for (const Item& item : page.items)
      if (const auto* w = std::get_if<Item::Widget>(&item.item)) out.push_back(w->widget.get());
  return out;
}

// Spans are copied, so unlike the pointers from widgets_of they stay valid after the page's items
// are cleared.
std::vector<text::Span> spans_of(const Page& page) {
  std::vector<text::Span> out;
  for (const Item& item : page.items)
    if (const auto* t = std::get_if<Item::Text>(&item.item)) out.push_back(t->span);
  return out;
}

// T must be one of the alternatives of the item's variant, such as Item::Line or Item::Arc;
// another type does not compile.
template <class T>
std::vector<T> all_of(const Page& page) {
  std::vector<T> out;
  for (const Item& item : page.items)
    if (const auto* v = std::get_if<T>(&item.item)) out.push_back(*v);
  return out;
}

// The root is positioned: it is one block at the content area's corner
// (36, 36).
TEST(LayoutDraw, CaptionsTakeTheirShareOfTheField) {
  const Form form = laid_out(
      parsed("<field name='a' x='10pt' y='10pt' w='200pt' h='20pt'><caption reserve='40pt'><value><text>Name</text>"
             "</value></caption></field>"
             "<field name='b' x='10pt' y='100pt' w='200pt' h='20pt'><caption placement='top' reserve='30pt'><value>"
             "<text>Above</text></value></caption></field>"));
  const auto widgets = widgets_of(form);
  // Field b has no widget: its caption reserves 30 points at the top of a field only 20 high,
  // which leaves no room. The caption is still drawn, as the texts below show.
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(form.widgets, 1u);
  const Widget& w = *widgets[0];
  // The left caption's 40 points come off the widget: x is 36 + 10 + 40 = 86 and the width 200 -
  // 40 = 160. The height stays at 20.
  EXPECT_EQ((std::vector<double>{w.x, w.y, w.w, w.h}), (std::vector<double>{86, 46, 160, 20}));
  EXPECT_EQ(w.name, "a");
  EXPECT_EQ(w.som, "form1[0].a[0]");
  EXPECT_TRUE(std::holds_alternative<WidgetKind::Text>(w.kind.kind));
  EXPECT_EQ(w.border, WidgetBorder{});
  std::vector<std::string> texts;
  for (const auto& s : spans_of(form.pages[0])) texts.push_back(s.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Name", "Above"}));
}

// The first item is the value that means "on" and the second the one that means "off". Data that
// equals neither, such as "0", leaves the box unticked.
TEST(LayoutDraw, CheckBoxesAndTheirData) {
  const model::Template t = parsed(
      "<field name='c' w='100pt' h='20pt'><ui><checkButton size='12pt'/></ui><para vAlign='middle'/>"
      "<items><text>Y</text><text>N</text></items></field>");
  for (const auto& [value, on] :
       std::vector<std::pair<std::string, bool>>{{"off", false}, {"0", false}, {" Y ", true}, {"N", false}}) {
    const data::DataNode data = datasets("<c>" + value + "</c>");
    const Form form = laid_out(t, &data);
    const auto widgets = widgets_of(form);
    ASSERT_EQ(widgets.size(), 1u);
    const Widget& w = *widgets[0];
    // The data " Y " has to match the item after trimming, and the widget then holds the item's
    // text without the blanks. An unticked box has no value at all, not "N".
    EXPECT_EQ(w.value, on ? std::optional<std::string>("Y") : std::nullopt) << value;
    // The widget is the 12-point box and not the whole field. It is centred in the height of 20,
    // so y is 36 + (20 - 12) / 2 = 40.
    EXPECT_EQ((std::vector<double>{w.x, w.y, w.w, w.h}), (std::vector<double>{36, 40, 12, 12}));
    EXPECT_EQ(w.kind.kind, (decltype(w.kind.kind){WidgetKind::CheckBox{"Y", false}}));
    EXPECT_EQ(w.states, (std::vector<std::string>{"Y", "N"}));
    // The template gives no border, so the check box gets the one that widget_border makes for a
    // null border with its second argument true.
    EXPECT_EQ(w.border, (WidgetBorder{model::Color{0, 0, 0}, model::Color{1, 1, 1}, 0.5, 1}));
  }
}

// The buttons have no items of their own, so their "on" values are their positions in the group,
// counted from 1. The data belongs to the group: <g>2</g> selects the second field, and the others
// stay without a value.
TEST(LayoutDraw, ExclusionGroupsMakeRadioButtons) {
  const model::Template t = parsed(
      "<exclGroup name='g' layout='tb'><assist><toolTip>Pick one</toolTip></assist>"
      "<field name='a' h='15pt'><ui><checkButton/></ui></field>"
      "<field name='b' h='15pt'><ui><checkButton/></ui><assist><toolTip>Second</toolTip></assist></field>"
      "<field name='c' h='15pt'><ui><checkButton/></ui></field></exclGroup>",
      "layout='tb'");
  const data::DataNode data = datasets("<g>2</g>");
  const Form form = laid_out(t, &data);
  const auto widgets = widgets_of(form);
  ASSERT_EQ(widgets.size(), 3u);
  // A button's own tooltip wins; the first and third have none and take the group's.
  const std::vector<std::string> tips = {"Pick one", "Second", "Pick one"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Widget& w = *widgets[i];
    const std::string on = std::to_string(i + 1);
    // The three widgets carry the group's name "g", which ties them together as one choice. The
    // field's own name still shows in the som path.
    EXPECT_EQ(w.kind.kind, (decltype(w.kind.kind){WidgetKind::Radio{"g", on, false}}));
    EXPECT_EQ(w.states, std::vector<std::string>{on});
    EXPECT_EQ(w.value, i == 1 ? std::optional<std::string>("2") : std::nullopt);
    EXPECT_EQ(w.tooltip, tips[i]);
    EXPECT_EQ(w.y, 36 + 15.0 * i);
  }
  EXPECT_EQ(widgets[0]->som, "form1[0].g[0].a[0]");
}

// The fields stand one below the other, so the widgets come in the order of the template: date,
// choice, password, signature.
TEST(LayoutDraw, WidgetKindsAndTheirValues) {
  const model::Template t = parsed(
      "<field name='d' h='20pt'><ui><dateTimeEdit/><picture>date{DD.MM.YYYY}</picture></ui></field>"
      "<field name='k' h='20pt'><ui><choiceList open='always'/></ui><items><text>One</text><text>Two</text>"
      "</items><items save='1'><text>1</text></items><value><text>Two</text></value></field>"
      "<field name='p' h='20pt' access='readOnly'><ui><passwordEdit/></ui><value><text> secret </text></value>"
      "</field>"
      "<field name='s' h='20pt'><ui><signature/></ui></field>",
      "layout='tb'");
  const data::DataNode data = datasets("<d>2024-03-05</d><k>One</k>");
  const Form form = laid_out(t, &data);
  const auto w = widgets_of(form);
  ASSERT_EQ(w.size(), 4u);
  // The picture clause becomes a bare lower-case pattern, and the ISO date from the data is
  // written with it.
  EXPECT_EQ(w[0]->kind.kind, (decltype(w[0]->kind.kind){WidgetKind::Date{"dd.mm.yyyy"}}));
  EXPECT_EQ(w[0]->value, "05.03.2024");
  // The save list is shorter than the list shown. "One" is paired with "1", while "Two" has no
  // partner and stands for itself.
  EXPECT_EQ(w[1]->kind.kind,
            (decltype(w[1]->kind.kind){WidgetKind::Choice{{{"1", "One"}, {"Two", "Two"}}, true, false, false}}));
  // The data holds the shown text "One", which is translated to its saved value "1". The default
  // comes from the template and not from the data; "Two" stays as it is.
  EXPECT_EQ(w[1]->value, "1");
  EXPECT_EQ(w[1]->default_value, "Two");
  EXPECT_TRUE(std::holds_alternative<WidgetKind::Password>(w[2]->kind.kind));
  // The data has no entry for p, so the template's value is used, without its outer blanks.
  EXPECT_EQ(w[2]->value, "secret");
  EXPECT_TRUE(w[2]->read_only);
  EXPECT_TRUE(std::holds_alternative<WidgetKind::Signature>(w[3]->kind.kind));
  EXPECT_EQ(w[3]->value, std::nullopt);
}

// A click script becomes a built-in action only when the known call is all it does; blanks and
// semicolons after it don't count. With another statement in front, the whole text is kept as a
// script, since a plain Print would lose the a(). A launchURL whose address is not a quoted string
// yields no action at all, not even a script.
TEST(LayoutDraw, ButtonActionsFromTheClickScript) {
  const std::vector<std::pair<std::string, std::optional<Action>>> cases = {
      {"xfa.host.print();", Action{Action::Print{}}},
      {"app.execMenuItem(\"Save\")", Action{Action::SaveAs{}}},
      {"xfa.host.resetData()  ;; ", Action{Action::ResetForm{}}},
      {"a(); xfa.host.print()", Action{Action::Script{"a(); xfa.host.print()"}}},
      {"a()\nxfa.host.print()", Action{Action::Script{"a()\nxfa.host.print()"}}},
      {"app.launchURL(\"http://example.com/x\", true);", Action{Action::OpenUrl{"http://example.com/x"}}},
      {"app.launchURL(address)", std::nullopt},
      {"doSomething()", Action{Action::Script{"doSomething()"}}},
  };
  std::string content;
  for (const auto& [script, action] : cases)
    content += fmt::format(
        "<field name='b' h='20pt'><ui><button/></ui><caption><value><text> Go </text></value></caption>"
        "<event activity='click'><script contentType='application/x-javascript'>{}</script></event></field>",
        script);
  const Form form = laid_out(parsed(content, "layout='tb'"));
  const auto widgets = widgets_of(form);
  ASSERT_EQ(widgets.size(), cases.size());
  // Widgets and cases pair up by index because the fields are stacked in the order of the cases.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(widgets[i]->action, cases[i].second) << cases[i].first;
    EXPECT_EQ(widgets[i]->kind.kind, (decltype(widgets[i]->kind.kind){WidgetKind::Button{"Go"}}));
  }
  // The eight fields share the name "b" under the same parent. Later ones get a number, so that
  // each is a widget of its own.
  EXPECT_EQ(widgets[1]->name, "b_1");
}

// Calls the Layouter directly, so the box can be given exactly. The sizes of the spans tell how
// far the text was shrunk from its 10 points.
TEST(LayoutDraw, ValueTextShrinksToFit) {
  const model::Template t;
  Layouter l(t, nullptr);
  // draw_value_text adds its items to the last page, so there must be one before the first call.
  l.pages.emplace_back();
  auto sizes = [&](std::string_view text, double h) {
    // The same page serves each call; without the clearing, spans of earlier texts would be
    // counted again.
    l.pages.back().items.clear();
    model::Value value;
    value.content = model::Value::Text{std::string(text)};
    EXPECT_TRUE(l.draw_value_text(value, {10, 10, 200, h}, Ctx{}));
    std::vector<double> out;
    for (const auto& s : spans_of(l.pages.back())) out.push_back(s.size);
    return out;
  };
  // Two lines of 11.5 in 21 points: 95 percent.
  EXPECT_EQ(sizes("one\ntwo", 21), (std::vector<double>{9.5, 9.5}));
  // Two lines take 23 points and are still accepted in 22, but not in 21. So the fit allows a
  // small overflow, of at least one point and less than two.
  EXPECT_EQ(sizes("one\ntwo", 22), (std::vector<double>{10, 10}));
  // Far too much: 70 percent at most.
  EXPECT_EQ(sizes("1\n2\n3\n4\n5\n6\n7\n8", 20), std::vector<double>(8, 7));
  // Under 4 points high: never shrunk.
  EXPECT_EQ(sizes("1\n2\n3", 3.5), std::vector<double>(3, 10));
}

// Runs two drawing helpers without a template: one fits a picture into a box, the other turns a
// block of spans into text and underline items.
TEST(LayoutDraw, PicturesAndUnderlines) {
  const model::Template t;
  Layouter l(t, nullptr);
  l.pages.emplace_back();
  auto png = platform::base64_decode(kPng200x100);
  ASSERT_TRUE(png);
  // The bytes are a header without pixel data. That is enough, as layout needs the picture's
  // dimensions and does not decode its pixels.
  ASSERT_TRUE(l.draw_image(std::make_shared<const std::vector<std::uint8_t>>(*png), "image/png", {5, 6, 100, 100}));
  const auto image = std::get<Item::Image>(l.pages[0].items.at(0).item);
  // The picture is scaled to the box with its proportions kept: 200 x 100 in a box of 100 x 100
  // becomes 100 x 50. It sits at the top left corner and is not centred.
  EXPECT_EQ((std::vector<double>{image.x, image.y, image.w, image.h}), (std::vector<double>{5, 6, 100, 50}));
  EXPECT_EQ(image.content_type, "image/png");

  l.pages[0].items.clear();
  text::Span ten{"Under", 10, {}, text::Family::Serif, false, false, true, 10, 100};
  text::Span three{"x", 3, {}, text::Family::Sans, true, false, true, 50, 200};
  text::Span gap{"  ", 10, {}, text::Family::Mono, false, false, true, 60, 300};
  ASSERT_TRUE(l.push_block({ten, three, gap}));
  const auto lines = all_of<Item::Line>(l.pages[0]);
  ASSERT_EQ(lines.size(), 3u);
  // The line lies one point below the baseline at 100 and is level, with y1 equal to y2.
  EXPECT_EQ((std::vector<double>{lines[0].x1, lines[0].y1, lines[0].y2}), (std::vector<double>{10, 101, 101}));
  EXPECT_DOUBLE_EQ(lines[0].x2 - lines[0].x1, text::width("Under", text::Family::Serif, false, false, 10));
  EXPECT_DOUBLE_EQ(lines[0].width, 0.6);
  // Size 10 gives a line of 0.6 and size 3 one of 0.3, not 0.18: thickness doesn't simply follow
  // the size, so small text keeps a visible line.
  EXPECT_DOUBLE_EQ(lines[1].width, 0.3);
  // Two blanks in the fixed-width family take 6 points each at size 10.
  EXPECT_DOUBLE_EQ(lines[2].x2 - lines[2].x1, 12);
  // The blank span keeps its underline but is no text item.
  EXPECT_EQ(spans_of(l.pages[0]).size(), 2u);
}

TEST(LayoutDraw, ArcsInTheirContentBox) {
  const Form form = laid_out(
      parsed("<draw x='0pt' y='0pt' w='100pt' h='40pt'><value><arc circular='1'/></value></draw>"
             "<draw x='0pt' y='100pt' w='80pt' h='40pt'><margin leftInset='10pt'/><value><arc startAngle='450' "
             "sweepAngle='-720'><edge thickness='4pt' stroke='dashed'/><fill/></arc></value></draw>"
             "<draw x='0pt' y='200pt' w='80pt' h='40pt'><value><arc sweepAngle='x'><edge presence='hidden'/></arc>"
             "</value></draw>"
             "<draw x='0pt' y='300pt' w='80pt' h='40pt'><value><arc sweepAngle='0'/></value></draw>"));
  const auto arcs = all_of<Item::Arc>(form.pages.at(0));
  // Four draws, two arcs: the third has a hidden edge and no fill, and the fourth sweeps nothing.
  ASSERT_EQ(arcs.size(), 2u);
  // A circle of the smaller side, centred, less half the default edge.
  EXPECT_EQ((std::vector<double>{arcs[0].x, arcs[0].y, arcs[0].w, arcs[0].h, arcs[0].start, arcs[0].sweep}),
            (std::vector<double>{36 + 30.25, 36.25, 39.5, 39.5, 0, 360}));
  EXPECT_EQ(arcs[0].width, 0.5);
  EXPECT_FALSE(arcs[0].fill);
  // Within the margins; the start taken modulo a turn, the sweep at most one
  // turn either way; a white fill without a colour.
  EXPECT_EQ((std::vector<double>{arcs[1].x, arcs[1].y, arcs[1].w, arcs[1].h, arcs[1].start, arcs[1].sweep}),
            (std::vector<double>{36 + 12, 136 + 2, 66, 36, 90, -360}));
  EXPECT_TRUE(arcs[1].dashed);
  EXPECT_EQ(arcs[1].fill, (model::Color{1, 1, 1}));
  // Neither edge nor fill, or no sweep: nothing is drawn.
}

// The header refers by id to two hidden fields whose scripts ask for the page and the page count.
// The page number must be worked out anew for each page, and the count is known only once the
// whole body has been laid out.
TEST(LayoutDraw, PageNumberAndCountInPageContent) {
  const std::string page_area =
      "<pageSet><pageArea name='P'><occur max='-1'/><contentArea x='36pt' y='36pt' w='540pt' h='720pt'/>"
      "<field name='pn' id='pn' presence='hidden'><event activity='ready'><script>this.rawValue = "
      "xfa.layout.page(this)</script></event></field>"
      "<field name='pc' id='pc' presence='hidden'><event activity='ready'><script>this.rawValue = "
      "xfa.layout.pageCount()</script></event></field>"
      "<draw x='36pt' y='0pt' w='300pt' h='20pt'><value><exData contentType='text/html'>"
      "<body xmlns='http://www.w3.org/1999/xhtml' xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><p>Page "
      "<span xfa:embed='#pn'/> of <span xfa:embed='#pc'/></p></body></exData></value></draw></pageArea></pageSet>";
  std::string content;
  // A draw of 700 points fills most of the 720-point content area, so a second never fits beside
  // it on the same page: three draws make three pages.
  for (int i = 0; i < 3; ++i) content += "<draw w='100pt' h='700pt'><value><text>body</text></value></draw>";
  const Form form = laid_out(parsed(page_area + content, "layout='tb'"));
  ASSERT_EQ(form.pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The embedded values may split the line into several spans, so the pieces are joined before
    // comparing.
    std::string header;
    for (const auto& s : spans_of(form.pages[i]))
      if (s.y < 36) header += s.text;
    EXPECT_EQ(header, fmt::format("Page {} of 3", i + 1));
  }
}

// Fields that can't become widgets show their value as a picture or text, or stay blank. The
// warnings tell the user what was left out or reduced.
TEST(LayoutDraw, FieldsThatShowWhatTheyHoldAndWarn) {
  const std::string png(kPng200x100);
  const model::Template t = parsed(
      "<field name='pic1' w='100pt' h='100pt'><ui><imageEdit/></ui></field>"
      "<field name='pic2' w='100pt' h='100pt'><ui><imageEdit/></ui></field>"
      "<field name='pic3' y='200pt' w='100pt' h='100pt'><ui><imageEdit/></ui></field>"
      "<field name='code' y='400pt' w='100pt' h='20pt'><ui><barcode/></ui><value><text>12345</text></value>"
      "</field>"
      "<field name='odd' w='100pt' h='20pt'><ui><paint/></ui></field>"
      "<field name='fixed' y='500pt' w='100pt' h='20pt' access='nonInteractive'><value><text>shown</text>"
      "</value></field>");
  // The breaks and blanks inside the Base64 text are deliberate: they must be skipped when
  // decoding, or pic3 would be refused as pic1 is.
  const data::DataNode data = datasets("<pic1>***</pic1><pic2>aGVs\nbG8=</pic2><pic3>" + png.substr(0, 20) + "\n " +
                                       png.substr(20) + "</pic3><code>67890</code>");
  const Form form = laid_out(t, &data);
  EXPECT_EQ(form.widgets, 0u);
  // Warnings come in the order in which the fields are met. The general one about image fields
  // appears once although there are three such fields, while those about bad data name their
  // field.
  EXPECT_EQ(form.warnings, (std::vector<std::string>{
                               "pic1: the data holds no readable picture (not base64) and is left out",
                               "image fields show their picture; a new picture can't be chosen yet",
                               "pic2: the picture in the data is not a JPEG, PNG or GIF and is left out",
                               "barcode fields show their value as text, not as bars",
                               "a field of an unknown kind is left blank",
                           }));
  const auto images = all_of<Item::Image>(form.pages[0]);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ((std::vector<double>{images[0].x, images[0].y, images[0].w, images[0].h}),
            (std::vector<double>{36, 236, 100, 50}));
  // The data gives no content type, so it stays empty; the picture was recognised by its bytes.
  EXPECT_EQ(images[0].content_type, "");
  const auto spans = spans_of(form.pages[0]);
  ASSERT_EQ(spans.size(), 2u);
  // The value from the data replaces the template's 12345.
  EXPECT_EQ(spans[0].text, "67890");
  EXPECT_GT(spans[0].x, 36 + 20);  // centred
  EXPECT_EQ(spans[1].text, "shown");

  // A growable text longer than a page is shown across pages, not edited.
  std::string lines;
  // At 11.5 points a line, 100 lines take 1150 points, more than the 720 of one page and less than
  // two.
  for (int i = 0; i < 100; ++i) lines += fmt::format("line {}\n", i);
  const Form notes =
      laid_out(parsed("<field name='notes' w='300pt'><ui><textEdit multiLine='1'/></ui><value><text>" + lines +
                          "</text></value>"
                          "</field>",
                      "layout='tb'"));
  EXPECT_EQ(notes.widgets, 0u);
  EXPECT_EQ(notes.warnings, std::vector<std::string>{"notes: its text is longer than a page; it is shown across pages "
                                                     "and can't be edited here"});
  ASSERT_EQ(notes.pages.size(), 2u);
  std::size_t shown = 0;
  for (const Page& page : notes.pages) shown += spans_of(page).size();
  // No line is lost or doubled at the page break, and the line break at the end of the text adds
  // no empty span.
  EXPECT_EQ(shown, 100u);
}

// Covers what the layout entry does around the drawing: the default page, a root that is hidden,
// and the page count filled in at the end.
TEST(LayoutDriver, PagesPlaceholderAndHiddenRoot) {
  // No page set: letter pages with 36-point margins.
  const Form plain = laid_out(parsed("<draw w='100pt' h='20pt'><value><text>x</text></value></draw>", "layout='tb'"));
  ASSERT_EQ(plain.pages.size(), 1u);
  EXPECT_EQ(plain.pages[0].width, 612);
  EXPECT_EQ(plain.pages[0].height, 792);
  EXPECT_EQ(spans_of(plain.pages[0]).at(0).x, 36);

  const Form hidden =
      laid_out(parsed("<draw w='100pt' h='20pt'><value><text>x</text></value></draw>", "presence='hidden'"));
  // A hidden root still yields one page, so that a form has a page to show even with nothing on
  // it.
  ASSERT_EQ(hidden.pages.size(), 1u);
  EXPECT_TRUE(hidden.pages[0].items.empty());

  // The placeholder becomes the number of pages, wherever it stands.
  std::string content =
      "<draw w='300pt' h='700pt'><value><text>Page 3 of \xEE\x80\x80 and \xEE\x80\x80</text></value>"
      "</draw>";
  // With the first draw these make twelve blocks of 700 points, one to a page. A count of two
  // digits shows that the three-byte placeholder, U+E000 in UTF-8, is replaced as a whole, both
  // times it occurs.
  for (int i = 0; i < 11; ++i) content += "<draw w='100pt' h='700pt'><value><text>more</text></value></draw>";
  const Form twelve = laid_out(parsed(content, "layout='tb'"));
  ASSERT_EQ(twelve.pages.size(), 12u);
  EXPECT_EQ(spans_of(twelve.pages[0]).at(0).text, "Page 3 of 12 and 12");
  const Form one =
      laid_out(parsed("<draw w='300pt' h='20pt'><value><text>of \xEE\x80\x80</text></value></draw>", "layout='tb'"));
  EXPECT_EQ(spans_of(one.pages[0]).at(0).text, "of 1");
}

// The walk goes into nested subforms and lets a later field overwrite an earlier one with the same
// id, so "second" wins from one level down.
TEST(LayoutDriver, ValuesByIdKeepTheLaterField) {
  const model::Template t = parsed(
      "<field id='x'><value><text>first</text></value></field><subform><field id='x'><value><text>second"
      "</text></value></field></subform><field id='y'><value><integer>3</integer></value></field>");
  std::unordered_map<std::string, std::string> values;
  std::vector<model::Node> root;
  root.emplace_back(t.root);
  collect_values(root, values, 0);
  EXPECT_EQ(values.at("x"), "second");
  // Only the presence is tested: a value that is not text has to be collected as well.
  EXPECT_EQ(values.count("y"), 1u);
}

// The word date and its braces are dropped, letters become lower case and E counts as a day
// letter, so EEE becomes ddd. A picture that is missing, holds a quote or has a closing brace
// without an opening one falls back to yyyy-mm-dd.
TEST(LayoutDriver, DatePatterns) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"date{MM/DD/YYYY}", "mm/dd/yyyy"}, {"DATE{MM/DD/YYYY}", "mm/dd/yyyy"},
      {"DD.MM.YYYY", "dd.mm.yyyy"},       {"EEE, MMM D, YYYY", "ddd, mmm d, yyyy"},
      {"date{yyyy-MM-dd}", "yyyy-mm-dd"}, {"MM/DD/YYYY}", "yyyy-mm-dd"},
      {" {  YYYY-MM } ", "yyyy-mm"},      {"{MM\"DD}", "yyyy-mm-dd"},
      {std::nullopt, "yyyy-mm-dd"},
  };
  for (const auto& [picture, pattern] : cases)
    EXPECT_EQ(date_pattern(picture ? std::optional<std::string_view>(*picture) : std::nullopt), pattern)
        << picture.value_or("(none)");
}

// A widget has one colour, width and style for its whole border, while the template gives four
// edges. These cases fix how the four are reduced to one.
TEST(LayoutDriver, WidgetBorders) {
  const model::Color red{1, 0, 0};
  const model::Color blue{0, 0, 1};
  auto border = [&](std::array<double, 4> thickness) {
    model::Border b;
    for (std::size_t i = 0; i < 4; ++i) {
      b.edges[i].thickness = thickness[i];
      // The bottom edge, index 2, is the only red one, so the resulting colour tells which edge
      // was taken.
      b.edges[i].color = i == 2 ? red : blue;
    }
    b.fill = model::Color{0.5, 0.5, 0.5};
    return b;
  };
  EXPECT_EQ(widget_border(nullptr, false), WidgetBorder{});
  EXPECT_EQ(widget_border(nullptr, true), (WidgetBorder{model::Color{0, 0, 0}, model::Color{1, 1, 1}, 0.5, 1}));
  const model::Border bottom = border({0, 0, 2, 0});
  // The bottom edge alone gives style 2; the left edge alone, further down, gives 1 like an
  // ordinary border.
  EXPECT_EQ(widget_border(&bottom, false), (WidgetBorder{red, model::Color{0.5, 0.5, 0.5}, 2, 2}));
  const model::Border thick = border({20, 1, 1, 1});
  // Widths are kept between 0.1 and 12: here 20 is cut to 12, and below 0.01 is raised to 0.1.
  EXPECT_EQ(widget_border(&thick, false).width, 12);
  const model::Border thin = border({0.01, 0, 0, 0});
  EXPECT_EQ(widget_border(&thin, false).width, 0.1);
  const model::Border left = border({0, 0, 0, 3});
  EXPECT_EQ(widget_border(&left, false).style, 1);
  const model::Border none = border({0, 0, 0, 0});
  // A border without visible edges keeps its fill. The true argument changes nothing here, because
  // its black and white default applies only when there is no border at all.
  EXPECT_EQ(widget_border(&none, true), (WidgetBorder{std::nullopt, model::Color{0.5, 0.5, 0.5}, 0.5, 0}));
  model::Border hidden = border({1, 1, 1, 1});
  hidden.presence = model::Presence::Hidden;
  // A hidden border loses its fill too, unlike one whose edges merely have no thickness.
  EXPECT_EQ(widget_border(&hidden, false), (WidgetBorder{std::nullopt, std::nullopt, 0.5, 0}));
  model::Border hidden_top = border({1, 0, 1, 0});
  hidden_top.edges[0].presence = model::Presence::Invisible;
  // An invisible edge counts as absent even with a thickness, so just the bottom one remains and
  // the style is 2.
  EXPECT_EQ(widget_border(&hidden_top, false).style, 2);
}

}  // namespace
}  // namespace tavrel::xfa::layout
