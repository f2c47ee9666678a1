// FormCalc evaluation: expressions, statements, scopes and the calls of the
// functions a script declares. Nesting is bounded by the run's limit, long
// operator chains are evaluated without nesting, and every step is charged.
#include "formcalc_interp.h"

#include <cmath>
#include <cstdlib>

#include "js/error.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

std::string nested_too_deeply() { return Error(Error::Kind::DepthLimit).display(); }

// One more level of nesting for as long as it lives.
class Deeper {
 public:
  // The level is counted before the caller compares it with the limit, so a limit of 8 admits
  // eight nested levels and refuses the ninth. The destructor takes the level back on every return
  // path, refusals included.
  explicit Deeper(std::uint64_t& depth) : depth_(depth) { ++depth_; }
  ~Deeper() { --depth_; }
  Deeper(const Deeper&) = delete;
  Deeper& operator=(const Deeper&) = delete;

 private:
  std::uint64_t& depth_;
};

}  // namespace

// One empty scope exists from the start and holds the script's top-level variables. The host is
// kept by reference, so it must outlive the interpreter.
Interp::Interp(xfa::XHost& host_state, xfa::XfaEvent run_event, std::optional<Clock::time_point> run_deadline,
               std::uint64_t loop_budget, std::uint64_t nesting_limit, WallClock wall_clock)
    : scopes(1),
      event(std::move(run_event)),
      host(host_state),
      deadline(run_deadline),
      loops_left(loop_budget),
      max_depth(nesting_limit),
      clock(std::move(wall_clock)) {}

// The bodies of if and of loops push no scope, so a variable declared inside them stays visible
// for the rest of the enclosing function or script. Declaring a name again replaces its value.
void Interp::declare(const std::string& name, Val value) {
  if (scopes.empty()) return;
  scopes.back().insert_or_assign(name, std::move(value));
}

// Functions share one scope stack with their callers, so a function body can change a caller's
// variable that it does not shadow. False means that no scope has the name, which assign then
// takes as a reference to the form.
bool Interp::set_var(std::string_view name, Val value) {
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    if (auto found = scope->find(name); found != scope->end()) {
      found->second = std::move(value);
      return true;
    }
  }
  return false;
}

std::optional<Val> Interp::lookup(std::string_view name) const {
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope)
    if (auto found = scope->find(name); found != scope->end()) return found->second;
  return std::nullopt;
}

// Runs the statements until one ends with a flow other than Normal, keeping the latest value
// given. For `5` followed by a while loop that runs out, the last value stays 5, since a loop
// gives none. Function bodies pass through here too, so the depth test also bounds a script's
// recursion.
Fallible<Done> Interp::block(std::span<const Stmt> stmts) {
  Deeper guard(depth);
  if (depth > max_depth) return std::unexpected(nested_too_deeply());
  Val last;
  for (const Stmt& s : stmts) {
    if (auto charged = charge(1); !charged) return std::unexpected(std::move(charged.error()));
    auto out = exec(s);
    if (!out) return std::unexpected(std::move(out.error()));
    if (out->flow.kind != Flow::Kind::Normal) return Done{std::move(out->flow), std::move(last)};
    if (out->value) last = std::move(*out->value);
    // An exit inside a called function cannot travel through eval as a Flow, because eval gives
    // only a Val. call_func raises this flag instead, and each enclosing block turns it back into
    // an Exit flow. The statement that made the call is finished first and its value is kept.
    if (exiting) return Done{Flow{Flow::Kind::Exit, {}}, std::move(last)};
  }
  return Done{Flow{}, std::move(last)};
}

// Nested and successive loops draw on the same count, which is not refilled here. With 3 left,
// three rounds start and the fourth fails.
Fallible<void> Interp::next_iteration() {
  if (loops_left == 0) return std::unexpected(Error(Error::Kind::LoopLimit).display());
  --loops_left;
  return {};
}

