/*
 * Runs short scripts through the shared test harness and compares the returned Outcome with exact
 * strings and lists. Scripts usually join the values they look at into one string, so a single
 * comparison covers both values and order. What a script does to the outside comes back as data:
 * alerts, console lines and requests are recorded in the order of the calls. DocInfo and the field
 * list are the inputs, and the tests pass them only where a script reads document facts or pages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "js/run.h"
#include "script.h"

namespace tavrel::js {
namespace {

using testing::error_text;
using testing::kDescribe;

Outcome run_with(std::string_view script, const DocInfo& doc = {}, std::vector<FieldState> fields = {}) {
  return testing::run_with(script, doc, fields);
}

// An entry of the described string is the name, its attribute letters and, for a function, a
// number. The letters matter to scripts: dirty carries w and can be overwritten, while numPages
// has only c and keeps its value, as the assignments in the next test show.
TEST(Host, GlobalsInOrderWithTheirAttributes) {
  const std::string names =
      "['getField', 'getNthFieldName', 'resetForm', 'print', 'submitForm', 'mailDoc', 'calculateNow',"
      " 'syncAnnotScan', 'dirty', 'numFields', 'pageNum', 'numPages', 'documentFileName', 'info', 'app',"
      " 'util', 'console', 'display', 'color', 'event']";
  // The part after the bar lists the global object's own names in their real order, filtered by
  // the expected list so that the engine's built-ins and the script's own variables drop out. A
  // new global must be added to names to be covered here.
  const Outcome out = run_with(std::string(kDescribe) + "var names = " + names +
                               "; describe(this, names) + ' | ' +"
                               " Object.getOwnPropertyNames(this).filter(function (n) {"
                               "   return names.indexOf(n) >= 0 }).join()");
  ASSERT_FALSE(out.error) << error_text(out);
  EXPECT_EQ(out.result,
            "getField:wc:1 getNthFieldName:wc:1 resetForm:wc:1 print:wc:1 submitForm:wc:1 mailDoc:wc:1"
            " calculateNow:wc:0 syncAnnotScan:wc:0 dirty:wc:0 numFields:getc pageNum:getsetc numPages:c"
            " documentFileName:c info:c app:c util:c console:c display:c color:c event:wec | "
            "getField,getNthFieldName,resetForm,print,submitForm,mailDoc,calculateNow,syncAnnotScan,dirty,"
            "numFields,pageNum,numPages,documentFileName,info,app,util,console,display,color,event");
}

TEST(Host, ObjectsAndTheirMembers) {
  const struct {
    const char* owner;
    const char* names;
    const char* expected;
  } cases[] = {
      {"app",
       "['alert', 'beep', 'response', 'launchURL', 'setTimeOut', 'setInterval', 'clearTimeOut',"
       " 'clearInterval', 'viewerType', 'viewerVariation', 'viewerVersion', 'formsVersion', 'platform',"
       " 'language']",
       "alert:wc:1 beep:wc:0 response:wc:1 launchURL:wc:2 setTimeOut:wc:2 setInterval:wc:2"
       " clearTimeOut:wc:1 clearInterval:wc:1 viewerType: viewerVariation: viewerVersion: formsVersion:"
       " platform: language:"},
      {"util", "['printf', 'printd', 'printx']", "printf:wc:1 printd:wc:2 printx:wc:2"},
      {"console", "['println', 'show', 'hide', 'clear']", "println:wc:1 show:wc:0 hide:wc:0 clear:wc:0"},
      {"display", "['visible', 'hidden', 'noPrint', 'noView']", "visible: hidden: noPrint: noView:"},
      {"event", "['name', 'rc', 'target', 'shift']", "name:wec rc:wec target:wec shift:wec"},
  };
  for (const auto& c : cases) {
    const Outcome out = run_with(std::string(kDescribe) + "describe(" + c.owner + ", " + c.names + ")");
    EXPECT_EQ(out.result, c.expected) << c.owner << ": " << error_text(out);
  }
  const Outcome values = run_with(
      "[app.viewerType, app.viewerVariation, app.viewerVersion, app.formsVersion, app.platform, app.language,"
      " display.visible, display.hidden, display.noPrint, display.noView].join()");
  EXPECT_EQ(values.result, "Exchange-Pro,Full,24,24,WIN,ENU,0,1,2,3");
  // Read-only globals ignore assignments; "dirty" is an ordinary function.
  const Outcome assigned = run_with(
      "var before = typeof dirty + typeof dirty(); numPages = 9; app = 1; display.hidden = 7; dirty = 5;"
      " [before, numPages, typeof app, display.hidden, dirty].join()");
  // The script is not in strict mode, so a write to a read-only property is dropped silently
  // instead of throwing. numPages therefore stays at the 0 of an empty DocInfo and display.hidden
  // at 1, while dirty really becomes 5. The first entry is "function" joined to "undefined", the
  // type of what dirty() returns.
  EXPECT_EQ(assigned.result, "functionundefined,0,object,1,5");
}

TEST(Host, DocumentFacts) {
  DocInfo doc;
  doc.file_name = "form \xC3\xA9t\xC3\xA9.pdf";
  // The __proto__ key must become an own property of info. A plain assignment of a string to it
  // would be ignored by the language, and both the key list and info.__proto__ would then miss it.
  doc.info = {{"Title", "Budget"}, {"Author", "Ann"}, {"__proto__", "kept"}};
  doc.page_count = 5;
  doc.current_page = 3;
  std::vector<FieldState> fields(2);
  fields[0].name = "a";
  fields[1].name = "b";
  const Outcome out = run_with(
      "[documentFileName, numPages, pageNum, numFields, Object.keys(info).join('/'), info.Title, info.Author,"
      " info.__proto__, this.info === info].join('|')",
      doc, fields);
  ASSERT_FALSE(out.error) << error_text(out);
  // The file name goes in and comes back as UTF-8. pageNum equals current_page without an offset,
  // and numFields is the length of the field list.
  EXPECT_EQ(out.result, "form \xC3\xA9t\xC3\xA9.pdf|5|3|2|Title/Author/__proto__|Budget|Ann|kept|true");
}

TEST(Host, AlertTakesTextsAndNamedParameters) {
  const Outcome out = run_with(
      "[app.alert('plain'), app.alert({cMsg: 'named', nIcon: 1}), app.alert({}), app.alert([1, 'two']),"
      " app.alert(), app.alert(null), app.alert(4.5)].join()");
  ASSERT_FALSE(out.error) << error_text(out);
  EXPECT_EQ(out.result, "1,1,1,1,1,1,1");
  // An object supplies its cMsg, and one without it gives an empty text, as do null and a call
  // with no argument. An array is no parameter object: it is converted like any other value, so
  // [1, 'two'] becomes "1,two".
  EXPECT_EQ(out.alerts, (std::vector<std::string>{"plain", "named", "", "1,two", "", "", "4.5"}));
}

TEST(Host, ApplicationFunctionsWithoutAUserInterface) {
  const Outcome out = run_with(
      "var t = app.setTimeOut(\"app.alert('late')\", 1); var u = app.setInterval('x', 1);"
      " app.clearTimeOut(t); app.clearInterval(u); app.launchURL({cURL: 'http://a.example/', bNewFrame: true});"
      " app.beep(); print({bUI: false}); mailDoc(); calculateNow(); syncAnnotScan();"
      " [app.response('Question?'), typeof t, t === u, Object.keys(t).length].join()");
  ASSERT_FALSE(out.error) << error_text(out);
  // The result begins with a comma because response returns null, which join writes as nothing;
  // the second run tells null from an empty string. The two timers are distinct objects without
  // keys of their own.
  EXPECT_EQ(out.result, ",object,false,0");
  EXPECT_TRUE(out.alerts.empty());
  // Only launchURL, beep and print leave a request. The timer's code does not run either, or
  // 'late' would be among the alerts.
  EXPECT_EQ(out.requests,
            (std::vector<Request>{{Request::OpenUrl{"http://a.example/"}}, {Request::Beep{}}, {Request::Print{}}}));
  const Outcome response = run_with("app.response({cQuestion: 'q'}) === null");
  EXPECT_EQ(response.result, "true");
}

TEST(Host, PageNumSetterTable) {
  const struct {
    std::uint64_t pages;
    const char* assigned;
    std::uint64_t stored;
  } cases[] = {
      {5, "2.9", 2},   {5, "99", 4},   {5, "-1", 0}, {5, "'x'", 0}, {5, "NaN", 0}, {5, "'3'", 3},
      {5, "1e300", 4}, {5, "-0.5", 0}, {5, "4", 4},  {0, "0", 0},   {0, "3", 0},   {0, "-2", 0},
  };
  // The assigned value is converted to a number, cut towards zero and held between 0 and the last
  // page: of 5 pages, 2.9 gives 2, 99 gives 4 and -1 gives 0. NaN gives 0, and a document without
  // pages stays at 0.
  for (const auto& c : cases) {
    DocInfo doc;
    doc.page_count = c.pages;
    doc.current_page = 1;
    const Outcome out = run_with(std::string("pageNum = ") + c.assigned + "; pageNum", doc);
    ASSERT_FALSE(out.error) << c.assigned << ": " << error_text(out);
    EXPECT_EQ(out.result, std::to_string(c.stored)) << c.pages << " pages, " << c.assigned;
    // The request carries the stored page, not the assigned one, so 99 asks for page 4.
    EXPECT_EQ(out.requests, std::vector<Request>{{Request::GoToPage{c.stored}}}) << c.assigned;
  }
  DocInfo doc;
  doc.page_count = 5;
  // The conversion throws before anything is stored, so neither the page nor the requests change
  // even though the script catches the error.
  const Outcome throwing = run_with("try { pageNum = {valueOf: function () { throw 1 }} } catch (e) {} pageNum", doc);
  EXPECT_EQ(throwing.result, "0");
  EXPECT_TRUE(throwing.requests.empty());
}

TEST(Host, ConsoleLines) {
  const Outcome out = run_with(
      "console.println('a'); console.println(); console.clear(); console.show(); console.hide();"
      " console.println('\\uD800 and \\uDFFF'); console.println('\\uD83D\\uDE00'); console.println(null);"
      " console.println({})");
  ASSERT_FALSE(out.error) << error_text(out);
  // clear drops the two lines printed before it. A lone surrogate has no UTF-8 form and is written
  // out as its six-character escape, while a proper pair becomes one four-byte character.
  EXPECT_EQ(out.console, (std::vector<std::string>{"\\uD800 and \\uDFFF", "\xF0\x9F\x98\x80", "", "[object Object]"}));
}

TEST(Host, ConversionsThatThrowRecordNothing) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"console.println({toString: function () { throw new Error('no text') }})", "Error: no text"},
      {"app.alert({get cMsg() { throw new Error('no message') }})", "Error: no message"},
      {"app.alert([{toString: function () { throw new Error('no element') }}])", "Error: no element"},
      {"app.launchURL({cURL: {toString: function () { throw new Error('no address') }}})", "Error: no address"},
      {"console.println(Symbol('s'))", "TypeError: can't convert symbol to string"},
  };
  for (const auto& c : cases) {
    const Outcome out = run_with(c.script);
    EXPECT_EQ(error_text(out), c.error) << c.script;
    // Arguments are converted to text before anything is recorded, so a throwing toString or
    // getter leaves no half-made entry.
    EXPECT_TRUE(out.alerts.empty() && out.console.empty() && out.requests.empty()) << c.script;
  }
}

TEST(Host, LongTextsAreCut) {
  const Outcome out = run_with(
      "app.alert('a'.repeat(4096)); app.alert('b'.repeat(5000)); console.println('\\u00e9'.repeat(4097));"
      " console.println('\\uD83D\\uDE00'.repeat(4100))");
  ASSERT_FALSE(out.error) << error_text(out);
  ASSERT_EQ(out.alerts.size(), 2u);
  EXPECT_EQ(out.alerts[0], std::string(4096, 'a'));
  // A text of exactly 4096 characters is kept whole; a longer one keeps its first 4096 and gains
  // an ellipsis, three bytes in UTF-8.
  EXPECT_EQ(out.alerts[1], std::string(4096, 'b') + "\xE2\x80\xA6");
  ASSERT_EQ(out.console.size(), 2u);
  std::string accents;
  for (int i = 0; i < 4096; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(out.console[0], accents + "\xE2\x80\xA6");
  // The limit counts whole characters, not bytes or UTF-16 units. 4100 emoji are 8200 units, yet
  // 4096 of them remain: 4096 * 4 bytes plus 3 for the ellipsis.
  EXPECT_EQ(out.console[1].size(), 4096u * 4 + 3);
}

}  // namespace
}  // namespace tavrel::js
