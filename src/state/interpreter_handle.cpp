/*
 * Defines the interpreter registry's slot lists at the construction priority assigned to the
 * registry.
 */
#include "state/interpreter_handle.h"

#include "common/construction_order.h"

[[gnu::init_priority(kConstructInterpreterRegistry)]] interpreter_registry::Lists interpreter_registry::lists;