// An Outcome without a value leaves the block's last value alone, while a null value replaces it:
// `var x` makes the last value null, a finished loop does not touch it.
Fallible<Interp::Outcome> Interp::exec(const Stmt& s) {
  // Evaluates an expression, charges its value and dereferences it.
  const auto taken = [this](const Expr& e) -> Fallible<Val> {
    auto v = eval(e);
    if (!v) return v;
    return take(std::move(*v));
  };
  // A loop body's ending: whether the loop goes on, or the flow it ends with.
  const auto after_body = [](const Done& d) -> std::optional<Flow> {
    // Break becomes Normal, so it ends this loop and not the one around it. Return and Exit are
    // handed on unchanged. Normal and Continue give nothing, which starts the next round.
    switch (d.flow.kind) {
      case Flow::Kind::Break: return Flow{};
      case Flow::Kind::Return:
      case Flow::Kind::Exit: return d.flow;
      default: return std::nullopt;
    }
  };

  if (const auto* var = std::get_if<Stmt::Var>(&s.kind)) {
    Val value;
    if (var->init) {
      auto v = taken(*var->init);
      if (!v) return std::unexpected(std::move(v.error()));
      value = std::move(*v);
    }
    declare(var->name, value);
    return Outcome{Flow{}, std::move(value)};
  }
  if (const auto* assign_stmt = std::get_if<Stmt::Assign>(&s.kind)) {
    // The right side is evaluated before the target, so calls in the target's object or index run
    // after those in the value.
    auto v = taken(assign_stmt->value);
    if (!v) return std::unexpected(std::move(v.error()));
    if (auto assigned = assign(assign_stmt->target, *v); !assigned) return std::unexpected(std::move(assigned.error()));
    return Outcome{Flow{}, std::move(*v)};
  }
  if (const auto* e = std::get_if<Stmt::Eval>(&s.kind)) {
    auto v = taken(e->expr);
    if (!v) return std::unexpected(std::move(v.error()));
    return Outcome{Flow{}, std::move(*v)};
  }
  if (const auto* if_stmt = std::get_if<Stmt::If>(&s.kind)) {
    const std::vector<Stmt>* chosen = nullptr;
    // The search stops at the first truthy condition, so later conditions are neither evaluated
    // nor charged.
    for (const Stmt::Branch& branch : if_stmt->branches) {
      auto cond = eval(branch.cond);
      if (!cond) return std::unexpected(std::move(cond.error()));
      if (truthy(*cond)) {
        chosen = &branch.body;
        break;
      }
    }
    // With no branch taken and no else, the statement gives no value. A branch that is taken but
    // empty gives null, which replaces the block's last value.
    if (!chosen && if_stmt->otherwise) chosen = &*if_stmt->otherwise;
    if (!chosen) return Outcome{Flow{}, std::nullopt};
    // A Break or Continue from the branch is passed on as it is, for the enclosing loop to handle.
    auto d = block(*chosen);
    if (!d) return std::unexpected(std::move(d.error()));
    return Outcome{std::move(d->flow), std::move(d->last)};
  }
  if (const auto* loop = std::get_if<Stmt::While>(&s.kind)) {
    for (;;) {
      auto cond = eval(loop->cond);
      if (!cond) return std::unexpected(std::move(cond.error()));
      if (!truthy(*cond)) break;
      // The round is drawn after the condition holds, so the final false test costs none: three
      // rounds need a budget of 3, not 4.
      if (auto next = next_iteration(); !next) return std::unexpected(std::move(next.error()));
      auto d = block(loop->body);
      if (!d) return std::unexpected(std::move(d.error()));
      if (auto ended = after_body(*d)) return Outcome{std::move(*ended), std::nullopt};
    }
    return Outcome{Flow{}, std::nullopt};
  }
  if (const auto* loop = std::get_if<Stmt::For>(&s.kind)) {
    // Start, end and step are evaluated once, before the first round, so the body cannot move the
    // bounds.
    auto start = eval(loop->start);
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = eval(loop->end);
    if (!end) return std::unexpected(std::move(end.error()));
    double step = 1;
    if (loop->step) {
      auto given = eval(*loop->step);
      if (!given) return std::unexpected(std::move(given.error()));
      step = to_num(*given);
    }
    const double from = to_num(*start);
    const double to = to_num(*end);
    // A zero step would never move the counter, an infinite bound gives no finite number of steps,
    // and NaN cannot be ordered against anything.
    if (step == 0 || std::isnan(step) || !std::isfinite(from) || !std::isfinite(to))
      return std::unexpected("bad for loop bounds");
    // The direction word alone decides the sign: `10 downto 1 step 2` and `10 downto 1 step -2`
    // both run with 10, 8, 6, 4 and 2.
    step = loop->upto ? std::fabs(step) : -std::fabs(step);
    // Declared even when no round runs: `5 upto 1` skips the body and leaves the variable at 5.
    declare(loop->var, Val{from});
    for (double counter = from; loop->upto ? counter <= to : counter >= to; counter += step) {
      if (auto next = next_iteration(); !next) return std::unexpected(std::move(next.error()));
      // An empty body charges nothing: the round itself is charged, so that
      // every loop meets the cost cap and the deadline.
      if (auto charged = charge(1); !charged) return std::unexpected(std::move(charged.error()));
      // The counter is kept apart from the variable, so a body that assigns to the variable does
      // not change the number of rounds. After `1 upto 3` the variable holds 3, not 4, if the body
      // leaves it alone.
      set_var(loop->var, Val{counter});
      auto d = block(loop->body);
      if (!d) return std::unexpected(std::move(d.error()));
      if (auto ended = after_body(*d)) return Outcome{std::move(*ended), std::nullopt};
    }
    return Outcome{Flow{}, std::nullopt};
  }
  if (const auto* loop = std::get_if<Stmt::Foreach>(&s.kind)) {
    // The items are all evaluated before the first round. They are not dereferenced, so the loop
    // variable can hold a node itself instead of the node's value.
    auto values = arg_values_keeping(loop->items, true);
    if (!values) return std::unexpected(std::move(values.error()));
    declare(loop->var, Val{});
    for (Val& value : *values) {
      if (auto next = next_iteration(); !next) return std::unexpected(std::move(next.error()));
      set_var(loop->var, std::move(value));
      auto d = block(loop->body);
      if (!d) return std::unexpected(std::move(d.error()));
      if (auto ended = after_body(*d)) return Outcome{std::move(*ended), std::nullopt};
    }
    return Outcome{Flow{}, std::nullopt};
  }
  if (const auto* def = std::get_if<Stmt::FuncDef>(&s.kind)) {
    // A declaration takes effect when it is run, so a call that runs earlier does not find the
    // function. A later one with the same name in any ASCII case replaces it.
    funcs.insert_or_assign(platform::ascii_lowercase(def->name), def->func);
    return Outcome{Flow{}, std::nullopt};
  }
  if (const auto* ret = std::get_if<Stmt::Return>(&s.kind)) {
    Val value;
    if (ret->value) {
      auto v = taken(*ret->value);
      if (!v) return std::unexpected(std::move(v.error()));
      value = std::move(*v);
    }
    return Outcome{Flow{Flow::Kind::Return, std::move(value)}, std::nullopt};
  }
  if (std::holds_alternative<Stmt::Break>(s.kind)) return Outcome{Flow{Flow::Kind::Break, {}}, std::nullopt};
  if (std::holds_alternative<Stmt::Continue>(s.kind)) return Outcome{Flow{Flow::Kind::Continue, {}}, std::nullopt};
  if (std::holds_alternative<Stmt::Exit>(s.kind)) return Outcome{Flow{Flow::Kind::Exit, {}}, std::nullopt};
  // Throw is the kind left over. std::get throws an exception for any other, so a new statement
  // kind needs its own case above this line.
  const auto& thrown = std::get<Stmt::Throw>(s.kind);
  auto v = eval(thrown.value);
  if (!v) return std::unexpected(std::move(v.error()));
  // Paid before to_str builds the text. The thrown text then travels as an ordinary error through
  // the enclosing blocks and calls.
  if (auto charged = charge(cost(*v)); !charged) return std::unexpected(std::move(charged.error()));
  return std::unexpected(xfa::clip(to_str(*v)));
}

