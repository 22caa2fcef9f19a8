// The variable operation (121): one value from two operands assigned to a variable, a range of
// variables or a cell of the variable database, in integer or real-number mode; texts joined
// for a string target.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/random.h"
#include "common/report_error.h"
#include "common/text_limit.h"
#include "common/text.h"
#include "display/text_expand.h"
#include "interpreter/event_arithmetic.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/prepared_operand.h"
#include "map/game_map.h"
#include "state/variable_store.h"

namespace {

using namespace event_math;

// When argument 1 equals this, the target is this number plus the values read through arguments 5,
// 6 and 7 times 1,000,000, 100 and 1: values 2, 3 and 4 give 1102000304.
constexpr int32_t kDatabaseTarget = 1100000000;
// The largest extent after clamping; the loop runs extent + 1 passes from the first target up.
constexpr int32_t kMaxRangeExtent = 99999;

// Integer calculation of A and B by code 0 to 6. Sum, difference and product are worked in 64 bits
// before ClampToTwoBillion, so 1500000000 + 1000000000 reaches the limit instead of wrapping.
// Division and modulo take a zero B as 1, code 6 draws between A and B, and unknown codes give 0.
int32_t IntegerCalc(int32_t calc, int32_t a, int32_t b) {
    const int32_t divisor = b == 0 ? 1 : b;
    switch (calc) {
        case 0: return ClampToTwoBillion(int64_t{a} + b);
        case 1: return ClampToTwoBillion(int64_t{a} - b);
        case 2: return ClampToTwoBillion(int64_t{a} * b);
        case 3: return Div(a, divisor);
        case 4: return Mod(a, divisor);
        case 5: return a & b;
        case 6: return RandomBetween(a, b, Random(kRandomStep));
        default: return 0;
    }
}

// The value to store, or false for the kinds that store nothing.
bool IntegerAssign(int32_t assign, int32_t cur, int32_t x, int32_t a, int32_t b, bool sixDigits, int32_t& v) {
    // Kinds 4 and 5 divide by x, with 1 standing in for 0.
    const int32_t divisor = x == 0 ? 1 : x;
    // Kinds 1 to 3 saturate like IntegerCalc, and 6 and 7 keep the larger and the smaller of cur
    // and x. Kind 9 works on the raw operands A and B rather than on x. An unknown kind returns
    // false, so the caller stores nothing.
    switch (assign) {
        case 0: v = x; break;
        case 1: v = ClampToTwoBillion(int64_t{cur} + x); break;
        case 2: v = ClampToTwoBillion(int64_t{cur} - x); break;
        case 3: v = ClampToTwoBillion(int64_t{cur} * x); break;
        case 4: v = Div(cur, divisor); break;
        case 5: v = Mod(cur, divisor); break;
        case 6: v = cur > x ? cur : x; break;
        case 7: v = cur < x ? cur : x; break;
        case 8: v = Abs(x); break;
        case 9: v = Angle(a, b); return true;  // never limited
        case 10: v = Sin1000(x); break;
        case 11: v = Cos1000(x); break;
        default: return false;
    }
    // Every stored kind except 9 ends here; the six-digit limit applies only when flag bit 0 set
    // sixDigits.
    v = ClampToSixDigits(sixDigits, v);
    return true;
}

// Real-number mode: calculation and assignment run in double, so a quotient keeps its fraction
// until the single conversion at the end. Example: A 7, B 2 and calculation 3 give d 3.5, and
// assignment 3 on cur 4 then gives 14.
bool RealAssign(int32_t calc, int32_t assign, int32_t cur, int32_t a, int32_t b, bool sixDigits, int32_t& v) {
    const int32_t divisorB = b == 0 ? 1 : b;
    double d = 0.0;
    switch (calc) {
        case 0: d = static_cast<double>(a) + b; break;
        case 1: d = static_cast<double>(a) - b; break;
        case 2: {
            // The 64-bit product only tests the ±2,000,000,000 limit: a product reaching it yields
            // the limit, and any other yields the exact double product.
            const int32_t limit = ClampToTwoBillion(int64_t{a} * b);
            d = (limit == 2000000000 || limit == -2000000000) ? limit : static_cast<double>(a) * b;
            break;
        }
        case 3: d = static_cast<double>(a) / divisorB; break;
        case 4: d = Mod(a, divisorB); break;
        case 5: d = a & b; break;
        default: d = 0.0; break;
    }
    double value = 0.0;
    switch (assign) {
        case 0: value = d; break;
        case 1: value = cur + d; break;
        case 2: value = cur - d; break;
        case 3: {
            // Same limit test for cur times d, with d turned into an integer for the test only;
            // below the limit the fractional d is used.
            const int32_t limit = ClampToTwoBillion(SaturatingMul(cur, SaturateToInt64(d)));
            value = (limit == 2000000000 || limit == -2000000000) ? limit : cur * d;
            break;
        }
        case 4: value = cur / (d == 0.0 ? 1.0 : d); break;
        case 5: {
            int64_t divisor = SaturateToInt64(d);
            if (divisor == 0) divisor = 1;
            value = static_cast<double>(int64_t{cur} % divisor);
            break;
        }
        case 6: value = d > cur ? d : cur; break;
        case 7: value = cur <= d ? cur : d; break;
        case 8: value = std::fabs(d); break;
        case 9: v = Angle(a, b); return true;  // never limited
        // d is in tenths of a degree and the result is scaled by 1000: d 900 is a quarter turn, so
        // sin gives 1 and value 1000.
        case 10: value = std::sin(d * 3.1415926535 / 1800) * 1000; break;
        case 11: value = std::cos(d * 3.1415926535 / 1800) * 1000; break;
        default: return false;
    }
    // The double is saturated to 64 bits, limited to ±2,000,000,000, and then to six digits when
    // asked.
    v = ClampToSixDigits(sixDigits, ClampToTwoBillion(SaturateToInt64(value)));
    return true;
}

}  // namespace

