// The formatting functions of document scripts over arbitrary formats, masks
// and pictures, in a real run: bounded output, never a crash. The runs share
// one session, as a document's scripts do: a context made for each input
// took most of the time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "js/run.h"
#include "kept_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The text before the first NUL is the format, the rest the masked source.
  const std::size_t split = std::min(input.find('\0'), input.size());
  tavrel::js::Event event = tavrel::js::Event::field("Keystroke", "f", std::string(input.substr(0, split)));
  event.change = std::string(input.substr(std::min(split + 1, input.size())));
  tavrel::js::FieldState field;
  field.name = "f";
  const tavrel::js::FieldState fields[] = {field};
  tavrel::js::Limits limits;
  limits.time = std::chrono::seconds(2);
  static auto* session = new tavrel::js::Session;
  const tavrel::js::Outcome out = session->run(
      "var f = event.value, d = new Date(2024, 2, 5, 14, 7, 9), r = [];"
      " function t(g) { try { r.push(g()) } catch (e) { r.push(String(e)) } }"
      " t(function () { return util.printf(f, 1234567.5, -7, 'text', 1e21, NaN, -0.04, 255) });"
      " t(function () { return util.printx(f, event.change) });"
      " t(function () { return util.printd(f, d) });"
      " t(function () { return util.printd(f.length, d) });"
      " t(function () { getField('f').value = f; return getField('f').value });"
      " t(function () { getField('f').textColor = [f, f, event.change]; return getField('f').textColor });"
      " r.join('|')",
      event, tavrel::js::DocInfo{}, fields, {}, limits);
  // The session ends at exit before the engine's teardown, which the first
  // run registered (a context alive at exit brings the engine down).
  static const bool ends = [] { return std::atexit([] { delete session; }) == 0; }();
  (void)ends;
  if (out.error && out.error->kind() == tavrel::js::Error::Kind::Internal) __builtin_trap();
  return 0;
}
