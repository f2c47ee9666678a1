// The FormCalc parser: recursive descent over the tokens with one token of
// lookahead, no backtracking; the first error ends the parse. Nesting and
// expression length are bounded before each recursive call, so hostile
// scripts cannot exhaust the stack.
#include <fmt/format.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>

#include "js/error.h"
#include "js/formcalc.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

template <class T>
using Parsed = std::expected<T, std::string>;
using Terminators = std::initializer_list<std::string_view>;

std::string nested_too_deeply() { return Error(Error::Kind::DepthLimit).display(); }

std::unique_ptr<Expr> boxed(Expr e) { return std::make_unique<Expr>(std::move(e)); }

// The operator text comes from the kInfix table, whose literals live as long as the program,
// unlike the tokens, which parse() drops on return.
Expr infix(std::string_view op, Expr left, Expr right) {
  return Expr{Expr::Infix{op, boxed(std::move(left)), boxed(std::move(right))}};
}

}  // namespace

// Reads the tokens from left to right through pos_; a method that succeeds leaves pos_ just after
// what it parsed. Two counters bound the work: depth_ limits recursion, and ops_ limits the chains
// that infix_level and postfix build in loops, which deepen the tree without deepening the
// recursion.
class Parser {
 public:
  // Payloads of the tokens the parse consumes are moved into the tree.
  explicit Parser(std::span<Token> tokens) : tokens_(tokens), infix_(tokens.size()) {
    // clang-format off
    static constexpr struct { std::string_view op, word, symbol; std::uint8_t level; } kInfix[] = {
        {"|", "or", "|", 1}, {"&", "and", "&", 2},
        {"==", "eq", "==", 3}, {"<>", "ne", "<>", 3}, {"<=", "le", "<=", 3}, {">=", "ge", ">=", 3},
        {"<", "lt", "<", 3}, {">", "gt", ">", 3},
        {"+", "", "+", 4}, {"-", "", "-", 4}, {"*", "", "*", 5}, {"/", "", "/", 5}};
    // clang-format on
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // Each token is classified once here, so infix_level compares small numbers instead of
      // texts. Tokens that match no entry keep level 0, below every level asked for.
      const auto* op = std::get_if<Tok::Op>(&tokens[i].tok.kind);
      const auto* ident = std::get_if<Tok::Ident>(&tokens[i].tok.kind);
      if (!op && !ident) continue;
      for (const auto& entry : kInfix) {
        // Symbols must match exactly, words ignore ASCII case, and the arithmetic entries have no
        // word to match. "=" is not in the table, so an expression ends before it and statement()
        // can recognise an assignment.
        if (op ? op->symbol == entry.op
               : !entry.word.empty() && platform::ascii_equal_ignoring_case(ident->name, entry.word)) {
          infix_[i] = Infix{entry.level, entry.symbol};
          break;
        }
      }
    }
  }

  // The terminator is left unread, so that the caller can tell `else` from `endif`. Terminators
  // are looked for only where a statement could begin. Newlines are skipped but not required: `a =
  // 1 b = 2` on one line gives two statements.
  Parsed<std::vector<Stmt>> block(Terminators terminators) {
    Deeper guard(*this);
    if (!guard.ok()) return std::unexpected(nested_too_deeply());
    std::vector<Stmt> out;
    for (;;) {
      skip_newlines();
      // Running out of tokens is no error here; a missing closing word is reported by the caller's
      // expect_kw.
      if (is<Tok::End>()) break;
      bool stop = false;
      for (std::string_view word : terminators) stop = stop || is_word(word);
      if (stop) break;
      auto stmt = statement();
      if (!stmt) return std::unexpected(std::move(stmt.error()));
      out.push_back(std::move(*stmt));
    }
    return out;
  }

  // A whole expression: the infix levels, lowest first, are "|" (also "or"),
  // "&" ("and"), the comparisons (also their words), "+" and "-", "*" and
  // "/"; each level is left-associative.
  Parsed<Expr> expr() {
    // Each pair of parentheses costs two levels, one here and one in unary. For `(1)` in a
    // top-level block, the 1 is read at depth 5: block, expr, unary, expr, unary.
    Deeper guard(*this);
    if (!guard.ok()) return std::unexpected(nested_too_deeply());
    return infix_level(1);
  }

  // Prefix operators bind tighter than every infix operator and looser than the postfix ones:
  // `-a.b` negates the member, while `not a == b` compares `not a` with b.
  Parsed<Expr> unary() {
    Deeper guard(*this);
    if (!guard.ok()) return std::unexpected(nested_too_deeply());
    if (is_word("not") || is_word("!")) {
      const bool word_not = !is_word("!");
      ++pos_;
      // A "!" directly after the word is taken as part of the same negation, so the pair builds
      // one Not node.
      if (word_not && is_word("!")) ++pos_;
      auto operand = unary();
      if (!operand) return operand;
      return Expr{Expr::Not{boxed(std::move(*operand))}};
    }
    if (is_op("-")) {
      ++pos_;
      auto operand = unary();
      if (!operand) return operand;
      return Expr{Expr::Neg{boxed(std::move(*operand))}};
    }
    if (is_op("+")) {
      // A unary plus leaves no node in the tree, but a run of them still uses up nesting levels.
      ++pos_;
      return unary();
    }
    auto primary_expr = primary();
    if (!primary_expr) return primary_expr;
    return postfix(std::move(*primary_expr));
  }

  bool eat_kw(std::string_view word) {
    if (!is_word(word)) return false;
    ++pos_;
    return true;
  }

  Parsed<void> expect_kw(std::string_view word) {
    if (eat_kw(word)) return {};
    return std::unexpected(expected(word));
  }

  // On a mismatch pos_ does not move, so the message names the line of the token that stands in
  // the way. The default serves the closing parentheses of groups, calls and lists.
  Parsed<void> expect_op(std::string_view symbol = ")") {
    if (!is_op(symbol)) return std::unexpected(expected(symbol));
    ++pos_;
    return {};
  }

  bool at_end() const { return is<Tok::End>(); }
  const Token& current() const { return at(pos_); }

 private:
  // One more level of nesting for as long as it lives; ok() is false past the
  // limit.
  class Deeper {
   public:
    // Counts first and lets ok() judge afterwards. The destructor takes the level back even when
    // it was refused, which keeps depth_ balanced.
    explicit Deeper(Parser& p) : p_(p) { ++p_.depth_; }
    ~Deeper() { --p_.depth_; }
    bool ok() const { return p_.depth_ <= kMaxParseDepth; }

   private:
    Parser& p_;
  };

  const Token& at(std::size_t i) const {
    static const Token kEnd{Tok{Tok::End{}}, 0};
    return i < tokens_.size() ? tokens_[i] : kEnd;
  }

  template <class Kind>
  bool is(std::size_t ahead = 0) const {
    return std::holds_alternative<Kind>(at(pos_ + ahead).tok.kind);
  }

  bool is_word(std::string_view word, std::size_t ahead = 0) const {
    const auto* ident = std::get_if<Tok::Ident>(&at(pos_ + ahead).tok.kind);
    return ident && platform::ascii_equal_ignoring_case(ident->name, word);
  }

  bool is_op(std::string_view symbol, std::size_t ahead = 0) const {
    const auto* op = std::get_if<Tok::Op>(&at(pos_ + ahead).tok.kind);
    return op && op->symbol == symbol;
  }

  void skip_newlines() {
    while (is<Tok::Newline>()) ++pos_;
  }

  std::string expected(std::string_view what) const {
    return fmt::format("line {}: expected {}", current().line, what);
  }
  std::string unexpected_token() const {
    return fmt::format("line {}: unexpected {}", current().line, describe(current()));
  }

  // Counts one operator; false past the limit.
  bool count_operator() { return ++ops_ <= kMaxOperators; }
  std::string too_long(std::uint64_t line) const { return fmt::format("line {}: an expression is too long", line); }

  // A word's text at the current token, if it is one.
  std::string* word() {
    // The pointer is mutable so that the caller can move the name out, which is why the bounds are
    // tested here instead of going through at(). After such a move the token must not be read
    // again.
    if (pos_ >= tokens_.size()) return nullptr;
    auto* ident = std::get_if<Tok::Ident>(&tokens_[pos_].tok.kind);
    return ident ? &ident->name : nullptr;
  }

  // The operators of level `lowest` and above, by precedence climbing: the
  // same left-nested trees as one function per level, with fewer moves.
  Parsed<Expr> infix_level(std::uint8_t lowest) {
    // An operator is looked for only after a complete operand, so a word such as `lt` is an
    // ordinary name where an operand is due.
    auto left = unary();
    if (!left) return left;
    while (pos_ < infix_.size() && infix_[pos_].level >= lowest) {
      const auto [level, op] = infix_[pos_];
      ++pos_;
      if (!count_operator()) return std::unexpected(too_long(current().line));
      // The right side takes only tighter operators, which leaves equal ones to this loop: `1 - 2
      // - 3` becomes (1 - 2) - 3, and `1 + 2 * 3` becomes 1 + (2 * 3). Nothing binds tighter than
      // kTopLevel, so there a single operand is enough.
      auto right = level == kTopLevel ? unary() : infix_level(level + 1);
      if (!right) return right;
      left = infix(op, std::move(*left), std::move(*right));
    }
    return left;
  }

  Parsed<Expr> primary() {
    const Token& token = current();
    if (const auto* n = std::get_if<Tok::Number>(&token.tok.kind)) {
      ++pos_;
      return Expr{Expr::Num{n->value}};
    }
    // Goes to tokens_ directly, because at() gives a const token and the text is to be moved out.
    if (auto* t = pos_ < tokens_.size() ? std::get_if<Tok::Text>(&tokens_[pos_].tok.kind) : nullptr) {
      ++pos_;
      return Expr{Expr::Str{std::move(t->text)}};
    }
    if (std::string* name = word()) {
      ++pos_;
      // The constant words are tested before a name is made, so as operands they never refer to
      // variables. There is no boolean node: true and false become the numbers 1 and 0.
      if (platform::ascii_equal_ignoring_case(*name, "true")) return Expr{Expr::Num{1}};
      if (platform::ascii_equal_ignoring_case(*name, "false")) return Expr{Expr::Num{0}};
      if (platform::ascii_equal_ignoring_case(*name, "nan"))
        return Expr{Expr::Num{std::numeric_limits<double>::quiet_NaN()}};
      if (platform::ascii_equal_ignoring_case(*name, "infinity"))
        return Expr{Expr::Num{std::numeric_limits<double>::infinity()}};
      if (platform::ascii_equal_ignoring_case(*name, "null")) return Expr{Expr::Null{}};
      // The name keeps the spelling of the script; ignoring case is left to those who look it up.
      return Expr{Expr::Ident{std::move(*name)}};
    }
    if (is_op("(")) {
      ++pos_;
      // Newlines are skipped just inside both parentheses. The group gets no node of its own,
      // since the shape of the tree already records it.
      skip_newlines();
      auto inner = expr();
      if (!inner) return inner;
      skip_newlines();
      if (auto closed = expect_op(); !closed) return std::unexpected(std::move(closed.error()));
      return inner;
    }
    return std::unexpected(unexpected_token());
  }

  // Wraps what has been read so far in one more node per round: `a.b(1)[2]` becomes an Index over
  // a Call over a Member over a.
  Parsed<Expr> postfix(Expr e) {
    for (;;) {
      if (is_op("(")) {
        // The loop does not raise depth_, so this count is what limits how deep a chain of calls,
        // members and indexes can make the tree.
        if (!count_operator()) return std::unexpected(too_long(current().line));
        ++pos_;
        auto args = arguments();
        if (!args) return std::unexpected(std::move(args.error()));
        e = Expr{Expr::Call{boxed(std::move(e)), std::move(*args)}};
      } else if (is_op(".") || is_op("..")) {
        const bool descend = is_op("..");
        if (!count_operator()) return std::unexpected(too_long(current().line));
        ++pos_;
        std::string* name = word();
        if (!name)
          return std::unexpected(
              fmt::format("line {}: expected a name after {}", current().line, descend ? ".." : "."));
        // The name is taken while pos_ still stands on its token; word() looks only at the current
        // one.
        std::string member = std::move(*name);
        ++pos_;
        if (descend) {
          e = Expr{Expr::Descend{boxed(std::move(e)), std::move(member)}};
        } else {
          e = Expr{Expr::Member{boxed(std::move(e)), std::move(member)}};
        }
      } else if (is_op("[")) {
        if (!count_operator()) return std::unexpected(too_long(current().line));
        ++pos_;
        auto idx = index();
        if (!idx) return std::unexpected(std::move(idx.error()));
        if (auto closed = expect_op("]"); !closed) return std::unexpected(std::move(closed.error()));
        e = Expr{Expr::Index{boxed(std::move(e)), std::move(*idx)}};
      } else {
        return e;
      }
    }
  }

  // The arguments of a call after its "(", through the closing ")".
  Parsed<std::vector<Expr>> arguments() {
    std::vector<Expr> args;
    skip_newlines();
    if (is_op(")")) {
      ++pos_;
      return args;
    }
    for (;;) {
      // Uses expr and not statement_expr, so operators inside the arguments count towards the
      // expression that contains the call.
      auto arg = expr();
      if (!arg) return std::unexpected(std::move(arg.error()));
      args.push_back(std::move(*arg));
      skip_newlines();
      if (is_op(",")) {
        ++pos_;
        // Another argument must follow a comma: `f(1,)` fails at the ")".
        skip_newlines();
        continue;
      }
      if (auto closed = expect_op(); !closed) return std::unexpected(std::move(closed.error()));
      return args;
    }
  }

  // What stands between "[" and "]".
  Parsed<Idx> index() {
    // No expression can begin with "*", so testing it first takes nothing away from the general
    // case below.
    if (is_op("*")) {
      ++pos_;
      return Idx{Idx::All{}};
    }
    // Only a signed number alone between the brackets is relative: `[-1]` gives Relative -1, while
    // `[-1+2]` has no "]" two tokens ahead and is parsed as an expression.
    if ((is_op("+") || is_op("-")) && is_op("]", 2)) {
      if (const auto* n = std::get_if<Tok::Number>(&at(pos_ + 1).tok.kind)) {
        // The range is tested before the cast, because converting a double that does not fit the
        // integer is undefined. The cast cuts fractions, so `[+2.7]` gives 2. A number out of
        // range falls through to the expression below.
        if (std::isfinite(n->value) && n->value >= 0 && n->value < 1'000'000) {
          const auto magnitude = static_cast<std::int64_t>(n->value);
          const bool negative = is_op("-");
          // Steps over the sign and the number; the "]" is left for postfix to check.
          pos_ += 2;
          return Idx{Idx::Relative{negative ? -magnitude : magnitude}};
        }
      }
    }
    auto at_expr = expr();
    if (!at_expr) return std::unexpected(std::move(at_expr.error()));
    return Idx{Idx::At{boxed(std::move(*at_expr))}};
  }

  // An expression that a statement parses directly: the operator count
  // starts again.
  Parsed<Expr> statement_expr() {
    // Statements never stand inside an expression, so no outer count is lost by starting again at
    // 0.
    ops_ = 0;
    return expr();
  }

  // The name at the current token, or `message` with the statement's line.
  Parsed<std::string> name_or(std::string_view message, std::uint64_t line) {
    std::string* name = word();
    // Reports the line on which the statement began, even if the current token is on a later one.
    if (!name) return std::unexpected(fmt::format("line {}: {}", line, message));
    std::string out = std::move(*name);
    ++pos_;
    return out;
  }

  Parsed<Stmt> statement() {
    const std::uint64_t line = current().line;
    // Keywords are tested before expressions, so a statement cannot begin with a variable that has
    // one of these names.
    if (const std::string* w = word()) {
      const auto is_kw = [&](std::string_view kw) { return platform::ascii_equal_ignoring_case(*w, kw); };
      if (is_kw("var")) return var_stmt(line);
      if (is_kw("if")) return if_stmt();
      if (is_kw("do")) return do_stmt();
      if (is_kw("while")) return while_stmt();
      if (is_kw("for")) return for_stmt(line);
      if (is_kw("foreach")) return foreach_stmt(line);
      if (is_kw("func")) return func_stmt(line);
      if (is_kw("return")) return return_stmt();
      if (is_kw("break")) return simple(Stmt::Break{});
      if (is_kw("continue")) return simple(Stmt::Continue{});
      if (is_kw("exit")) return simple(Stmt::Exit{});
      if (is_kw("throw")) {
        ++pos_;
        auto value = statement_expr();
        if (!value) return std::unexpected(std::move(value.error()));
        return Stmt{Stmt::Throw{std::move(*value)}};
      }
    }
    // The target is parsed like any expression; whether it can be assigned to is decided in
    // Interp::assign when the statement runs, so `1 = 2` parses but fails then.
    auto target = statement_expr();
    if (!target) return std::unexpected(std::move(target.error()));
    if (is_op("=")) {
      ++pos_;
      // One "=" per statement: in `a = b = c` the second one is left over, and no statement can
      // begin with it.
      auto value = statement_expr();
      if (!value) return std::unexpected(std::move(value.error()));
      return Stmt{Stmt::Assign{std::move(*target), std::move(*value)}};
    }
    return Stmt{Stmt::Eval{std::move(*target)}};
  }

  template <class Kind>
  Parsed<Stmt> simple(Kind kind) {
    ++pos_;
    return Stmt{std::move(kind)};
  }

  // A body up to one of `terminators`, then the required `closing` word.
  Parsed<std::vector<Stmt>> body(Terminators terminators, std::string_view closing) {
    auto stmts = block(terminators);
    if (!stmts) return stmts;
    if (auto closed = expect_kw(closing); !closed) return std::unexpected(std::move(closed.error()));
    return stmts;
  }

  Parsed<Stmt> var_stmt(std::uint64_t line) {
    ++pos_;
    auto name = name_or("expected a name after var", line);
    if (!name) return std::unexpected(std::move(name.error()));
    // Without an initialiser init stays empty, and the interpreter declares the variable as null.
    Stmt::Var var{std::move(*name), std::nullopt};
    if (is_op("=")) {
      ++pos_;
      auto init = statement_expr();
      if (!init) return std::unexpected(std::move(init.error()));
      var.init = std::move(*init);
    }
    return Stmt{std::move(var)};
  }

  // A condition, "then" and the branch's statements, up to the next branch.
  Parsed<Stmt::Branch> branch() {
    auto cond = statement_expr();
    if (!cond) return std::unexpected(std::move(cond.error()));
    if (auto then = expect_kw("then"); !then) return std::unexpected(std::move(then.error()));
    // Any of the three words ends the branch and stays unread, so that if_stmt can decide what
    // comes next.
    auto stmts = block({"elseif", "else", "endif"});
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    return Stmt::Branch{std::move(*cond), std::move(*stmts)};
  }

  Parsed<Stmt> if_stmt() {
    ++pos_;
    Stmt::If out;
    // A condition follows directly after both `if` and `elseif`, so one loop reads them all. Once
    // `else` has been read, only `endif` can end the statement.
    do {
      auto b = branch();
      if (!b) return std::unexpected(std::move(b.error()));
      out.branches.push_back(std::move(*b));
    } while (eat_kw("elseif"));
    if (eat_kw("else")) {
      auto stmts = block({"endif"});
      if (!stmts) return std::unexpected(std::move(stmts.error()));
      out.otherwise = std::move(*stmts);
    }
    if (auto closed = expect_kw("endif"); !closed) return std::unexpected(std::move(closed.error()));
    return Stmt{std::move(out)};
  }

  Parsed<Stmt> do_stmt() {
    ++pos_;
    auto stmts = body({"end"}, "end");
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    Stmt::If out;
    // A do block becomes an if with the constant condition 1. It thereby gives the value of its
    // last statement and lets a break inside it reach the enclosing loop.
    out.branches.push_back(Stmt::Branch{Expr{Expr::Num{1}}, std::move(*stmts)});
    return Stmt{std::move(out)};
  }

  Parsed<Stmt> while_stmt() {
    ++pos_;
    auto cond = statement_expr();
    if (!cond) return std::unexpected(std::move(cond.error()));
    if (auto d = expect_kw("do"); !d) return std::unexpected(std::move(d.error()));
    auto stmts = body({"endwhile"}, "endwhile");
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    return Stmt{Stmt::While{std::move(*cond), std::move(*stmts)}};
  }

  Parsed<Stmt> for_stmt(std::uint64_t line) {
    ++pos_;
    auto name = name_or("expected a variable after for", line);
    if (!name) return std::unexpected(std::move(name.error()));
    if (auto eq = expect_op("="); !eq) return std::unexpected(std::move(eq.error()));
    // The expression ends by itself at `upto` or `downto`, since neither is an infix operator; the
    // words `step` and `do` end the later ones in the same way.
    auto start = statement_expr();
    if (!start) return std::unexpected(std::move(start.error()));
    bool upto = true;
    if (eat_kw("upto")) {
      upto = true;
    } else if (eat_kw("downto")) {
      upto = false;
    } else {
      return std::unexpected(fmt::format("line {}: expected upto or downto", line));
    }
    auto end = statement_expr();
    if (!end) return std::unexpected(std::move(end.error()));
    // Stays empty when no step is written; the interpreter then uses 1. It also ignores the sign
    // of a given step, as the direction is kept in upto.
    std::optional<Expr> step;
    if (eat_kw("step")) {
      auto s = statement_expr();
      if (!s) return std::unexpected(std::move(s.error()));
      step = std::move(*s);
    }
    if (auto d = expect_kw("do"); !d) return std::unexpected(std::move(d.error()));
    auto stmts = body({"endfor"}, "endfor");
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    return Stmt{
        Stmt::For{std::move(*name), std::move(*start), std::move(*end), std::move(step), upto, std::move(*stmts)}};
  }

  Parsed<Stmt> foreach_stmt(std::uint64_t line) {
    ++pos_;
    auto name = name_or("expected a variable after foreach", line);
    if (!name) return std::unexpected(std::move(name.error()));
    if (auto in = expect_kw("in"); !in) return std::unexpected(std::move(in.error()));
    if (auto open = expect_op("("); !open) return std::unexpected(std::move(open.error()));
    // Each item starts its own operator count, so a long list is not limited as one expression
    // would be.
    auto items = parenthesised<Expr>([&] { return statement_expr(); });
    if (!items) return std::unexpected(std::move(items.error()));
    if (auto d = expect_kw("do"); !d) return std::unexpected(std::move(d.error()));
    auto stmts = body({"endfor"}, "endfor");
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    return Stmt{Stmt::Foreach{std::move(*name), std::move(*items), std::move(*stmts)}};
  }

  // Items separated by "," up to and through the closing ")"; none for "()".
  template <class T, class One>
  Parsed<std::vector<T>> parenthesised(One one) {
    // Unlike arguments(), this does not skip newlines, so a newline token after the "(" or a comma
    // is an error.
    std::vector<T> items;
    if (is_op(")")) {
      ++pos_;
      return items;
    }
    for (;;) {
      auto item = one();
      if (!item) return std::unexpected(std::move(item.error()));
      items.push_back(std::move(*item));
      if (is_op(",")) {
        ++pos_;
        continue;
      }
      if (auto closed = expect_op(); !closed) return std::unexpected(std::move(closed.error()));
      return items;
    }
  }

  Parsed<Stmt> func_stmt(std::uint64_t line) {
    ++pos_;
    auto name = name_or("expected a name after func", line);
    if (!name) return std::unexpected(std::move(name.error()));
    if (auto open = expect_op("("); !open) return std::unexpected(std::move(open.error()));
    auto params = parenthesised<std::string>([&] { return name_or("expected a parameter name", line); });
    if (!params) return std::unexpected(std::move(params.error()));
    Func func;
    func.params = std::move(*params);
    if (auto d = expect_kw("do"); !d) return std::unexpected(std::move(d.error()));
    auto stmts = body({"endfunc"}, "endfunc");
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    func.body = std::move(*stmts);
    // The body is shared and const: the interpreter's function table holds the same object as the
    // tree, so declaring a function copies no statements.
    return Stmt{Stmt::FuncDef{std::move(*name), std::make_shared<const Func>(std::move(func))}};
  }

  Parsed<Stmt> return_stmt() {
    ++pos_;
    // Only a newline or the end of the script makes a bare return. Any other token on the same
    // line is read as the start of its value.
    if (is<Tok::Newline>() || is<Tok::End>()) return Stmt{Stmt::Return{std::nullopt}};
    auto value = statement_expr();
    if (!value) return std::unexpected(std::move(value.error()));
    return Stmt{Stmt::Return{std::move(*value)}};
  }

  struct Infix {
    std::uint8_t level = 0;  // 1 lowest to kTopLevel; 0: not an infix operator
    // The canonical spelling: `a eq b` and `a == b` both store "==", so the interpreter has to
    // know the symbols only.
    std::string_view symbol;
  };
  static constexpr std::uint8_t kTopLevel = 5;

  // Not owned, and emptied of names and texts as the parse proceeds.
  std::span<Token> tokens_;
  // Runs parallel to tokens_, one entry for each token, so pos_ indexes both.
  std::vector<Infix> infix_;
  std::size_t pos_ = 0;
  std::uint64_t depth_ = 0;
  // Operators, calls, members and indexes counted since the last statement_expr.
  std::uint64_t ops_ = 0;
};

std::expected<std::vector<Stmt>, std::string> parse(std::string_view source) {
  auto tokens = scan(source);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  // The parser moves strings out of this local list, so the tokens cannot be parsed a second time.
  Parser parser(*tokens);
  auto stmts = parser.block({});
  if (!stmts) return stmts;
  if (!parser.at_end())
    return std::unexpected(fmt::format("line {}: unexpected {}", parser.current().line, describe(parser.current())));
  return stmts;
}

}  // namespace tavrel::js::formcalc
