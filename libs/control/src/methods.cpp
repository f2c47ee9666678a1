// The frame step of the control channel and the methods it runs.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "control/control.h"
#include "create/pixels.h"
#include "json/write.h"
#include "params.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "ui/input.h"

namespace tavrel::control {
namespace {

using Unexpected = std::unexpected<std::string>;
using detail::error;
using detail::number_param;
using detail::string_param;

// Error text for a wait that ran out while the window did little or no work in its own passes. The
// limit is printed from kWindowWaitSeconds, so text and deadline change together.
std::string not_drawn(std::string_view what) {
  return fmt::format(
      "{} did not happen within {} s: the window is not being drawn (it may be hidden, minimized or covered); "
      "bring it to the front and retry",
      what, kWindowWaitSeconds);
}

// A wait that the window spent mostly inside its own passes.
bool was_busy(double busy, double waited) { return busy > 0 && busy * 2 >= waited; }

// The other half of late_error()'s choice: here the time was spent inside passes. Seconds are
// printed to one decimal, so 36 reads "36.0 s".
std::string busy(std::string_view what, double seconds) {
  return fmt::format(
      "{} did not happen within {} s: the window was busy for {:.1f} s and drew nothing meanwhile; "
      "retry once it is done",
      what, kWindowWaitSeconds, seconds);
}

}  // namespace

// Crops the picture to `region`, given in points, and answers it as a Base64 PNG with its size in
// pixels. Without a region the whole picture is taken. At 1.5 pixels per point the region (10, 10)
// to (20, 20) covers columns and rows 15 up to, not including, 30: a 15 × 15 picture.
Reply screenshot_reply(const ui::ColorImage& image, std::optional<ui::Rect> region, float pixels_per_point) {
  const int width = image.width;
  const int height = image.height;
  const Reply outside = Unexpected("the region is outside the window");
  // The row pointers below trust this test: a buffer shorter than four bytes a pixel would be read
  // past its end. The cast comes first so that the product is not worked out in int.
  if (width <= 0 || height <= 0 || image.rgba.size() < static_cast<std::size_t>(width) * height * 4) return outside;
  int c0 = 0;
  int c1 = width;
  int r0 = 0;
  int r1 = height;
  if (region) {
    // Points to pixels, rounded half away from zero and kept on the image.
    auto pixel = [&](float points, int limit) {
      const float r = std::round(points * pixels_per_point);
      // Written as a negation so that NaN, which fails each comparison, ends at 0 and does not
      // reach the integer cast.
      if (!(r > 0)) return 0;
      // Compared as floats before the cast, since casting a float beyond the range of int is
      // undefined.
      return r >= static_cast<float>(limit) ? limit : static_cast<int>(r);
    };
    c0 = pixel(region->min.x, width);
    r0 = pixel(region->min.y, height);
    c1 = pixel(region->max.x, width);
    r1 = pixel(region->max.y, height);
  }
  // A region wholly beside the picture ends here, because both of its edges were clamped to the
  // same side: 41 to 50 on a 40 pixel wide picture becomes 40 to 40.
  if (c0 >= c1 || r0 >= r1) return outside;

  const auto columns = static_cast<std::size_t>(c1 - c0);
  const auto rows = static_cast<std::size_t>(r1 - r0);
  std::vector<std::uint8_t> pixels(columns * rows * 4);
  std::uint8_t* out = pixels.data();
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* in = &image.rgba[((r0 + y) * static_cast<std::size_t>(width) + c0) * 4];
    for (std::size_t x = 0; x < columns; ++x, in += 4, out += 4) {
      const std::uint8_t a = in[3];
      // Alpha 0 has to be left out, as the factor below divides by it; at 255 the premultiplied
      // and the straight colour are the same.
      if (a == 0 || a == 255) {
        std::copy_n(in, 4, out);
        continue;
      }
      // The window's pixels are premultiplied; PNG holds straight colour.
      const float f = 255.0f / static_cast<float>(a);
      for (int c = 0; c < 3; ++c) {
        // The 0.5 rounds to nearest: 64 at alpha 128 gives 64 × 255 / 128 = 127.5, then 128. The
        // cap is for a colour larger than its alpha: 255 at alpha 1 would come to 65025, which no
        // byte holds.
        out[c] = static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(in[c]) * f + 0.5f));
      }
      out[3] = a;
    }
  }
  // Screenshots are made often and thrown away: the fastest compression.
  auto png = create::encode_png(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows), 4, pixels, 1);
  if (!png) return Unexpected(png.error());
  return json::Object{{"height", rows},
                      {"pixels_per_point", pixels_per_point},
                      {"png_base64", platform::base64_encode(
                                         std::string_view(reinterpret_cast<const char*>(png->data()), png->size()))},
                      {"width", columns}};
}