// Nested expressions are evaluated through here and not through eval_inner directly, so that each
// is charged and counted as a level; chain walks left operands itself.
Fallible<Val> Interp::eval(const Expr& e) {
  if (auto charged = charge(1); !charged) return std::unexpected(std::move(charged.error()));
  Deeper guard(depth);
  if (depth > max_depth) return std::unexpected(nested_too_deeply());
  return eval_inner(e);
}

Fallible<Val> Interp::eval_inner(const Expr& e) {
  if (const auto* n = std::get_if<Expr::Num>(&e.kind)) return Val{n->value};
  if (std::holds_alternative<Expr::Null>(e.kind)) return Val{};
  if (const auto* s = std::get_if<Expr::Str>(&e.kind)) {
    // The division rounds down: 255 bytes add nothing to the unit eval has charged, 256 bytes add
    // one.
    if (auto charged = charge(s->text.size() / 256); !charged) return std::unexpected(std::move(charged.error()));
    return Val{s->text};
  }
  if (const auto* name = std::get_if<Expr::Ident>(&e.kind)) {
    auto v = ident(name->name);
    if (!v) return v;
    if (auto charged = charge(cost(*v)); !charged) return std::unexpected(std::move(charged.error()));
    return v;
  }
  if (const auto* m = std::get_if<Expr::Member>(&e.kind)) {
    auto object = eval(*m->object);
    if (!object) return object;
    return member(std::move(*object), m->name);
  }
  if (const auto* i = std::get_if<Expr::Index>(&e.kind)) return index(*i);
  if (const auto* d = std::get_if<Expr::Descend>(&e.kind)) {
    auto found = descend(*d);
    if (!found) return std::unexpected(std::move(found.error()));
    return set_val(std::move(*found), false);
  }
  if (const auto* c = std::get_if<Expr::Call>(&e.kind)) return call(*c);
  if (const auto* neg = std::get_if<Expr::Neg>(&e.kind)) {
    auto v = eval(*neg->operand);
    if (!v) return v;
    // Null stays null under a minus instead of being converted to a number.
    if (is_null(*v)) return Val{};
    return Val{-to_num(*v)};
  }
  if (const auto* n = std::get_if<Expr::Not>(&e.kind)) {
    auto v = eval(*n->operand);
    if (!v) return v;
    return Val{truthy(*v) ? 0.0 : 1.0};
  }
  return chain(std::get<Expr::Infix>(e.kind));
}

