// The control channel inside a window run on the headless harness: input
// injected one batch a pass, answers that wait for passes or screenshots,
// and the methods' parameters and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "control/control.h"
#include "create/pixels.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/base64.h"
#include "ui/harness.h"

namespace tavrel::control {
namespace {

// Writes down the events of every pass after the control's plug-in added
// its batch.
struct Observer : ui::Plugin {
  // One entry for each pass, in order, empty passes included, so the index is the number of the
  // pass counted from 0.
  std::vector<std::vector<ui::Event>> passes;
  std::string_view debug_name() const override { return "observer"; }
  void input_hook(ui::Context&, ui::RawInput& input) override { passes.push_back(input.events); }
};

// The texts of the pass's text events, in order.
std::vector<std::string> texts(const std::vector<ui::Event>& events) {
  std::vector<std::string> out;
  for (const ui::Event& e : events) {
    if (const auto* t = std::get_if<ui::event::Text>(&e)) out.push_back(t->text);
  }
  return out;
}

// The smallest batch a test can follow: its text tells in which pass it arrived.
Batch text_batch(std::string text) { return {ui::event::Text{std::move(text)}}; }

// The application as the channel reaches it: answers that show what was
// asked, and a list of the calls.
struct FakeHost : Host {
  // Holds the calls in the order they came, each as a short text. A request refused by the channel
  // leaves no entry, which is how the tests see that the host was not reached.
  std::vector<std::string> calls;
  // What quit() returns; false stands for an application that first has to ask its user.
  bool quits = true;

  json::Value state() const override { return json::Object{{"home", true}}; }
  Reply command(std::string_view id) override {
    calls.push_back("command " + std::string(id));
    // Recorded before it is refused, so a test can tell an error of the host from one of the
    // channel.
    if (id == "edit.undo") return std::unexpected(std::string("edit.undo is disabled right now"));
    return json::Object{{"ran", id}};
  }
  json::Value commands() const override { return json::Object{{"commands", json::Array{}}}; }
  Reply set(std::string_view name, std::string_view value) override {
    calls.push_back("set " + std::string(name) + "=" + std::string(value));
    return json::Object{{"set", name}, {"value", value}};
  }
  Reply open(std::string_view path) override {
    calls.push_back("open " + std::string(path));
    return json::Object{{"opened", path}, {"password_prompt", false}};
  }
  bool quit(ui::Context&) override {
    calls.push_back("quit");
    return quits;
  }
  Reply dock(bool reset, const json::Value& params) override {
    // The params are written out as JSON, which shows whether the channel passed on the nested
    // object or the whole one.
    calls.push_back(std::string(reset ? "dock reset " : "dock ") + json::write(params));
    return json::Object{{"docking", json::Object{}}};
  }
};

// A window whose logic step runs the channel, with a clock the test moves.
struct Window : ui::App {
  // Declared before `channel`, and that order matters: members are initialized in the order of
  // declaration, and attach() needs the harness's context.
  ui::Harness harness;
  Attached channel;
  FakeHost host;
  // The channel's time in seconds. It stands still unless a test sets it or pass_work moves it, so
  // the deadlines in these tests do not depend on the speed of the machine.
  double now = 0;
  // Seconds each pass's own work takes on the test's clock.
  double pass_work = 0;
  std::shared_ptr<Observer> observer = std::make_shared<Observer>();

  // The size is in points; 800 × 640 at 1.25 pixels per point is a picture of 1000 × 800 pixels.
  explicit Window(ui::Vec2 size = {800, 600}, float pixels_per_point = 1)
      : harness(size, pixels_per_point), channel(attach(harness.ctx())) {
    // Captures `this`, so a Window has to stay at its address for as long as the channel may read
    // the clock.
    channel.control.set_clock([this] { return now; });
    // Added after attach() has put in the control's own plug-in. The other way round, the observer
    // would copy the events before the batch is among them.
    harness.ctx().add_plugin(observer);
  }
  // The request side of a frame. A batch injected from here shows up in the events of the next
  // pass, as this frame's input has already been taken.
  void logic(ui::Context& ctx) override { channel.control.handle(host, ctx); }
  void ui(ui::Context& ctx) override {
    ctx.central_panel([](ui::Ui&) {});
    // Moved inside the pass, so the channel sees the time as work of the window and not as time in
    // which it was not drawn.
    now += pass_work;
  }

