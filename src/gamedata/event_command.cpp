#include "gamedata/event_command.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

#include "gamedata/data_read_buffer.h"
#include "gamedata/save_buffer.h"

namespace {

// The file stores the setting bytes in this order of their indexes.
constexpr std::array<int, 6> kStoredSettingOrder = {1, 2, 3, 0, 4, 5};

// Smallest stored sizes, for checking counts against the bytes that remain.
constexpr size_t kMinMoveCommandBytes = 3;  // code, argument count, text length
constexpr size_t kMinStringBytes = 5;       // length and at least the NUL

// The text of a step: the bytes up to the first NUL, as they stand.
std::string TextUpToNul(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};  // memchr must not be handed a null pointer
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    const size_t length =
        nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes.data()) : bytes.size();
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

bool ReadRouteFromDataFile(MoveRoute& route) {
    DataBuffer& in = DataReadBuffer;
    for (const int index : kStoredSettingOrder) route.settings[index] = in.Byte();
    const int32_t count = in.I32();
    if (in.Failed()) return false;
    // A count above the limit would leave the steps unread and every later field misread, so
    // it is damaged data, as a negative count or one the bytes left cannot hold is.
    if (count > MoveRoute::kMaxCommands || !in.CheckCount(count, kMinMoveCommandBytes)) {
        in.Fail();
        return false;
    }
    route.commands.resize(static_cast<size_t>(count));
    for (MoveCommand& step : route.commands) {
        step.code = in.Byte();
        const uint8_t argCount = in.Byte();
        step.args.resize(argCount);
        for (int32_t& arg : step.args) arg = in.I32();
        const uint8_t textBytes = in.Byte();
        step.text = TextUpToNul(in.Take(textBytes));
        if (in.Failed()) return false;
    }
    return true;
}

bool ReadRouteFromSave(MoveRoute& route) {
    std::array<uint8_t, 6> stored{};
    for (uint8_t& b : stored) {
        if (!SaveBuffer::ReadU8(b)) return false;
    }
    for (size_t i = 0; i < stored.size(); ++i) route.settings[kStoredSettingOrder[i]] = stored[i];
    int32_t count = 0;
    if (!SaveBuffer::ReadI32(count)) return false;
    const int64_t remaining = static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position;
    if (count < 0 || count > MoveRoute::kMaxCommands ||
        static_cast<int64_t>(count) * static_cast<int64_t>(kMinMoveCommandBytes) > remaining) {
        // Damaged: the steps cannot be read, and nothing after them can either.
        SaveReadError = 1;
        return false;
    }
    route.commands.resize(static_cast<size_t>(count));
    for (MoveCommand& step : route.commands) {
        uint8_t argCount = 0;
        if (!SaveBuffer::ReadU8(step.code) || !SaveBuffer::ReadU8(argCount)) return false;
        step.args.resize(argCount);
        for (int32_t& arg : step.args) {
            if (!SaveBuffer::ReadI32(arg)) return false;
        }
        if (!SaveBuffer::ReadString8(step.text, SaveText::kRaw)) return false;
    }
    return true;
}