// For `a - b - c` the spine is [(a - b) - c, a - b] and the innermost operand is a, so a - b is
// computed first and c subtracted from the result. Right operands go through eval and do add
// nesting.
Fallible<Val> Interp::chain(const Expr::Infix& top) {
  // The operators along the left spine, outermost first; applied from the
  // innermost outwards, so that a chain costs one level of nesting.
  constexpr std::size_t kInline = 16;
  const Expr::Infix* inline_spine[kInline];
  std::vector<const Expr::Infix*> long_spine;
  std::size_t count = 0;
  const Expr::Infix* node = &top;
  const Expr* innermost = nullptr;
  for (;;) {
    if (count < kInline) {
      inline_spine[count] = node;
    } else {
      // Up to 16 operators need no heap memory. The 17th copies those 16 into the vector, which
      // from then on holds the whole spine.
      if (count == kInline) long_spine.assign(inline_spine, inline_spine + kInline);
      long_spine.push_back(node);
    }
    ++count;
    const auto* left = std::get_if<Expr::Infix>(&node->left->kind);
    if (!left) {
      innermost = node->left.get();
      break;
    }
    node = left;
  }
  const Expr::Infix* const* spine = count <= kInline ? inline_spine : long_spine.data();

  auto acc = eval(*innermost);
  if (!acc) return acc;
  for (std::size_t i = count; i-- > 0;) {
    const Expr::Infix& pair = *spine[i];
    // The inner operators never pass through eval, so their unit is charged here.
    if (auto charged = charge(1); !charged) return std::unexpected(std::move(charged.error()));
    if (pair.op == "|" || pair.op == "&") {
      const bool either = pair.op == "|";
      // A truthy left side settles `|` as 1 and a falsy one settles `&` as 0, without evaluating
      // the right side. The result is always 1 or 0, never the operand itself.
      if (truthy(*acc) == either) {
        acc = Val{either ? 1.0 : 0.0};
        continue;
      }
      auto right = eval(*pair.right);
      if (!right) return right;
      acc = Val{truthy(*right) ? 1.0 : 0.0};
      continue;
    }
    auto right = eval(*pair.right);
    if (!right) return right;
    if (auto charged = charge(cost(*acc) + cost(*right)); !charged) return std::unexpected(std::move(charged.error()));
    acc = binary(pair.op, std::move(*acc), std::move(*right));
    if (!acc) return acc;
  }
  return acc;
}

