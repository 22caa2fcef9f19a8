#pragma once
// Reading and writing the operands that the speed-up pass prepared: a literal inline, a variable
// or common self variable by its place in the live store, looked up on each access; a place
// that has left its table is read and written by number.
#include <cstdint>

#include "gamedata/event_command.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

inline int32_t* PreparedOperandPlace(const PreparedOperand& operand) {
    std::vector<std::vector<int32_t>>* table = nullptr;
    if (operand.kind == PreparedOperand::kVariable) {
        table = &GameVariables.VariableSets;
    } else if (operand.kind == PreparedOperand::kCommonSelf) {
        table = &GameVariables.CommonSelfInts;
    } else {
        return nullptr;
    }
    const auto first = static_cast<size_t>(operand.first);
    const auto second = static_cast<size_t>(operand.second);
    if (first >= table->size() || second >= (*table)[first].size()) return nullptr;
    return &(*table)[first][second];
}

inline int32_t ReadPrepared(const PreparedOperand& operand) {
    if (operand.kind == PreparedOperand::kLiteral) return operand.first;
    if (const int32_t* place = PreparedOperandPlace(operand)) return *place;
    return GetVariable(operand.number);
}

inline void WritePrepared(const PreparedOperand& operand, int32_t value) {
    if (operand.kind == PreparedOperand::kLiteral) return;
    if (int32_t* place = PreparedOperandPlace(operand)) {
        *place = value;
        return;
    }
    SetVariable(operand.number, value);
}

// The prepared form of a variable number of common event commonIndex, as the store's pointer
// lookup decides it (normal and spare variables, this and any common event's integer self
// variables); false when the store has no place for it.
inline bool PrepareVariable(int32_t number, int32_t commonIndex, PreparedOperand& out) {
    if (GameVariables.GetVariablePointer(number, commonIndex) == nullptr) return false;
    out.number = number;
    if (number >= 2000000 && number <= 2999999) {
        out.kind = PreparedOperand::kVariable;
        out.first = (number - 2000000) / 100000;
        out.second = number % 100000;
        return true;
    }
    if (number >= 1600000 && number <= 1699999) {
        out.kind = PreparedOperand::kCommonSelf;
        out.first = commonIndex;
        out.second = number % 100;
        out.number = 15000000 + commonIndex * 100 + number % 100;
        return true;
    }
    if (number >= 15000000 && number <= 15999999) {
        out.kind = PreparedOperand::kCommonSelf;
        out.first = (number - 15000000) / 100;
        out.second = number % 100;
        return true;
    }
    return false;
}

// A literal, or a variable prepared as above.
inline bool PrepareOperand(int32_t value, bool literal, int32_t commonIndex, PreparedOperand& out) {
    if (literal) {
        out = PreparedOperand{PreparedOperand::kLiteral, value, 0, value};
        return true;
    }
    return PrepareVariable(value, commonIndex, out);
}
