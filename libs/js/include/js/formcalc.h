// FormCalc, the expression language of XFA forms: scripts read into a
// syntax tree (or an exact error naming the line) and run on a worker thread
// of their own under a cost cap, a loop budget, a nesting limit and a time
// limit. A run needs no JavaScript engine and never touches the document:
// what it did comes back as one outcome.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "js/xfa_host.h"

namespace tavrel::js::formcalc {

// Scripts longer than this are not parsed; string literals longer than
// kMaxStringBytes are an error.
inline constexpr std::uint64_t kMaxScriptBytes = 262'144;
inline constexpr std::uint64_t kMaxStringBytes = 1'048'576;
// The parser's bounds: nested blocks, expressions and prefix operands
// together, and operators in one statement-level expression.
inline constexpr std::uint64_t kMaxParseDepth = 64;
inline constexpr std::uint64_t kMaxOperators = 1'000;
// Work units a run may spend.
inline constexpr std::uint64_t kMaxCost = 5'000'000;

// One token; keywords are words here, the parser tells them apart.
struct Tok {
  struct Number {
    double value;  // never negative: a sign is an operator
  };
  struct Text {
    std::string text;  // doubled quotes undone
  };
  struct Ident {
    std::string name;  // a name, a keyword or "!"
  };
  struct Op {
    std::string_view symbol;
  };
  struct Newline {};  // a line end outside brackets
  struct End {};
  std::variant<Number, Text, Ident, Op, Newline, End> kind;
};

struct Token {
  Tok tok;
  // The line (from 1) current when the token was completed; a line end
  // carries the number of the line it starts.
  std::uint64_t line = 0;
};

struct Expr;
struct Stmt;

// The index between brackets: [*], [expression], or [+n] / [-n].
struct Idx {
  struct All {};
  struct At {
    std::unique_ptr<Expr> index;
  };
  struct Relative {
    std::int64_t offset;
  };
  std::variant<All, At, Relative> kind;
};

struct Expr {
  struct Num {
    double value;
  };
  struct Str {
    std::string text;
  };
  struct Null {};
  struct Ident {
    std::string name;  // as written
  };
  struct Member {
    std::unique_ptr<Expr> object;
    std::string name;
  };
  struct Index {
    std::unique_ptr<Expr> object;
    Idx idx;
  };
  struct Descend {
    std::unique_ptr<Expr> object;
    std::string name;
  };
  struct Call {
    std::unique_ptr<Expr> callee;
    std::vector<Expr> args;
  };
  struct Neg {
    std::unique_ptr<Expr> operand;
  };
  struct Not {
    std::unique_ptr<Expr> operand;
  };
  // The operator is one of "|", "&", "==", "<>", "<=", ">=", "<", ">", "+",
  // "-", "*", "/"; the word forms are stored as these. Chains of one level
  // nest to the left.
  struct Infix {
    std::string_view op;
    std::unique_ptr<Expr> left;
    std::unique_ptr<Expr> right;
  };
  std::variant<Num, Str, Null, Ident, Member, Index, Descend, Call, Neg, Not, Infix> kind;
};

// A function the script declares; shared by the function table and the
// calls that run it.
struct Func {
  std::vector<std::string> params;
  std::vector<Stmt> body;
};

struct Stmt {
  struct Var {
    std::string name;
    std::optional<Expr> init;
  };
  struct Assign {
    Expr target;
    Expr value;
  };
  struct Eval {
    Expr expr;
  };
  struct Branch {
    Expr cond;
    std::vector<Stmt> body;
  };
  // Also a do … end block: one branch whose condition is the number 1.
  struct If {
    std::vector<Branch> branches;
    std::optional<std::vector<Stmt>> otherwise;
  };
  struct While {
    Expr cond;
    std::vector<Stmt> body;
  };
  struct For {
    std::string var;
    Expr start;
    Expr end;
    std::optional<Expr> step;
    bool upto = true;  // false: downto
    std::vector<Stmt> body;
  };
  struct Foreach {
    std::string var;
    std::vector<Expr> items;
    std::vector<Stmt> body;
  };
  struct FuncDef {
    std::string name;  // as written
    std::shared_ptr<const Func> func;
  };
  struct Return {
    std::optional<Expr> value;
  };
  struct Break {};
  struct Continue {};
  struct Exit {};
  struct Throw {
    Expr value;
  };
  std::variant<Var, Assign, Eval, If, While, For, Foreach, FuncDef, Return, Break, Continue, Exit, Throw> kind;
};

// The tokens of a script, ending with a line end and the end; or the
// scanner's error ("line {}: unterminated string", "line {}: a string is too
// long", "line {}: bad number {}", "line {}: unexpected character {}").
std::expected<std::vector<Token>, std::string> scan(std::string_view source);

// The statements of a script, or the first error, which names its line
// (except "the script is nested too deeply").
std::expected<std::vector<Stmt>, std::string> parse(std::string_view source);

// A token as error messages show it: "number 1.5", "string \"a\"", a word
// as itself, an operator in double quotes, "end of line", "end of script".
std::string describe(const Token& token);

// Whether an error text is one of the run's limits (compared whole).
bool is_limit(std::string_view message);

// A number as FormCalc writes it: "NaN", "Infinity", "-Infinity"; whole
// numbers below 10^15 as integers; else 12 decimals, trailing zeros dropped.
std::string num_text(double x);
// The number at the start of the text (after white space), if finite.
std::optional<double> parse_num(std::string_view text);
// Whether the whole trimmed text is a finite decimal number.
bool is_numeric_text(std::string_view text);

// Dates and number words of the built-in functions. A civil date of the
// proleptic Gregorian calendar; day numbers count 1900-01-01 as day 1.
struct CivilDate {
  std::int64_t year = 0;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  bool operator==(const CivilDate&) const = default;
};
// Reads `text` by a picture of D, M and Y runs (either case) and literal
// characters; none without a year or outside its ranges.
std::optional<CivilDate> parse_date(std::string_view text, std::string_view picture);
std::string format_date(std::int64_t year, std::uint32_t month, std::uint32_t day, std::string_view picture);
CivilDate civil_from_days(std::int64_t days);
std::int64_t days_from_civil(const CivilDate& date);
// English words: 0..1,000 ("Ten Hundred" for 1,000), and whole amounts
// below 10^12, with dollars and cents when asked.
std::string words_below_1000(std::uint64_t n);
std::string word_num(double x, bool cents);
// The numbers between the colons of a time text, bad pieces skipped, each
// at most 1,000,000.
std::vector<std::uint64_t> time_parts(std::string_view text);
// The names of a comma-separated list, trimmed, empty ones dropped.
std::vector<std::string> name_list(std::string_view text);

// Where Date() and Time() read the time; empty: the system clock.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Runs `source` on a new thread "tavrel-formcalc" (1 GiB stack reservation)
// and waits at most 10 s for it to start and then `time_limit`. A worker
// that overruns is abandoned: told to stop, which it does at its next
// charge, and waited for (see run_on_worker). The nesting limit is clamped
// to 8..128.
xfa::XfaOutcome run_formcalc_within(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                    xfa::XfaNode root, std::uint64_t loop_budget, std::uint64_t nesting_limit,
                                    std::chrono::nanoseconds time_limit, WallClock clock = {});

// The same over a tree the caller keeps for later runs, read with the
// values of `edits` (when given), on a worker that waits a moment for the
// next run: the runs over one version of a tree share the flat list the
// worker's last run left, each applying only the edits made since, so that
// a run costs what its script does, not what the form holds. The worker
// lets go of the tree and the edits before it reports.
xfa::XfaOutcome run_formcalc_within(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                    std::shared_ptr<const xfa::XfaNode> root, std::uint64_t loop_budget,
                                    std::uint64_t nesting_limit, std::chrono::nanoseconds time_limit,
                                    std::shared_ptr<const xfa::XfaTreeEdits> edits, WallClock clock = {});

// The worker's part of a run, on the calling thread: size check, parse, then
// the run under the limits, the deadline `time_limit` after parsing; it
// stops as at the deadline once `cancelled` (when given) is set.
xfa::XfaOutcome run_formcalc_here(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                  xfa::XfaNode root, std::uint64_t loop_budget, std::uint64_t nesting_limit,
                                  std::chrono::nanoseconds time_limit, WallClock clock = {},
                                  const std::atomic<bool>* cancelled = nullptr);

}  // namespace tavrel::js::formcalc
