// FormCalc values: number texts, conversions, operators and the cost of
// values, which bounds the work of every run.
#include <charconv>
#include <cmath>
#include <limits>

#include "formcalc_interp.h"
#include "js/error.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Compares b with the room left above a, so the addition cannot wrap. A wrapped total would look
// small and slip under the cost limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The whole trimmed text as a finite decimal number.
std::optional<double> whole_number(std::string_view text) {
  // Stricter than parse_num: "12 kg" is no number here, while parse_num reads 12 from it.
  return platform::parse_decimal(platform::trim_white_space(text));
}

// Unordered makes every comparison false except "<>", which it makes true.
enum class Order : std::uint8_t { Less, Equal, Greater, Unordered };

Order compare_numbers(double a, double b) {
  // NaN must be caught first: both tests below are false for it, and it would come out as Equal.
  if (std::isnan(a) || std::isnan(b)) return Order::Unordered;
  return a < b ? Order::Less : a > b ? Order::Greater : Order::Equal;
}

Order compare_texts(std::string_view a, std::string_view b) {
  // Compares byte by byte with no regard to locale, so "10" sorts before "9" as text.
  const int c = a.compare(b);
  return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
}

bool is_arithmetic(std::string_view op) { return op == "+" || op == "-" || op == "*" || op == "/"; }

}  // namespace

// Whole numbers below 1e15 are written without a point. Others get twelve decimals with the
// trailing zeros cut, so 0.1 + 0.2 reads "0.3".
std::string num_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (std::trunc(x) == x && std::fabs(x) < 1e15) return platform::plain_number(x);
  // The largest double has 309 digits before the point.
  char buf[400];
  // A sign, 309 digits, the point and twelve decimals make 323 characters, so the buffer holds any
  // finite double and the error code needs no test.
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 12);
  std::string_view text(buf, r.ptr);
  while (text.ends_with('0')) text.remove_suffix(1);
  // The point stops the loop above from eating zeros of the whole part: 1e15 arrives here as
  // "1000000000000000." and loses just the point.
  if (text.ends_with('.')) text.remove_suffix(1);
  // A tiny negative such as -1e-13 rounds to "-0.000000000000" and is cut down to "-0", which
  // should not show its sign.
  if (text.empty() || text == "-0") return "0";
  return std::string(text);
}