namespace {

// Methods that only report what the window shows.
bool reads(std::string_view method) { return method == "ui.inspect" || method == "ui.state"; }
// Whatever is not listed counts as a change, an unknown method or a refused call included; the
// cost is that the next read waits for a pass.
bool changes(std::string_view method) { return !reads(method) && method != "ui.commands" && method != "ui.screenshot"; }

}  // namespace

// One step of the channel, run from the application's logic step. Waiting answers are settled
// first, against the passes drawn so far; then new requests are run. A request parked here is
// therefore looked at for the first time in the next step.
void Control::handle(Host& host, ui::Context& ctx) {
  settle(host, ctx);
  for (ControlRequest& request : requests_->drain()) {
    if (reads(request.method)) {
      read(host, ctx, request);
      continue;
    }
    Answer answer = run(host, ctx, request.method, request.params);
    if (changes(request.method)) {
      // What the method changed is drawn in a pass after its own: after the
      // passes it waits for, or the next one.
      const auto* after = std::get_if<answer::AfterPasses>(&answer);
      // With passes() at 4, a ui.resize that waits for 2 passes makes 6 the first pass a later
      // read may be answered from; a method answered at once makes it 5.
      const std::uint64_t fresh = passes() + (after != nullptr ? after->passes : 1);
      // Several changes may come in one step; the latest pass wins, so a short wait cannot shorten
      // a longer one before it.
      unsettled_ = std::max(unsettled_.value_or(0), fresh);
    }
    park(ctx, std::move(request.reply), std::move(answer));
  }
  // Frames keep coming until every waiting answer is settled.
  if (!pending_.empty()) ctx.request_repaint();
}

// Answers a read at once when no change is outstanding. Otherwise the method and its params are
// stored and settle() runs them later, so the answer describes the window at that time and not at
// the time of asking.
void Control::read(Host& host, ui::Context& ctx, ControlRequest& request) {
  if (!unsettled_) {
    park(ctx, std::move(request.reply), run(host, ctx, request.method, request.params));
    return;
  }
  // At least one pass drawn after the read was asked, so that a change the
  // window made without drawing again is seen too.
  const std::uint64_t target = std::max(*unsettled_, passes() + 1);
  // `limit` ends the wait for a tree that changes in each pass: kSettlePasses after the target the
  // read is answered even if the tree is still moving.
  pending_.push_back(
      Pending{std::move(request.reply), clock_(), busy_seconds(),
              Pending::Read{std::move(request.method), std::move(request.params), target, target + kSettlePasses}});
}

