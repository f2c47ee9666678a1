// The XFA script runner over effects read from the input, on a small
// laid-out form of rows, a check box, an exclusion group, a multi-select
// list, text fields and a button: each input gives a few script runs (an
// activity and a list of effects each, the SOM expressions drawn from the
// form's own, broken ones and plain text), then the calculations and the
// end of the batch. Nothing may crash, and the output lists stay within
// their caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "xfa/render.h"
#include "xfa/script.h"
#include "xfa_runner.h"

namespace {

namespace ex = tavrel::engine::xfa;
namespace tx = ::tavrel::xfa;
using tavrel::js::xfa::XfaEffect;
using tavrel::js::xfa::XfaOutcome;

// Writes a classic cross-reference PDF in which a body's position in the list is its object
// number, counted from 1. The trailer names object 1 as /Root, so the catalog must come first.
std::string pdf_of(const std::vector<std::string>& bodies) {
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (const std::string& body : bodies) {
    // Taken before the object's header is written, because a cross-reference entry points at the
    // "N 0 obj" line. The file header is 9 bytes, so object 1 starts at offset 9.
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = text.size();
  // One more than the number of bodies, since entry 0 heads the free list: five bodies give a
  // count of 6, and /Size in the trailer must agree.
  text += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    // Entries have a fixed width of 20 bytes, so the offset is padded to ten digits: 9 becomes
    // "0000000009". The trailing space before the newline is part of that width.
    std::string n = std::to_string(at);
    text += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  text += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return text;
}

// Both arguments are pasted in unescaped: the name must not hold a single quote, and the inside
// must be well-formed XML.
std::string field(const std::string& name, const std::string& inside = "") {
  return "<field name='" + name + "' w='80pt' h='16pt'>" + inside + "</field>";
}

// Kept for the whole process. Each input works on a clone of `doc`, while the constant template is
// shared between them.
struct Form {
  tavrel::cos::Document doc;
  std::shared_ptr<const tx::model::Template> tmpl;
};

// Built on the first call and reused, so the cost of layout is paid once. A failure while building
// aborts, as no input could be tested without the form.
const Form& form() {
  static const Form made = [] {
    // The first item is the value when checked and the second the value when not.
    const std::string check = "<ui><checkButton/></ui><items><text>Yes</text><text>No</text></items>";
    const std::string body =
        "<subform name='row' layout='tb'><occur min='1' max='5'/>" + field("x") + "</subform>" +
        "<subform name='page1' layout='tb'>" + field("name") + field("agree", check) + "</subform>" +
        "<exclGroup name='pick'>" + field("A", "<ui><checkButton/></ui><items><text>A</text></items>") +
        field("B", "<ui><checkButton/></ui><items><text>B</text></items>") + "</exclGroup>" +
        field("many", "<ui><choiceList open='multiSelect'/></ui><items><text>x</text><text>y</text></items>") +
        field("total", "<calculate><script>1</script></calculate>") +
        "<field name='go' w='40pt' h='16pt'><ui><button/></ui><event activity='click'><script "
        "contentType='application/x-javascript'>go()</script></event></field>";
    // The element names in the data repeat the template's subform and field names, which is how
    // XFA binds them. Two row records lie between the row's minimum of 1 and maximum of 5.
    const std::string xdp =
        "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template "
        "xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1' layout='tb'><pageSet><pageArea>"
        "<contentArea w='8in' h='10in'/></pageArea></pageSet>" +
        body +
        "</subform></template><xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>"
        "<row><x>1</x></row><row><x>2</x></row></form1></xfa:data></xfa:datasets></xdp:xdp>";
    // References follow the list order: 1 catalog, 2 page tree, 3 page, 4 form dictionary, 5 the
    // XFA stream. Inserting a body means renumbering them.
    const std::string text =
        pdf_of({"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /NeedsRendering true >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                "<< /Fields [] /XFA 5 0 R >>",
                "<< /Length " + std::to_string(xdp.size()) + " >>\nstream\n" + xdp + "\nendstream"});
    // Rendering comes before the document is stored, so clones start from the laid-out form and no
    // input repeats that work.
    auto doc = tavrel::cos::Document::open(std::make_shared<const tavrel::cos::Buffer>(text.begin(), text.end()));
    if (!doc || !tx::render_into(*doc)) std::abort();
    auto tmpl = tx::script::template_of(*doc);
    if (!tmpl) std::abort();
    return Form{std::move(*doc), std::make_shared<const tx::model::Template>(std::move(*tmpl))};
  }();
  return made;
}

// The first four entries also serve as the events' targets, so their places matter. Rows count
// from 0 with at most five allowed, which makes row[4] the last possible one and row[9999] far out
// of range.
const char* const kSoms[] = {"form1[0]",
                             "form1[0].row[0]",
                             "form1[0].row[1]",
                             "form1[0].row[2]",
                             "form1[0].row[9999]",
                             "form1[0].row[0].x[0]",
                             "form1[0].row[4].x[0]",
                             "form1[0].page1[0].name[0]",
                             "form1[0].page1[0].agree[0]",
                             "form1[0].pick[0]",
                             "form1[0].many[0]",
                             "form1[0].total[0]",
                             "form1[0].go[0]",
                             "form1[0].nothing[0]",
                             "",
                             ".",
                             "form1[0].",
                             "[0]",
                             "$form.page1.name",
                             "form1[x].row[-1]"};
// Picked with a literal modulus of 6 further down; a new entry is not reached until that changes
// too.
const char* const kActivities[] = {"click", "change", "exit", "initialize", "calculate", "validate"};

// Reads the input a byte at a time; past its end every read gives 0.
struct Reader {
  std::string_view data;
  std::uint8_t byte() {
    if (data.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(data.front());
    data.remove_prefix(1);
    return b;
  }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(byte() % 24, data.size());
    std::string out(data.substr(0, n));
    data.remove_prefix(n);
    return out;
  }
  // Bytes from 240 up give free text instead of a listed expression. The 20 entries divide 240
  // evenly, so each is chosen by 12 byte values; 45, for example, gives index 5,
  // "form1[0].row[0].x[0]".
  std::string som() {
    const std::uint8_t b = byte();
    if (b >= 240) return text();
    return kSoms[b % std::size(kSoms)];
  }
};

// The modulus must match the number of cases: remainder 13 falls to the default, so byte 27 gives
// Relayout. Renumbering the cases changes what saved inputs mean. On spent input the result is a
// SetValue on "form1[0]" with empty text.
XfaEffect effect_of(Reader& in) {
  switch (in.byte() % 14) {
    case 0: {
      std::string som = in.som();
      return {XfaEffect::SetValue{std::move(som), in.text()}};
    }
    case 1: {
      std::string som = in.som();
      const char* presence[] = {"visible", "invisible", "hidden", "inactive"};
      return {XfaEffect::SetPresence{std::move(som), presence[in.byte() % 4]}};
    }
    case 2: {
      std::string som = in.som();
      const char* access[] = {"open", "readOnly", "protected", "nonInteractive"};
      return {XfaEffect::SetAccess{std::move(som), access[in.byte() % 4]}};
    }
    case 3: return {XfaEffect::AddInstance{in.som()}};
    case 4: return {XfaEffect::RemoveInstance{in.som()}};
    case 5: return {XfaEffect::Message{in.text()}};
    // Zero to two names, so a reset with an empty list is tried as well.
    case 6: {
      std::vector<std::string> names;
      for (std::uint8_t n = in.byte() % 3; n > 0; --n) names.push_back(in.som());
      return {XfaEffect::ResetData{std::move(names)}};
    }
    case 7: return {XfaEffect::Print{}};
    case 8: return {XfaEffect::Save{}};
    case 9: return {XfaEffect::GotoUrl{in.text()}};
    case 10: return {XfaEffect::SetFocus{in.som()}};
    case 11: return {XfaEffect::Beep{}};
    case 12: return {XfaEffect::Recalculate{}};
    default: return {XfaEffect::Relayout{}};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const Form& base = form();
  // Effects may change the document, so they go to a copy; otherwise one input's result would
  // depend on those before it.
  tavrel::cos::Document doc = base.doc.clone();
  Reader in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::vector<XfaOutcome> outcomes;
  // At most four runs, each with up to 23 effects and three console lines. The counts are read
  // once, before the items they govern.
  for (std::uint8_t runs = in.byte() % 5; runs > 0; --runs) {
    XfaOutcome outcome;
    for (std::uint8_t n = in.byte() % 24; n > 0; --n) outcome.effects.push_back(effect_of(in));
    for (std::uint8_t n = in.byte() % 4; n > 0; --n) outcome.console.push_back(in.text());
    // Once the input is spent both tests see 0, so the outcome carries an empty result and an
    // empty error, which differs from having none.
    if (in.byte() % 3 == 0) outcome.result = in.text();
    if (in.byte() % 7 == 0) outcome.error = in.text();
    outcomes.push_back(std::move(outcome));
  }
  // Drawn after all the outcomes, one for each, so the two lists share an index. A spent input
  // gives "click" throughout.
  std::vector<std::string> activities;
  for (std::size_t i = 0; i < outcomes.size(); ++i) activities.emplace_back(kActivities[in.byte() % 6]);

  tavrel::engine::JsOutput output;
  ex::RunContext context{output};
  std::size_t next = 0;
  // Stands in for the script worker: it ignores the call and hands out the prepared outcomes in
  // order, then empty ones however often it is asked. `next` counts engine calls, not loop turns.
  // It captures `outcomes` and `next` by reference, so both must outlive the runner.
  ex::ScriptEngine engine = [&](ex::ScriptCall&) { return next < outcomes.size() ? outcomes[next++] : XfaOutcome{}; };
  ex::Runner runner(doc, base.tmpl, context, std::chrono::milliseconds(60'000), engine);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    tx::script::ScriptEvent event;
    // With at most four runs, each event gets its own target: the form, then rows 0, 1 and 2.
    event.som = kSoms[i % 4];
    event.activity = activities[i];
    event.text = "x";
    // A false return ends the events, but the calculations below are still tried.
    if (!runner.run(event, "")) break;
  }
  // Finishing depends on the calculations returning true. The result is dropped because the checks
  // look at the output lists, and they apply after an early stop too.
  if (runner.calculates()) (void)runner.finish();
  // Two closing notices may pass the caps.
  if (output.console.size() > ex::kMaxConsole || output.messages.size() > ex::kMaxAlerts ||
      output.errors.size() > ex::kMaxAlerts + 2)
    std::abort();
  return 0;
}