// Reads the number a text begins with and ignores what follows: "12abc" gives 12. No digits at
// all, as in "abc", "-" or ".", gives nothing, which lets callers tell that from a real 0.
std::optional<double> parse_num(std::string_view text) {
  const std::string_view t = platform::trim_white_space(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i == t.size()) return std::nullopt;
  bool digits = false;
  bool point = false;
  bool exponent = false;
  std::size_t end = 0;  // just past the last digit seen
  while (i < t.size()) {
    const char c = t[i];
    if (is_digit(c)) {
      digits = true;
      // The end moves only on digits, so a dangling point or exponent is cut off: "7." is read as
      // "7" and "3e+" as "3".
      end = ++i;
    } else if (c == '.' && !point && !exponent) {
      point = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && !exponent) {
      if (!digits) return std::nullopt;
      exponent = true;
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  return platform::parse_decimal(t.substr(0, end));
}

bool is_numeric_text(std::string_view text) { return whole_number(text).has_value(); }

// Removal marks a node and leaves it in the vector, so an index held by a value can outlast its
// node. Test this before reading host.nodes.
bool Interp::live(std::size_t node) const { return node < host.nodes.size() && !host.nodes[node].removed; }

// Replaces a node reference with a copy of its value, so later changes to the node do not reach
// the result. A removed node or an empty value becomes null. The result is never itself a node,
// which ends the recursion in to_num, to_str and truthy.
Val Interp::deref(Val v) const {
  if (const auto* node = std::get_if<Val::Node>(&v.v)) {
    if (!live(node->index)) return Val{};
    const xfa::HNode& h = host.nodes[node->index];
    if (h.value.empty()) return Val{};
    // A numeric node whose text does not begin with a number keeps its text.
    if (h.numeric)
      if (auto n = parse_num(h.value)) return Val{*n};
    return Val{h.value};
  }
  if (auto* list = std::get_if<Val::List>(&v.v))
    for (Val& item : list->items) item = deref(std::move(item));
  return v;
}

// Null, an empty list and a text that does not begin with a number count as 0. A list counts as
// its first item.
double Interp::to_num(const Val& v) const {
  if (const auto* n = std::get_if<double>(&v.v)) return *n;
  if (const auto* s = std::get_if<std::string>(&v.v)) return parse_num(*s).value_or(0);
  if (std::holds_alternative<Val::Node>(v.v)) return to_num(deref(v));
  if (const auto* list = std::get_if<Val::List>(&v.v)) return list->items.empty() ? 0 : to_num(list->items.front());
  return 0;
}

// A list reads as its first item, as in to_num, and host objects read as fixed names.
std::string Interp::to_str(const Val& v) const {
  struct Visitor {
    const Interp& in;
    std::string operator()(const Val::Null&) const { return {}; }
    std::string operator()(double n) const { return num_text(n); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Val::Node& n) const { return in.to_str(in.deref(Val{n})); }
    std::string operator()(const Val::List& l) const { return l.items.empty() ? std::string() : in.to_str(l.items[0]); }
    std::string operator()(const Val::Host&) const { return "host"; }
    std::string operator()(const Val::Layout&) const { return "layout"; }
    std::string operator()(const Val::Event&) const { return "event"; }
    std::string operator()(const Val::Xfa&) const { return "xfa"; }
    std::string operator()(const Val::InstanceManager&) const { return "instanceManager"; }
    std::string operator()(const Val::Unsupported&) const { return {}; }
  };
  return std::visit(Visitor{*this}, v.v);
}

// A text is true only if it begins with a nonzero number: "1 item" is true, while "yes" and "0"
// are false. A list is true as soon as it has an item, even if that item is 0.
bool Interp::truthy(const Val& v) const {
  if (std::holds_alternative<Val::Null>(v.v)) return false;
  if (const auto* n = std::get_if<double>(&v.v)) return *n != 0 && !std::isnan(*n);
  if (const auto* s = std::get_if<std::string>(&v.v)) {
    const auto n = parse_num(*s);
    return n && *n != 0;
  }
  if (std::holds_alternative<Val::Node>(v.v)) return truthy(deref(v));
  if (const auto* list = std::get_if<Val::List>(&v.v)) return !list->items.empty();
  return true;
}

// An empty text is not null by itself, but a node whose value is empty is. A list is null only
// when it has no items, not when it holds a null.
bool Interp::is_null(const Val& v) const {
  if (std::holds_alternative<Val::Null>(v.v)) return true;
  if (const auto* list = std::get_if<Val::List>(&v.v)) return list->items.empty();
  if (const auto* node = std::get_if<Val::Node>(&v.v))
    return !live(node->index) || host.nodes[node->index].value.empty();
  return false;
}

// Counts text bytes plus 16 for each list item, and divides only at the end so that small parts
// add up. A list of 32 numbers costs 512 / 256 = 2 units, and a text of 100 bytes costs 0.
std::uint64_t Interp::cost(const Val& v) const {
  std::uint64_t sum = 0;
  // An explicit work list: lists may nest.
  std::vector<const Val*> work{&v};
  while (!work.empty()) {
    const Val* item = work.back();
    work.pop_back();
    if (const auto* s = std::get_if<std::string>(&item->v)) {
      sum = saturating_add(sum, s->size());
    } else if (const auto* node = std::get_if<Val::Node>(&item->v)) {
      if (live(node->index)) sum = saturating_add(sum, host.nodes[node->index].value.size());
    } else if (const auto* list = std::get_if<Val::List>(&item->v)) {
      for (const Val& element : list->items) {
        sum = saturating_add(sum, 16);
        work.push_back(&element);
      }
    }
  }
  return sum / 256;
}

// Adds to the run's total, then fails once the total passes kMaxCost, the run is cancelled or the
// deadline is over. The three share one error. The flag may be null, and is otherwise read on
// every call.
Fallible<void> Interp::charge(std::uint64_t units) {
  const std::uint64_t before = spent;
  spent = saturating_add(spent, units);
  if (spent > kMaxCost || (cancelled && cancelled->load(std::memory_order_relaxed)))
    return std::unexpected(Error(Error::Kind::TimeLimit).display());
  // The clock is read only when the total enters a new block of 256 units.
  if (((before ^ spent) >> 8) != 0 && deadline && Clock::now() > *deadline)
    return std::unexpected(Error(Error::Kind::TimeLimit).display());
  return {};
}

// Charges before it resolves, so the work of copying a large node value is paid for before the
// copy is made.
Fallible<Val> Interp::take(Val v) {
  if (auto charged = charge(cost(v)); !charged) return std::unexpected(std::move(charged.error()));
  return deref(std::move(v));
}

// Both sides are resolved first, so nodes are treated like the values they hold. Comparisons yield
// the numbers 1 or 0.
Fallible<Val> Interp::binary(std::string_view op, Val left, Val right) {
  left = deref(std::move(left));
  right = deref(std::move(right));
  if (is_arithmetic(op)) {
    // Null with null stays null, which also keeps null / null from being a division by zero. A
    // single null counts as 0, so null + 5 is 5.
    if (is_null(left) && is_null(right)) return Val{};
    const double a = to_num(left);
    const double b = to_num(right);
    switch (op[0]) {
      case '+': return Val{a + b};
      case '-': return Val{a - b};
      case '*': return Val{a * b};
      default:
        // Any divisor that to_num reads as 0 ends here too, such as null under a number or the
        // text "abc".
        if (b == 0) return std::unexpected("division by zero");
        return Val{a / b};
    }
  }

  const auto* ls = std::get_if<std::string>(&left.v);
  const auto* rs = std::get_if<std::string>(&right.v);
  const auto* ln = std::get_if<double>(&left.v);
  const auto* rn = std::get_if<double>(&right.v);
  Order order = Order::Unordered;
  // Null equals null and is unordered against the rest: null < 3 and null >= 3 are both 0, while
  // null <> 3 is 1.
  if (std::holds_alternative<Val::Null>(left.v)) {
    order = std::holds_alternative<Val::Null>(right.v) ? Order::Equal : Order::Unordered;
  } else if (std::holds_alternative<Val::Null>(right.v)) {
    order = Order::Unordered;
  } else if (ln && rs) {
    // Numeric only if the whole text is a number. 5 against "5.0" is equal, but against "5 kg" the
    // number is written out as "5" and compared as text, which makes it less.
    const auto n = whole_number(*rs);
    order = n ? compare_numbers(*ln, *n) : compare_texts(num_text(*ln), *rs);
  } else if (ls && rn) {
    const auto n = whole_number(*ls);
    order = n ? compare_numbers(*n, *rn) : compare_texts(*ls, num_text(*rn));
  } else if (ls && rs) {
    // Both texts must be whole numbers to compare as such: "10" is greater than "9", but "10a" is
    // less than "9" because it falls back to byte order.
    order = whole_number(*ls) && is_numeric_text(*rs) ? compare_numbers(to_num(left), to_num(right))
                                                      : compare_texts(*ls, *rs);
  } else {
    // Two numbers arrive here, and so do lists and host objects, which to_num reduces to a number
    // first.
    order = compare_numbers(to_num(left), to_num(right));
  }

  bool result = false;
  if (op == "==") result = order == Order::Equal;
  if (op == "<>") result = order != Order::Equal;
  if (op == "<") result = order == Order::Less;
  if (op == ">") result = order == Order::Greater;
  if (op == "<=") result = order == Order::Less || order == Order::Equal;
  if (op == ">=") result = order == Order::Greater || order == Order::Equal;
  return Val{result ? 1.0 : 0.0};
}

}  // namespace tavrel::js::formcalc