// Goes once through the waiting answers: those that are ready or too late are sent, the others
// move to `kept` in their old order. Readiness is tested before lateness, so a result that arrives
// after the deadline but before this step is still delivered as a success.
void Control::settle(Host& host, ui::Context& ctx) {
  const std::vector<ui::event::Screenshot> shots = ctx.input().screenshots();
  const std::uint64_t passes_now = passes();
  std::uint64_t changed_at = 0;
  {
    // Held just for this copy, since inspect() and the queue clean-up in the loop take the same
    // lock. If it is poisoned, changed_at stays 0 and the tree counts as unchanged.
    auto lock = shared_->lock();
    if (!lock.poisoned()) changed_at = lock->tree_changed_at;
  }
  const double now = clock_();
  const double busy_now = busy_seconds();
  const float ppp = ctx.input().pixels_per_point;
  // Why an answer did not come in time: a busy window or one not drawn.
  const auto late_error = [&](const Pending& p, std::string_view what) {
    const double worked = busy_now - p.busy_at;
    return was_busy(worked, now - p.asked) ? busy(what, worked) : not_drawn(what);
  };
  std::vector<Pending> kept;
  for (Pending& p : pending_) {
    // Strictly greater: a wait of exactly kWindowWaitSeconds goes on.
    const bool late = now - p.asked > kWindowWaitSeconds;
    if (auto* r = std::get_if<Pending::Read>(&p.kind)) {
      // Steady means that the newest pass left the tree as it was. With a target of 6, a tree last
      // changed at 6 is not ready in pass 6, but is in pass 7 if that pass changes nothing.
      const bool steady = passes_now >= r->target && (changed_at < passes_now || passes_now >= r->limit);
      // A window that is not drawn is reported as it was last drawn.
      if (steady || late) {
        // A newer change may have raised unsettled_ past this read's target, and then the mark
        // stays for the reads after it. A late read clears it in any case, so that the next read
        // does not sit out the full wait again.
        if (unsettled_ && (late || passes_now >= *unsettled_)) unsettled_.reset();
        Answer answer = run(host, ctx, r->method, r->params);
        // Both reads, ui.state and ui.inspect, answer with answer::Now, so the entry is finished
        // here and is not kept.
        if (auto* result = std::get_if<answer::Now>(&answer)) p.reply.send(std::move(result->result));
      } else {
        kept.push_back(std::move(p));
      }
      continue;
    }
    if (auto* input = std::get_if<Pending::Input>(&p.kind)) {
      if (passes_now >= input->target) {
        p.reply.send(std::move(input->value));
      } else if (late) {
        const std::string why = late_error(p, "handling the input");
        // Input a window that was not drawn never took must not fire once
        // it draws again; a busy one draws now and takes the rest in turn.
        if (!was_busy(busy_now - p.busy_at, now - p.asked)) {
          auto lock = shared_->lock();
          if (!lock.poisoned()) lock->queue.clear();
        }
        p.reply.send(Unexpected(why));
      } else {
        kept.push_back(std::move(p));
      }
      continue;
    }
    const auto& shot = std::get<Pending::Shot>(p.kind);
    // Several screenshots can be under way at once; the id that park() sent with the command tells
    // whose picture this is.
    const auto image = std::find_if(shots.begin(), shots.end(), [&](const ui::event::Screenshot& s) {
      return s.user_data == shot.id && s.image != nullptr;
    });
    if (image != shots.end()) {
      p.reply.send(screenshot_reply(*image->image, shot.region, ppp));
    } else if (late) {
      p.reply.send(Unexpected(late_error(p, "the screenshot")));
    } else {
      kept.push_back(std::move(p));
    }
  }
  pending_ = std::move(kept);
}

// Sends an answer that is ready and files the others in pending_ with the clock and the busy time
// of this moment, from which settle() measures lateness and work.
void Control::park(ui::Context& ctx, ReplySender reply, Answer answer) {
  if (auto* now = std::get_if<answer::Now>(&answer)) {
    reply.send(std::move(now->result));
  } else if (auto* after = std::get_if<answer::AfterPasses>(&answer)) {
    // Has to be counted in the same step as inject(), because its number of passes starts from the
    // current one.
    pending_.push_back(Pending{std::move(reply), clock_(), busy_seconds(),
                               Pending::Input{passes() + after->passes, std::move(after->value)}});
  } else {
    const std::uint64_t id = next_screenshot_++;
    ctx.send_viewport_cmd(ui::viewport::Screenshot{id});
    pending_.push_back(Pending{std::move(reply), clock_(), busy_seconds(),
                               Pending::Shot{id, std::get<answer::Screenshot>(answer).region}});
  }
}

