// Fields with their widgets, choice lists and scripts, values of every kind
// with their warnings, rich text, and the saved values of choice lists.
#include <gtest/gtest.h>

#include "platform/base64.h"
#include "show.h"
#include "xfa/parse.h"
#include "xfa/parse_rich.h"

namespace tavrel::xfa::parse {
namespace {

using testing::Row;
using testing::show;

// The field read from `xml` with `warnings` already collected; what
// `part` shows of it, then the warnings added.
std::string field_of(std::string_view xml, const std::function<std::string(const model::Field&)>& part,
                     std::size_t warnings = 0) {
  // Malformed XML comes back as the error's own text, so a bad row fails by showing that text
  // beside the expected one, and nothing is read from a document that did not parse.
  auto doc = xml::parse(xml, kTemplateNodes);
  if (!doc) return doc.error().display();
  Context ctx;
  // Filling the context beforehand lets a row stand close to the warning limit: with 100 entries
  // the long choice list adds nothing, with 99 it adds its one warning. The word itself is never
  // compared, because the loop below starts after these entries.
  ctx.warnings.resize(warnings, "earlier");
  const model::Field f = parse_field(doc->root(), ctx);
  std::string out = part(f);
  // New warnings follow the shown part in the order they were added, each behind " / ". A row that
  // expects no such tail therefore also checks that reading the field raised no warning.
  for (std::size_t i = warnings; i < ctx.warnings.size(); ++i) out += " / " + ctx.warnings[i];
  return out;
}

// The enumerator's number is the index into the array, so the names must stand in the order of
// model::UiKind and cover it. With eleven names the number must lie from 0 to 10; an enumerator
// inserted in the middle needs its name at the same place, or later kinds print under a wrong
// name.
std::string kind_name(model::UiKind k) {
  constexpr const char* names[] = {"textEdit",  "numericEdit", "dateTimeEdit", "checkButton",  "choiceList", "button",
                                   "signature", "imageEdit",   "barcode",      "passwordEdit", "other"};
  return names[static_cast<int>(k)];
}

std::string widget(const model::Field& f) {
  return fmt::format("{} border {} margin {} mark {} round {} multi {}", kind_name(f.kind), f.ui_border ? "yes" : "no",
                     show(f.ui_margin), show(f.mark_size), f.round, f.multi_line);
}

// Shows the displayed items, then the saved values, each list in its own brackets. The comma
// depends on the text gathered so far, so {"One", ""} shows as "One," while an empty item at the
// very start leaves no mark. bound_lists separates by index instead, because its lists do begin
// with empty items.
std::string lists(const model::Field& f) {
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
  };
  return fmt::format("[{}] [{}]", join(f.items), join(f.save_items));
}

std::string value_of(const model::Field& f) { return show(f.value); }

// The texts count from 0, so the text of an item is also its position. A list cut to 1,000 must
// then end in "999", which shows that the cut drops the tail and not the head.
std::string items(int n, std::string_view attrs = "") {
  std::string out = fmt::format("<items {}>", attrs);
  for (int i = 0; i < n; ++i) out += fmt::format("<text>{}</text>", i);
  return out + "</items>";
}

// The data goes into the XML as it is, without escaping, so callers pass only text free of markup,
// such as Base64 or plain letters.
std::string image(std::string_view attrs, std::string_view data) {
  return fmt::format("<field><value><image {}>{}</image></value></field>", attrs, data);
}

// Gives activity, language and text with colons between, or "none" for an absent script. Both
// activity and text are dereferenced, so a script that is present must carry them; calculate and
// validate scripts show those words as their activity. Whatever is not JavaScript prints as
// formcalc.
std::string script_text(const std::optional<model::Script>& s) {
  if (!s) return "none";
  return fmt::format("{}:{}:{}", *s->activity, s->language == model::ScriptLanguage::JavaScript ? "js" : "formcalc",
                     *s->text);
}

TEST(XfaField, WidgetsAndAttributes) {
  const std::vector<Row> rows = {
      {"a round check button of 10 points",
       [] { return field_of("<field><ui><checkButton shape='round' size='10pt'/></ui></field>", widget); },
       "checkButton border no margin 0 0 0 0 mark 10 round true multi false"},
      {"ui holding only a picture",
       [] {
         // The picture is no widget: the kind stays textEdit, as for a field without any ui, while
         // the picture's text is still read, with the blanks around it removed.
         return field_of("<field><ui><picture> date{MM/DD/YYYY} </picture></ui></field>",
                         [](const model::Field& f) { return widget(f) + " " + f.picture.value_or("-"); });
       },
       "textEdit border no margin 0 0 0 0 mark none round false multi false date{MM/DD/YYYY}"},
      {"an unexpected widget still has its border and margin read",
       [] {
         // The extras element is passed over and the unknown fancyEdit after it is taken as the
         // widget. Its kind becomes other, yet border, margin and multiLine are read as for a
         // known widget; insets that are not given count as 0.
         return field_of(
             "<field><ui><extras/><fancyEdit multiLine='true'><border/><margin topInset='2'/></fancyEdit>"
             "</ui></field>",
             widget);
       },
       "other border yes margin 2 0 0 0 mark none round false multi true"},
      {"no ui", [] { return field_of("<field/>", widget); },
       "textEdit border no margin 0 0 0 0 mark none round false multi false"},
      {"a size of 0 and a shape that is not round",
       [] { return field_of("<field><ui><checkButton size='0' shape='square' multiLine='1'/></ui></field>", widget); },
       "checkButton border no margin 0 0 0 0 mark none round false multi true"},
      {"maxChars 0, -3, +12 and 99999999999",
       [] {
         // A limit must be positive to count: 0 and -3 give none. Blanks around the number and a
         // plus sign are accepted, so " +12 " gives 12. 99999999999 does not fit 32 bits and gives
         // none, not a clamped limit.
         std::string out;
         for (std::string_view v : {"0", "-3", " +12 ", "99999999999"})
           out += field_of(fmt::format("<field><value><text maxChars='{}'/></value></field>", v),
                           [](const model::Field& f) { return f.max_chars ? std::to_string(*f.max_chars) : "none"; }) +
                  " ";
         return out;
       },
       "none none 12 none "},
      {"a decimal value makes the field numeric, its text not trimmed",
       [] {
         // The kind of value counts here as well as the widget: the widget is a textEdit, yet the
         // decimal child makes the field numeric. The blanks around 1.50 stay in the value.
         return field_of("<field><ui><textEdit/></ui><value><decimal> 1.50 </decimal></value></field>",
                         [](const model::Field& f) { return fmt::format("{} {}", f.numeric, show(f.value)); });
       },
       "true text[ 1.50 ]"},
      {"a numeric widget is numeric",
       [] {
         return field_of("<field><ui><numericEdit/></ui></field>",
                         [](const model::Field& f) { return fmt::format("{}", f.numeric); });
       },
       "true"},
      {"access is exact; tool tip and picture trimmed, blank ones absent",
       [] {
         // The first number in each group is the access enumerator: readOnly is 1 and
         // nonInteractive is 3, while " protected" with its leading blank matches nothing and
         // gives 0. Tool tips and pictures are treated differently: they are trimmed, and one that
         // is blank after that counts as absent, shown as "-".
         std::string out;
         for (std::string_view xml :
              {"<field access='readOnly'><assist><toolTip> Tip </toolTip></assist></field>",
               "<field access=' protected'><assist><toolTip>  </toolTip></assist><ui><picture> </picture></ui></field>",
               "<field access='nonInteractive'/>"})
           out += field_of(xml, [](const model::Field& f) {
             return fmt::format("{} {} {}; ", static_cast<int>(f.access), f.tool_tip.value_or("-"),
                                f.picture.value_or("-"));
           });
         return out;
       },
       "1 Tip -; 0 - -; 3 - -; "},
      {"choice list behaviour",
       [] {
         // Three digits per field: list_open, multi_select, text_entry. multiSelect sets the first
         // two, always only the first, userControl neither. textEntry accepts "true" and "1" but
         // not "yes". The last field is a textEdit with the same attributes and gives 000, so they
         // count only on a choice list.
         std::string out;
         for (std::string_view ui :
              {"<choiceList open='multiSelect' textEntry='true'/>", "<choiceList open='always' textEntry='yes'/>",
               "<choiceList open='userControl' textEntry='1'/>", "<textEdit open='always' textEntry='1'/>"})
           out += field_of(fmt::format("<field><ui>{}</ui></field>", ui), [](const model::Field& f) {
             return fmt::format("{}{}{} ", int(f.list_open), int(f.multi_select), int(f.text_entry));
           });
         return out;
       },
       "111 100 001 000 "},
      {"caption",
       [] {
         // A negative reserve gives none, and the presence is trimmed before it is matched, so "
         // hidden " still hides. Font and paragraph settings inside the caption end up in the
         // caption's own font and para. The lambda dereferences the caption, which has to be
         // present.
         return field_of(
             "<field><caption placement='top' reserve='-1' presence=' hidden '><value><text>Name</text></value>"
             "<font weight='bold'/><para hAlign='right'/></caption></field>",
             [](const model::Field& f) {
               const model::Caption& c = *f.caption;
               return fmt::format("{} {} {} {} {} {}", static_cast<int>(c.placement), show(c.reserve), show(c.presence),
                                  show(c.value), show(c.font.bold), show(c.para.h_align));
             });
       },
       "2 none hidden text[Name] yes right"},
      {"caption placement is exact, reserve 0 kept",
       [] {
         // Unlike presence, placement is compared without trimming: " top" gives 0 and not the 2
         // that "top" gives in the row above. A reserve of 0 is a real setting and must stay apart
         // from an absent one.
         return field_of("<field><caption placement=' top' reserve='0'/></field>", [](const model::Field& f) {
           return fmt::format("{} {}", static_cast<int>(f.caption->placement), show(f.caption->reserve));
         });
       },
       "0 0"},
  };
  testing::check_rows(rows);
}

TEST(XfaField, ChoiceLists) {
  // Built once and shared by the rows that capture it by reference; they run before this function
  // returns, while the text still exists.
  const std::string big = "<field name='big'><ui><choiceList/></ui>" + items(1'500) + "</field>";
  const std::vector<Row> rows = {
      {"one list marked for saving and nothing else is the displayed list",
       [] { return field_of("<field><items save='1'><text>a</text><text>b</text></items></field>", lists); },
       "[a,b] []"},
      {"a hidden second list gives the saved values",
       [] {
         // An empty text element stays in the list as an empty item. Dropping it would shift the
         // pairing by position: here One goes with 1 and the empty text with 2. Item elements need
         // not be text; integer children are read the same way.
         return field_of(
             "<field><items><text>One</text><text/></items><items presence='hidden'><integer>1</integer>"
             "<integer>2</integer></items></field>",
             lists);
       },
       "[One,] [1,2]"},
      {"the saved list may come first; only the first of each kind counts",
       [] {
         // The save mark must be exactly "1": " 1" does not match, so the list holding d is the
         // displayed one. The lists holding x and t come after one of their kind and are ignored.
         return field_of(
             "<field><items save='1'><text>s</text></items><items save=' 1'><text>d</text></items>"
             "<items><text>x</text></items><items save='1'><text>t</text></items></field>",
             lists);
       },
       "[d] [s]"},
      {"1,500 items keep 1,000 and add one warning",
       [&] {
         // Item 0 is still first and 999 last, so the first 1,000 are kept in order. The warning
         // uses the field's name to point at the list.
         return field_of(big, [](const model::Field& f) {
           return fmt::format("{} {} {}", f.items.size(), f.items.front(), f.items.back());
         });
       },
       "1000 0 999 / the choice list big has more than 1000 items; the rest are left out"},
      {"with 100 warnings already, none is added",
       [&] {
         // The items are cut to 1,000 although the warning is dropped: the limit on warnings
         // silences the message, not the cut.
         return field_of(
             big, [](const model::Field& f) { return std::to_string(f.items.size()); }, 100);
       },
       "1000"},
      {"with 99 warnings, one more",
       [&] {
         // The boundary of the same limit: the 100th warning still fits.
         return field_of(
             big, [](const model::Field& f) { return std::to_string(f.items.size()); }, 99);
       },
       "1000 / the choice list big has more than 1000 items; the rest are left out"},
      {"both lists cut: still one warning, for a field without a name",
       [] {
         // Both lists go over the limit, 1,001 and 1,200 items, but the warning belongs to the
         // field and not to the list, so it comes once. Without a name the wording changes to "a
         // choice list".
         return field_of("<field>" + items(1'001) + items(1'200, "save='1'") + "</field>", [](const model::Field& f) {
           return fmt::format("{} {}", f.items.size(), f.save_items.size());
         });
       },
       "1000 1000 / a choice list has more than 1000 items; the rest are left out"},
      {"exactly 1,000 items are not cut",
       [] {
         return field_of("<field>" + items(1'000) + "</field>",
                         [](const model::Field& f) { return std::to_string(f.items.size()); });
       },
       "1000"},
  };
  testing::check_rows(rows);
}

// The lists of the first field of a form whose template holds `fields` and
// whose datasets hold `datasets`, then the parse's warnings.
std::string bound_lists(std::string_view fields, std::string_view datasets) {
  // Goes through the whole parse and not parse_field, because items bound to data need the
  // template and the datasets together. The datasets text is placed directly under xfa:datasets,
  // so a list such as LOVFile can stand beside xfa:data and outside of it.
  const std::string xdp = fmt::format(
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1'>{}</subform></template><xfa:datasets "
      "xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'>{}</xfa:datasets></xdp:xdp>",
      fields, datasets);
  auto parsed = parse(xdp);
  if (!parsed) return parsed.error().display();
  const auto& children = parsed->model.root.children;
  // Only the first child of the form is shown. Further fields may follow to use up a shared
  // budget, but what they do shows only through the warnings.
  if (children.empty() || !children.front().field()) return "no field";
  const auto join = [](const std::vector<std::string>& v) {
    std::string out;
    // The comma goes by index, so an empty first item is visible: {"", "BC", "MB"} gives ",BC,MB".
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
    return out;
  };
  const model::Field& f = *children.front().field();
  std::string out = fmt::format("[{}] [{}]", join(f.items), join(f.save_items));
  for (const std::string& warning : parsed->warnings) out += " / " + warning;
  return out;
}

// The field is named k, the name the warnings in the rows below carry. Items written in the
// template come before the bind element, so a row can tell whether the binding replaced them or
// left them alone.
std::string list_field(std::string_view bind, std::string_view items = "") {
  return fmt::format("<field name='k'><ui><choiceList/></ui>{}{}</field>", items, bind);
}

// Kinds of a list like the filled forms' own: codes in an attribute, names as
// the text, in a list outside the data.
constexpr std::string_view kCodes =
    "<LOVFile><LOV><ProvinceList><Province lic=''/><Province lic='11'>BC</Province><Province lic='07'>MB"
    "</Province></ProvinceList></LOV></LOVFile><xfa:data><form1><k>11</k></form1></xfa:data>";

TEST(XfaField, ChoiceListsFromTheData) {
  // 1,500 sibling elements, each with its number in attribute c and as its text after a v. One
  // list goes over the limit of 1,000 items with them, and they are also what the budget row makes
  // its lists search.
  std::string wide = "<xfa:data><d>";
  for (int i = 0; i < 1'500; ++i) wide += fmt::format("<n c='{0}'>v{0}</n>", i);
  wide += "</d></xfa:data>";
  // 40 parents with 40 children give 1,600 matches, although no single element has more than 40
  // children. The limit therefore has to hold across the whole result and not per parent.
  std::string grid = "<xfa:data>";
  for (int i = 0; i < 40; ++i) {
    grid += "<a>";
    for (int j = 0; j < 40; ++j) grid += "<b>x</b>";
    grid += "</a>";
  }
  grid += "</xfa:data>";
  // Many lists that each look at every element of a wide list and find
  // nothing: the budget ends, the lists after it keep their own items.
  std::string many;
  // 1,400 lists that each look through the 1,500 children of d come to as many as 2.1 million
  // elements, more than the budget allows. Since nothing matches, the items written in the
  // template should survive whether or not a list was reached before the budget ended.
  for (int i = 0; i < 1'400; ++i)
    many += list_field("<bindItems ref='$data.d.none[*]'/>", "<items><text>own</text></items>");
  const std::vector<Row> rows = {
      {"codes in an attribute, names as text, a saved list left empty",
       [] {
         // The first Province has an empty code and no text and still gives an entry, hence the
         // leading comma in both lists. "$" as labelRef is the matched element itself, while
         // valueRef names its attribute. The code 07 keeps its leading zero, as values stay texts.
         return bound_lists(list_field("<bindItems ref='xfa.datasets.LOVFile.LOV.ProvinceList.Province[*]' "
                                       "labelRef='$' valueRef='lic'/>",
                                       "<items save='1'/>"),
                            kCodes);
       },
       "[,BC,MB] [,11,07]"},
      {"the datasets written with a leading !",
       [] {
         return bound_lists(list_field("<bindItems ref='!LOVFile.LOV.ProvinceList.Province[*]' valueRef='lic'/>"),
                            kCodes);
       },
       "[,BC,MB] [,11,07]"},
      {"label and value from child elements of records under the data",
       [] {
         // A label or value reference can name a child element as well as an attribute, and "name"
         // and "$.code" start from the same matched element. The order of the children does not
         // matter: code comes before name here.
         return bound_lists(list_field("<bindItems ref='$data.lists.kind[*]' labelRef='name' valueRef='$.code'/>"),
                            "<xfa:data><lists><kind><code>01</code><name>Married</name></kind><kind><code>02</code>"
                            "<name>Single</name></kind></lists></xfa:data>");
       },
       "[Married,Single] [01,02]"},
      {"without label and value references both are the text",
       [] {
         return bound_lists(list_field("<bindItems ref='$record.c[*]'/>"),
                            "<xfa:data><r><c>a</c><c>b</c></r></xfa:data>");
       },
       "[a,b] [a,b]"},
      {"a label reference alone gives the value too; a missing one gives empty texts",
       [] {
         // Without a valueRef the label serves as the value too, so both lists read attribute n.
         // The second c has no n and gives an empty entry, which keeps one entry per matched
         // element.
         return bound_lists(list_field("<bindItems ref='$record.c[*]' labelRef='n'/>"),
                            "<xfa:data><r><c n='A'/><c/></r></xfa:data>");
       },
       "[A,] [A,]"},
      {"a step without an index is the first, with one the one it counts to",
       [] {
         // Indexes count from 0, so c[1] is the second c and gives b.
         return bound_lists(list_field("<bindItems ref='$record.c[1]'/>") + list_field("<bindItems ref='$record.c'/>"),
                            "<xfa:data><r><c>a</c><c>b</c></r></xfa:data>");
       },
       "[b] [b]"},
      {"a reference that reads nothing leaves the template's items",
       [] {
         // A reference without a match does not empty the list: the binding replaces the
         // template's items only when it found something.
         return bound_lists(list_field("<bindItems ref='$data.none[*]'/>", "<items><text>x</text></items>"),
                            "<xfa:data><r/></xfa:data>");
       },
       "[x] []"},
      {"references of another form read nothing: relative, predicates, unclosed, past the occurrences, 65 steps",
       [] {
         std::string out;
         // One step more than 64, built as "$data" followed by 65 times ".r". It is a named string
         // so that the pointer put into the list below stays valid for the whole loop.
         const std::string long_ref = "$data" + [] {
           std::string steps;
           for (int i = 0; i < 65; ++i) steps += ".r";
           return steps;
         }();
         // Each reference must leave the item x in place and raise no warning, so the nine of them
         // give "[x] [] " nine times. The double quotes in the predicate are fine because
         // list_field writes the attribute in single quotes.
         for (const std::string ref : {"r.c[*]", "$data.r.c[lic==\"a\"]", "$data.r.c[0", "$data.r.c[100001]",
                                       "$data.r.c[-1]", "$data..c", "", long_ref.c_str(), "$form.r.c[*]"})
           out += bound_lists(list_field("<bindItems ref='" + ref + "'/>", "<items><text>x</text></items>"),
                              "<xfa:data><r><c>a</c></r></xfa:data>") +
                  " ";
         return out;
       },
       "[x] [] [x] [] [x] [] [x] [] [x] [] [x] [] [x] [] [x] [] [x] [] "},
      {"1,500 matching elements keep 1,000 and warn once",
       [&] {
         // The two lists are too long to spell out, so only the part from the first " / " is
         // compared. That also shows the warning comes once. substr throws when no " / " is found,
         // so the row depends on a warning being there.
         const std::string out = bound_lists(list_field("<bindItems ref='$data.d.n[*]' valueRef='c'/>"), wide);
         return out.substr(out.find(" / "));
       },
       " / the choice list k has more than 1000 items; the rest are left out"},
      {"every child of every match: the list stops at 1,000",
       [&] {
         // Each item is a single x and the warning's wording has none, so counting the letter
         // counts the entries: 1,000 displayed and, without references of their own, the same
         // 1,000 as saved values, 2,000 together.
         const std::string out = bound_lists(list_field("<bindItems ref='$data.a[*].b[*]'/>"), grid);
         return std::to_string(std::count(out.begin(), out.end(), 'x')) + out.substr(out.find(" / "));
       },
       "2000 / the choice list k has more than 1000 items; the rest are left out"},
      {"a budget for all the lists of a template", [&] { return bound_lists(many, wide); },
       "[own] [] / reading choice list items from the form's data took too many steps; the remaining lists keep "
       "their own items"},
  };
  testing::check_rows(rows);
}

TEST(XfaField, Scripts) {
  // Activities run from e0 to e64, so the last one kept, e63, shows that the first 64 stay and the
  // 65th is dropped.
  std::string events65 = "<field>";
  for (int i = 0; i < 65; ++i) events65 += fmt::format("<event activity='e{}'><script>s</script></event>", i);
  events65 += "</field>";
  const std::vector<Row> rows = {
      {"65 events give 64",
       [&] {
         return field_of(events65, [](const model::Field& f) {
           return fmt::format("{} {}", f.events.size(), *f.events.back().activity);
         });
       },
       "64 e63"},
      {"events without a script count towards the 64 and add nothing",
       [] {
         // 65 events again, the first without a script. The limit is applied before empty ones are
         // sorted out: of the first 64, one is the submit event and 63 have scripts, so 63 remain.
         std::string xml = "<field><event activity='submit'><submit/></event>";
         for (int i = 0; i < 64; ++i) xml += "<event><script>s</script></event>";
         return field_of(xml + "</field>", [](const model::Field& f) { return std::to_string(f.events.size()); });
       },
       "63"},
      {"activity as written, click without one; languages",
       [] {
         // The activity keeps its leading blank, unlike the script text, which loses the line ends
         // around it. The content type is matched without regard to case, as x-JavaScript here and
         // x-javascript in the next row show; a script without one is FormCalc.
         return field_of(
             "<field><event activity=' Enter'><script contentType='application/x-JavaScript'>\n a = 1;\n"
             "</script></event><event><script>b</script></event></field>",
             [](const model::Field& f) { return script_text(f.events[0]) + " | " + script_text(f.events[1]); });
       },
       " Enter:js:a = 1; | click:formcalc:b"},
      {"calculate and validate with its message",
       [] {
         // The text named scriptTest wins although another text comes first, and it is trimmed.
         return field_of(
             "<field><calculate><script contentType='application/x-javascript'>a+b</script></calculate><validate>"
             "<script>$ > 0</script><message><text>first</text><text name='scriptTest'> second </text></message>"
             "</validate></field>",
             [](const model::Field& f) {
               return script_text(f.calculate) + " | " + script_text(f.validate) + " | " +
                      f.validate_message.value_or("-");
             });
       },
       "calculate:js:a+b | validate:formcalc:$ > 0 | second"},
      {"a message without scriptTest takes the first text; blank is absent",
       [] {
         // With no scriptTest the first text is used whatever its name, here nullTest. A message
         // does not need a script beside it, a blank message counts as absent, and an empty
         // calculate gives no script.
         return field_of(
                    "<field><validate><message><text name='nullTest'>one</text><text>two</text></message>"
                    "</validate></field>",
                    [](const model::Field& f) {
                      return script_text(f.validate) + " " + f.validate_message.value_or("-");
                    }) +
                " " +
                field_of("<field><validate><message><text> </text></message></validate><calculate/></field>",
                         [](const model::Field& f) {
                           return script_text(f.calculate) + " " + f.validate_message.value_or("-");
                         });
       },
       "none one none -"},
  };
  testing::check_rows(rows);
}

TEST(XfaField, Values) {
  const std::vector<Row> rows = {
      {"no value", [] { return field_of("<field/>", value_of); }, "empty"},
      {"the first child with a value name decides",
       [] { return field_of("<field><value><proto/><float>2.5</float><text>x</text></value></field>", value_of); },
       "text[2.5]"},
      {"nothing usable", [] { return field_of("<field><value><proto/><!-- c --></value></field>", value_of); },
       "empty"},
      {"an arc is a value",
       [] { return field_of("<field><value><arc circular='1'/><text>x</text></value></field>", value_of); },
       "arc 0.5 rgb(0,0,0) visible solid from 0 by 360 circular"},
      {"exData naming html without a body is rich text of itself",
       [] {
         // The content type alone makes this rich text. With no body element to start from, the
         // exData element takes that role and its two paragraphs are read directly.
         return field_of("<field><value><exData contentType='text/html'><p>a</p><p>b</p></exData></value></field>",
                         value_of);
       },
       "rich[a][b]"},
      {"exData with a body",
       [] {
         // Here there is no content type, and the body alone decides. An embedded field shows in
         // braces without its leading # signs: "##n" gives n, as "#f" gives f in the rich text
         // test.
         return field_of("<field><value><exData><body><p>x<span embed='##n'/></p></body></exData></value></field>",
                         value_of);
       },
       "rich[x{n}]"},
      {"plain exData",
       [] {
         // Declared as plain text, it gives the text of the element and its descendants joined
         // together, " a" and "c", with the leading blank kept and the markup of b ignored.
         return field_of("<field><value><exData contentType='text/plain'> a<b>c</b></exData></value></field>",
                         value_of);
       },
       "text[ ac]"},
      {"a line",
       [] {
         // Slope "/" is the rising line, shown as "up". The second field's C++ escape stands for a
         // single backslash in the XML, the falling line. Without an edge, thickness 0.5, black
         // and solid apply.
         return field_of("<field><value><line slope='/'><edge thickness='2'/></line></value></field>", value_of) +
                " / " + field_of("<field><value><line slope='\\'/></value></field>", value_of);
       },
       "line 2 rgb(0,0,0) visible solid up / line 0.5 rgb(0,0,0) visible solid"},
      {"a rectangle",
       [] {
         // A single edge serves all four sides, so dotted appears four times. A fill without a
         // colour is white, rgb(1,1,1).
         return field_of("<field><value><rectangle><edge stroke='dotted'/><fill/></rectangle></value></field>",
                         value_of);
       },
       "rectangle [0.5 rgb(0,0,0) visible dotted | 0.5 rgb(0,0,0) visible dotted | 0.5 rgb(0,0,0) visible dotted | "
       "0.5 rgb(0,0,0) visible dotted] visible fill rgb(1,1,1)"},
      {"an image with white space in its Base64",
       [] { return field_of(image("contentType='image/png'", " aGVs\n\tbG8=\r\n"), value_of); },
       "image 'image/png' 5 bytes"},
      {"another transfer encoding keeps the text's bytes without white space",
       [] { return field_of(image("transferEncoding='package'", " a b\nc "), value_of); }, "image '' 3 bytes"},
      {"bad Base64", [] { return field_of(image("transferEncoding='base64'", "a*b="), value_of); },
       "empty / an image's base64 data could not be decoded; it is left out"},
      {"an empty image", [] { return field_of(image("", ""), value_of); }, "image '' 0 bytes"},
      {"warnings in order: choice list, caption image, value image",
       [] {
         // With 99 warnings already there, the choice list's becomes the 100th, and the two image
         // warnings are still added after it. The limit that silences the choice list message does
         // not hold these back. The order is that in which the parts are read: items, caption,
         // value.
         return field_of(
             "<field>" + items(1'001) +
                 "<caption><value><image>!</image></value></caption><value>"
                 "<image>?</image></value></field>",
             [](const model::Field&) { return std::string("field"); }, 99);
       },
       "field / a choice list has more than 1000 items; the rest are left out / an image's base64 data could not be "
       "decoded; it is left out / an image's base64 data could not be decoded; it is left out"},
  };
  testing::check_rows(rows);
}

// Rich text: the walk's paragraphs without the empty ones that no line break
// started, and without blank ones at the end.
TEST(XfaField, RichText) {
  // Calls the rich text reader directly on the element, without a field around it, and wraps the
  // result in a Value so that show can print it. In the expected texts each pair of brackets is
  // one paragraph, so "[]" is an empty one that was kept and a bare "rich" means no paragraph is
  // left.
  auto rich = [](std::string_view body) {
    return testing::with_element(
        body, [](xml::Node n) { return show(model::Value{model::Value::Rich{parse_rich::parse_rich(n)}}); });
  };
  const std::vector<Row> rows = {
      {"two empty paragraphs at the end are lost", [&] { return rich("<body><p>a</p><p/><p> </p></body>"); },
       "rich[a]"},
      {"a line break's empty paragraph between two stays", [&] { return rich("<body><p>a</p><br/><p>b</p></body>"); },
       "rich[a][][b]"},
      {"an empty paragraph not made by a break goes", [&] { return rich("<body><p>a</p><p/><p>b</p></body>"); },
       "rich[a][b]"},
      {"trailing breaks go too", [&] { return rich("<body>a<br/><br/></body>"); }, "rich[a]"},
      {"an embedded field is content", [&] { return rich("<body><p><span embed='#f'/></p><br/></body>"); },
       "rich[{f}]"},
      {"only white space", [&] { return rich("<body><p> </p></body>"); }, "rich"},
  };
  testing::check_rows(rows);
}

// Pictures of every size the limits allow are read whole; a byte more is
// left out with a warning, whether the size shows in the Base64 text or in
// the bytes of another transfer encoding.
TEST(XfaField, LargeImages) {
  auto read = [](std::string_view attrs, const std::string& data) { return field_of(image(attrs, data), value_of); };
  std::string two_mib(2 * 1024 * 1024, '\0');
  // The second term adds one after each 251 bytes, so the pattern does not simply repeat every
  // 256: byte 0 is 0, while byte 256 is 1793 cut to eight bits, which is 1. A piece lost or put in
  // the wrong place would show in the comparison.
  for (std::size_t i = 0; i < two_mib.size(); ++i) two_mib[i] = static_cast<char>(i * 7 + i / 251);
  std::string encoded = platform::base64_encode(two_mib);
  // Lines of 76 characters, as encoders write them.
  std::string wrapped;
  for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
  {
    // Parsed here and not through field_of, because that shows an image by its type and size only;
    // this block compares the content byte by byte. The line ends in the Base64 text must be
    // skipped for the two to agree.
    auto doc = xml::parse(image("", wrapped), kTemplateNodes);
    ASSERT_TRUE(doc);
    Context ctx;
    const model::Field f = parse_field(doc->root(), ctx);
    const auto* img = std::get_if<model::Value::Image>(&f.value.content);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::string(img->data.begin(), img->data.end()), two_mib);
    EXPECT_TRUE(ctx.warnings.empty());
  }
  two_mib.clear();
  encoded.clear();
  wrapped.clear();

  // Exactly at the limit and one byte past it. The letter A is no white space, so the raw form
  // loses nothing when white space is removed and its length is exactly the size under test.
  const std::string limit(kMaxImageBytes, 'A');
  const std::string over(kMaxImageBytes + 1, 'A');
  // Both Base64 texts have the same length: 33,554,432 bytes are two more than a multiple of three
  // and need one "=", while 33,554,433 bytes fill their groups exactly, 44,739,244 characters
  // either way. Telling them apart takes the padding, not just the length of the text.
  EXPECT_EQ(read("", platform::base64_encode(limit)), "image '' 33554432 bytes");
  EXPECT_EQ(read("", platform::base64_encode(over)), "empty / an image is larger than 32 MB; it is left out");
  EXPECT_EQ(read("transferEncoding='none'", limit), "image '' 33554432 bytes");
  EXPECT_EQ(read("transferEncoding='none'", over), "empty / an image is larger than 32 MB; it is left out");
}

TEST(XfaField, SavedValues) {
  // Builds the field directly, without XML. The kind has to be set, since saved_value maps only
  // choice lists; text_field below has the same sort of lists but not that kind, and its text
  // comes back untouched, blanks and line end included.
  auto choice = [](std::vector<std::string> items, std::vector<std::string> saved, bool multi = false) {
    model::Field f;
    f.kind = model::UiKind::ChoiceList;
    f.items = std::move(items);
    f.save_items = std::move(saved);
    f.multi_select = multi;
    return f;
  };
  const model::Field one_two = choice({"One", "Two"}, {"1", "2"});
  const model::Field multi = choice({"One", "Two"}, {"1", "2"}, true);
  // Three items but two saved values, the second one empty. B gives the empty value at its own
  // position, while C has no partner and gives itself, so an empty saved value is not the same as
  // a missing one.
  const model::Field short_saved = choice({"A", "B", "C"}, {"a", ""});
  const model::Field no_saved = choice({"A", "B"}, {});
  model::Field text_field;
  text_field.items = {"One"};
  text_field.save_items = {"1"};
  // A single choice takes the first line that is not blank, trimmed: " \r\n One \r\nTwo" gives
  // One, saved as 1. With several choices each line is mapped in the order of the text, and
  // duplicates are judged by the saved value: in "Two\n\n2\r\n One" both Two and 2 become 2, so
  // the result is 2 and 1. Without any items, even a multiple choice keeps just its first line.
  const std::vector<Row> rows = {
      {"Two gives 2", [&] { return one_two.saved_value("Two"); }, "2"},
      {"2 gives 2", [&] { return one_two.saved_value("2"); }, "2"},
      {"Three gives Three", [&] { return one_two.saved_value("Three"); }, "Three"},
      {"a first blank line is passed over", [&] { return one_two.saved_value(" \r\n One \r\nTwo"); }, "1"},
      {"all blank maps the empty text", [&] { return one_two.saved_value(" \n\t"); }, ""},
      {"a saved value may be empty; items beyond the saved list map to themselves",
       [&] { return short_saved.saved_value("B") + "|" + short_saved.saved_value("C"); }, "|C"},
      {"without saved values, the text", [&] { return no_saved.saved_value(" A "); }, "A"},
      {"not a choice list: the text unchanged", [&] { return text_field.saved_value(" One\n"); }, " One\n"},
      {"several: Two, One, Two, One gives two values", [&] { return multi.saved_value("Two\nOne\nTwo\nOne"); }, "2\n1"},
      {"several: duplicates skipped, blank lines passed over", [&] { return multi.saved_value("Two\n\n2\r\n One"); },
       "2\n1"},
      {"several, no items: one value", [&] { return choice({}, {}, true).saved_value("x\ny"); }, "x"},
      {"several, nothing chosen", [&] { return multi.saved_value("\n"); }, ""},
  };
  testing::check_rows(rows);
}

}  // namespace
}  // namespace tavrel::xfa::parse
