// The FormCalc interpreter of one run: values, their conversions and
// operators, the cost accounting that bounds every run, statements, scopes
// and the calls of functions the script declares. Every operation gives a
// result or an error text; the first error ends the run.
#pragma once

#include <atomic>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "js/formcalc.h"
#include "js/xfa_host.h"

namespace tavrel::js::formcalc {

template <class T>
using Fallible = std::expected<T, std::string>;

// The byte bound of a built-in's text result.
inline constexpr std::size_t kMaxResultBytes = 1'048'576;
// The bound of collected value and node lists.
inline constexpr std::size_t kMaxListValues = 100'000;

// One FormCalc value. Copies are deep.
struct Val {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  struct Node {
    std::size_t index;  // into the host's nodes; checked on every read
    bool operator==(const Node&) const = default;
  };
  struct List {
    std::vector<Val> items;
    bool operator==(const List&) const = default;
  };
  struct Host {
    bool operator==(const Host&) const = default;
  };
  struct Layout {
    bool operator==(const Layout&) const = default;
  };
  struct Event {
    bool operator==(const Event&) const = default;
  };
  struct Xfa {
    bool operator==(const Xfa&) const = default;
  };
  struct InstanceManager {
    std::string name;
    std::size_t parent;
    bool operator==(const InstanceManager&) const = default;
  };
  struct Unsupported {
    bool operator==(const Unsupported&) const = default;
  };

  // Null, Num, Str, Node, List, Host, Layout, Event, Xfa, InstanceManager,
  // Unsupported.
  std::variant<Null, double, std::string, Node, List, Host, Layout, Event, Xfa, InstanceManager, Unsupported> v;

  Val() = default;
  Val(double n) : v(n) {}
  Val(std::string s) : v(std::move(s)) {}
  Val(const char* s) : v(std::string(s)) {}
  Val(Null kind) : v(kind) {}
  Val(Node kind) : v(kind) {}
  Val(List kind) : v(std::move(kind)) {}
  Val(Host kind) : v(kind) {}
  Val(Layout kind) : v(kind) {}
  Val(Event kind) : v(kind) {}
  Val(Xfa kind) : v(kind) {}
  Val(InstanceManager kind) : v(std::move(kind)) {}
  Val(Unsupported kind) : v(kind) {}

  bool operator==(const Val&) const = default;
};

// How a statement list ended.
struct Flow {
  enum class Kind : std::uint8_t { Normal, Break, Continue, Return, Exit };
  Kind kind = Kind::Normal;
  Val value;  // what Return carries
};

// How a list ended and the value of its last statement that gave one.
struct Done {
  Flow flow;
  Val last;
};

class Interp {
 public:
  using Clock = std::chrono::steady_clock;

  // `nesting_limit` is used as given: the run clamps it to 8..128.
  Interp(xfa::XHost& host, xfa::XfaEvent event, std::optional<Clock::time_point> deadline, std::uint64_t loop_budget,
         std::uint64_t nesting_limit, WallClock wall_clock = {});

  Fallible<Done> block(std::span<const Stmt> stmts);
  Fallible<Val> eval(const Expr& e);
  Fallible<Val> binary(std::string_view op, Val left, Val right);
  Fallible<Val> call(const Expr::Call& c);

  Val deref(Val v) const;
  double to_num(const Val& v) const;
  std::string to_str(const Val& v) const;
  bool truthy(const Val& v) const;
  bool is_null(const Val& v) const;
  std::uint64_t cost(const Val& v) const;
  Fallible<void> charge(std::uint64_t units);
  Fallible<Val> take(Val v);

  // Variables: declared in the innermost scope, set and read from the
  // innermost outwards.
  void declare(const std::string& name, Val value);
  bool set_var(std::string_view name, Val value);
  std::optional<Val> lookup(std::string_view name) const;

  // Evaluates each argument in order; without `keeping` each is charged and
  // dereferenced. Nulls are left out, lists give their non-null elements.
  Fallible<std::vector<Val>> arg_values_keeping(std::span<const Expr> args, bool keeping);
  // One argument evaluated, charged and dereferenced; null past the last.
  Fallible<Val> arg(std::span<const Expr> args, std::size_t at);
  Fallible<double> arg_num(std::span<const Expr> args, std::size_t at);
  Fallible<std::string> arg_str(std::span<const Expr> args, std::size_t at);

  // Form references. The node list an index chooses from: the instances the
  // expression names.
  Fallible<std::vector<std::size_t>> all_of(const Expr& e);
  // The node references in a value, nested lists included, duplicates kept.
  std::vector<std::size_t> nodes_of(const Val& v) const;
  std::vector<std::size_t> nodes_list(const Val& v) const;
  // Appends a value unless it is a node already collected.
  Fallible<void> list_push(std::vector<Val>& out, std::unordered_set<std::size_t>& seen, Val v);
  // Null, one node or a list of them (always a list with `as_list`).
  static Val set_val(std::vector<std::size_t> found, bool as_list);
  // Appends the found nodes not yet collected; then charges one unit.
  Fallible<void> gather(std::vector<std::size_t>& out, std::unordered_set<std::size_t>& seen,
                        const std::vector<std::size_t>& found);

  std::vector<std::map<std::string, Val, std::less<>>> scopes;
  std::map<std::string, std::shared_ptr<const Func>, std::less<>> funcs;
  xfa::XfaEvent event;
  xfa::XHost& host;
  std::optional<Clock::time_point> deadline;
  std::uint64_t spent = 0;
  std::uint64_t loops_left = 0;
  std::uint64_t depth = 0;
  std::uint64_t max_depth = 8;
  bool exiting = false;
  WallClock clock;
  // Set by the waiting side when it abandons the run; the run then stops as
  // at its deadline.
  const std::atomic<bool>* cancelled = nullptr;

 private:
  struct Outcome {
    Flow flow;
    std::optional<Val> value;
  };

  Fallible<Outcome> exec(const Stmt& s);
  Fallible<Val> eval_inner(const Expr& e);
  Fallible<Val> chain(const Expr::Infix& top);
  Fallible<Val> ident(std::string_view name);
  Fallible<Val> member(Val object, std::string_view name);
  Fallible<Val> node_member(std::size_t node, std::string_view name);
  Fallible<std::vector<std::size_t>> descend(const Expr::Descend& d);
  Fallible<Val> method(Val object, std::string_view name, std::span<const Expr> args);
  Fallible<Val> index(const Expr::Index& e);
  Fallible<Val> call_func(const Func& func, std::span<const Expr> args);
  Fallible<Val> builtin_inner(std::string_view name, std::span<const Expr> args);
  Fallible<void> assign(const Expr& target, Val value);
  Fallible<void> assign_to(Val target, std::string_view name, Val value);
  Fallible<void> next_iteration();
  Fallible<void> assign_node(std::size_t node, std::string_view name, Val value);
  // Built-in groups; none when the name is not theirs.
  std::optional<Fallible<Val>> builtin_math(std::string_view lower, std::span<const Expr> args);
  std::optional<Fallible<Val>> builtin_date(std::string_view lower, std::span<const Expr> args);
  std::optional<Fallible<Val>> builtin_finance(std::string_view lower, std::span<const Expr> args);
  std::optional<Fallible<Val>> builtin_logic(std::string_view lower, std::span<const Expr> args);
  std::optional<Fallible<Val>> builtin_text(std::string_view lower, std::span<const Expr> args);
  std::optional<Fallible<Val>> builtin_other(std::string_view name, std::string_view lower, std::span<const Expr> args);
  bool live(std::size_t node) const;
};

}  // namespace tavrel::js::formcalc