// The longest start of text that holds at most maxBytes bytes and does not end inside a UTF-8
// sequence.
std::string_view CutAtCharacter(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

bool MoveRoute::Read(bool fromSave) {
    if (fromSave) return ReadRouteFromSave(*this);
    return ReadRouteFromDataFile(*this);
}

void MoveRoute::WriteSave() const {
    for (const int index : kStoredSettingOrder) SaveBuffer::WriteU8(settings[index]);
    SaveBuffer::WriteI32(static_cast<int32_t>(commands.size()));
    for (const MoveCommand& step : commands) {
        SaveBuffer::WriteU8(step.code);
        // The count is one byte; writing more arguments than it says would misplace every later
        // field of the save.
        const size_t argCount = std::min<size_t>(step.args.size(), 255);
        SaveBuffer::WriteU8(static_cast<uint8_t>(argCount));
        for (size_t i = 0; i < argCount; ++i) SaveBuffer::WriteI32(step.args[i]);
        // The text's length prefix is one byte too; cut where a character ends so that what
        // reads back is still UTF-8.
        SaveBuffer::WriteString8(CutAtCharacter(step.text, kMaxSavedTextBytes));
    }
}

bool EventCommand::Read() {
    DataBuffer& in = DataReadBuffer;
    const int8_t argCount = in.SignedByte();
    if (argCount < 0 || !in.CheckCount(argCount, 4)) {
        in.Fail();
        return false;
    }
    // Element 0 is the code that every user of a command reads; a command stored without
    // numeric arguments has none, and reads as code 0 (the code of an empty command).
    intArgs.assign(argCount > 0 ? static_cast<size_t>(argCount) : 1, 0);
    for (int i = 0; i < argCount; ++i) intArgs[static_cast<size_t>(i)] = in.I32();
    indent = in.Byte();
    const int8_t stringCount = in.SignedByte();
    if (stringCount < 0 || !in.CheckCount(stringCount, kMinStringBytes)) {
        in.Fail();
        return false;
    }
    stringArgs.resize(static_cast<size_t>(stringCount));
    for (std::string& text : stringArgs) text = in.String();
    const int8_t routeFlag = in.SignedByte();
    if (in.Failed()) return false;
    if (routeFlag >= 1) {
        moveRoute.resize(1);
        if (!moveRoute[0].Read(false)) return false;
    }
    return !in.Failed();
}

// A chunk of prepared blocks: its header, then the entries.
class PreparedChunk {
public:
    // The holds of a chunk being filled start at kOpen, so that releases while it is filled never
    // reach 0; closing it takes kOpen off less the holds placed.
    static constexpr int64_t kOpen = int64_t{1} << 40;
    static constexpr size_t kBytes = 32 * 1024;

    static PreparedChunk* Create(size_t bytes) {
        void* memory = ::operator new(sizeof(PreparedChunk) + bytes);
        return new (memory) PreparedChunk(bytes);
    }
    // Takes holds off; frees the chunk when none remain.
    void Drop(int64_t count) noexcept {
        if (holds_.fetch_sub(count, std::memory_order_acq_rel) == count) {
            this->~PreparedChunk();
            ::operator delete(this);
        }
    }
    // Room for bytes at the given alignment, or nullptr when the chunk is full.
    void* Take(size_t bytes, size_t align) {
        const size_t start = (used_ + align - 1) / align * align;
        if (start + bytes > capacity_) return nullptr;
        used_ = start + bytes;
        return reinterpret_cast<unsigned char*>(this + 1) + start;
    }

private:
    explicit PreparedChunk(size_t capacity) : capacity_(capacity) {}

    std::atomic<int64_t> holds_{kOpen};
    size_t capacity_;
    size_t used_ = 0;
};
static_assert(sizeof(PreparedChunk) % 8 == 0);  // the entries that follow stay aligned

void ReleasePreparedChunk(PreparedChunk* chunk) noexcept { chunk->Drop(1); }

void* PreparedArena::Take(size_t bytes, size_t align) {
    if (chunk_ != nullptr) {
        if (void* room = chunk_->Take(bytes, align)) return room;
        Close();
    }
    chunk_ = PreparedChunk::Create(std::max(bytes, PreparedChunk::kBytes));
    holds_ = 0;
    return chunk_->Take(bytes, align);
}

void PreparedArena::Close() noexcept {
    if (chunk_ == nullptr) return;
    chunk_->Drop(PreparedChunk::kOpen - holds_);
    chunk_ = nullptr;
    holds_ = 0;
}

namespace gamedata {

bool ReadCommandList(int32_t count, std::vector<EventCommand>& commands) {
    DataBuffer& in = DataReadBuffer;
    if (count < 1 || !in.CheckCount(count, kMinCommandBytes)) {
        in.Fail();
        return false;
    }
    commands.clear();
    commands.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        commands.emplace_back();
        if (!commands.back().Read()) return false;
    }
    SetEndMarker(commands);
    return true;
}

void SetEndMarker(std::vector<EventCommand>& commands) {
    if (commands.empty()) return;
    std::vector<int32_t>& args = commands.back().intArgs;
    if (args.empty()) args.push_back(0);
    args[0] = kEndMarker;
}

}  // namespace gamedata