// The prepared form: refs 0, 1 and 2 hold the target, A and B already resolved, block 1 is the
// assignment kind and block 2 the calculation. The arithmetic here wraps through WrapAdd, WrapSub
// and WrapMul instead of saturating as the plain command does.
void EventInterpreter::RunPreparedVariableOperation() {
    const JumpBlock& block = currentCommand->jumpBlock;
    const OperandRefs& refs = currentCommand->operandRefs;
    if (block.size() < 3 || refs.size() < 3) return;
    const int32_t a = ReadPrepared(refs[1]);
    const int32_t b = ReadPrepared(refs[2]);
    int32_t x = 0;
    if (block[0] == 2) {
        x = a;  // one operand: calculation 0 or 1 with B the literal 0
    } else {
        switch (block[2]) {
            case 0: x = WrapAdd(a, b); break;
            case 1: x = WrapSub(a, b); break;
            case 2: x = WrapMul(a, b); break;
            // B 0 is tested here: division keeps A and modulo gives 0.
            case 3: x = b == 0 ? a : Div(a, b); break;
            case 4: x = b == 0 ? 0 : Mod(a, b); break;
            case 5: x = a & b; break;
            case 6: x = RandomBetween(a, b, Random(kRandomStep)); break;
            default: x = 0; break;
        }
    }
    const PreparedOperand& target = refs[0];
    switch (block[1]) {
        case 0: WritePrepared(target, x); break;
        case 1: WritePrepared(target, WrapAdd(ReadPrepared(target), x)); break;
        case 2: WritePrepared(target, WrapSub(ReadPrepared(target), x)); break;
        case 3: WritePrepared(target, WrapMul(ReadPrepared(target), x)); break;
        case 4:
            // Division by a zero x skips the write and keeps the target's value, while modulo by
            // zero at kind 5 writes 0.
            if (x != 0) WritePrepared(target, Div(ReadPrepared(target), x));
            break;
        case 5: WritePrepared(target, x == 0 ? 0 : Mod(ReadPrepared(target), x)); break;
        case 6: {
            const int32_t cur = ReadPrepared(target);
            WritePrepared(target, cur > x ? cur : x);
            break;
        }
        case 7: {
            const int32_t cur = ReadPrepared(target);
            WritePrepared(target, cur < x ? cur : x);
            break;
        }
        case 8: WritePrepared(target, Abs(x)); break;
        case 9: WritePrepared(target, Angle(a, b)); break;
        case 10: WritePrepared(target, Sin1000(x)); break;
        case 11: WritePrepared(target, Cos1000(x)); break;
        default: break;
    }
}