// Runs one method and returns its answer without sending it; parking and sending are left to the
// caller. Errors in the params come back as an answer::Now holding the text.
Answer Control::run(Host& host, ui::Context& ctx, std::string_view method, const json::Value& params) {
  if (method == "ui.resize") {
    static constexpr std::array<std::string_view, 2> kAllowed = {"width", "height"};
    if (auto ok = only_params(params, method, kAllowed); !ok) return error(ok.error());
    double size[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::string_view name = kAllowed[i];
      const auto v = number_param(params, name);
      // Both bounds are allowed: 320 and 8192 pass, 319.9 and 8192.5 do not. The width is tested
      // first and is the one named when both are wrong.
      if (!v || !std::isfinite(*v) || *v < 320 || *v > 8192) {
        return error(fmt::format("ui.resize: {} must be between 320 and 8192 logical points", name));
      }
      size[i] = *v;
    }
    ctx.send_viewport_cmd(ui::viewport::InnerSize{{static_cast<float>(size[0]), static_cast<float>(size[1])}});
    ctx.request_repaint();
    // Reports the size asked for, not the one the window ended up with.
    return answer::AfterPasses{2, json::Object{{"requested", json::Array{size[0], size[1]}}}};
  }
  if (method == "ui.move") {
    float xy[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::string_view name = i == 0 ? "x" : "y";
      const auto v = number_param(params, name);
      // Tested after the cast: 1e39 is finite as a double but infinite as a float.
      if (!v || !std::isfinite(static_cast<float>(*v))) {
        return error(fmt::format("ui.move: {} must be a finite coordinate in points", name));
      }
      xy[i] = static_cast<float>(*v);
    }
    const std::uint32_t passes = inject({{ui::event::PointerMoved{{xy[0], xy[1]}}}});
    return answer::AfterPasses{passes, json::Object{{"moved", json::Array{xy[0], xy[1]}}}};
  }
  if (method == "ui.drag") return drag(params);
  if (method == "ui.type") {
    auto text = string_param(params, method, "text");
    if (!text) return error(text.error());
    const std::uint32_t passes = inject({{ui::event::Text{std::move(*text)}}});
    return answer::AfterPasses{passes, json::Object{{"typed", true}}};
  }
  if (method == "ui.key") {
    auto name = string_param(params, method, "key");
    if (!name) return error(name.error());
    const auto key = ui::key_from_name(*name);
    if (!key) {
      return error(fmt::format("ui.key: unknown key {} (key names such as A, Enter, Escape, ArrowDown, F5, …)",
                               platform::quoted(*name)));
    }
    const auto mods = modifiers(params.get("modifiers"));
    if (!mods) return error(mods.error());
    Batch press{ui::event::Key{*key, true, false, *mods}};
    // As the window's own key presses do, Ctrl+C copies and Ctrl+X cuts.
    if (auto clipboard = ui::clipboard_event(*key, *mods)) press.push_back(std::move(*clipboard));
    // Press and release are separate batches and so reach the window in different passes; a copy
    // or cut event shares the pass of the press.
    const std::uint32_t passes = inject({std::move(press), {ui::event::Key{*key, false, false, *mods}}});
    return answer::AfterPasses{passes, json::Object{{"key", std::move(*name)}}};
  }
  if (method == "ui.screenshot") {
    std::optional<ui::Rect> region;
    if (const json::Value* r = params.get("region"); r != nullptr && !r->is_null()) {
      auto rect = rect_param(*r);
      if (!rect) return error(rect.error());
      region = *rect;
    }
    ctx.request_repaint();
    return answer::Screenshot{region};
  }
  if (method == "ui.state") {
    json::Value state = host.state();
    const ui::InputState& in = ctx.input();
    const ui::Vec2 size = in.screen_rect.size();
    // Only an object can take the extra member; a host state of another kind is answered as it is.
    if (json::Object* report = state.as_object()) {
      report->insert("window",
                     json::Object{{"height", size.y}, {"pixels_per_point", in.pixels_per_point}, {"width", size.x}});
    }
    return answer::Now{std::move(state)};
  }
  if (method == "ui.inspect") return inspect(params);
  if (method == "ui.click") return click(params);
  if (method == "ui.focus") return focus(params);
  if (method == "ui.quit") {
    if (auto ok = only_params(params, method, {}); !ok) return error(ok.error());
    const bool quitting = host.quit(ctx);
    return answer::Now{json::Object{{"needs_confirmation", !quitting}, {"quitting", quitting}}};
  }
  if (method == "ui.command") {
    auto id = string_param(params, method, "id");
    if (!id) return error(id.error());
    if (*id == "ui.dock") {
      // The docking params may be nested under "params" or stand beside "id"; in the second case
      // the host is given the whole object, "id" included.
      const json::Value* inner = params.get("params");
      return answer::Now{host.dock(false, inner != nullptr ? *inner : params)};
    }
    return answer::Now{host.command(*id)};
  }
  if (method == "ui.commands") return answer::Now{host.commands()};
  if (method == "ui.set") {
    // Looked up before the key, so a call without both is told about the value.
    const json::Value* value = params.get("value");
    if (value == nullptr) return error("ui.set: missing parameter value");
    auto key = string_param(params, method, "key");
    if (!key) return error(key.error());
    // Strings go on without quotes, other values as their JSON text: 150 becomes "150" and
    // [1,2.5,true] stays a list in text form.
    const std::string text = value->is_string() ? *value->as_string() : json::write(*value);
    return answer::Now{host.set(*key, text)};
  }
  if (method == "ui.open") {
    auto path = string_param(params, method, "path");
    if (!path) return error(path.error());
    return answer::Now{host.open(*path)};
  }
  if (method == "ui.dock" || method == "ui.dock.reset")
    return answer::Now{host.dock(method == "ui.dock.reset", params)};
  return error(
      fmt::format("unknown method {} (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, "
                  "ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.screenshot)",
                  platform::quoted(method)));
}

}  // namespace tavrel::control
