/*
 * Holds the process-wide TUi pointer and falls back to a function-local ScriptedUi while none is
 * installed.
 */
#include "error/TUi.h"

#include "error/ScriptedUi.h"

namespace {
ScriptedUi& DefaultUi() {
    static ScriptedUi ui;
    return ui;
}
TUi* g_ui = nullptr;
}  // namespace

TUi& Ui() { return g_ui ? *g_ui : DefaultUi(); }

TUi* SetUi(TUi* ui) {
    TUi* previous = g_ui ? g_ui : &DefaultUi();
    g_ui = ui;
    return previous;
}
