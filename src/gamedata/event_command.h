#pragma once
// Event commands and move routes: the records that the game's scripts reach the player as.
// The readers take them from `DataReadBuffer` (map files and common events) or, for move
// routes, from the save buffer. Records own their strings and lists by value; copies are deep.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gamedata/command_codes.h"

// One step of a move route. `code` is the route code (0-58); `text` is kept as the bytes the
// file or save holds, without code-page conversion.
struct MoveCommand {
    uint8_t code = 0;
    std::vector<int32_t> args;
    std::string text;
};

// A move route: six setting bytes and the steps.
//  settings[0] movement type (0 none, 1 this route, 2 random, 3 toward the hero)
//  settings[1] animation speed 0-6, [2] move speed 0-6, [3] move frequency
//  settings[4] animation options (bits 0 and 1)
//  settings[5] route options: bit 0 repeat from the start, bit 1 skip a step that cannot be made
struct MoveRoute {
    // The most steps a route may hold; a stored count above it is damaged data.
    static constexpr int32_t kMaxCommands = 65536;
    // The longest step text that save data can hold (its length prefix is one byte that also
    // counts the NUL).
    static constexpr size_t kMaxSavedTextBytes = 254;

    std::array<uint8_t, 6> settings{};
    std::vector<MoveCommand> commands;

    // Reads a route in its stored form from `DataReadBuffer`, or with fromSave from the save
    // buffer. False when the data is damaged: a step count that is negative, above
    // kMaxCommands or more than the bytes left could hold (the route then keeps its new
    // settings and its old steps), or a read past the end. The failure is also recorded where
    // the caller looks for it: `DataReadBuffer` is failed, or `SaveReadError` is set, so a
    // reader that goes on with the next field stops at its next check.
    bool Read(bool fromSave);
    // Appends the route to the save buffer (both passes). A step text longer than
    // kMaxSavedTextBytes is cut to that length at a UTF-8 character boundary; a step with more
    // than 255 arguments keeps its first 255, so that what is written always reads back.
    void WriteSave() const;
};

// An operand the speed-up pass resolved, held by place rather than by address so that it
// stays right when tables grow or a snapshot copies the list: a literal, a normal or spare
// variable (set, index) or a common event's self variable (event, slot). `number` is the
// variable number, used when the place has left its table.
struct PreparedOperand {
    enum Kind : uint8_t { kLiteral, kVariable, kCommonSelf };
    Kind kind = kLiteral;
    int32_t first = 0;   // the literal; the set; the common event
    int32_t second = 0;  // the index in the set; the self slot
    int32_t number = 0;
};

class PreparedChunk;
// Gives up one hold on a chunk; the last holder frees it.
void ReleasePreparedChunk(PreparedChunk* chunk) noexcept;

// A prepared block of a command: a short run of entries. The speed-up pass places the blocks of
// many commands in a row into one chunk (`PreparedArena`); each command whose block lies in a
// chunk holds that chunk, and the last holder frees it. A copy has its entries to itself, as a
// vector's copy does, so a copied list never points into another list's chunk.
template <typename T>
class PreparedList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;

    PreparedList() = default;
    PreparedList(const PreparedList& other) { CopyFrom(other); }
    PreparedList(PreparedList&& other) noexcept : data_(other.data_), size_(other.size_), chunk_(other.chunk_) {
        other.data_ = nullptr;
        other.size_ = 0;
        other.chunk_ = nullptr;
    }
    PreparedList& operator=(const PreparedList& other) {
        if (this != &other) {
            clear();
            CopyFrom(other);
        }
        return *this;
    }
    PreparedList& operator=(PreparedList&& other) noexcept {
        if (this != &other) {
            clear();
            std::swap(data_, other.data_);
            std::swap(size_, other.size_);
            std::swap(chunk_, other.chunk_);
        }
        return *this;
    }
    ~PreparedList() { clear(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void clear() noexcept {
        if (chunk_ != nullptr) {
            ReleasePreparedChunk(chunk_);
        } else {
            delete[] data_;
        }
        data_ = nullptr;
        size_ = 0;
        chunk_ = nullptr;
    }
    // Takes count entries at data inside chunk, as one of the chunk's holders (the arena has
    // counted the hold).
    void Adopt(T* data, size_t count, PreparedChunk* chunk) noexcept {
        clear();
        data_ = data;
        size_ = static_cast<uint32_t>(count);
        chunk_ = chunk;
    }

    friend bool operator==(const PreparedList& a, const PreparedList& b)
        requires std::equality_comparable<T>
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void CopyFrom(const PreparedList& other) {
        if (other.size_ == 0) return;
        data_ = new T[other.size_];
        std::copy(other.begin(), other.end(), data_);
        size_ = other.size_;
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    PreparedChunk* chunk_ = nullptr;  // none: data_ is this list's own
};

// Where the speed-up pass puts the blocks it makes: chunks filled one after another, each held
// by the commands whose blocks lie in it. A chunk still being filled is held by the arena too.
class PreparedArena {
public:
    PreparedArena() = default;
    PreparedArena(const PreparedArena&) = delete;
    PreparedArena& operator=(const PreparedArena&) = delete;
    ~PreparedArena() { Close(); }

    template <typename T>
    void Place(PreparedList<T>& list, const T* values, size_t count) {
        if (count == 0) {
            list.clear();
            return;
        }
        T* out = static_cast<T*>(Take(count * sizeof(T), alignof(T)));
        std::copy(values, values + count, out);
        list.Adopt(out, count, chunk_);
        ++holds_;
    }
    void Place(PreparedList<int32_t>& list, std::initializer_list<int32_t> values) {
        Place(list, values.begin(), values.size());
    }

private:
    void* Take(size_t bytes, size_t align);
    void Close() noexcept;

    PreparedChunk* chunk_ = nullptr;
    int64_t holds_ = 0;  // holds placed in the open chunk
};

using JumpBlock = PreparedList<int32_t>;
using OperandRefs = PreparedList<PreparedOperand>;

// One event command, the unit of every command list.
struct EventCommand {
    // Numeric arguments; element 0 is the command code. Never empty after reading, and the last
    // command of every list read holds the end marker kEndMarker there.
    std::vector<int32_t> intArgs{0};
    uint8_t indent = 0;                         // nesting depth inside branches and loops
    std::vector<std::string> stringArgs;        // UTF-8
    std::vector<std::u16string> wideStringArgs; // a UTF-16 twin list; no reader fills it
    std::vector<MoveRoute> moveRoute;           // zero or one route (move-route commands)
    // Filled only by the speed-up pass over common events; empty after reading.
    JumpBlock jumpBlock;
    OperandRefs operandRefs;

    // Reads one command from `DataReadBuffer` into this one. False when the data is damaged
    // (a negative argument or string count, a read past the end; the buffer is then failed).
    // A command stored without numeric arguments reads as code 0.
    bool Read();
};

namespace gamedata {

// The smallest number of bytes one stored command takes, for checking stored counts.
inline constexpr size_t kMinCommandBytes = 4;

// Reads `count` commands from `DataReadBuffer` as the new content of `commands` and sets the
// end marker on the last one. False, with the buffer failed, when the data is damaged,
// including a count of 0 or less (such a list could not carry the end marker).
bool ReadCommandList(int32_t count, std::vector<EventCommand>& commands);

// Sets the end marker on the last command of a list that is not empty.
void SetEndMarker(std::vector<EventCommand>& commands);

}  // namespace gamedata