  Control& control() { return channel.control; }
  ui::FrameOutput frame() { return harness.frame(*this); }
  // Only sends the request; nothing runs until a frame or a direct call of handle(). Params that
  // do not parse fail the test and are sent as null.
  std::shared_ptr<ReplyChannel> ask(std::string method, std::string_view params = "null") {
    auto value = json::parse(params);
    EXPECT_TRUE(value) << params;
    return channel.client.send(std::move(method), value ? *value : json::Value());
  }
  // Batches that no pass has taken yet.
  std::size_t queued() {
    auto lock = control().shared()->lock();
    return lock->queue.size();
  }
};

// The answer as the wire would carry it: the result's JSON, or "error: …";
// "none" while there is none.
std::string text(ReplyChannel& reply) {
  // try_recv does not wait, so a test can ask between two frames whether the answer has come.
  auto got = reply.try_recv();
  if (!got) return "none";
  return *got ? json::write(**got) : "error: " + got->error();
}

// Runs frames until the answer comes (at most 20).
std::string answer(Window& w, std::string method, std::string_view params = "null") {
  auto reply = w.ask(std::move(method), params);
  // The bound keeps a request that is never answered from hanging the test; the caller then gets
  // "none" and fails on the comparison.
  for (int i = 0; i < 20; ++i) {
    w.frame();
    if (reply->size() > 0) break;
  }
  return text(*reply);
}

// Attaching alone counts no pass and knows no tree; a single drawn frame provides both.
TEST(Control, BeforeTheFirstPassNothingIsCountedOrKnown) {
  ui::Harness h;
  Attached a = attach(h.ctx());
  EXPECT_EQ(a.control.passes(), 0u);
  {
    auto lock = a.control.shared()->lock();
    EXPECT_FALSE(lock->root);
    EXPECT_FALSE(lock->focus);
    EXPECT_TRUE(lock->nodes.empty());
  }
  // The plug-in turned the tree on, and each pass brings the latest one.
  EXPECT_TRUE(h.ctx().accessibility_active());
  // Drawn straight on the harness, without the channel's logic step: counting passes and taking
  // over the tree do not need handle().
  h.frame([](ui::Ui& ui) { ui.button("Open"); });
  EXPECT_EQ(a.control.passes(), 1u);
  auto lock = a.control.shared()->lock();
  // An assertion and not an expectation, because the next line dereferences the root.
  ASSERT_TRUE(lock->root);
  EXPECT_TRUE(lock->nodes.contains(*lock->root));
  const bool has_open = std::any_of(lock->nodes.begin(), lock->nodes.end(),
                                    [](const auto& n) { return n.second.label == std::optional<std::string>("Open"); });
  EXPECT_TRUE(has_open);
}

// Checks what inject() returns and in which pass each batch arrives. Batches from different calls
// form one queue, first in, first out, and a pass takes one of them.
TEST(Control, BatchesComeOnePerPassBehindThoseWaitingAfterTheWindowsEvents) {
  Window w;
  // With nothing to inject the answer still waits for one pass, and no empty batch is queued.
  EXPECT_EQ(w.control().inject({}), 1u);
  EXPECT_EQ(w.queued(), 0u);
  // The number returned is that of the call's own batches plus one: 2 give 3. The next call has 3
  // batches and gives 4, with two others still waiting in front of it.
  EXPECT_EQ(w.control().inject({text_batch("a"), text_batch("b")}), 3u);
  EXPECT_EQ(w.control().inject({text_batch("c"), text_batch("d"), text_batch("e")}), 4u);
  // The window's own event of the same pass. It comes before the injected "a" in the first entry
  // expected below.
  w.harness.type("window");
  // Five passes take the five batches; the sixth shows that nothing is delivered twice.
  for (int i = 0; i < 6; ++i) w.frame();
  const std::vector<std::vector<std::string>> want = {{"window", "a"}, {"b"}, {"c"}, {"d"}, {"e"}, {}};
  ASSERT_EQ(w.observer->passes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(texts(w.observer->passes[i]), want[i]) << "pass " << i;
  EXPECT_EQ(w.control().passes(), 6u);
}

// Drives the plug-in by hand, with no Control and no frame, to look at a single input hook: with
// one batch the queue is empty afterwards, with two one is left.
TEST(Control, APassThatLeavesBatchesBehindAsksForAnother) {
  for (const std::size_t batches : {1u, 2u}) {
    ui::Harness h;
    auto shared = std::make_shared<SharedState>();
    for (std::size_t i = 0; i < batches; ++i) shared->lock()->queue.push_back(text_batch("x"));
    ControlPlugin plugin(shared);
    ui::RawInput input;
    // Makes sure that a repaint seen below was asked for by the hook.
    ASSERT_FALSE(h.ctx().repaint_delay());
    plugin.input_hook(h.ctx(), input);
    // Without this request a window that has nothing to draw might not make the pass that the
    // second batch needs.
    EXPECT_EQ(h.ctx().repaint_delay().has_value(), batches == 2) << batches;
    // One event in both runs: the second batch stays in the queue.
    EXPECT_EQ(input.events.size(), 1u);
  }
}

// One call of ui.drag and what it should do. When `error` is set the fields after it are not
// looked at, so those rows leave them out.
struct DragCase {
  std::string params;
  // Expected: the error text, or the batches, the first and last positions,
  // the button and the modifiers.
  std::string error;
  // A move to the start, the press, one move for each step and the release: steps + 3. So 3 steps
  // make 6 batches.
  std::size_t batches = 0;
  ui::Vec2 from;
  ui::Vec2 to;
  ui::PointerButton button = ui::PointerButton::Primary;
  ui::Modifiers modifiers;
};

// The batch counts show how steps is read: 0 is raised to 1 (4 batches), 1000 is cut to 200 (203),
// and a value that is negative or not a JSON integer, 4e0 included, gives the default of 8 (11).
TEST(Control, DragReadsItsPointsStepsButtonAndModifiers) {
  const ui::Modifiers none;
  // Some rows rest on small rules: entries of a point that are not numbers are skipped, so
  // [10,"a",20] is (10, 20), while three numbers are refused; "from" is read before "to"; a button
  // that is not a string means the primary one, an unknown name is an error.
  const std::vector<DragCase> cases = {
      {R"({"from":[0,0],"to":[10,10],"steps":0})", "", 4, {0, 0}, {10, 10}},
      {R"({"from":[0,0],"to":[10,10],"steps":1000})", "", 203, {0, 0}, {10, 10}},
      {R"({"from":[0,0],"to":[10,10],"steps":-3})", "", 11, {0, 0}, {10, 10}},
      {R"({"from":[0,0],"to":[10,10],"steps":2.5})", "", 11, {0, 0}, {10, 10}},
      {R"({"from":[0,0],"to":[10,10],"steps":"4"})", "", 11, {0, 0}, {10, 10}},
      {R"({"from":[0,0],"to":[10,10],"steps":4e0})", "", 11, {0, 0}, {10, 10}},
      {R"({"from":[10,"a",20],"to":[1,2],"steps":3})", "", 6, {10, 20}, {1, 2}},
      {R"({"from":[1,2,3],"to":[1,2]})", "ui.drag: from must be [x, y] in points"},
      {R"({"to":[1,2]})", "ui.drag: from must be [x, y] in points"},
      {R"({"from":"1,2","to":[1]})", "ui.drag: from must be [x, y] in points"},
      {R"({"from":[1,2]})", "ui.drag: to must be [x, y] in points"},
      {R"([[1,2],[3,4]])", "ui.drag: from must be [x, y] in points"},
      {R"({"from":[0,0],"to":[1,1],"button":"Left"})",
       R"(ui.drag: unknown button "Left" (primary, secondary, middle))"},
      {R"({"from":[0,0],"to":[1,1],"button":2})", "", 11, {0, 0}, {1, 1}, ui::PointerButton::Primary},
      {R"({"from":[0,0],"to":[1,1],"button":"right"})", "", 11, {0, 0}, {1, 1}, ui::PointerButton::Secondary},
      {R"({"from":[0,0],"to":[1,1],"button":"middle"})", "", 11, {0, 0}, {1, 1}, ui::PointerButton::Middle},
      {R"({"from":[0,0],"to":[1,1],"modifiers":["ctrl","shift"]})",
       "",
       11,
       {0, 0},
       {1, 1},
       ui::PointerButton::Primary,
       ui::Modifiers{.ctrl = true, .shift = true}},
      {R"({"from":[0,0],"to":[1,1],"modifiers":["command"]})",
       "",
       11,
       {0, 0},
       {1, 1},
       ui::PointerButton::Primary,
       ui::Modifiers{.ctrl = true, .command = true}},
      {R"({"from":[0,0],"to":[1,1],"modifiers":["option","mac_cmd","alt"]})",
       "",
       11,
       {0, 0},
       {1, 1},
       ui::PointerButton::Primary,
       ui::Modifiers{.alt = true, .mac_cmd = true}},
      {R"({"from":[0,0],"to":[1,1],"modifiers":"ctrl"})", "", 11, {0, 0}, {1, 1}, ui::PointerButton::Primary, none},
      {R"({"from":[0,0],"to":[1,1],"modifiers":[1]})", R"(ui.key: unknown modifier "" (command, shift, alt, ctrl))"},
      {R"({"from":[0,0],"to":[1,1],"modifiers":["Shift"]})",
       R"(ui.key: unknown modifier "Shift" (command, shift, alt, ctrl))"},
      // Modifiers are read before the button.
      {R"({"from":[0,0],"to":[1,1],"modifiers":["x"],"button":"y"})",
       R"(ui.key: unknown modifier "x" (command, shift, alt, ctrl))"},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.params);
    // A new window for each row, so that the queue holds this drag alone.
    Window w;
    // Called directly and with no frame after it, so all the batches are still in the queue to be
    // looked at.
    const Answer a = w.control().drag(*json::parse(c.params));
    auto lock = w.control().shared()->lock();
    if (!c.error.empty()) {
      const auto* now = std::get_if<answer::Now>(&a);
      ASSERT_TRUE(now != nullptr && !now->result);
      EXPECT_EQ(now->result.error(), c.error);
      // Params are checked before anything is injected; a refused drag must not leave a press
      // without its release.
      EXPECT_TRUE(lock->queue.empty());
      continue;
    }
    const auto* after = std::get_if<answer::AfterPasses>(&a);
    ASSERT_NE(after, nullptr);
    // One pass more than there are batches, the same sum inject() returns.
    EXPECT_EQ(after->passes, c.batches + 1);
    ASSERT_EQ(lock->queue.size(), c.batches);
    const auto& q = lock->queue;
    // The first batch moves to the start, the second presses there, the last releases. The
    // smallest drag has four batches, so the one before the last is always a move.
    const auto& moved = std::get<ui::event::PointerMoved>(q.front().at(0));
    const auto& press = std::get<ui::event::PointerButton>(q[1].at(0));
    const auto& release = std::get<ui::event::PointerButton>(q.back().at(0));
    const auto& last_move = std::get<ui::event::PointerMoved>(q[q.size() - 2].at(0));
    EXPECT_EQ(moved.pos, c.from);
    EXPECT_EQ(press.pos, c.from);
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(last_move.pos, c.to);
    EXPECT_EQ(release.pos, c.to);
    EXPECT_FALSE(release.pressed);
    // Press and release have to agree, or the window would see one button go down and another come
    // up.
    for (const auto* b : {&press, &release}) {
      EXPECT_EQ(b->button, c.button);
      EXPECT_EQ(b->modifiers, c.modifiers);
    }
  }
}

// Follows the pointer as the window sees it, frame by frame. Four steps from (0, 0) to (100, 50)
// advance by (25, 12.5) each, and the last one lands exactly on the end.
TEST(Control, ADragMovesInEqualStepsWithItsButtonHeldAndAnswersItsPoints) {
  Window w;
  auto reply = w.ask("ui.drag", R"({"from":[0,0],"to":[100,50],"steps":4})");
  std::vector<std::pair<ui::Vec2, bool>> seen;
  // The seven batches and the pass after them need nine frames, counting the one that takes up the
  // request; twelve leave some room.
  for (int i = 0; i < 12 && reply->size() == 0; ++i) {
    w.frame();
    const auto& in = w.harness.ctx().input();
    // The frame that takes up the request has no pointer yet and adds nothing to the list.
    if (in.pointer_pos) seen.emplace_back(*in.pointer_pos, in.button_down(ui::PointerButton::Primary));
  }
  EXPECT_EQ(text(*reply), R"({"dragged":[[0.0,0.0],[100.0,50.0]]})");
  // The button is up at the start, down from the press to the end point, and up again in the last
  // two entries: the pass of the release and the one in which the answer arrives.
  const std::vector<std::pair<ui::Vec2, bool>> want = {{{0, 0}, false},    {{0, 0}, true},     {{25, 12.5}, true},
                                                       {{50, 25}, true},   {{75, 37.5}, true}, {{100, 50}, true},
                                                       {{100, 50}, false}, {{100, 50}, false}};
  EXPECT_EQ(seen, want);
}

// An injected press has to last while the window reports the user's own pointer, or a drag would
// end at the first movement of the mouse.
TEST(Control, AHeldButtonSurvivesTheWindowsPointerEvents) {
  Window w;
  w.control().inject({{ui::event::PointerMoved{{10, 10}}},
                      {ui::event::PointerButton{{10, 10}, ui::PointerButton::Primary, true, {}}}});
  // One frame for each of the two batches, so the button is down before the real pointer moves.
  w.frame();
  w.frame();
  // The window reports the real pointer somewhere else.
  w.harness.move_pointer({300, 200});
  w.frame();
  const auto& in = w.harness.ctx().input();
  EXPECT_TRUE(in.button_down(ui::PointerButton::Primary));
  // The position follows the newest event, whoever sent it; only the state of the button is kept.
  EXPECT_EQ(in.pointer_pos, std::optional<ui::Vec2>(ui::Vec2{300, 200}));
  // The release is injected too, and ends what the injected press began.
  w.control().inject({{ui::event::PointerButton{{300, 200}, ui::PointerButton::Primary, false, {}}}});
  w.frame();
  EXPECT_FALSE(w.harness.ctx().input().button_down(ui::PointerButton::Primary));
}

// ui.resize waits for two passes. The frame that takes up the request sends the command, the next
// one is still too early, and the one after it brings the answer.
TEST(Control, AnAnswerAfterTwoPassesComesNeitherEarlyNorLate) {
  Window w;
  w.frame();
  auto reply = w.ask("ui.resize", R"({"width":800,"height":600})");
  const ui::FrameOutput first = w.frame();
  bool sized = false;
  for (const auto& c : first.commands) {
    // The command leaves with the frame that ran the method, before the answer is due.
    if (const auto* s = std::get_if<ui::viewport::InnerSize>(&c)) sized = s->size == ui::Vec2{800, 600};
  }
  EXPECT_TRUE(sized);
  // While an answer is waiting the channel asks for the next frame at once; otherwise an idle
  // window might not draw the passes that are being counted.
  EXPECT_EQ(first.repaint_after, std::optional<double>(0.0));
  EXPECT_EQ(text(*reply), "none");
  w.frame();
  EXPECT_EQ(text(*reply), "none");
  w.frame();
  EXPECT_EQ(text(*reply), R"({"requested":[800.0,600.0]})");
}

// Two batches make a wait of three passes, so the answer comes in the fourth frame. The observer's
// entry 0 belongs to the frame that took up the request; the press is in entry 1 and the release
// in entry 2.
TEST(Control, KeysAreAPressInOnePassAndTheReleaseInTheNext) {
  Window w;
  auto reply = w.ask("ui.key", R"({"key":"K","modifiers":["command"]})");
  w.frame();
  w.frame();
  w.frame();
  EXPECT_EQ(text(*reply), "none");
  w.frame();
  EXPECT_EQ(text(*reply), R"({"key":"K"})");
  // The name "command" sets both flags, as it does for a drag.
  const ui::Modifiers command{.ctrl = true, .command = true};
  ASSERT_GE(w.observer->passes.size(), 3u);
  // Each of the two passes holds a single event, because K with these modifiers stands for no
  // clipboard action.
  ASSERT_EQ(w.observer->passes[1].size(), 1u);
  ASSERT_EQ(w.observer->passes[2].size(), 1u);
  const auto& press = std::get<ui::event::Key>(w.observer->passes[1][0]);
  const auto& release = std::get<ui::event::Key>(w.observer->passes[2][0]);
  EXPECT_EQ(press.key, ui::Key::K);
  EXPECT_TRUE(press.pressed);
  EXPECT_FALSE(release.pressed);
  EXPECT_FALSE(press.repeat || release.repeat);
  // The release carries the same modifiers as the press.
  EXPECT_EQ(press.modifiers, command);
  EXPECT_EQ(release.modifiers, command);
}

// A clipboard event goes with the press when the key and its modifiers mean copy or cut: for C and
// X with either "command" or "ctrl", but not with alt added and not for the key alone.
TEST(Control, CtrlCAndCtrlXCopyAndCutAsTheWindowsOwnKeysDo) {
  struct Case {
    std::string_view params;
    std::size_t events;
    bool copy;
  };
  for (const Case& c :
       {Case{R"({"key":"C","modifiers":["command"]})", 2, true}, Case{R"({"key":"X","modifiers":["ctrl"]})", 2, false},
        Case{R"({"key":"C","modifiers":["command","alt"]})", 1, false}, Case{R"({"key":"C"})", 1, false}}) {
    SCOPED_TRACE(c.params);
    Window w;
    auto reply = w.ask("ui.key", c.params);
    for (int i = 0; i < 4; ++i) w.frame();
    ASSERT_GE(w.observer->passes.size(), 3u);
    const auto& press = w.observer->passes[1];
    // Entry 1 is the pass of the press, which holds the key event and, where one is due, the
    // clipboard event after it.
    ASSERT_EQ(press.size(), c.events);
    EXPECT_TRUE(std::holds_alternative<ui::event::Key>(press[0]));
    if (c.events == 2) {
      EXPECT_EQ(std::holds_alternative<ui::event::Copy>(press[1]), c.copy);
      EXPECT_EQ(std::holds_alternative<ui::event::Cut>(press[1]), !c.copy);
    }
    // The release is never joined by a clipboard event, so one key stroke copies once.
    EXPECT_EQ(w.observer->passes[2].size(), 1u);
  }
}

// Sends each request through the whole path, from the client over the frame step to the reply, and
// compares the text that comes back. The texts are part of what a client sees, so a change of
// wording has to be made here too.
TEST(Control, MethodsCheckTheirParamsWithTheseTexts) {
  const std::string unknown_method_list =
      " (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, ui.type, ui.key, "
      "ui.command, ui.commands, ui.set, ui.open, ui.screenshot)";
  // Method, params and answer. Some rows hold a rule: method names are matched with their case; x
  // without y is no point, so the label decides; with two unknown parameters "depth" is named
  // before "zoom" although it was sent after it; ui.move lets extra members pass, which ui.resize
  // does not.
  const std::vector<std::array<std::string, 3>> cases = {
      {"ui.Click", R"({"x":1,"y":2})", R"(error: unknown method "ui.Click")" + unknown_method_list},
      {"", "null", R"(error: unknown method "")" + unknown_method_list},
      {"ui.click", R"({"label":"OK"})",
       R"(error: ui.click: no enabled clickable widget labelled "OK" (try ui.inspect with query))"},
      {"ui.click", R"({"x":10,"label":"OK"})",
       R"(error: ui.click: no enabled clickable widget labelled "OK" (try ui.inspect with query))"},
      {"ui.click", R"({"x":10,"y":20})", R"({"clicked":[10.0,20.0]})"},
      {"ui.click", R"({"x":10,"y":20,"button":"Left"})",
       R"(error: ui.click: unknown button "Left" (primary, secondary, middle))"},
      {"ui.resize", "null", "error: ui.resize: params must be an object"},
      {"ui.resize", R"({"width":320,"height":8192})", R"({"requested":[320.0,8192.0]})"},
      {"ui.resize", R"({"width":319.9,"height":600})",
       "error: ui.resize: width must be between 320 and 8192 logical points"},
      {"ui.resize", R"({"width":800,"height":8192.5})",
       "error: ui.resize: height must be between 320 and 8192 logical points"},
      {"ui.resize", R"({"width":"800","height":1})",
       "error: ui.resize: width must be between 320 and 8192 logical points"},
      {"ui.resize", R"({"width":800})", "error: ui.resize: height must be between 320 and 8192 logical points"},
      {"ui.resize", R"({"width":800,"height":600,"zoom":1,"depth":2})",
       R"(error: ui.resize: unknown parameter "depth")"},
      {"ui.move", R"({"x":1e39,"y":0})", "error: ui.move: x must be a finite coordinate in points"},
      {"ui.move", R"({"x":1,"y":"2"})", "error: ui.move: y must be a finite coordinate in points"},
      {"ui.move", R"({"x":1.5,"y":-2,"extra":true})", R"({"moved":[1.5,-2.0]})"},
      {"ui.type", "null", "error: ui.type: missing string parameter text"},
      {"ui.type", R"({"text":"héllo"})", R"({"typed":true})"},
      {"ui.key", R"({"key":"Foo\n"})",
       R"(error: ui.key: unknown key "Foo\n" (key names such as A, Enter, Escape, ArrowDown, F5, …))"},
      {"ui.key", R"({"key":5})", "error: ui.key: missing string parameter key"},
      {"ui.key", R"({"key":"Enter","modifiers":["hyper"]})",
       R"(error: ui.key: unknown modifier "hyper" (command, shift, alt, ctrl))"},
      {"ui.key", R"({"key":"a","modifiers":["shift"]})", R"({"key":"a"})"},
      {"ui.screenshot", R"({"region":[0,0,10]})", "error: region must be [x0, y0, x1, y1] in points"},
      {"ui.screenshot", R"({"region":[10,0,0,10]})", "error: region must be [x0, y0, x1, y1] in points"},
      {"ui.screenshot", R"({"region":{"x":1}})", "error: region must be [x0, y0, x1, y1] in points"},
      {"ui.screenshot", R"({"region":[900,0,1000,10]})", "error: the region is outside the window"},
  };
  for (const auto& [method, params, want] : cases) {
    SCOPED_TRACE(method + " " + params);
    // No row sees input, sizes or waiting answers left by another.
    Window w;
    EXPECT_EQ(answer(w, method, params), want);
  }
}

// Checks only_params() on its own. Null params are accepted when no names are allowed, since
// nothing is expected then, but refused when there are names; a list is refused even when it is
// empty.
TEST(Control, OnlyTheAllowedParamsPass) {
  const std::array<std::string_view, 2> names = {"id", "label"};
  // In the second column "none" stands for an empty list of names and "names" for id and label.
  // Among several unknown members the first in alphabetical order is reported: "a", not "z". Names
  // are compared with their case, so "Id" is unknown.
  const std::vector<std::array<std::string, 3>> cases = {
      {"null", "none", ""},
      {"{}", "none", ""},
      {R"({"now":true})", "none", R"(ui.quit: unknown parameter "now")"},
      {R"({"z":1,"b":2,"a":3})", "none", R"(ui.quit: unknown parameter "a")"},
      {"[]", "none", "ui.quit: params must be an object"},
      {"null", "names", "ui.quit: params must be an object"},
      {R"({"label":"x","id":"1"})", "names", ""},
      {R"({"label":"x","Id":"1"})", "names", R"(ui.quit: unknown parameter "Id")"},
  };
  for (const auto& [params, allowed, want] : cases) {
    SCOPED_TRACE(params + " " + allowed);
    // The method's name is passed in only for the error text; ui.quit itself is not run.
    const auto got = only_params(
        *json::parse(params), "ui.quit",
        allowed == "names" ? std::span<const std::string_view>(names) : std::span<const std::string_view>());
    EXPECT_EQ(got ? "" : got.error(), want);
  }
}

// The PNG our encoder writes for these straight-alpha pixels, in Base64.
std::string png_base64(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  // The last two arguments have to be those of screenshot_reply(), four channels and compression
  // 1; with another setting the same pixels could give other bytes and the comparison would fail.
  const auto png = create::encode_png(width, height, 4, rgba, 1);
  return platform::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

// The region (10, 10) to (20, 20) at 1.5 pixels per point starts at pixel 15 and ends before 30.
// The three special pixels lie at its top left corner, and so at the start of the expected bytes.
TEST(Control, ScreenshotsTakeTheRegionInPixelsAndStraightenTheAlpha) {
  // Opaque everywhere, so the pixels that are not set below must come through unchanged.
  ui::ColorImage image = ui::ColorImage::filled(40, 30, {10, 20, 30, 255});
  const auto set = [&](int x, int y, std::array<std::uint8_t, 4> p) {
    // Writes the bytes straight into the picture, as premultiplied values. That allows a colour
    // larger than its alpha, such as white at alpha 1.
    std::copy(p.begin(), p.end(), &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4]);
  };
  set(15, 15, {64, 0, 0, 128});
  set(16, 15, {0, 0, 0, 0});
  set(17, 15, {255, 255, 255, 1});
  const auto reply = screenshot_reply(image, ui::Rect{{10, 10}, {20, 20}}, 1.5f);
  ASSERT_TRUE(reply) << reply.error();
  std::vector<std::uint8_t> want;
  // Takes the region as it stands in the picture; the pixels that the reply has to convert are
  // corrected afterwards.
  for (int y = 15; y < 30; ++y) {
    for (int x = 15; x < 30; ++x) {
      const ui::Color32 c = image.pixel(x, y);
      want.insert(want.end(), {c.r, c.g, c.b, c.a});
    }
  }
  // (64, 0, 0, 128) premultiplied is (128, 0, 0, 128); a colour beyond its
  // alpha stays at 255; alpha 0 is copied as it is.
  std::copy_n(std::array<std::uint8_t, 4>{128, 0, 0, 128}.data(), 4, &want[0]);
  // Byte 8 is the third pixel, column 17. The second one, with alpha 0, needs no correction.
  std::copy_n(std::array<std::uint8_t, 4>{255, 255, 255, 1}.data(), 4, &want[8]);
  EXPECT_EQ(json::write(*reply),
            json::write(json::Object{
                {"height", 15}, {"pixels_per_point", 1.5}, {"png_base64", png_base64(15, 15, want)}, {"width", 15}}));

  struct Bounds {
    ui::Rect region;
    float ppp;
    std::string want;  // "WxH" or the error
  };
  // The edges of the region: one that reaches over all sides is cut to the 40 × 30 picture, and
  // 29.9 rounds to 30, the height, so no row is left.
  const std::vector<Bounds> cases = {
      {{{0, 0}, {10, 10}}, 2, "20x20"},
      {{{-5, -5}, {100, 100}}, 1, "40x30"},
      // 0.25 × 2 = 0.5 rounds away from zero to 1.
      {{{0.25f, 0}, {1, 1}}, 2, "1x2"},
      {{{41, 0}, {50, 10}}, 1, "the region is outside the window"},
      {{{0, 29.9f}, {10, 40}}, 1, "the region is outside the window"},
  };
  for (const Bounds& c : cases) {
    const auto got = screenshot_reply(image, c.region, c.ppp);
    // The size is read back from the reply, so the rows do not need to compare pictures.
    const std::string size =
        got ? std::to_string(*(*got)["width"].as_u64()) + "x" + std::to_string(*(*got)["height"].as_u64())
            : got.error();
    EXPECT_EQ(size, c.want) << c.region.min.x << "," << c.region.min.y;
  }
  // A picture without pixels is answered with the same error as a region beside the window.
  EXPECT_EQ(screenshot_reply(ui::ColorImage{}, std::nullopt, 1).error(), "the region is outside the window");
}

// The frame that takes up the request can only send the command; the picture is among the input of
// the next one, where settle() finds it by its id.
TEST(Control, AScreenshotIsAnsweredWithTheNextFramesPicture) {
  // A 1000 × 800 pixel window at 1.25 pixels per point.
  Window w({800, 640}, 1.25f);
  // A region of null is the same as none: the whole window is taken.
  auto reply = w.ask("ui.screenshot", R"({"region":null})");
  w.frame();
  EXPECT_EQ(text(*reply), "none");
  w.frame();
  const auto got = json::parse(text(*reply));
  ASSERT_TRUE(got) << text(*reply);
  EXPECT_EQ(json::write((*got)["width"]), "1000");
  EXPECT_EQ(json::write((*got)["height"]), "800");
  EXPECT_EQ(json::write((*got)["pixels_per_point"]), "1.25");
  const auto png = platform::base64_decode(*(*got)["png_base64"].as_string());
  // The header fields read below end at byte 24, so a shorter result has to stop the test here.
  ASSERT_TRUE(png && png->size() > 24);
  // The size in the PNG header, big-endian.
  EXPECT_EQ(std::vector<std::uint8_t>(png->begin() + 16, png->begin() + 24),
            (std::vector<std::uint8_t>{0, 0, 3, 232, 0, 0, 3, 32}));
}

// Calls the logic step by hand with no passes in between, as for a hidden window, and moves the
// clock. No time was spent inside a pass, so the error says that the window is not being drawn.
TEST(Control, AWindowThatDrawsNothingIsReportedAfterFiveSeconds) {
  Window w;
  w.frame();
  ui::Context& ctx = w.harness.ctx();
  auto shot = w.ask("ui.screenshot");
  auto key = w.ask("ui.key", R"({"key":"A"})");
  auto move = w.ask("ui.move", R"({"x":1,"y":1})");
  // The logic step runs without the window drawing a pass.
  w.control().handle(w.host, ctx);
  // The press and the release of the key and the pointer's move: three batches from two requests.
  // The screenshot puts nothing in the queue.
  EXPECT_EQ(w.queued(), 3u);
  // Exactly at the limit nothing has timed out yet; a millisecond later all three have.
  w.now = 5.0;
  w.control().handle(w.host, ctx);
  EXPECT_EQ(w.control().pending().size(), 3u);
  w.now = 5.001;
  w.control().handle(w.host, ctx);
  const std::string tail =
      " did not happen within 5 s: the window is not being drawn (it may be hidden, minimized or covered); bring it "
      "to the front and retry";
  // The screenshot has a text of its own; the two input requests share theirs.
  EXPECT_EQ(text(*shot), "error: the screenshot" + tail);
  EXPECT_EQ(text(*key), "error: handling the input" + tail);
  EXPECT_EQ(text(*move), "error: handling the input" + tail);
  // What the window never took does not fire once it draws again.
  EXPECT_EQ(w.queued(), 0u);
  EXPECT_TRUE(w.control().pending().empty());
}

// One pass works for 36 s on a clock that otherwise stands still. When the channel looks again the
// wait is over, but all of it was work, so the error names the busy time and the queue is left
// alone.
TEST(Control, AWindowBusyInItsPassSaysSoAndTakesTheRestOfTheInput) {
  Window w;
  w.frame();
  auto key = w.ask("ui.key", R"({"key":"Delete"})");
  // The pass that takes the key press works for 36 s (a deletion).
  w.frame();
  w.pass_work = 36;
  // The pass that takes the press. Its 36 s are added while it draws, after the request was taken
  // up.
  w.frame();
  w.pass_work = 0;
  // Passes the deadline and delivers the release: the answer is an error, yet the key does not
  // stay down.
  w.frame();
  const std::string tail =
      " did not happen within 5 s: the window was busy for 36.0 s and drew nothing meanwhile; retry once it is done";
  EXPECT_EQ(text(*key), "error: handling the input" + tail);
  // The release came in the pass after the busy one, as a user's would.
  const auto released = [](const std::vector<ui::Event>& events) {
    // Looks through all the passes; that the release comes at all is what counts here.
    return std::ranges::any_of(events, [](const ui::Event& e) {
      const auto* k = std::get_if<ui::event::Key>(&e);
      return k != nullptr && k->key == ui::Key::Delete && !k->pressed;
    });
  };
  EXPECT_TRUE(std::ranges::any_of(w.observer->passes, released));
  EXPECT_TRUE(w.control().pending().empty());

  // A short busy pass only delays the answer.
  auto again = w.ask("ui.key", R"({"key":"A"})");
  w.frame();
  // Below the limit of 5 s, so the request goes on waiting and succeeds once its passes are drawn.
  w.pass_work = 3;
  w.frame();
  w.pass_work = 0;
  for (int i = 0; i < 5 && again->size() == 0; ++i) w.frame();
  EXPECT_EQ(text(*again), R"({"key":"A"})");
}

// A client must not be left waiting for ever. Both a request that was still queued and one sent
// afterwards are told that the application has closed.
TEST(Control, RequestsLeftWhenTheWindowGoesAreToldItClosed) {
  // On the heap so that the test can destroy the window while the reply and the client live on.
  auto w = std::make_unique<Window>();
  auto queued = w->ask("ui.move", R"({"x":1,"y":1})");
  // A copy of the client, which remains usable after the window's own channel is gone.
  auto client = w->channel.client;
  w.reset();
  EXPECT_EQ(text(*queued), "error: the app has closed");
  EXPECT_EQ(text(*client.send("ui.move", json::Value())), "error: the app has closed");
}

// Follows the params to the host and its result back. The last column lists the calls the host
// saw; it is empty where the channel refused the request itself or where the method records
// nothing.
TEST(Control, HostMethodsPassTheirParamsOnAndAnswerWithTheHost) {
  struct Case {
    std::string method, params, want, calls;
  };
  // ui.set turns 150 into the text "150"; a missing value is reported before a missing key.
  // ui.dock sent through ui.command passes on the nested params if there are any, and otherwise
  // the whole object with its id.
  const std::vector<Case> cases = {
      {"ui.state", "null", R"({"home":true,"window":{"height":600.0,"pixels_per_point":1.0,"width":800.0}})", ""},
      {"ui.quit", "null", R"({"needs_confirmation":false,"quitting":true})", "quit"},
      {"ui.quit", "{}", R"({"needs_confirmation":false,"quitting":true})", "quit"},
      {"ui.quit", R"({"now":true})", R"(error: ui.quit: unknown parameter "now")", ""},
      {"ui.focus", "null", "error: ui.focus: params must be an object", ""},
      {"ui.set", R"({"key":"zoom","value":150})", R"({"set":"zoom","value":"150"})", "set zoom=150"},
      {"ui.set", R"({"key":"theme","value":"dark"})", R"({"set":"theme","value":"dark"})", "set theme=dark"},
      {"ui.set", R"({"key":"k","value":[1,2.5,true]})", R"({"set":"k","value":"[1,2.5,true]"})", "set k=[1,2.5,true]"},
      {"ui.set", R"({"key":"zoom"})", "error: ui.set: missing parameter value", ""},
      {"ui.set", "null", "error: ui.set: missing parameter value", ""},
      {"ui.set", R"({"value":1})", "error: ui.set: missing string parameter key", ""},
      {"ui.command", R"({"id":"file.open"})", R"({"ran":"file.open"})", "command file.open"},
      {"ui.command", R"({"id":"edit.undo"})", "error: edit.undo is disabled right now", "command edit.undo"},
      {"ui.command", R"({"id":7})", "error: ui.command: missing string parameter id", ""},
      {"ui.command", R"({"id":"ui.dock","params":{"action":"reset"}})", R"({"docking":{}})",
       R"(dock {"action":"reset"})"},
      {"ui.command", R"({"id":"ui.dock","panel":"tools"})", R"({"docking":{}})",
       R"(dock {"id":"ui.dock","panel":"tools"})"},
      {"ui.commands", "null", R"({"commands":[]})", ""},
      {"ui.open", R"({"path":"/tmp/a b.pdf"})", R"({"opened":"/tmp/a b.pdf","password_prompt":false})",
       "open /tmp/a b.pdf"},
      {"ui.open", R"({"file":"x.pdf"})", "error: ui.open: missing string parameter path", ""},
      {"ui.dock", R"({"operation":"move"})", R"({"docking":{}})", R"(dock {"operation":"move"})"},
      {"ui.dock.reset", "null", R"({"docking":{}})", "dock reset null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params);
    Window w;
    EXPECT_EQ(answer(w, c.method, c.params), c.want);
    std::string calls;
    // Joined with "; ", so a call made twice would show up as a difference.
    for (const std::string& call : w.host.calls) calls += (calls.empty() ? "" : "; ") + call;
    EXPECT_EQ(calls, c.calls);
  }
  // A quit the user must confirm.
  Window w;
  // The host refuses to quit at once: both members of the answer turn round, and it is still a
  // result and not an error.
  w.host.quits = false;
  EXPECT_EQ(answer(w, "ui.quit"), R"({"needs_confirmation":true,"quitting":false})");
}

// A node of a made-up accessibility tree.
ui::AccessNode node(std::uint64_t id, ui::Role role, std::optional<std::string> label,
                    std::vector<ui::AccessAction> actions = {}, std::vector<std::uint64_t> children = {}) {
  // Sets what the tests need in common; bounds, value, state and description stay unset and are
  // filled in by TreeWindow.
  ui::AccessNode n;
  n.id = id;
  n.role = role;
  n.label = std::move(label);
  n.actions = std::move(actions);
  n.children = std::move(children);
  return n;
}

// The channel of a window that shows: a root (1) with the buttons "Save As"
// (2) and two "Delete" (4, 5), a focused text field "Name" holding
// "unsaved" (3), a disabled label "Open file" (6) above an unlabelled check
// box (7), a button "été" (9), a disabled unlabelled button (8) and a
// button 42.
struct TreeWindow : Window {
  // Builds the tree by hand and puts it straight into the shared state. No frame may be drawn
  // afterwards, as a pass would replace it with the tree of the empty panel.
  TreeWindow() {
    using ui::AccessAction;
    constexpr auto click = AccessAction::Click;
    constexpr auto focus = AccessAction::Focus;
    // The root names 9 before 8, so an answer in tree order differs from one in the order of the
    // ids.
    std::vector<ui::AccessNode> nodes = {
        node(1, ui::Role::Window, "Tavrel", {}, {2, 3, 4, 5, 6, 9, 8, 42}),
        node(2, ui::Role::Button, "Save As", {click, focus}),
        node(3, ui::Role::TextInput, "Name", {focus}),
        node(4, ui::Role::Button, "Delete", {click}),
        node(5, ui::Role::Button, "Delete", {click}),
        node(6, ui::Role::Label, "Open file", {click}, {7}),
        node(7, ui::Role::CheckBox, std::nullopt, {click, focus}),
        node(8, ui::Role::Button, std::nullopt, {click}),
        node(9, ui::Role::Button, "été", {click, focus}),
        node(42, ui::Role::Button, "Forty-two", {click}),
    };
    // The index is the position in the list and not the id: nodes[1] is widget 2, nodes[5] is
    // widget 6 and nodes[6] is widget 7.
    nodes[1].bounds = ui::Rect{{10, 20}, {110.5f, 44}};
    nodes[2].value = "unsaved";
    nodes[5].disabled = true;
    nodes[6].toggled = ui::Toggled::Mixed;
    nodes[6].selected = true;
    nodes[6].description = "Keep a copy";
    // An infinite edge, to see how it is written: JSON has no such number, and the answer shows
    // null.
    nodes[6].bounds = ui::Rect{{0, 0}, {std::numeric_limits<float>::infinity(), 5}};
    nodes[7].disabled = true;
    auto lock = control().shared()->lock();
    lock->root = 1;
    lock->focus = 3;
    for (ui::AccessNode& n : nodes) lock->nodes.emplace(n.id, std::move(n));
  }

  // The method run on the tree as it stands (no pass replaces it): the
  // answer's JSON or "error: …", and what it injected.
  std::string run(std::string_view method, std::string_view params) {
    // Skips the request queue and the frame step, so an answer that would wait for passes can be
    // read at once and its batches are still in the queue.
    const Answer a = control().run(host, harness.ctx(), method, *json::parse(params));
    if (const auto* now = std::get_if<answer::Now>(&a)) {
      return now->result ? json::write(*now->result) : "error: " + now->result.error();
    }
    // The methods run through here answer at once or after passes; a screenshot would make
    // std::get throw.
    return json::write(std::get<answer::AfterPasses>(a).value);
  }
  // The access request injected, as "click 2"; empty when none.
  std::string injected() {
    auto lock = control().shared()->lock();
    if (lock->queue.empty()) return "";
    // Looks at the first event of the first batch, which is enough for a request by id or label:
    // it is a single event.
    const auto& request = std::get<ui::event::AccessRequest>(lock->queue.front().front());
    return (request.action == ui::AccessAction::Click ? "click " : "focus ") + std::to_string(request.target);
  }
};

// The ids of the widgets listed, with the count and the truncation.
std::string listing(const std::string& answer) {
  // An error text is no JSON object and is returned as it is, so a failed call shows its message
  // in the comparison.
  const auto v = json::parse(answer);
  if (!v || !v->is_object()) return answer;
  std::string ids;
  // Ids are read as strings, the form in which ui.inspect writes them.
  for (const json::Value& w : *v->get("widgets")->as_array()) ids += " " + *w.get("id")->as_string();
  return json::write(*v->get("count")) + (*v->get("truncated")->as_bool() ? " truncated:" : ":") + ids;
}

// Widget 7 follows 6 because it is its child, and 9 comes before 8 as the root names them. The
// query "SAVE" finds 2 by its label and 3 by its value, and "copy" finds 7 by its description. The
// count stays at the number of matches when the limit cuts the list.
TEST(Control, InspectionListsTheMatchingWidgetsInTreeOrder) {
  const std::vector<std::array<std::string, 2>> cases = {
      {"null", "9: 2 3 4 5 6 7 9 8 42"},
      {R"({"query":""})", "9: 2 3 4 5 6 7 9 8 42"},
      {R"({"role":"button","limit":0})", "6 truncated:"},
      {R"({"role":"BUTTON","limit":2})", "6 truncated: 2 4"},
      {R"({"role":"button","limit":-1})", "6: 2 4 5 9 8 42"},
      {R"({"role":"button","limit":"10"})", "6: 2 4 5 9 8 42"},
      {R"({"role":"butt"})", "0:"},
      {R"({"query":"SAVE"})", "2: 2 3"},
      {R"({"query":"ÉTÉ"})", "1: 9"},
      {R"({"query":"copy","role":"checkbox"})", "1: 7"},
      {R"({"focused":true})", "1: 3"},
      {R"({"focused":false})", "8: 2 4 5 6 7 9 8 42"},
      {R"({"focused":"yes","query":5})", "9: 2 3 4 5 6 7 9 8 42"},
  };
  // One window serves all the rows, since inspecting changes nothing; the check for an empty queue
  // further down confirms it.
  TreeWindow w;
  for (const auto& [params, want] : cases) {
    SCOPED_TRACE(params);
    EXPECT_EQ(listing(w.run("ui.inspect", params)), want);
  }
  // The complete answer once, to fix which members are left out: only the focused widget has
  // "focused", and one without bounds has no "rect".
  EXPECT_EQ(w.run("ui.inspect", R"({"query":"save"})"),
            R"({"count":2,"truncated":false,"widgets":[)"
            R"({"clickable":true,"depth":1,"enabled":true,"focusable":true,"id":"2","label":"Save As",)"
            R"("rect":[10.0,20.0,110.5,44.0],"role":"Button"},)"
            R"({"clickable":false,"depth":1,"enabled":true,"focusable":true,"focused":true,"id":"3","label":"Name",)"
            R"("role":"TextInput","value":"unsaved"}]})");
  // Depth 2, as it lies under the disabled label, which does not hide its child. The disabled
  // parent leaves the widget itself enabled.
  EXPECT_EQ(w.run("ui.inspect", R"({"role":"CheckBox"})"),
            R"({"count":1,"truncated":false,"widgets":[)"
            R"({"clickable":true,"depth":2,"description":"Keep a copy","enabled":true,"focusable":true,"id":"7",)"
            R"("rect":[0.0,0.0,null,5.0],"role":"CheckBox","selected":true,"toggled":"mixed"}]})");
  EXPECT_EQ(w.injected(), "");

  // A tree of the root alone, and no tree at all.
  Window bare;
  EXPECT_EQ(bare.control().run(bare.host, bare.harness.ctx(), "ui.inspect", json::Value()).index(), 0u);
  {
    auto lock = bare.control().shared()->lock();
    lock->root = 1;
    lock->nodes.emplace(1, node(1, ui::Role::Window, "Tavrel"));
  }
  // The root is not listed, so a tree of the root alone counts 0 widgets.
  const Answer a = bare.control().run(bare.host, bare.harness.ctx(), "ui.inspect", json::Value());
  EXPECT_EQ(json::write(*std::get<answer::Now>(a).result), R"({"count":0,"truncated":false,"widgets":[]})");
  // The node stays in the map, but without a root the walk has nowhere to start, and the answer is
  // the same empty list.
  bare.control().shared()->lock()->root.reset();
  const Answer none = bare.control().run(bare.host, bare.harness.ctx(), "ui.inspect", json::Value());
  EXPECT_EQ(json::write(*std::get<answer::Now>(none).result), R"({"count":0,"truncated":false,"widgets":[]})");
}

// Method, params, answer and the access request injected. A refused call must inject nothing, so
// its last column is empty.
TEST(Control, ClicksAndFocusFindTheirWidgetByIdOrLabel) {
  // Rows that show a difference: an id wins over a label; "ÉTÉ" finds "été" for a click but not
  // for the focus; a click by id reaches widget 3, which lists no click action, while a focus by
  // id on widget 4 is refused. Labels look at enabled widgets only, so "Open file" is not found,
  // but its id 6 is reported as disabled.
  const std::vector<std::array<std::string, 4>> cases = {
      {"ui.click", R"({"label":"save as"})", R"({"clicked":"2","label":"Save As"})", "click 2"},
      {"ui.click", R"({"label":"ÉTÉ"})", R"({"clicked":"9","label":"été"})", "click 9"},
      {"ui.click", R"({"x":10,"label":"Save As"})", R"({"clicked":"2","label":"Save As"})", "click 2"},
      {"ui.click", R"({"label":"Delete"})", R"(error: ui.click: 2 widgets are labelled "Delete"; click one by id)", ""},
      {"ui.click", R"({"label":"Nope"})",
       R"(error: ui.click: no enabled clickable widget labelled "Nope" (try ui.inspect with query))", ""},
      {"ui.click", R"({"label":"Open file"})",
       R"(error: ui.click: no enabled clickable widget labelled "Open file" (try ui.inspect with query))", ""},
      {"ui.click", R"({"label":"Name"})",
       R"(error: ui.click: no enabled clickable widget labelled "Name" (try ui.inspect with query))", ""},
      {"ui.click", R"({"id":"+42"})", R"({"clicked":"42","label":"Forty-two"})", "click 42"},
      {"ui.click", R"({"id":3,"label":"Delete"})", R"({"clicked":"3","label":"Name"})", "click 3"},
      {"ui.click", R"({"id":7})", R"({"clicked":"7","label":null})", "click 7"},
      {"ui.click", R"({"id":"-1"})", "error: ui.click: id must be a widget id from ui.inspect", ""},
      {"ui.click", R"({"id":4.5})", "error: ui.click: id must be a widget id from ui.inspect", ""},
      {"ui.click", R"({"id":""})", "error: ui.click: id must be a widget id from ui.inspect", ""},
      {"ui.click", R"({"id":"+"})", "error: ui.click: id must be a widget id from ui.inspect", ""},
      {"ui.click", R"({"id":-3})", "error: ui.click: id must be a widget id from ui.inspect", ""},
      {"ui.click", R"({"id":"18446744073709551616"})", "error: ui.click: id must be a widget id from ui.inspect", ""},
      {"ui.click", R"({"id":99})", "error: ui.click: no widget with id 99 on screen (run ui.inspect again)", ""},
      {"ui.click", R"({"id":6})", "error: ui.click: widget 6 (Open file) is disabled", ""},
      {"ui.click", R"({"id":"8"})", "error: ui.click: widget 8 (unlabelled) is disabled", ""},
      {"ui.click", R"({"y":3})", "error: ui.click: pass id, label, or x and y", ""},
      {"ui.click", R"({"label":5})", "error: ui.click: pass id, label, or x and y", ""},
      {"ui.focus", R"({"label":"NAME"})", R"({"focus_requested":"3"})", "focus 3"},
      {"ui.focus", R"({"id":"+3"})", R"({"focus_requested":"3"})", "focus 3"},
      {"ui.focus", R"({"label":"ÉTÉ"})", R"(error: ui.focus: no enabled focusable widget labelled "ÉTÉ")", ""},
      {"ui.focus", R"({"label":"été"})", R"({"focus_requested":"9"})", "focus 9"},
      {"ui.focus", R"({"id":7,"extra":1})", R"(error: ui.focus: unknown parameter "extra")", ""},
      {"ui.focus", "{}", "error: ui.focus: pass exactly one widget id or label", ""},
      {"ui.focus", R"({"id":3,"label":"Name"})", "error: ui.focus: pass exactly one widget id or label", ""},
      {"ui.focus", R"({"label":5})", "error: ui.focus: pass exactly one widget id or label", ""},
      {"ui.focus", R"({"id":"abc"})", "error: ui.focus: id must be a widget id from ui.inspect", ""},
      {"ui.focus", R"({"id":99})", "error: ui.focus: no widget with id 99 on screen (run ui.inspect again)", ""},
      {"ui.focus", R"({"id":4})", "error: ui.focus: widget 4 is disabled or not focusable", ""},
      {"ui.focus", R"({"id":6})", "error: ui.focus: widget 6 is disabled or not focusable", ""},
  };
  for (const auto& [method, params, want, injected] : cases) {
    SCOPED_TRACE(method + " " + params);
    // New for each row, because injected() reads the front of the queue.
    TreeWindow w;
    EXPECT_EQ(w.run(method, params), want);
    EXPECT_EQ(w.injected(), injected);
  }
  // Two widgets a label could name for the focus.
  TreeWindow w;
  // Both "Delete" buttons only take clicks in the tree above; the focus action makes them match,
  // so that the label becomes ambiguous.
  w.control().shared()->lock()->nodes.at(4).actions.push_back(ui::AccessAction::Focus);
  w.control().shared()->lock()->nodes.at(5).actions.push_back(ui::AccessAction::Focus);
  EXPECT_EQ(w.run("ui.focus", R"({"label":"delete"})"),
            R"(error: ui.focus: 2 widgets are labelled "delete"; use a widget id)");
}

// Goes the whole way with a tree from a real pass: the label is looked up, the request is
// injected, and the button reports a click.
TEST(Control, AClickByLabelReachesTheWidgetInTheWindow) {
  // The real tree of a drawn frame: the button reacts to the request as to
  // a click.
  struct Buttons : Window {
    int clicks = 0;
    void ui(ui::Context& ctx) override {
      ctx.central_panel([this](ui::Ui& ui) {
        if (ui.button("Apply").clicked) ++clicks;
      });
    }
  } w;
  // Has to come first: the label is looked up in the tree of the last pass, and before this one
  // there is none.
  w.frame();
  EXPECT_EQ(answer(w, "ui.click", R"({"label":"apply"})"),
            R"({"clicked":")" + std::to_string(w.harness.node("Apply")->id) + R"(","label":"Apply"})");
  // Exactly one click: the request is delivered in a single pass and not repeated in those drawn
  // while the answer waits.
  EXPECT_EQ(w.clicks, 1);
}

// A press whose effect the window draws a frame late, without asking for a
// frame of its own: the reads after it wait for a tree drawn after it that
// no longer changes, and a read with nothing changed before it is answered
// at once.
TEST(Control, ReadsAfterAChangeAnswerForTheFrameThatShowsIt) {
  // Pass n sees the click and notes it at its end. Pass n + 1 draws the button still enabled and
  // sets page to 1 after that. Pass n + 2 is the first to draw it disabled.
  struct Pager : Window {
    int page = 0;
    bool asked = false;
    bool asked_before = false;
    void ui(ui::Context& ctx) override {
      ctx.central_panel([this](ui::Ui& ui) {
        // The button is enabled only on page 0, so the tree itself shows whether the change has
        // been drawn.
        ui.add_enabled(page == 0, [this](ui::Ui& row) {
          if (row.button("Next page").clicked) asked = true;
        });
      });
      // Tested before the note is moved on; in the other order the page would turn in the pass of
      // the click, and the delay this test needs would be gone.
      if (asked_before) page = 1;
      asked_before = std::exchange(asked, false);
    }
  } w;
  w.frame();
  ASSERT_NE(answer(w, "ui.click", R"({"label":"Next page"})").find("clicked"), std::string::npos);
  const std::string disabled = R"("enabled":false)";
  // An answer from a tree drawn too early would still show the button as enabled.
  EXPECT_NE(answer(w, "ui.inspect", R"({"query":"next page"})").find(disabled), std::string::npos);
  EXPECT_EQ(w.page, 1);
  // The inspection before has settled the click, so both reads are answered in the frame that
  // takes them up.
  for (const std::string method : {"ui.inspect", "ui.state"}) {
    auto reply = w.ask(method);
    w.frame();
    EXPECT_NE(text(*reply), "none") << method << " waits for nothing";
  }
  // Commands answered at once count as changes too.
  ASSERT_EQ(answer(w, "ui.command", R"({"id":"view.zoom_in"})"), R"({"ran":"view.zoom_in"})");
  auto reply = w.ask("ui.state");
  w.frame();
  // The command was answered at once, yet it marks the next pass as the first that may show its
  // effect, and the read has to wait for it.
  EXPECT_EQ(text(*reply), "none") << "not before a pass drawn after the command";
  // A few frames suffice, since nothing in the tree changes any more.
  for (int i = 0; i < 3 && reply->size() == 0; ++i) w.frame();
  EXPECT_NE(text(*reply), "none");
}

}  // namespace
}  // namespace tavrel::control