// Commands prepared with block 0 of 1 or 2 run the prepared form; others decode argument 4. Its
// bits mark six digits (0x1), real mode (0x2), literal A and B (0x4, 0x8), indirect target, A and
// B (0x10, 0x20, 0x40) and a range (0x10000). Bits 8 to 11 give the assignment and bits 12 to 15
// the calculation, so 0x1201 means six digits, assignment 2 and calculation 1. Every path returns
// true.
bool EventInterpreter::CmdVariableOperation() {
    if (!currentCommand->jumpBlock.empty() && (currentCommand->jumpBlock[0] == 1 || currentCommand->jumpBlock[0] == 2)) {
        RunPreparedVariableOperation();
        return true;
    }
    const int32_t flags = Arg(4);
    const bool range = (flags & 0x10000) != 0;
    // A range covers at most one set of variables (100,000 numbers): a stored extent of two
    // billion would hold the frame for minutes.
    const int32_t extent = range ? std::clamp(Arg(5), 0, kMaxRangeExtent) : 0;
    const int32_t assign = (flags >> 8) & 0xF;
    const int32_t calc = (flags >> 12) & 0xF;
    const bool sixDigits = (flags & 0x1) != 0;
    // An operand whose absolute number is an integer variable reads as a number; any other operand
    // reads its text and takes the leading integer.
    const auto readOperand = [this](int32_t operand) {
        if (IsIntegerVariable(AbsoluteNumber(operand, true))) return GetNumber(operand);
        return LeadingInt32(GetString(operand));
    };

    // Without a range the extent is 0 and the body runs once; any error inside ends the whole
    // command, later targets included.
    for (int64_t k = 0; k <= extent; ++k) {
        int32_t target;
        if (Arg(1) == kDatabaseTarget) {
            target = static_cast<int32_t>(int64_t{kDatabaseTarget} + int64_t{GetNumber(Arg(5))} * 1000000 +
                                          int64_t{GetNumber(Arg(6))} * 100 + GetNumber(Arg(7)));
        } else {
            // The addition is unsigned, so it wraps past the top of the int32 range instead of
            // overflowing a signed int.
            target = static_cast<int32_t>(static_cast<uint32_t>(Arg(1)) + static_cast<uint32_t>(k));
        }
        // With flag 0x10, the number held at the computed place becomes the real target.
        if ((flags & 0x10) != 0) target = GetNumber(target);

        // A target that is not an integer variable takes text; in a range such targets are
        // skipped.
        if (!IsIntegerVariable(AbsoluteNumber(target, true))) {
            if (range) continue;
            const int32_t a = Arg(2);
            // A numeric or literal A cannot go into a text target: the error is reported and
            // nothing is stored.
            if ((a != 0 && IsIntegerVariable(AbsoluteNumber(a, true))) || (flags & 0x4) != 0) {
                ReportError(true, TranslateText(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                            TranslateText(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"), EventLocationText());
                return true;
            }
            // Assignment kind 1 appends to the current text; every other kind replaces it.
            std::string text = assign == 1 ? GetString(target) : std::string();
            std::string added;
            // An A of 0 adds nothing, and a part that reads as <<ERROR>> is left out.
            if (a != 0) {
                const std::string part = GetString(a);
                if (part != "<<ERROR>>") added += part;
            }
            if (calc == 0 && Arg(3) != 0) {
                const std::string part = GetString(Arg(3));
                if (part != "<<ERROR>>") added += part;
            }
            // Text codes are expanded once, over the joined parts, with this event's, common
            // event's and map's ids.
            const std::string expanded = ExpandTextCodes(added, eventId, commonId, mapId);
            // The target keeps what it held when the sum would pass the size limit of texts.
            if (!FitsScriptText(text.size(), expanded.size())) {
                ReportTextTooLong(uint64_t{text.size()} + expanded.size());
                return true;
            }
            text += expanded;
            StoreString(target, text);
            return true;
        }

        // With 0x4, A is the literal argument; otherwise it is read from its variable. With 0x20
        // it is then read once more through its own value, which must be at least 1,000,000.
        int32_t a = (flags & 0x4) != 0 ? Arg(2) : readOperand(Arg(2));
        if ((flags & 0x20) != 0) {
            if (a < 1000000) {
                ReportError(true, FormatText(TranslateText(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"), a),
                            EventLocationText(), "");
                return true;
            }
            a = readOperand(a);
        }
        int32_t b = (flags & 0x8) != 0 ? Arg(3) : readOperand(Arg(3));
        if ((flags & 0x40) != 0) {
            if (b < 1000000) {
                ReportError(true, FormatText(TranslateText(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"), b),
                            EventLocationText(), "");
                return true;
            }
            b = readOperand(b);
        }
        // An indirect target below 1,000,000 is refused only here, after both operands have been
        // read.
        if ((flags & 0x10) != 0 && target < 1000000) {
            ReportError(true, FormatText(TranslateText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), target),
                        EventLocationText(), "");
            return true;
        }
        const int32_t cur = GetNumber(target);
        // The refresh request is set before it is known whether anything is stored, so an unknown
        // assignment kind still sets it.
        CurrentMap.EventRefreshRequested = 1;

        int32_t value = 0;
        bool store;
        if ((flags & 0x2) != 0) {
            store = RealAssign(calc, assign, cur, a, b, sixDigits, value);
        } else {
            const int32_t x = IntegerCalc(calc, a, b);
            store = IntegerAssign(assign, cur, x, a, b, sixDigits, value);
        }
        // False from either helper, which comes from an unknown assignment kind, leaves the target
        // untouched.
        if (store) StoreNumber(target, value);
    }
    return true;
}
