/*
 * Runs short scripts with testing::run_with and compares the text they give with literal strings.
 * One test looks at the color object as a script sees it; the other assigns colours to a one-field
 * form and checks both what the getter returns and what the outcome keeps for the host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "js/run.h"
#include "script.h"

namespace tavrel::js {
namespace {

using testing::error_text;

// Name aside, the state has its defaults, so a colour found in the outcome was put there by the
// script.
std::vector<FieldState> one_field() {
  FieldState state;
  state.name = "f";
  return {state};
}

TEST(Colours, NamedColoursAreFreshArrays) {
  const Outcome out = testing::run_with(std::string(testing::kDescribe) +
                                        "var names = Object.keys(color); [names.join(),"
                                        " names.map(function (n) { return color[n].join('/') }).join(' '),"
                                        " color.red.length, typeof color.red[0], typeof color.red[1],"
                                        " color.transparent.length, color.dkGray[1], describe(color, ['red']),"
                                        " describe(this, ['color']), 'convert' in color, 'equal' in color].join('|')");
  ASSERT_FALSE(out.error) << error_text(out);
  EXPECT_EQ(out.result,
            "transparent,black,white,red,green,blue,cyan,magenta,yellow,dkGray,gray,ltGray|"
            "T G/0 G/1 RGB/1/0/0 RGB/0/1/0 RGB/0/0/1 CMYK/1/0/0/0 CMYK/0/1/0/0 CMYK/0/0/1/0 G/0.25 G/0.5 G/0.75|"
            "4|string|number|1|0.25|red:wec|color:c|false|false");
  // Changes last for the run only; "color" itself cannot be replaced.
  const Outcome changed = testing::run_with("color.red[1] = 0.5; color.mine = 1; color = 5; color.red.join()");
  // The element write holds, while the assignment to color itself is dropped without an error.
  EXPECT_EQ(changed.result, "RGB,0.5,0,0");
  // A second run starts with new arrays: red is back at 1 and mine is gone.
  const Outcome next = testing::run_with("[typeof color, color.red.join(), 'mine' in color].join()");
  EXPECT_EQ(next.result, "object,RGB,1,0,0,false");
}

TEST(Colours, FieldColoursReadBackAsNewArrays) {
  const struct {
    const char* assigned;
    const char* read;  // each element as String gives it, then the element types
    std::vector<std::string> stored;
  } cases[] = {
      {"color.blue", "RGB,0,0,1 string,number,number,number", {"RGB", "0", "0", "1"}},
      {"['RGB', 'x', 0.5, 1]", "RGB,0,0.5,1 string,number,number,number", {"RGB", "x", "0.5", "1"}},
      {"'G'", "G string", {"G"}},
      {"null", " ", {}},
      {"['CMYK', '+1', '007', '1e999', '-inf']",
       "CMYK,1,7,Infinity,-Infinity string,number,number,number,number",
       {"CMYK", "+1", "007", "1e999", "-inf"}},
      {"['G', 'NaN', ' 1', '1e-999', '.5']",
       "G,NaN,0,0,0.5 string,number,number,number,number",
       {"G", "NaN", " 1", "1e-999", ".5"}},
      {"[1, 'x']", "1,0 string,number", {"1", "x"}},
  };
  for (const auto& c : cases) {
    // The script adds " same" if the getter hands back the assigned array or one array twice. No
    // expected text has it, so a change to an array that was read can't reach the field.
    const Outcome out = testing::run_with(
        std::string("var f = getField('f'); var given = ") + c.assigned +
            "; f.fillColor = given; var a = f.fillColor; a.map(String).join() + ' ' +"
            " a.map(function (e) { return typeof e }).join() + (a === given || a === f.fillColor ? ' same' : '')",
        {}, one_field());
    EXPECT_EQ(out.result, c.read) << c.assigned << ": " << error_text(out);
    ASSERT_EQ(out.fields.size(), 1u) << c.assigned;
    // The texts are kept as given and converted on reading: "007" stays "007" here but reads as 7,
    // and "x" reads as 0.
    EXPECT_EQ(out.fields[0].fill_color, c.stored) << c.assigned;
    EXPECT_FALSE(out.fields[0].text_color) << c.assigned;
  }
}

}  // namespace
}  // namespace tavrel::js
