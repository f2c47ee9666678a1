// The script engine's module: js::run behind one C entry point.
#include <exception>

#include "js/module.h"

extern "C" __attribute__((visibility("default"))) void tavrel_js_run(const tavrel::js::ModuleRun& run,
                                                                     tavrel::js::Outcome& out) {
  using tavrel::js::Error;
  try {
    out = tavrel::js::run(run.script, *run.event, *run.doc, run.fields, run.doc_scripts, *run.limits);
  } catch (const std::exception&) {
    out = tavrel::js::Outcome{};
    out.value = run.event->value;
    out.change = run.event->change;
    out.error = Error(Error::Kind::Internal);
  }
}
