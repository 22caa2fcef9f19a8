#pragma once
// The fast form of the variable operation that the speed-up pass writes (the plain command and
// its prepared form are in variable_commands.cpp). Inline, so that the dispatch runs it without
// a call.
#include "interpreter/event_arithmetic.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/prepared_operand.h"

// A fast variable operation: the code holds the assignment (tens) and the calculation (units)
// of A and B; the arithmetic wraps.
inline void EventInterpreter::RunFastVariableOperation(int32_t code) {
    const OperandRefs& refs = currentCommand->operandRefs;
    if (refs.size() < 3) return;
    const PreparedOperand* operands = refs.data();
    const int32_t a = ReadPrepared(operands[1]);
    const int32_t b = ReadPrepared(operands[2]);
    int32_t x;
    switch (code % 10) {
        case 0: x = event_math::WrapAdd(a, b); break;
        case 1: x = event_math::WrapSub(a, b); break;
        default: x = event_math::WrapMul(a, b); break;
    }
    const PreparedOperand& target = operands[0];
    switch ((code / 10) % 10) {
        case 0: WritePrepared(target, x); break;
        case 1: WritePrepared(target, event_math::WrapAdd(ReadPrepared(target), x)); break;
        case 2: WritePrepared(target, event_math::WrapSub(ReadPrepared(target), x)); break;
        case 3: WritePrepared(target, event_math::WrapMul(ReadPrepared(target), x)); break;
        default:
            if (x != 0) WritePrepared(target, event_math::Div(ReadPrepared(target), x));
            break;
    }
}