Fallible<Val> Interp::call(const Expr::Call& c) {
  if (const auto* name = std::get_if<Expr::Ident>(&c.callee->kind)) {
    // Script functions are looked up first, so a declaration takes the place of a built-in with
    // the same name.
    if (auto found = funcs.find(platform::ascii_lowercase(name->name)); found != funcs.end()) {
      // Held for the call: a declaration it runs may replace the table's.
      const std::shared_ptr<const Func> func = found->second;
      return call_func(*func, c.args);
    }
    // Built-ins receive the argument expressions unevaluated, so they can choose which ones to
    // evaluate.
    auto v = builtin_inner(name->name, c.args);
    if (!v) return v;
    if (const auto* s = std::get_if<std::string>(&v->v)) {
      // A text of exactly kMaxResultBytes still passes and is charged 1,048,576 / 256 = 4096
      // units.
      if (s->size() > kMaxResultBytes) return std::unexpected("a string is too long");
      if (auto charged = charge(s->size() / 256); !charged) return std::unexpected(std::move(charged.error()));
    }
    return v;
  }
  if (const auto* m = std::get_if<Expr::Member>(&c.callee->kind)) {
    auto object = eval(*m->object);
    if (!object) return object;
    return method(std::move(*object), m->name, c.args);
  }
  return std::unexpected("not a function");
}

Fallible<Val> Interp::call_func(const Func& func, std::span<const Expr> args) {
  std::vector<Val> values;
  values.reserve(args.size());
  // Arguments are evaluated before the new scope is pushed, so their names are resolved among the
  // caller's variables.
  for (const Expr& arg : args) {
    auto v = eval(arg);
    if (!v) return v;
    auto t = take(std::move(*v));
    if (!t) return t;
    values.push_back(std::move(*t));
  }
  std::map<std::string, Val, std::less<>> scope;
  // Missing arguments become null. Surplus ones have been evaluated and charged but are dropped.
  // If a parameter name is repeated, the last one wins.
  for (std::size_t i = 0; i < func.params.size(); ++i)
    scope.insert_or_assign(func.params[i], i < values.size() ? values[i] : Val{});
  scopes.push_back(std::move(scope));
  auto d = block(func.body);
  // Popped before the result is examined, so the scope stack is balanced after an error too.
  scopes.pop_back();
  if (!d) return std::unexpected(std::move(d.error()));
  // A Break or Continue that no loop caught just ends the body, which then gives its last value as
  // if it had run off the end.
  switch (d->flow.kind) {
    case Flow::Kind::Return: return std::move(d->flow.value);
    case Flow::Kind::Exit: exiting = true; return std::move(d->last);
    default: return std::move(d->last);
  }
}

Fallible<void> Interp::assign(const Expr& target, Val value) {
  if (const auto* name = std::get_if<Expr::Ident>(&target.kind)) {
    // Passes a copy, because the value is still needed when no variable has this name.
    if (set_var(name->name, value)) return {};
    auto form_target = ident(name->name);
    if (!form_target) return std::unexpected(std::move(form_target.error()));
    return assign_to(std::move(*form_target), "rawValue", std::move(value));
  }
  if (std::holds_alternative<Expr::Index>(target.kind) || std::holds_alternative<Expr::Descend>(target.kind)) {
    auto t = eval(target);
    if (!t) return std::unexpected(std::move(t.error()));
    return assign_to(std::move(*t), "rawValue", std::move(value));
  }
  if (const auto* m = std::get_if<Expr::Member>(&target.kind)) {
    // Only the object is evaluated; the final name is handed on as the property to set, not read.
    auto object = eval(*m->object);
    if (!object) return std::unexpected(std::move(object.error()));
    return assign_to(std::move(*object), m->name, std::move(value));
  }
  return std::unexpected("cannot assign to that");
}

Fallible<std::vector<Val>> Interp::arg_values_keeping(std::span<const Expr> args, bool keeping) {
  std::vector<Val> out;
  for (const Expr& arg : args) {
    auto v = eval(arg);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!keeping) {
      v = take(std::move(*v));
      if (!v) return std::unexpected(std::move(v.error()));
    }
    // One level of lists is opened: a list inside a list stays a single entry.
    if (auto* list = std::get_if<Val::List>(&v->v)) {
      for (Val& element : list->items)
        if (!std::holds_alternative<Val::Null>(element.v)) out.push_back(std::move(element));
    } else if (!std::holds_alternative<Val::Null>(v->v)) {
      out.push_back(std::move(*v));
    }
    // Tested after each argument, not after each element: a total of 100,000 passes and 100,001
    // fails.
    if (out.size() > kMaxListValues) return std::unexpected("a list is too long");
  }
  return out;
}

}  // namespace tavrel::js::formcalc
