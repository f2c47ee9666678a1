/*
 * Checks util.printf, util.printd and util.printx from within scripts. Tables of calls go through
 * two helpers, one for the text a call returns and one for the error it ends with, and calls run
 * separately so that nothing carries over. A prelude can put variables in front of the call: dates
 * for printd, or an object that raises an alert when it is read. The limits on width, output size
 * and memory have tests of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "js/run.h"
#include "script.h"

namespace tavrel::js {
namespace {

using testing::error_text;

// Both helpers use it: result is the returned string in expect_samples but the complete error
// text, with the error's name, in expect_errors.
struct Sample {
  const char* call;  // script source of the call
  const char* result;
};

// Runs each call in a run of its own and compares the string it gives.
void expect_samples(std::span<const Sample> samples, const char* prelude = "") {
  for (const Sample& s : samples) {
    // typeof makes a number fail where a string is due: printx(12, 345) has to give "string:12".
    const Outcome out = testing::run_with(std::string(prelude) + "var r = " + s.call + "; typeof r + ':' + r");
    EXPECT_EQ(out.result, std::string("string:") + s.result) << s.call << ": " << error_text(out);
  }
}

void expect_errors(std::span<const Sample> samples, const char* prelude = "") {
  for (const Sample& s : samples) {
    // No variable and no typeof here, since the call is expected not to return.
    const Outcome out = testing::run_with(std::string(prelude) + s.call);
    EXPECT_EQ(error_text(out), s.result) << s.call;
    // An alert would mean that an argument was converted before the call failed.
    EXPECT_TRUE(out.alerts.empty()) << s.call;
  }
}

// The sign counts towards the width and zeros go after it: %05d with -42 gives -0042. Hex digits,
// texts and widths without the 0 flag are padded with spaces. An unknown conversion still uses up
// a value and prints it as text, so %-5d with 3 prints 3 at the minus sign and leaves 5d as plain
// text. In the same way %5% pads 'v' to five, while %% is a plain percent sign.
TEST(Printf, Samples) {
  // The digit after the comma picks the separators. For 1234567.5 with two decimals, 0 gives
  // 1,234,567.50, 2 gives 1.234.567,50, 3 gives 1234567,50, and 1, 4 and 9 do not group.
  const Sample samples[] = {
      {"util.printf('%d', -3.7)", "-3"},
      {"util.printf('%,0d', 1234567)", "1,234,567"},
      {"util.printf('%,2.2f', 1234.5)", "1.234,50"},
      {"util.printf('%+05d', 42)", "+0042"},
      {"util.printf('%05d', -42)", "-0042"},
      {"util.printf('% d', 7)", " 7"},
      {"util.printf('%.3s|%5s', 'abcdef', 'ab')", "abc|   ab"},
      {"util.printf('%x', 255)", "FF"},
      {"util.printf('%f', 1)", "1.000000"},
      {"util.printf('%,1d', 1234)", "1234"},
      // The number modes.
      {"util.printf('%,0.2f|%,1.2f|%,2.2f|%,3.2f|%,4.2f|%,9.2f|%.2f', 1234567.5, 1234567.5, 1234567.5,"
       " 1234567.5, 1234567.5, 1234567.5, 1234567.5)",
       "1,234,567.50|1234567.50|1.234.567,50|1234567,50|1234567.50|1234567.50|1234567.50"},
      {"util.printf('%,0d|%,0d|%,0d|%,2d|%,0d', 123, -1234, 1234567890123, 1234567, 0)",
       "123|-1,234|1,234,567,890,123|1.234.567|0"},
      {"util.printf('%,af', 5)", "5.000000"},
      {"util.printf('%,|%,', 5)", "5,"},
      {"util.printf('a%,', 5)", "a5"},
      // Edge cases.
      {"util.printf('100%%')", "100%"},
      {"util.printf('%', 'v')", "v"},
      {"util.printf('%d')", "NaN"},
      {"util.printf('%s')", ""},
      {"util.printf()", ""},
      {"util.printf('%,d', 1234)", "1234"},
      {"util.printf('%-5d', 3)", "35d"},
      {"util.printf('%s %s|', 'a')", "a |"},
      {"util.printf('%5%|%d', 'v', 2)", "    v|2"},
      // Exact values, ties to even, never an exponent.
      {"util.printf('%.2f', 0.125)", "0.12"},
      {"util.printf('%.2f', 0.375)", "0.38"},
      {"util.printf('%.0f', 0.5)", "0"},
      {"util.printf('%.0f', 1.5)", "2"},
      {"util.printf('%.0f', 2.5)", "2"},
      {"util.printf('%.f', 2.5)", "2"},
      {"util.printf('%.1f', -0.04)", "-0.0"},
      {"util.printf('%d', -0.4)", "0"},
      {"util.printf('%f', -0)", "0.000000"},
      {"util.printf('%.20f', 0.1)", "0.10000000000000000555"},
      {"util.printf('%.2f', 1.005)", "1.00"},
      {"util.printf('%d', 1e21)", "1000000000000000000000"},
      {"util.printf('%d|%d|%f|%+d|%05d', Infinity, -Infinity, NaN, 0, Infinity)", "inf|-inf|NaN|+0|00inf"},
      {"util.printf('%d', '12.9')", "12"},
      {"util.printf('%x', -1)", "FFFFFFFFFFFFFFFF"},
      {"util.printf('%x', 1e30)", "7FFFFFFFFFFFFFFF"},
      {"util.printf('%x|%x|%x', -1e30, NaN, -255.9)", "8000000000000000|0|FFFFFFFFFFFFFF01"},
      {"util.printf('%08x', 255)", "      FF"},
      {"util.printf('%+.3x', 255)", "FF"},
      {"util.printf('%05s', 'ab')", "   ab"},
      {"util.printf('%5.1s', 'xyz')", "    x"},
      {"util.printf('%.s', 'abc')", ""},
      {"util.printf('% 05d|%010.2f|%+f', 42, -3.14159, 1.5)", " 0042|-000003.14|+1.500000"},
      // Widths and precisions count characters.
      {"util.printf('%3s|%.1s|%2s', '\\u00e9', '\\u00e9x', '\\uD83D\\uDE00')", "  \xC3\xA9|\xC3\xA9| \xF0\x9F\x98\x80"},
      {"util.printf('\\u00e9%d\\u00e9', 1)",
       "\xC3\xA9"
       "1\xC3\xA9"},
  };
  // Rounding works on the exact binary value: 0.125 is a true tie and goes to the even 0.12, while
  // 1.005 is stored slightly below and gives 1.00. %d cuts instead, so -0.4 becomes 0 without a
  // sign. %x cuts too and prints 64-bit two's complement: -255.9 becomes -255 and ends in FF01.
  // Values beyond that range stop at its ends, and NaN gives 0.
  expect_samples(samples);
}

TEST(Printf, Limits) {
  // 4096 is allowed: 4095 spaces and the digit.
  const Outcome wide = testing::run_with("util.printf('%4096d', 1)");
  // The width covers the digit as well, hence one space fewer than 4096.
  EXPECT_EQ(wide.result, std::string(4095, ' ') + "1") << error_text(wide);
  const Outcome exact = testing::run_with(
      "[util.printf('x'.repeat(1048576)).length, util.printf('%s', 'x'.repeat(1048576)).length,"
      " util.printf('\\u00e9'.repeat(524288)).length, util.printf('x'.repeat(1048572) + '%4d', 7).length,"
      " util.printf('x'.repeat(1048575) + '%%').length].join()");
  // The limit is in UTF-8 bytes, length in characters: 524288 times é fills 1048576 bytes exactly.
  // %% counts as the one byte it prints, so it still fits after 1048575.
  EXPECT_EQ(exact.result, "1048576,1048576,524288,1048576,1048576") << error_text(exact);
  const char* kOutput = "TypeError: util.printf output exceeds 1048576 bytes";
  const char* kWidth = "TypeError: util.printf width or precision exceeds 4096";
  // A value is not read when its width fails.
  const char* kNotRead =
      "var v = {valueOf: function () { app.alert('read') }, toString: function () { app.alert('read') }};";
  // The long runs of digits must not wrap round to a small width. Some rows go just past the
  // output limit: é after 1048575 bytes makes 1048577. Of the 257 fields of 4096 characters, 256
  // would fill the limit exactly; those without an argument are padded all the same.
  const Sample errors[] = {
      {"util.printf('%5000d', 1)", kWidth},
      {"util.printf('%.4097f', v)", kWidth},
      {"util.printf('%4097s', v)", kWidth},
      {"util.printf('%99999999999999999999999d', v)", kWidth},
      {"util.printf('%.99999999999999999999999s', v)", kWidth},
      {"util.printf('x'.repeat(1048576) + 'y')", kOutput},
      {"util.printf('x'.repeat(1048576) + '%%')", kOutput},
      {"util.printf('x'.repeat(1048575) + '\\u00e9')", kOutput},
      {"util.printf('%s', 'x'.repeat(1048577))", kOutput},
      {"util.printf('x'.repeat(1048575) + '%2d', 1)", kOutput},
      {"util.printf('%4096s'.repeat(257), 'a')", kOutput},
      {"util.printf('%d', {valueOf: function () { throw new Error('no number') }})", "Error: no number"},
      {"util.printf({toString: function () { throw new Error('no format') }})", "Error: no format"},
  };
  // The prelude defines v for the width rows. The other rows don't use it.
  expect_errors(errors, kNotRead);
  // The format is caught like any other error.
  EXPECT_EQ(testing::run_with("try { util.printf('%5000d') } catch (e) { e instanceof TypeError }").result, "true");
}

TEST(Printf, KeepingManyLongResultsEndsWithALimit) {
  Limits limits;
  // Gives the memory limit time to be reached on a slow machine.
  limits.time = std::chrono::seconds(60);
  const Outcome out = testing::run_with(
      "var a = [], big = 'x'.repeat(1048575);"
      " for (var i = 0; i < 10000; i++) a.push(util.printf('%s%d', big, i % 10)); a.length",
      {}, {}, limits);
  // Has to stop the test, because the next check reads through out.error.
  ASSERT_TRUE(out.error);
  // Ten thousand texts of 1 MiB can't all be kept. Which limit comes first depends on the machine,
  // so both will do.
  EXPECT_TRUE(out.error->kind() == Error::Kind::MemoryLimit || out.error->kind() == Error::Kind::TimeLimit)
      << error_text(out);
}

// 5 March 2024, 14:07:09, a Tuesday, in local time.
constexpr const char* kDate = "var d = new Date(2024, 2, 5, 14, 7, 9); var night = new Date(2007, 0, 1, 0, 30, 5);";

TEST(Printd, Samples) {
  // A number picks a built-in format after being cut: 0.9, -0.5 and NaN mean 0, 1.7 means 1, and
  // -1 or 1e20 fall to format 2. The text '0' and a Number object are formats to print, not
  // numbers. In a format m is the month and M the minute, H runs to 23 and h shows midnight as 12.
  // An overlong run prints once, in the nearest shorter form: yyyyy gives 2024 and yyy gives 24. A
  // backslash makes the next character literal.
  const Sample samples[] = {
      {"util.printd('yyyy-mm-dd', d)", "2024-03-05"},
      {"util.printd(0, d)", "D:20240305140709"},
      {"util.printd(1, d)", "2024.03.05 14:07:09"},
      {"util.printd(2, d)", "3/5/24 2:07:09 pm"},
      {"util.printd('dddd, mmmm d', d)", "Tuesday, March 5"},
      {"util.printd('ddd mmm', d)", "Tue Mar"},
      {"util.printd('\\\\y y', d)", "y 24"},
      // Built-in formats by number.
      {"[util.printd(0.9, d), util.printd(-0.5, d), util.printd(NaN, d), util.printd(1.7, d), util.printd(-1, d),"
       " util.printd(1e20, d)].join('|')",
       "D:20240305140709|D:20240305140709|D:20240305140709|2024.03.05 14:07:09|3/5/24 2:07:09 pm|3/5/24 2:07:09 pm"},
      {"util.printd('0', d)", "0"},
      {"util.printd(new Number(1), d)", "1"},
      // Runs, literals and escapes.
      {"util.printd('D:yyyy', d)", "D:2024"},
      {"util.printd('yyyyy|yyy|y|mmmmm|m|HHH|H|dd|t|tt|ttt', d)", "2024|24|24|March|3|14|14|05|p|pm|pm"},
      {"util.printd('h:M:s hh:MM:ss', night)", "12:30:5 12:30:05"},
      {"util.printd('tt h', night)", "am 12"},
      {"util.printd('t', night)", "a"},
      {"util.printd('y', night)", "07"},
      {"util.printd('Y S T x', d)", "Y S T x"},
      {"util.printd('\\\\\\u00e9|\\\\', d)", "\xC3\xA9|\\"},
      {"util.printd('', d)", ""},
      {"util.printd('yyyy', new Date(-100, 0, 1))", "-0100"},
      // Anything with the seven methods is a date.
      {"util.printd('yyyy/mm/dd ddd HH:MM:ss', {getFullYear: function () { return 1999.9 },"
       " getMonth: function () { return '11' }, getDate: function () { return 31 },"
       " getDay: function () { return 5 }, getHours: function () { return 23 },"
       " getMinutes: function () { return 59 }, getSeconds: function () { return 58 }})",
       "1999/12/31 Fri 23:59:58"},
  };
  // Months count from 0 in scripts, so month 2 in kDate is March and the '11' in the last row
  // prints as 12.
  expect_samples(samples, kDate);

  // The seven methods are read in order, also for an empty format.
  const Outcome order = testing::run_with(
      "var seen = [], d = {}; ['getSeconds', 'getMinutes', 'getHours', 'getDay', 'getDate', 'getMonth',"
      " 'getFullYear'].forEach(function (n) { d[n] = function () { seen.push(n); return 1 } });"
      " util.printd('', d); seen.join()");
  // The methods were put on the object in the opposite order, so this order is that of the calls
  // and not of the properties.
  EXPECT_EQ(order.result, "getFullYear,getMonth,getDate,getDay,getHours,getMinutes,getSeconds");
}

TEST(Printd, Errors) {
  const char* kNeedsDate = "TypeError: util.printd needs a Date";
  // A date needs the seven methods, so getFullYear alone is not enough. An invalid Date has them
  // but gives NaN, and it fails for an empty format too, because the parts are read before the
  // format is used.
  const Sample errors[] = {
      {"util.printd('yyyy', '2024-03-05')", kNeedsDate},
      {"util.printd('yyyy', 5)", kNeedsDate},
      {"util.printd('yyyy')", kNeedsDate},
      {"util.printd('yyyy', null)", kNeedsDate},
      {"util.printd('yyyy', {getFullYear: function () { return 1 }})", kNeedsDate},
      {"util.printd('yyyy', new Date(NaN))", "TypeError: invalid date"},
      {"util.printd('', new Date(NaN))", "TypeError: invalid date"},
      {"util.printd('yyyy', {getFullYear: function () { throw new Error('no year') }})", "Error: no year"},
      {"util.printd({toString: function () { throw new Error('no format') }}, d)", "Error: no format"},
  };
  expect_errors(errors, kDate);
}

TEST(Printx, Samples) {
  // The mask leads and the source supplies characters. In >AAA-999 with ab12cd345, A takes a and
  // b, skips 1 and 2 and takes c; the dash is literal; 9 skips d and takes 345. When the source
  // runs out, literals still print: (999) with 12 gives (12). The marks > and < set upper and
  // lower case and = ends that, for source characters but not for literals. X accepts the Arabic
  // digit that 9 passes over, and * takes the rest. Capitals can be longer than the source: ß
  // becomes SS.
  const Sample samples[] = {
      {"util.printx('(999) 999-9999', '5551234567')", "(555) 123-4567"},
      {"util.printx('>AAA-999', 'ab12cd345')", "ABC-345"},
      {"util.printx('999', 'a1b2')", "12"},
      {"util.printx('(999)', '12')", "(12)"},
      {"util.printx('\\\\9?', 'x')", "9x"},
      {"util.printx('<*', '\\u00c4BC')",
       "\xC3\xA4"
       "bc"},
      {"util.printx('>*', 'stra\\u00dfe')", "STRASSE"},
      {"util.printx('', 'abc')", ""},
      {"util.printx('***', 'abc')", "abc"},
      {"util.printx('A', '123')", ""},
      {"util.printx('X-X', '.a..7')", "a-7"},
      {"util.printx('>?=?<?', 'aBC')", "ABc"},
      {"util.printx('>x?', 'b')", "xB"},
      {"util.printx('X|A|9', '\\u0661\\u00e9\\u06625')", "\xD9\xA1|\xC3\xA9|5"},
      {"util.printx('\\\\', 'a')", "\\"},
      {"util.printx('?\?', '\\uD83D\\uDE00z')", "\xF0\x9F\x98\x80z"},
      {"util.printx('9')", ""},
      {"util.printx()", ""},
      {"util.printx(12, 345)", "12"},
  };
  expect_samples(samples);
  const Sample errors[] = {
      {"util.printx({toString: function () { throw new Error('no mask') }}, '1')", "Error: no mask"},
  };
  expect_errors(errors);
}

}  // namespace
}  // namespace tavrel::js
