// The script engines of XFA form scripts: FormCalc in process, JavaScript
// through the script engine's module, so that a form of FormCalc scripts
// alone never loads the module.
#include <utility>

#include "js/formcalc.h"
#include "js_runner.h"
#include "xfa_runner.h"

namespace tavrel::engine::xfa {

js::xfa::XfaOutcome run_script_call(ScriptCall& call) {
  if (call.language == tx::model::ScriptLanguage::FormCalc)
    return js::formcalc::run_formcalc_within(call.text, *call.event, *call.facts, call.root, call.loop_limit,
                                             call.recursion_limit, call.time_limit, call.edits);
  return run_xfa_script(js::ModuleXfaRun{call.text, call.event, call.facts, call.root, call.edits, call.loop_limit,
                                         call.recursion_limit, call.time_limit});
}

}  // namespace tavrel::engine::xfa
