// The template parser: finding the template, the tree of content nodes with
// its depth limit, page sets, occurrence limits, breaks, page roles, and the
// saved state of the form packet.
#include <gtest/gtest.h>

#include "show.h"
#include "xfa/parse.h"

namespace tavrel::xfa::parse {
namespace {

using testing::outline;
using testing::Row;
using testing::show;

// With this namespace a <template> is taken as the template even without a subform, and the error
// then names the missing root subform. Without a namespace, the same element does not count as a
// template at all.
constexpr std::string_view kTemplateNs = "http://www.xfa.org/schema/xfa-template/3.3/";
// A form packet is recognised by this namespace; the same elements without it leave the template's
// state untouched.
constexpr std::string_view kFormNs = "http://www.xfa.org/schema/xfa-form/2.8/";

// An XDP document with a template around `root` (the root subform's
// content) and the given packets after it.
std::string xdp(std::string_view root, std::string_view after = "") {
  // `after` goes behind </template> on purpose, because a form packet that stands before the
  // template is not used. Both parts are pasted in as XML, so they must be well formed.
  return fmt::format(
      "<?xml version='1.0'?><xdp:xdp xmlns:xdp='urn:xdp'><template xmlns='{}'><subform name='form1'>{}</subform>"
      "</template>{}</xdp:xdp>",
      kTemplateNs, root, after);
}

// A form packet whose top subform holds `content`.
std::string form_packet(std::string_view content, std::string_view top_attrs = "") {
  // The top subform has the name that xdp() gives the root, and its attributes act on the root:
  // presence='invisible' here makes the root invisible.
  return fmt::format("<form xmlns='{}'><subform name='form1' {}>{}</subform></form>", kFormNs, top_attrs, content);
}

// The parsed template's error text.
std::string error_of(std::string_view text) {
  // Inside this namespace the plain call is the template parser itself, and its error text
  // includes the position for malformed XML.
  const auto r = parse(text);
  return r ? "no error" : r.error().display();
}

// The root subform's children as an outline.
std::string tree_of(std::string_view text) {
  const auto r = parse(text);
  // A failed parse returns its error text in place of the outline, so the mismatch of the row
  // shows the reason.
  return r ? outline(r->model.root.children) : r.error().display();
}

// Something of the root subform.
std::string root_of(std::string_view text, const std::function<std::string(const model::Subform&)>& part) {
  const auto r = parse(text);
  // `part` gets a reference into the local result, so it must return finished text and not keep
  // the subform.
  return r ? part(r->model.root) : r.error().display();
}

// Something of the root subform's first child, a subform.
std::string first_subform(std::string_view content, const std::function<std::string(const model::Subform&)>& part) {
  return root_of(xdp(content), [&](const model::Subform& root) {
    // The guard turns a dropped or differently typed first child into a readable mismatch, where
    // the dereference below would be undefined.
    if (root.children.empty() || !root.children[0].subform()) return std::string("no subform");
    return part(*root.children[0].subform());
  });
}

std::string occur_of(std::string_view occur) {
  // The text reads min/max/initial, where an absent maximum means no limit. The rows show how the
  // values bind each other: a maximum below the minimum is raised to it, then the initial count is
  // brought into that range, so min 2, max 1, initial 5 gives "2/2/2". A missing initial count
  // takes the minimum.
  return first_subform(fmt::format("<subform name='s'>{}</subform>", occur), [](const model::Subform& s) {
    return fmt::format("{}/{}/{}", s.min_occur, s.max_occur ? std::to_string(*s.max_occur) : "unlimited",
                       s.initial_occur);
  });
}

// The page areas of the root's page set: name, size and content areas.
std::string pages_of(std::string_view text) {
  return root_of(text, [](const model::Subform& root) {
    // A root without a page set is told apart from a page set without page areas, which would give
    // an empty text.
    if (!root.page_set) return std::string("no page set");
    std::string out;
    for (const model::PageArea& a : root.page_set->page_areas) {
      if (!out.empty()) out += "; ";
      // An absent name shows as "-" and an empty one as nothing, which is why one expected text
      // begins with a blank.
      out += fmt::format("{} {}x{}", a.name.value_or("-"), a.width, a.height);
      for (const model::Rect& r : a.content_areas) out += " [" + show(r) + "]";
      if (!a.nodes.empty()) out += " (" + outline(a.nodes) + ")";
      // An absent maximum means that the page area may repeat without limit. Page areas without an
      // <occur> show "max 1".
      out += a.max_occur ? fmt::format(" max {}", *a.max_occur) : " unlimited";
    }
    return out;
  });
}

// Subforms nested `levels` deep below the root subform, named s1, s2, ...
std::string nested(int levels) {
  std::string open;
  std::string close;
  // Opening and closing tags are collected side by side and joined at the end: two levels give s1,
  // then s2 inside it, then two closing tags. The root does not count as a level, so s64 is the
  // deepest subform that is kept and nested(65) loses only s65.
  for (int i = 1; i <= levels; ++i) {
    open += fmt::format("<subform name='s{}'>", i);
    close += "</subform>";
  }
  return xdp(open + close);
}

// The name of the deepest subform of the first chain below the root.
std::string deepest(std::string_view text) {
  return root_of(text, [](const model::Subform& root) {
    // The walk follows first children only and stops at the first node that has no children or
    // whose first child is not a subform. It always has a subform to name, if only the root.
    const model::Subform* s = &root;
    while (!s->children.empty() && s->children[0].subform()) s = s->children[0].subform();
    return s->common.name.value_or("-");
  });
}

std::string roles_of(std::string_view text) {
  const auto r = parse(text);
  if (!r) return r.error().display();
  std::string out;
  // The entries are printed in the order in which the model yields them, so the expected texts pin
  // that order as well. Any role other than PageCount is printed as "number".
  for (const auto& [id, role] : r->model.page_roles)
    out += fmt::format("{}{}={}", out.empty() ? "" : " ", id, role == model::PageRole::PageCount ? "count" : "number");
  return out;
}

std::string ready_field(std::string_view attrs, std::string_view activity, std::string_view script) {
  // The attributes are free so that a case can give an id, only a name, or an empty id; roles are
  // stored by id.
  return fmt::format("<field {}><event activity='{}'><script>{}</script></event></field>", attrs, activity, script);
}

TEST(XfaTemplate, FindingTheTemplate) {
  // The columns in the XML errors can be counted: in "<template><subform></template>" the closing
  // tag begins at column 20 and its name at column 22, which is the position reported. In the
  // document type case column 13 is the opening bracket.
  const std::vector<Row> rows = {
      {"namespace-less template inside an XDP wrapper",
       [] {
         // Without a namespace the template is found by its element name together with the subform
         // inside it.
         return tree_of(
             "<xdp:xdp xmlns:xdp='urn:xdp'><template><subform><field name='a'/></subform></template>"
             "</xdp:xdp>");
       },
       "field a"},
      {"the template packet alone",
       [] { return tree_of(fmt::format("<template xmlns='{}'><subform/></template>", kTemplateNs)); }, ""},
      {"a namespace-less template without a subform is no template",
       [] { return error_of("<xdp><template><pageSet/></template></xdp>"); },
       "the XFA template could not be read: no <template> element"},
      {"no template at all", [] { return error_of("<xdp><config/></xdp>"); },
       "the XFA template could not be read: no <template> element"},
      {"template without a root subform",
       [] { return error_of(fmt::format("<xdp><template xmlns='{}'><pageSet/></template></xdp>", kTemplateNs)); },
       "the XFA template could not be read: the template has no root subform"},
      {"the first template wins",
       [] {
         // The second template is neither merged nor used as a replacement; its draw is missing
         // from the outline.
         return tree_of(
             "<xdp><template><subform><draw name='one'/></subform></template>"
             "<template><subform><draw name='two'/></subform></template></xdp>");
       },
       "draw one"},
      {"not well formed", [] { return error_of("<template><subform></template>"); },
       "the XFA template could not be read: template XML: mismatched tag at line 1 column 22"},
      {"a document type declaration",
       [] { return error_of("<!DOCTYPE t [<!ENTITY e 'x'>]><template><subform/></template>"); },
       "the XFA template could not be read: template XML: document type declarations are not allowed at line 1 "
       "column 13"},
  };
  testing::check_rows(rows);
}

TEST(XfaTemplate, ContentTree) {
  const std::vector<Row> rows = {
      {"every kind, other elements skipped",
       [] {
         // <proto> and <variables> leave no node. The group keeps only its fields, so the draw
         // "no" is gone while the unnamed field stays. The subform set becomes an unnamed subform
         // that holds b.
         return tree_of(
             xdp("<subform name='a'><field name='f'/><proto/><draw/></subform><area name='r'><field "
                 "name='g'/></area><exclGroup name='x'><field name='on'/><draw name='no'/><field/>"
                 "</exclGroup><variables/><subformSet><subform name='b'/></subformSet>"));
       },
       "subform a(field f, draw), area r(field g), group x(field on, field), subform(subform b)"},
      {"a subform 64 levels down is kept, 65 is dropped",
       [] { return deepest(nested(64)) + " " + deepest(nested(65)); }, "s64 s64"},
      {"a subform set lays out top to bottom",
       [] {
         // The layout attribute of a subform set is not read: 'lr-tb' is given and "tb" comes out.
         return first_subform("<subformSet layout='lr-tb'/>", [](const model::Subform& s) { return show(s.layout); });
       },
       "tb"},
      {"layout, columns and overflow leader",
       [] {
         // The blanks around "table" are trimmed. Of the four pieces of columnWidths the x is
         // dropped and -2 becomes 0, which leaves 72, 0 and 3.
         return first_subform(
             "<subform layout=' table ' columnWidths='1in -2 x 3pt'><overflow leader='hdr'/></subform>",
             [](const model::Subform& s) {
               // The first two widths are read without a check of the count, so the case must give
               // at least two measurable pieces.
               return fmt::format("{} {} {} {} {}", show(s.layout), s.column_widths.size(), s.column_widths[0],
                                  s.column_widths[1], s.overflow_leader.value_or("-"));
             });
       },
       "table 3 72 0 hdr"},
      {"an empty overflow leader is absent",
       [] {
         // An empty attribute must come out as absent and not as an empty name; otherwise the text
         // would be empty instead of "-".
         return first_subform("<subform><overflow leader=''/></subform>",
                              [](const model::Subform& s) { return s.overflow_leader.value_or("-"); });
       },
       "-"},
      {"draw value and exclusion group",
       [] {
         return root_of(xdp("<draw name='d'><value><text>Hi</text></value></draw><exclGroup layout='tb'><assist>"
                            "<toolTip> pick </toolTip></assist><event activity='change'><script>x</script></event>"
                            "</exclGroup>"),
                        [](const model::Subform& root) {
                          // The draw is child 0 and the group child 1, in document order. The
                          // pointers are used without a check, so a change of the XML above must
                          // keep this order.
                          const model::ExclGroup* g = root.children[1].excl_group();
                          return show(root.children[0].draw()->value) + " " + show(g->layout) + " " +
                                 g->tool_tip.value_or("-") + " " + *g->events.at(0).activity;
                        });
       },
       "text[Hi] tb pick change"},
      {"script objects of the variables: named JavaScript ones",
       [] {
         // A script needs both a name and the JavaScript content type. The unnamed one, "fc"
         // without a content type, and the <text> element are left out. Name and text are trimmed,
         // so ' util ' gives "util".
         return first_subform(
             "<subform><variables><script name=' util ' contentType='application/x-javascript'> function f() {} "
             "</script><script contentType='application/x-javascript'>x</script><script name='fc'>1</script>"
             "<text name='t'>v</text><script name='two' contentType='application/x-javascript'>y</script>"
             "</variables></subform>",
             [](const model::Subform& s) {
               std::string out;
               for (const model::ScriptObject& o : s.variables) out += *o.name + "=" + *o.text + ";";
               return out;
             });
       },
       "util=function f() {};two=y;"},
  };
  testing::check_rows(rows);
}

TEST(XfaTemplate, BreaksAndOccurrence) {
  auto breaks = [](std::string_view content) {
    // The pieces are turned into std::string first because a string_view cannot be added to a
    // string literal.
    return first_subform(std::string("<subform>") + std::string(content) + "</subform>", [](const model::Subform& s) {
      return fmt::format("{}{}", s.break_before ? "before" : "-", s.break_after ? " after" : " -");
    });
  };
  // Numbers that cannot be read count as absent: '3x', '1e3' and twenty digits all leave the
  // default of 1, while ' +3 ' reads as 3. Minimum and maximum stop at 1000, so min 5000 also
  // lifts the default maximum to 1000. Breaks count when they target a page area or content area,
  // or when breakBefore has no target type. On the old <break> element, after='pageArea' sets
  // nothing.
  const std::vector<Row> rows = {
      {"no occur", [] { return occur_of(""); }, "1/1/1"},
      {"min 2, max 1, initial 5", [] { return occur_of("<occur min='2' max='1' initial='5'/>"); }, "2/2/2"},
      {"max -1 is unlimited", [] { return occur_of("<occur max='-1' initial='7'/>"); }, "1/unlimited/7"},
      {"min 5000", [] { return occur_of("<occur min='5000'/>"); }, "1000/1000/1000"},
      {"+3 reads", [] { return occur_of("<occur min=' +3 ' max='4'/>"); }, "3/4/3"},
      {"3x and 20 digits are absent",
       [] { return occur_of("<occur min='3x' max='99999999999999999999' initial='2'/>"); }, "1/1/1"},
      {"min 0 without max", [] { return occur_of("<occur min='0'/>"); }, "0/1/0"},
      {"max above 1000", [] { return occur_of("<occur max='1e3'/>") + " " + occur_of("<occur max='5000'/>"); },
       "1/1/1 1/1000/1"},
      {"negative min and initial", [] { return occur_of("<occur min='-4' initial='-1' max='3'/>"); }, "0/3/0"},

      {"no break", [&] { return breaks(""); }, "- -"},
      {"breakBefore without a target type", [&] { return breaks("<breakBefore/>"); }, "before -"},
      {"any of several breakBefore counts",
       [&] { return breaks("<breakBefore targetType='subformSet'/><breakBefore targetType='pageArea'/>"); },
       "before -"},
      {"old break before", [&] { return breaks("<break before='contentArea' after='pageArea'/>"); }, "before -"},
      {"old break to nothing", [&] { return breaks("<break before='auto'/>"); }, "- -"},
      {"breakAfter", [&] { return breaks("<breakAfter targetType='contentArea'/>"); }, "- after"},
      {"breakAfter elsewhere", [&] { return breaks("<breakAfter targetType='subform'/>"); }, "- -"},
  };
  testing::check_rows(rows);
}

TEST(XfaTemplate, PageSets) {
  const std::vector<Row> rows = {
      {"a page set nested between two page areas lists its own areas first",
       [] {
         // The nested set is taken up after the outer one is complete, so the order is a, b, inner
         // and not the document order a, inner, b.
         return pages_of(
             xdp("<pageSet><pageArea name='a'/><pageSet><pageArea name='inner'/></pageSet>"
                 "<pageArea name='b'/></pageSet>"));
       },
       "a 612x792 [0 0 612 792] max 1; b 612x792 [0 0 612 792] max 1; inner 612x792 [0 0 612 792] max 1"},
      {"content areas: w 0 gives 1, wider than the page the page width",
       [] {
         // The medium gives 8.5 * 72 = 612 by 11 * 72 = 792. In the first area the missing y is 0
         // and the zero width becomes 1; in the second the unreadable y is 0, and 700 by 900 is
         // cut to 612 by 792.
         return pages_of(
             xdp("<pageSet><pageArea><medium short='8.5in' long='11in'/><contentArea x='1in' w='0' "
                 "h='2in'/><contentArea y='x' w='700' h='900pt'/></pageArea></pageSet>"));
       },
       "- 612x792 [72 0 1 144] [0 0 612 792] max 1"},
      {"landscape, clamped sides, an empty name, nodes and occurrence",
       [] {
         // Landscape makes the long side the width, and 99999 is held at 14400. On the second page
         // the unreadable short side falls back to 612, a long side of 0 becomes 1, and the
         // minimum of 3 raises the maximum from 2 to 3.
         return pages_of(
             xdp("<pageSet><pageArea name=''><medium short='100' long='99999' orientation='landscape'/>"
                 "<occur max='-1'/><draw name='logo'/><field name='n'/><subform/></pageArea>"
                 "<pageArea><medium short='bad' long='0'/><occur min='3' max='2'/></pageArea></pageSet>"));
       },
       " 14400x100 [0 0 14400 100] (draw logo, field n, subform) unlimited; - 612x1 [0 0 612 1] max 3"},
      {"the template's own page set goes to a root without one",
       [] {
         // The page set is a sibling of the root subform and not inside it, yet it is found on the
         // root in the model.
         return pages_of(
             fmt::format("<template xmlns='{}'><pageSet><pageArea name='t'/></pageSet><subform/>"
                         "</template>",
                         kTemplateNs));
       },
       "t 612x792 [0 0 612 792] max 1"},
      {"the root's own page set wins, the last of several",
       [] {
         // Three page sets compete here. The template's own is passed over because the root has
         // some, and of the root's two only the last remains; their page areas are not joined.
         return pages_of(
             fmt::format("<template xmlns='{}'><pageSet><pageArea name='t'/></pageSet><subform><pageSet>"
                         "<pageArea name='first'/></pageSet><pageSet><pageArea name='last'/></pageSet>"
                         "</subform></template>",
                         kTemplateNs));
       },
       "last 612x792 [0 0 612 792] max 1"},
      {"no page set", [] { return pages_of(xdp("")); }, "no page set"},
  };
  testing::check_rows(rows);
}

TEST(XfaTemplate, PageRoles) {
  const std::vector<Row> rows = {
      {"a ready script calling pageCount, with and without an id",
       [] {
         // Both scripts match, but the field without an id has no key under which a role could be
         // stored, so it leaves no entry.
         return roles_of(xdp(ready_field("id='total'", "ready", "this.rawValue = xfa.layout.pageCount();") +
                             ready_field("name='noid'", "ready", "xfa.layout.pageCount()")));
       },
       "total=count"},
      {"page numbers from layoutReady, in subforms, areas and page areas",
       [] {
         // The page area comes first in the XML, yet q from the content is listed before p. Both
         // page() and absPage() give the role of a page number.
         return roles_of(xdp("<pageSet><pageArea>" + ready_field("id='p'", "layoutReady", "xfa.layout.page(this)") +
                             "</pageArea></pageSet><subform><area>" +
                             ready_field("id='q'", "ready", "xfa.layout.absPage(this)") + "</area></subform>"));
       },
       "q=number p=number"},
      {"only the first ready script counts, and an empty id is an id",
       [] {
         // For field a the click event is passed over and the first ready script decides. It does
         // not mention pageCount, and the second ready script is not looked at, so a gets no role.
         // The bare word pageCount is enough for a match.
         return roles_of(
             xdp("<field id='a'><event activity='click'><script>pageCount</script></event><event "
                 "activity='ready'><script>nothing</script></event><event activity='ready'><script>pageCount</script>"
                 "</event></field>" +
                 ready_field("id=''", "layoutReady", "pageCount")));
       },
       "=count"},
      {"fields of exclusion groups have none",
       [] { return roles_of(xdp("<exclGroup>" + ready_field("id='g'", "ready", "pageCount") + "</exclGroup>")); }, ""},
  };
  testing::check_rows(rows);
}

// The presence and access of every node below the root, after the form
// packet `form` was applied to the root content `content`.
std::string saved(std::string_view content, std::string_view form) {
  // The form packet follows the template in the document, and parse applies it itself; no second
  // call is needed to merge the saved state.
  const auto r = parse(xdp(content, form));
  if (!r) return r.error().display();
  // The root comes first and without a name, so each expected text starts with a presence alone,
  // such as "visible".
  std::string out = show(r->model.root.common.presence);
  // The walk is a std::function because it calls itself, which a lambda held in an auto variable
  // cannot do by name. It captures by reference and is only called while this function runs.
  std::function<void(const std::vector<model::Node>&)> walk = [&](const std::vector<model::Node>& nodes) {
    for (const model::Node& n : nodes) {
      out += " " + n.common().name.value_or("-") + ":" + show(n.common().presence);
      if (const model::Field* f = n.field()) {
        // Indexed by enumerator value, so the names must keep the order of the access enum. Only
        // fields have this part; "f:hidden" without a slash is some other kind of node.
        constexpr const char* access[] = {"open", "readOnly", "protected", "nonInteractive"};
        out += std::string("/") + access[static_cast<int>(f->access)];
        // The caption part appears only when the field has a caption, so "a:visible/open" also
        // shows that the form packet did not create one.
        if (f->caption) out += "/" + show(f->caption->value);
      }
      if (const model::Subform* s = n.subform()) walk(s->children);
      if (const model::Area* a = n.area()) walk(a->children);
      if (const model::ExclGroup* g = n.excl_group()) {
        // A group holds plain fields, so they are copied into nodes for the walk. This is enough
        // for printing, as nothing is written back.
        std::vector<model::Node> fields(g->fields.begin(), g->fields.end());
        walk(fields);
      }
    }
  };
  walk(r->model.root.children);
  return out;
}

TEST(XfaTemplate, SavedFormState) {
  const std::vector<Row> rows = {
      {"a hidden subform A hides the first A; a second A changes nothing",
       [] {
         // Same-named elements pair in order: the first two form elements hide the two template
         // nodes, and the third finds no partner and is dropped.
         return saved("<subform name='A'/><subform name='A'/>",
                      form_packet("<subform name='A' presence='hidden'/><subform name='A' presence='hidden'/>"
                                  "<subform name='A' presence='hidden'/>"));
       },
       "visible A:hidden A:hidden"},
      {"one form A for two template A",
       [] {
         // A form element is used up by the first match and does not spread to every node of its
         // name, so the second A stays visible.
         return saved("<subform name='A'/><subform name='A'/>", form_packet("<subform name='A' presence='hidden'/>"));
       },
       "visible A:hidden A:visible"},
      {"access readOnly applies; other values leave the template's",
       [] {
         // The value is compared with its exact case: 'ReadOnly' is not 'readOnly', so g keeps the
         // "protected" of the template.
         return saved("<field name='f'/><field name='g' access='protected'/>",
                      form_packet("<field name='f' access='readOnly'/><field name='g' access='ReadOnly'/>"));
       },
       "visible f:visible/readOnly g:visible/protected"},
      {"a caption text without a template caption changes nothing; with one it replaces the value",
       [] {
         // Only text directly inside <text> counts. The pieces around the empty <b/> are joined
         // and their blanks kept, so " New " and "b" give " New b".
         return saved("<field name='a'/><field name='b'><caption><value><text>Old</text></value></caption></field>",
                      form_packet("<field name='a'><caption><value><text>New</text></value></caption></field>"
                                  "<field name='b'><caption><value><text> New <b/>b</text></value></caption>"
                                  "</field>"));
       },
       "visible a:visible/open b:visible/open/text[ New b]"},
      {"a caption without text directly inside keeps the template's",
       [] {
         // The x stands inside <b> and not directly in <text>, so there is no text to put in place
         // of "Old".
         return saved("<field name='b'><caption><value><text>Old</text></value></caption></field>",
                      form_packet("<field name='b'><caption><value><text><b>x</b></text></value></caption></field>"));
       },
       "visible b:visible/open/text[Old]"},
      {"the first form element named B goes to the draw, the second to the field",
       [] {
         // Pairing goes by name and order and ignores the kind of element. The form's field B
         // reaches the template's draw, and the form's draw B passes its access on to the
         // template's field.
         return saved("<draw name='B'/><field name='B'/>",
                      form_packet("<field name='B' presence='invisible'/><draw name='B' presence='hidden' "
                                  "access='nonInteractive'/>"));
       },
       "visible B:invisible B:hidden/nonInteractive"},
      {"the top subform's presence goes to the root; subforms and areas recurse",
       [] {
         // Blanks around the presence are trimmed, so ' inactive ' applies. The levels s and r
         // have no presence of their own in the packet and keep theirs, but still lead down to f.
         return saved("<subform name='s'><area name='r'><field name='f'/></area></subform>",
                      form_packet("<subform name='s'><area name='r'><field name='f' presence=' inactive '/></area>"
                                  "</subform>",
                                  "presence='invisible'"));
       },
       "invisible s:visible r:visible f:inactive/open"},
      {"exclusion groups take their presence only",
       [] {
         // The fields inside a group are not paired, so f stays visible although the form packet
         // hides it.
         return saved("<exclGroup name='g'><field name='f'/></exclGroup>",
                      form_packet("<exclGroup name='g' presence='hidden'><field name='f' presence='hidden'/>"
                                  "</exclGroup>"));
       },
       "visible g:hidden f:visible/open"},
      {"unnamed, other elements and presence without a value are passed over",
       [] {
         // An empty name counts as no name. The instanceManager carries the name s but is not
         // paired with the subform s, and an unknown presence leaves the old one in place.
         return saved("<subform name='s'/><field name='f'/>",
                      form_packet("<subform presence='hidden'/><subform name='' presence='hidden'/><instanceManager "
                                  "name='s' presence='hidden'/><field name='f' presence='bogus'/>"));
       },
       "visible s:visible f:visible/open"},
      {"a form element without a partner does not use up another name's",
       [] {
         // The unmatched z must not take a node from the others: y is still found by its name,
         // although x stands before it in the template.
         return saved("<field name='x'/><field name='y'/>",
                      form_packet("<field name='z' presence='hidden'/><field name='y' presence='hidden'/>"));
       },
       "visible x:visible/open y:hidden/open"},
      {"a form packet outside the form namespace is not used",
       [] {
         // The packet is written by hand because form_packet() always adds the namespace. Name and
         // position would fit; only the namespace is absent.
         return saved("<field name='f'/>",
                      "<form><subform name='form1'><field name='f' presence='hidden'/></subform></form>");
       },
       "visible f:visible/open"},
      {"only the first form packet is used",
       [] {
         // The second packet neither overrides the first nor serves as a second instance of f.
         return saved("<field name='f'/>", form_packet("<field name='f' presence='invisible'/>") +
                                               form_packet("<field name='f' presence='hidden'/>"));
       },
       "visible f:invisible/open"},
      {"a form packet before the template is not used",
       [] {
         // The document is put together here because xdp() places packets only after the template.
         return root_of(fmt::format("<xdp>{}<template xmlns='{}'><subform/></template></xdp>",
                                    form_packet("", "presence='hidden'"), kTemplateNs),
                        [](const model::Subform& root) { return show(root.common.presence); });
       },
       "visible"},
  };
  testing::check_rows(rows);
}

// Many same-named instances, matched in order: the k-th form element goes to
// the k-th template node of its name, the surplus on either side left alone.
TEST(XfaTemplate, SavedStateOfManySameNamedNodes) {
  // The template has more nodes than the form, so the last 1,000 must keep their own presence.
  constexpr int kTemplate = 3'000;
  constexpr int kForm = 2'000;
  std::string content;
  // Fields and subforms alternate under one name while the form below holds only subforms, so a
  // match that looked at the kind of element would go out of step at once.
  for (int i = 0; i < kTemplate; ++i) content += i % 2 ? "<subform name='row'/>" : "<field name='row'/>";
  std::string form;
  // The presence follows a cycle of three, so a match that is off by one node gives a wrong value:
  // elements 0, 3, 6 are invisible and the others hidden.
  for (int i = 0; i < kForm; ++i)
    form += fmt::format("<subform name='row' presence='{}'/>", i % 3 ? "hidden" : "invisible");
  const auto r = parse(xdp(content, form_packet(form)));
  // A stop is needed here and at the size check, because the lines below use the result and index
  // the nodes without further checks.
  ASSERT_TRUE(r) << r.error().display();
  const auto& nodes = r->model.root.children;
  ASSERT_EQ(nodes.size(), static_cast<std::size_t>(kTemplate));
  for (int i = 0; i < kTemplate; ++i) {
    // Nodes from index 2,000 on have no form element and stay visible. Below that the value
    // repeats the rule used to build the form: index 4 is hidden since 4 % 3 is 1, index 6 is
    // invisible.
    const model::Presence expected = i >= kForm ? model::Presence::Visible
                                     : i % 3    ? model::Presence::Hidden
                                                : model::Presence::Invisible;
    // ASSERT_EQ ends the test at the first wrong node; one early slip would otherwise report
    // nearly every node after it.
    ASSERT_EQ(nodes[i].common().presence, expected) << i;
  }
}

// Rows repeat their names, fonts, scripts and help texts: each distinct
// text is held once, whichever node it came from.
TEST(XfaTemplate, RepeatedTextsAreKeptOnce) {
  // The row holds "go()" twice, as an event script and as a calculate script, so texts can be
  // compared across elements as well as across rows.
  const std::string row =
      "<subform name='row'><field name='cell'><font typeface='Arial'/><assist><toolTip>Help</toolTip></assist>"
      "<event activity='click'><script>go()</script></event><calculate><script>go()</script></calculate></field>"
      "</subform>";
  // The same row is parsed twice. The third subform has a field whose name equals the tool tip
  // text "Help", for the comparison across roles below.
  const auto r = parse(xdp(row + row + "<subform name='other'><field name='Help'/></subform>"));
  ASSERT_TRUE(r) << r.error().display();
  const auto& rows = r->model.root.children;
  ASSERT_EQ(rows.size(), 3u);
  // The result of field() is dereferenced without a check, so the first child of each of the three
  // subforms must be a field.
  const auto cell = [&](std::size_t i) { return rows[i].subform()->children.at(0).field(); };
  // Both references point into the parsed result, which stays alive to the end of the test.
  const model::Field& a = *cell(0);
  const model::Field& b = *cell(1);
  EXPECT_TRUE(rows[0].common().name.shares(rows[1].common().name));
  EXPECT_TRUE(a.common.name.shares(b.common.name));
  EXPECT_TRUE(a.common.font.typeface.shares(b.common.font.typeface));
  EXPECT_TRUE(a.tool_tip.shares(b.tool_tip));
  // Both sides come from different elements in different rows: the click event of the first and
  // the calculation of the second.
  EXPECT_TRUE(a.events.at(0).text.shares(b.calculate->text));
  EXPECT_TRUE(a.events.at(0).activity.shares(b.events.at(0).activity));
  // The same text in another role is still one text; other texts are their own.
  EXPECT_TRUE(cell(2)->common.name.shares(a.tool_tip));
  // The value is checked along with the sharing, so that the name is known to be right and not
  // merely different from "row".
  EXPECT_EQ(rows[2].common().name, "other");
  EXPECT_FALSE(rows[2].common().name.shares(rows[0].common().name));
}

}  // namespace
}  // namespace tavrel::xfa::parse
