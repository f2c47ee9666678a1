// FormCalc syntax trees written as compact prefix text, so that tests can
// compare whole trees: "(+ a (* b c))", "(if (x y) (else z))".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "js/formcalc.h"
#include "platform/text.h"

namespace tavrel::js::formcalc::testing {

// The whole size is reserved once, in bytes, so a long script text is built without regrowing:
// 5000 times "é" needs 10,000 bytes. With `times` 0 the result is empty.
inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Declared ahead because the statement visitor below shows the bodies of branches, loops and
// functions, while this overload in turn needs the one for a single statement.
inline std::string show(const std::vector<Stmt>& stmts);

// Recurses into the operands, so the parentheses alone carry the grouping: a + b * c gives "(+ a
// (* b c))". The visitor has no catch-all, so a new kind of expression stops the build until it
// gets a text here.
inline std::string show(const Expr& e) {
  struct Visitor {
    std::string operator()(const Expr::Num& n) const { return num_text(n.value); }
    std::string operator()(const Expr::Str& s) const { return platform::quoted(s.text); }
    std::string operator()(const Expr::Null&) const { return "null"; }
    std::string operator()(const Expr::Ident& i) const { return i.name; }
    std::string operator()(const Expr::Member& m) const { return "(. " + show(*m.object) + " " + m.name + ")"; }
    std::string operator()(const Expr::Descend& d) const { return "(.. " + show(*d.object) + " " + d.name + ")"; }
    std::string operator()(const Expr::Index& i) const {
      // Stays empty for an index kind that none of the three checks knows; unlike the visitor,
      // these checks would not stop the build.
      std::string idx;
      if (std::holds_alternative<Idx::All>(i.idx.kind)) idx = "*";
      if (const auto* at = std::get_if<Idx::At>(&i.idx.kind)) idx = show(*at->index);
      // std::to_string writes the minus itself but no plus: -1 becomes "rel-1", 2 becomes "rel+2"
      // and 0 becomes "rel+0".
      if (const auto* rel = std::get_if<Idx::Relative>(&i.idx.kind))
        idx = (rel->offset < 0 ? "rel" : "rel+") + std::to_string(rel->offset);
      return "([] " + show(*i.object) + " " + idx + ")";
    }
    std::string operator()(const Expr::Call& c) const {
      std::string out = "(call " + show(*c.callee);
      for (const Expr& arg : c.args) out += " " + show(arg);
      return out + ")";
    }
    std::string operator()(const Expr::Neg& n) const { return "(neg " + show(*n.operand) + ")"; }
    std::string operator()(const Expr::Not& n) const { return "(not " + show(*n.operand) + ")"; }
    std::string operator()(const Expr::Infix& i) const {
      return "(" + std::string(i.op) + " " + show(*i.left) + " " + show(*i.right) + ")";
    }
  };
  return std::visit(Visitor{}, e.kind);
}

inline std::string show(const Stmt& s) {
  struct Visitor {
    std::string operator()(const Stmt::Var& v) const {
      return "(var " + v.name + (v.init ? " " + show(*v.init) : std::string()) + ")";
    }
    // An assignment shows a single "=", so it stays apart from the comparison, whose own operator
    // text makes "(== a b)".
    std::string operator()(const Stmt::Assign& a) const { return "(= " + show(a.target) + " " + show(a.value) + ")"; }
    std::string operator()(const Stmt::Eval& e) const { return show(e.expr); }
    std::string operator()(const Stmt::If& i) const {
      // Each condition stands in one pair of parentheses with its body, and bodies come in braces:
      // if x then y else z endif gives "(if (x {y}) (else {z}))". An elseif adds another pair.
      std::string out = "(if";
      for (const auto& b : i.branches) out += " (" + show(b.cond) + " " + show(b.body) + ")";
      if (i.otherwise) out += " (else " + show(*i.otherwise) + ")";
      return out + ")";
    }
    std::string operator()(const Stmt::While& w) const { return "(while " + show(w.cond) + " " + show(w.body) + ")"; }
    std::string operator()(const Stmt::For& f) const {
      // The direction is always written, the step only when the tree holds one, so a test can tell
      // a left-out step from a written step 1.
      return "(for " + f.var + " " + show(f.start) + (f.upto ? " upto " : " downto ") + show(f.end) +
             (f.step ? " step " + show(*f.step) : std::string()) + " " + show(f.body) + ")";
    }
    std::string operator()(const Stmt::Foreach& f) const {
      std::string items;
      for (const Expr& e : f.items) items += (items.empty() ? "" : " ") + show(e);
      return "(foreach " + f.var + " (" + items + ") " + show(f.body) + ")";
    }
    std::string operator()(const Stmt::FuncDef& f) const {
      std::string params;
      for (const auto& p : f.func->params) params += (params.empty() ? "" : " ") + p;
      return "(func " + f.name + " (" + params + ") " + show(f.func->body) + ")";
    }
    std::string operator()(const Stmt::Return& r) const {
      // A bare return and a returned null stay distinct: "(return)" against "(return null)".
      return r.value ? "(return " + show(*r.value) + ")" : std::string("(return)");
    }
    std::string operator()(const Stmt::Break&) const { return "break"; }
    std::string operator()(const Stmt::Continue&) const { return "continue"; }
    std::string operator()(const Stmt::Exit&) const { return "exit"; }
    std::string operator()(const Stmt::Throw& t) const { return "(throw " + show(t.value) + ")"; }
  };
  return std::visit(Visitor{}, s.kind);
}

// Statements in braces, separated by "; ".
inline std::string show(const std::vector<Stmt>& stmts) {
  std::string out = "{";
  // The separator goes before each statement but the first: two statements give "{1; 2}", no
  // statement gives "{}".
  for (std::size_t i = 0; i < stmts.size(); ++i) out += (i ? "; " : "") + show(stmts[i]);
  return out + "}";
}

// A run's outcome as one text: "error: …", or "=" and the result followed by
// its truth ("true", "false", or "none" when the value was null).
inline std::string outcome_text(const xfa::XfaOutcome& out) {
  // The error comes first and hides a result that might be there too, so a test that expects
  // "=..." also proves that the run had no error.
  if (out.error) return "error: " + *out.error;
  std::string text = "=" + out.result.value_or("(no result)");
  // The truth is taken from its own field and not worked out from the text: "0.0" shows as "=0.0
  // false", and a null value as "= none".
  if (!out.result_bool) return text + " none";
  return text + (*out.result_bool ? " true" : " false");
}

// Runs a script on the calling thread over a form of one subform "form1".
inline xfa::XfaOutcome run_here(std::string_view source, std::uint64_t loop_budget = 1'000'000,
                                std::uint64_t nesting = 128,
                                std::chrono::nanoseconds time_limit = std::chrono::seconds(60)) {
  // The tree is built anew for each call and moved into the run, so one script cannot change the
  // form that the next one sees.
  xfa::XfaNode root;
  root.name = "form1";
  root.som = "form1[0]";
  root.kind = 1;
  return run_formcalc_here(source, xfa::XfaEvent{"click", "form1[0]", "", ""}, xfa::XfaDocFacts{}, std::move(root),
                           loop_budget, nesting, time_limit);
}

// The shortcut for table tests; a test that needs the other fields of the outcome calls run_here
// itself.
inline std::string ran(std::string_view source, std::uint64_t loop_budget = 1'000'000, std::uint64_t nesting = 128) {
  return outcome_text(run_here(source, loop_budget, nesting));
}

}  // namespace tavrel::js::formcalc::testing
