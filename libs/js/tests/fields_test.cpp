/*
 * Runs scripts against a small form and checks what comes back in the Outcome: the result text,
 * the fields that were written and the requests for the host. Runs get a new form() of their own,
 * so no script sees the writes of another. Tables pair a script with its expected text; further
 * tests compare whole field states, error texts, property attributes and the behaviour at the
 * memory limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "js/run.h"
#include "script.h"

namespace tavrel::js {
namespace {

using testing::error_text;

// The kind decides what type reads as and how value behaves. The tables below show 0 as text, 1 as
// checkbox, 2 as radiobutton and 3 as combobox; 4 is the list box, which can hold several values.
FieldState field(std::string name, std::uint8_t kind, std::vector<std::string> value,
                 std::vector<std::pair<std::string, std::string>> options = {}) {
  FieldState state;
  state.name = std::move(name);
  state.kind = kind;
  state.value = std::move(value);
  state.options = std::move(options);
  return state;
}

// A small form: two fields below "name", check box, list, radio group, combo.
std::vector<FieldState> form() {
  // The order counts. getNthFieldName and numFields go by it, and the tests index the vector
  // directly: 2 is amount, 4 agree, 5 pick, 6 size and 7 combo. A field added in the middle shifts
  // these numbers.
  std::vector<FieldState> fields = {
      field("name.first", 0, {"007"}),
      field("name.last", 0, {" 42 "}),
      field("amount", 0, {"4e2"}),
      field("empty", 0, {}),
      field("agree", 1, {}, {{"Yes", "Yes"}}),
      field("pick", 4, {"a", "b"}, {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}}),
      field("size", 2, {"S"}, {{"S", "S"}, {"L", "L"}}),
      field("combo", 3, {"zz"}, {{"x", "Ex"}}),
  };
  // Two defaults, of which a script's defaultValue shows the first, "x".
  fields[7].default_value = {"x", "y"};
  fields[7].max_len = 5;
  // Neither 0 nor 1, so the display row can tell an untouched value from one that hidden has
  // written.
  fields[7].display = 3;
  return fields;
}

// Gives the names in the order of the outcome, so comparisons with it check that order too.
std::vector<std::string> changed_names(const Outcome& out) {
  std::vector<std::string> names;
  for (const FieldState& state : out.fields) names.push_back(state.name);
  return names;
}

TEST(FieldObjects, ReadAndWriteTable) {
  // join() prints null as an empty text. Rows where null and "" must be told apart therefore have
  // a partner that compares with === null.
  struct Case {
    // The value of the last expression is the result, which is why the scripts end in join() or a
    // bare expression.
    const char* script;
    const char* result;
    // Names of the fields that were written. An empty list also checks that reading leaves a field
    // unmarked.
    std::vector<std::string> changed;
  };
  // Numbers are cut to whole ones and then fitted. display stays within 0 to 3: 2.9 gives 2, -1
  // gives 0, 7 gives 3 and NaN gives 0. Writing hidden sets display to 1 or 0, and hidden reads
  // true at 1 but false at 2 and 3. getItemAt takes -1 as the last item, so pick gives c; 2.7
  // means item 2 and NaN item 0. Its second argument, when false, asks for the label instead of
  // the export value: item 0 is then Alpha, not a.
  const Case cases[] = {
      // Finding fields: a parent name gives its first descendant; no partial names.
      {"getField('name').name", "name.first", {}},
      {"[getField('name.last').name, getField('nam'), getField('missing'), getField('Amount')].join('|')",
       "name.last|||",
       {}},
      {"getField('nam') === null && getField() === null", "true", {}},
      {"var a = getField('amount'), b = getField('amount'); a.value = '5';"
       " [a === b, b.value, typeof b.value].join()",
       "false,5,number",
       {"amount"}},
      // Check boxes: "Off" when empty; the first on-state given checks it.
      {"var f = getField('agree'); var r = [f.value, f.valueAsString]; f.value = ['', 'Off', 'Yes'];"
       " r.push(f.value, f.isBoxChecked(0)); f.value = 'Off'; r.push(f.value, f.isBoxChecked(0)); r.join()",
       "Off,Off,Yes,true,Off,false",
       {"agree"}},
      // List boxes: several entries read as an array.
      {"var f = getField('pick'); var r = [Array.isArray(f.value), f.value.join('+'), f.valueAsString];"
       " f.value = ['3']; r.push(typeof f.value, f.value); f.value = ['c', 'zz', 'a']; r.push(f.valueAsString);"
       " r.join()",
       "true,a+b,a,b,number,3,c,zz,a",
       {"pick"}},
      // Other kinds keep the first text only; null empties the value.
      {"var f = getField('empty'); f.value = ['x', 'y']; var a = f.value; f.value = null;"
       " [a, f.value, typeof f.value, f.valueAsString].join('|')",
       "x||string|",
       {"empty"}},
      // display and hidden.
      {"var f = getField('combo'); var r = [f.display, f.hidden]; f.hidden = false; r.push(f.display);"
       " f.display = 2.9; r.push(f.display, f.hidden); f.display = -1; r.push(f.display); f.display = 7;"
       " r.push(f.display); f.hidden = true; r.push(f.display, f.hidden); f.display = NaN; r.push(f.display);"
       " r.join()",
       "3,false,0,2,false,0,3,1,true,0",
       {"combo"}},
      // Items.
      {"var f = getField('pick'); [f.getItemAt(-1), f.getItemAt(0, false), f.getItemAt(1), f.getItemAt(2.7, 0),"
       " f.getItemAt(NaN), f.getItemAt('1', true), f.numItems, f.exportValues.join('/')].join()",
       "c,Alpha,b,Gamma,a,b,3,a/b/c",
       {}},
      // Widgets: unchecking a widget that is not the checked one changes
      // nothing but marks the field.
      {"var f = getField('size'); f.checkThisBox(1, false); var r = [f.value, f.isBoxChecked(0), f.isBoxChecked(1),"
       " f.isBoxChecked(9), f.isBoxChecked(-1)]; r.join()",
       "S,true,false,false,true",
       {"size"}},
      {"var f = getField('size'); f.checkThisBox(1); var r = [f.value]; f.checkThisBox(0, false); r.push(f.value);"
       " f.checkThisBox(1, false); r.push(f.value, f.valueAsString); r.join()",
       "L,L,Off,Off",
       {"size"}},
      // currentValueIndices: one match a number, else an array.
      {"[JSON.stringify(getField('combo').currentValueIndices), JSON.stringify(getField('pick').currentValueIndices),"
       " typeof getField('size').currentValueIndices, getField('size').currentValueIndices].join(' ')",
       "[] [0,1] number 0",
       {}},
      // Colours live for the run.
      {"var f = getField('amount'); var r = [JSON.stringify(f.textColor)]; f.textColor = ['RGB', 1, 0, 0];"
       " r.push(JSON.stringify(f.textColor)); f.textColor = []; r.push(JSON.stringify(f.textColor));"
       " f.textColor = null; r.push(JSON.stringify(f.textColor), JSON.stringify(f.fillColor)); r.join(' ')",
       "[\"T\"] [\"RGB\",1,0,0] [] [] [\"T\"]",
       {"amount"}},
      // The other properties.
      {"var f = getField('combo'); [f.defaultValue, f.type, f.charLimit, getField('pick').charLimit, f.readonly,"
       " f.required, getField('agree').type, getField('size').type, getField('name.first').type].join()",
       "x,combobox,5,0,false,false,checkbox,radiobutton,text",
       {}},
      {"var f = getField('combo'); f.readonly = 1; f.required = ''; [f.readonly, f.required].join()",
       "true,false",
       {"combo"}},
      // Field names by index.
      {"[getNthFieldName(-3), getNthFieldName(1.9), getNthFieldName(numFields), getNthFieldName(7), numFields,"
       " getNthFieldName(1e300), getNthFieldName('x')].join('|')",
       "name.first|name.last||combo|8||name.first",
       {}},
      {"getNthFieldName(numFields) === null", "true", {}},
  };
  // Lookups outside the range differ by method: isBoxChecked(9) is plainly false and
  // isBoxChecked(-1) means widget 0, while getNthFieldName gives null past the end but the first
  // name for -3.
  for (const Case& c : cases) {
    const Outcome out = testing::run_with(c.script, {}, form());
    EXPECT_FALSE(out.error) << c.script << ": " << error_text(out);
    EXPECT_EQ(out.result, c.result) << c.script;
    // Catches writes that leave the value alone as well: unchecking widget 1 of size keeps S, yet
    // size has to be listed.
    EXPECT_EQ(changed_names(out), c.changed) << c.script;
  }
}

// A number may have a minus sign, a point, an exponent and white space around it. A plus sign, a
// zero before another digit, hex digits, a comma or a value too large for a double keep the text a
// string. So " 42 " reads as 42 and "4e2" as 400, but "007" and "1e999" come back as written.
TEST(FieldObjects, ValueReadsAsANumberOnlyWhenWrittenPlainly) {
  const struct {
    const char* stored;
    const char* read;
  } cases[] = {
      {"007", "string:007"},
      {" 42 ", "number:42"},
      {"4e2", "number:400"},
      {"", "string:"},
      {"+5", "string:+5"},
      {"inf", "string:inf"},
      {"NaN", "string:NaN"},
      {"0", "number:0"},
      {"0.5", "number:0.5"},
      {"-5.", "number:-5"},
      {"1,5", "string:1,5"},
      {"12abc", "string:12abc"},
      {".5", "number:0.5"},
      {"1e999", "string:1e999"},
      {"0x10", "string:0x10"},
      {"00.5", "string:00.5"},
      {"-", "string:-"},
      {"1e", "string:1e"},
      {"-Infinity", "string:-Infinity"},
      {"\xC2\xA0 12\xE2\x80\x83", "number:12"},  // no-break space and em space
      {"1 2", "string:1 2"},
  };
  for (const auto& c : cases) {
    // Text fields and combo boxes must follow the same rule, so the rows run once for both kinds.
    for (std::uint8_t kind : {0, 3}) {
      // typeof goes in front because 42 and "42" would print alike.
      const Outcome out = testing::run_with("var f = getField('f'); typeof f.value + ':' + f.value", {},
                                            {field("f", kind, {c.stored})});
      EXPECT_EQ(out.result, c.read) << "'" << c.stored << "' kind " << int{kind} << ": " << error_text(out);
    }
  }
}

TEST(FieldObjects, WritesReachTheOutcome) {
  // The writes are out of form order on purpose of the last comparison, and setFocus names a field
  // that is otherwise left alone.
  const Outcome out = testing::run_with(
      "getField('agree').value = ['', 'Off', 'Yes']; getField('pick').value = ['c', 'a'];"
      " getField('combo').hidden = false; getField('amount').fillColor = ['RGB', 'x', 0.5, 1];"
      " getField('name.last').setFocus(); getField('size').checkThisBox(0, false)",
      {}, form());
  ASSERT_FALSE(out.error) << error_text(out);
  // Starting from a second form() means that members the script did not touch are compared too.
  std::vector<FieldState> expected = form();
  // The host gets the colour as texts, with "x" still in it; a script reading fillColor would see
  // 0 there.
  expected[2].fill_color = std::vector<std::string>{"RGB", "x", "0.5", "1"};
  // Of the three values given, "" and "Off" are no on-states, so the first that checks the box is
  // "Yes".
  expected[4].value = {"Yes"};
  // The list box keeps the order of the assignment, c before a, not the order of its options.
  expected[5].value = {"c", "a"};
  // Widget 0 was the checked one, so unchecking it leaves an empty value, which a script reads as
  // "Off".
  expected[6].value = {};
  expected[7].display = 0;
  // The states come in form order: amount is first here although it was written fourth. name.last
  // is absent, since setting the focus changes no field.
  EXPECT_EQ(out.fields, (std::vector<FieldState>{expected[2], expected[4], expected[5], expected[6], expected[7]}));
  EXPECT_EQ(out.requests, std::vector<Request>{{Request::SetFocus{"name.last"}}});
}

TEST(FieldObjects, ErrorsAreTypeErrorsAndChangeNothing) {
  // An index is resolved before its range is checked: name.first has no items, so -1 ends up as 0
  // and the message speaks of item 0. Errors thrown by a script's own toString or valueOf pass
  // through unchanged. For arrays the length alone trips the limit: 1048577 is one too many,
  // although the array has no elements.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"getField('pick').getItemAt(5)", "TypeError: pick has no item 5"},
      {"getField('name.first').getItemAt(-1)", "TypeError: name.first has no item 0"},
      {"getField('size').checkThisBox(3)", "TypeError: size has no widget 3"},
      {"getField('size').checkThisBox(2, false)", "TypeError: size has no widget 2"},
      {"var f = getField('amount'); f.value = {toString: function () { throw new Error('no text') }}",
       "Error: no text"},
      {"getField('amount').display = {valueOf: function () { throw new Error('no number') }}", "Error: no number"},
      {"getField('size').checkThisBox({valueOf: function () { throw new Error('no widget') }})", "Error: no widget"},
      {"getField('amount').textColor = [Symbol('s')]", "TypeError: can't convert symbol to string"},
      {"var a = []; a.length = 1048577; resetForm(a)", "TypeError: array length exceeds 1048576"},
      {"var a = []; a.length = 1048577; getField('amount').fillColor = a", "TypeError: array length exceeds 1048576"},
  };
  for (const auto& c : cases) {
    const Outcome out = testing::run_with(c.script, {}, form());
    EXPECT_EQ(error_text(out), c.error) << c.script;
    // A run without an error has already failed the check above, so its fields and requests would
    // add nothing.
    if (out.error) {
      EXPECT_TRUE(out.fields.empty()) << c.script;
      EXPECT_TRUE(out.requests.empty()) << c.script;
    }
  }
  // Caught, they leave the state as it was.
  const Outcome caught = testing::run_with(
      "var f = getField('amount'); try { f.value = {toString: function () { throw 1 }} } catch (e) {}"
      " try { f.hidden = true; f.getItemAt(0) } catch (e) { (e instanceof TypeError) + ':' + f.value }",
      {}, form());
  // The value is converted before it is stored, so the failed write leaves "4e2", which reads as
  // 400.
  EXPECT_EQ(caught.result, "true:400") << error_text(caught);
  // amount is listed because hidden was set before getItemAt threw. Catching an error does not
  // take back writes made before it.
  EXPECT_EQ(changed_names(caught), std::vector<std::string>{"amount"});
}

TEST(FieldObjects, TheTargetOfTheEventAndAFieldNotInTheList) {
  // Calls run itself, because the event matters here and the run_with calls in these tests pass
  // none.
  const Outcome out = run("[typeof event.target, event.target.name, event.target.value].join()",
                          Event::field("Keystroke", "amount", "1"), DocInfo{}, form(), {}, Limits{});
  // The target reads the field's stored "4e2" as 400, not the "1" that the event carries.
  EXPECT_EQ(out.result, "object,amount,400") << error_text(out);
  // The target is an object even when its name is not in the list. The error waits until a member
  // is used, as the loop below checks for a read, a write and a method call.
  const Outcome gone =
      run("var f = event.target; typeof f", Event::field("Keystroke", "gone", ""), DocInfo{}, form(), {}, Limits{});
  EXPECT_EQ(gone.result, "object") << error_text(gone);
  for (const char* access : {"event.target.name", "event.target.value = 1", "event.target.setFocus()"}) {
    const Outcome thrown = run(access, Event::field("Keystroke", "gone", ""), DocInfo{}, form(), {}, Limits{});
    EXPECT_EQ(error_text(thrown), "TypeError: no field named gone") << access;
  }
}

// resetForm takes a list, a single name or nothing; null counts as nothing, which leaves the list
// of names empty. submitForm takes the address from cURL or from the text of its argument, so
// ['a', 'b'] becomes "a,b", and it is empty when there is none.
TEST(FieldObjects, ResetAndSubmitRequests) {
  const Outcome out = testing::run_with(
      "resetForm(); resetForm(['amount', 'nothing']); resetForm('pick'); resetForm(null);"
      " submitForm({cURL: 'x'}); submitForm('x'); submitForm(['a', 'b']); submitForm(); submitForm({})",
      {}, form());
  ASSERT_FALSE(out.error) << error_text(out);
  // Requests keep their order and their repeats, and a name without a field, "nothing", is passed
  // on as it stands.
  EXPECT_EQ(out.requests, (std::vector<Request>{{Request::ResetForm{}},
                                                {Request::ResetForm{{"amount", "nothing"}}},
                                                {Request::ResetForm{{"pick"}}},
                                                {Request::ResetForm{}},
                                                {Request::SubmitForm{"x"}},
                                                {Request::SubmitForm{"x"}},
                                                {Request::SubmitForm{"a,b"}},
                                                {Request::SubmitForm{""}},
                                                {Request::SubmitForm{""}}}));
  // A reset is just recorded for the host; the fields of the run do not change.
  EXPECT_TRUE(out.fields.empty());
}

TEST(FieldObjects, MembersInOrderWithTheirAttributes) {
  const Outcome out =
      testing::run_with(std::string(testing::kDescribe) +
                            "var f = getField('amount'); var names = Object.getOwnPropertyNames(f);"
                            " names.join() + ' | ' + Object.keys(f).length + ' | ' + describe(f, names)",
                        {}, form());
  ASSERT_FALSE(out.error) << error_text(out);
  // There are 19 names but 15 keys, because the four methods are not enumerable. A new member
  // changes this text at its own position, and the count too if it is enumerable.
  EXPECT_EQ(out.result,
            "value,valueAsString,defaultValue,type,name,readonly,required,display,hidden,numItems,charLimit,"
            "exportValues,currentValueIndices,textColor,fillColor,getItemAt,isBoxChecked,checkThisBox,setFocus | 15 | "
            "value:getsetec valueAsString:getec defaultValue:getec type:getec name:getec readonly:getsetec"
            " required:getsetec display:getsetec hidden:getsetec numItems:getec charLimit:getec exportValues:getec"
            " currentValueIndices:getec textColor:getsetec fillColor:getsetec getItemAt:wc:2 isBoxChecked:wc:1"
            " checkThisBox:wc:2 setFocus:wc:0");
  // No setter: a plain assignment changes nothing, strict code gets a TypeError.
  const Outcome assigned = testing::run_with(
      "var f = getField('amount'); f.name = 'x'; f.type = 'y';"
      " var strict = (function () { 'use strict'; try { f.name = 'x'; return 'none' } catch (e) { return e.name } })();"
      " [f.name, f.type, strict].join()",
      {}, form());
  EXPECT_EQ(assigned.result, "amount,text,TypeError");
  // An ignored assignment must not mark the field as changed.
  EXPECT_TRUE(assigned.fields.empty());
  // The members work however they are called.
  const Outcome detached = testing::run_with(
      "var get = Object.getOwnPropertyDescriptor(getField('amount'), 'value').get; var item = "
      "getField('pick').getItemAt;"
      " [get.call(null), item(2), get.call(getField('pick'))].join()",
      {}, form());
  // Getters and methods hold on to the field they were taken from and pay no heed to this. The
  // getter of amount gives 400 even when called on null or on pick.
  EXPECT_EQ(detached.result, "400,c,400") << error_text(detached);
}

TEST(FieldObjects, TextsTheHostKeepsStayWithinTheMemoryLimit) {
  // The script itself holds one string of 1 MiB and an array that refers to it many times. The
  // large part is the host's copies, so these must count towards the limit. The last script adds
  // 64 MiB for each of two colours on 8 fields, 1 GiB in all.
  const char* scripts[] = {
      // One text of 1 MiB, a thousand times over: 1 GiB of copies.
      "var s = 'x'.repeat(1 << 20), a = []; for (var i = 0; i < 1024; i++) a.push(s); resetForm(a)",
      "var s = 'x'.repeat(1 << 20), a = []; for (var i = 0; i < 1024; i++) a.push(s); getField('pick').value = a",
      "var s = 'x'.repeat(1 << 20), a = []; for (var i = 0; i < 1024; i++) a.push(s);"
      " getField('amount').textColor = a",
      // 64 MiB at a time, kept by each request.
      "var s = 'x'.repeat(1 << 20), a = []; for (var i = 0; i < 64; i++) a.push(s); for (;;) resetForm(a)",
      "var s = 'x'.repeat(1 << 20), a = []; for (var i = 0; i < 64; i++) a.push(s);"
      " for (var n = 0; n < numFields; n++) { var f = getField(getNthFieldName(n)); f.textColor = a; f.fillColor = a }",
  };
  for (const char* script : scripts) {
    Limits limits;
    // Long enough that the memory limit ends the run first, not the clock.
    limits.time = std::chrono::seconds(60);
    const Outcome out = testing::run_with(script, {}, form(), limits);
    EXPECT_EQ(error_text(out), "the script used too much memory") << script;
  }
  // Replacing a value does not add up: 300 MiB stored in all, 1 MiB kept.
  Limits limits;
  limits.time = std::chrono::seconds(60);
  // The appended i makes the texts differ, so no write can be passed over as equal to the one
  // before. The run finishes only if the memory of a replaced value is given back.
  const Outcome replaced = testing::run_with(
      "var s = 'x'.repeat(1 << 20); for (var i = 0; i < 300; i++) getField('amount').value = s + i; 'done'", {}, form(),
      limits);
  EXPECT_EQ(replaced.result, "done") << error_text(replaced);
}

}  // namespace
}  // namespace tavrel::js
