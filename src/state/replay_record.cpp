#include "state/replay_record.h"

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/construction_order.h"
#include "common/report_error.h"
#include "common/random.h"
#include "gamedata/save_buffer.h"

[[gnu::init_priority(kConstructReplay)]] ReplayRecord CurrentReplay;
uint8_t ReplayPlayback = 0;
uint8_t ReplayEnded = 0;

namespace {

constexpr uint8_t kPresent = 1;
// Seed checks among a record's first ten entries are passed over unchecked; records written
// for this format rely on that.
constexpr int32_t kFirstCheckedEntry = 10;
constexpr int kSmallestEntryBytes = 2;  // a code byte and a one-byte value

}  // namespace

ReplayRecord::ReplayRecord() {
    Codes.push_back(kReplaySeedMarker);
    Values.push_back(static_cast<int32_t>(Random(kRandomGetSeed)));
}

void ReplayRecord::RecordFrame(uint8_t keys) {
    if (keys == State) {
        ++RunLength;
        if (RunLength >= kReplayLongestRun) {
            Codes.push_back(kReplayLongestRun);
            Values.push_back(State);
            RunLength = 0;
        }
        return;
    }
    if (RunLength != 0) {
        Codes.push_back(static_cast<uint8_t>(RunLength));
        Values.push_back(State);
    }
    State = keys;
    RunLength = 1;
}

void ReplayRecord::PlayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right,
                             uint8_t& confirm, uint8_t& cancel, uint8_t& sub, uint8_t& fourth) {
    up = down = left = right = confirm = cancel = sub = fourth = 0;
    const auto entries = static_cast<int32_t>(Codes.size());
    while (Cursor >= 0 && Cursor < entries) {
        uint8_t& code = Codes[Cursor];
        const int32_t value = Values[Cursor];
        if (code == kReplaySeedCheck && Cursor >= kFirstCheckedEntry) {
            const auto current = static_cast<int32_t>(Random(kRandomGetSeed));
            if (current != value) {
                ReportError(true, FormatText(TranslateText(u"乱数シードが違います 保存=%d 現在=%d"), value, current),
                            "", "");
            }
            ++Cursor;
            continue;
        }
        // Recording writes runs of up to 240 frames only; playback takes every code below the
        // markers as a run, so a hand-made record with longer runs plays as written.
        if (code == 0 || code >= kReplaySeedMarker) {
            ++Cursor;
            continue;
        }
        if (value != 0) {
            up = value & 1;
            down = (value >> 1) & 1;
            left = (value >> 2) & 1;
            right = (value >> 3) & 1;
            confirm = (value >> 4) & 1;
            cancel = (value >> 5) & 1;
            sub = (value >> 6) & 1;
            fourth = (value >> 7) & 1;
        }
        --code;
        ++FramesPlayed;
        return;
    }
    ReportError(true, TranslateText(u"リプレイデータが終了しました"), "", "");
    ReplayEnded = 1;
    ++FramesPlayed;
}

void ReplayRecord::WriteSave() const { SaveBuffer::WriteU8(0); }

bool ReplayRecord::ReadSave() {
    uint8_t present = 0;
    if (!SaveBuffer::ReadU8(present)) return false;
    if (present != kPresent) return true;
    int32_t count = 0;
    if (!SaveBuffer::ReadI32(count)) return false;
    // The count comes from the file: before anything is sized by it, it must fit the bytes
    // that are left, at two bytes for the smallest entry.
    const int64_t remaining = static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position;
    if (count < 0 || static_cast<int64_t>(count) * kSmallestEntryBytes > remaining) {
        SaveReadError = 1;
        return false;
    }
    Codes.assign(count, 0);
    Values.assign(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        if (!SaveBuffer::ReadU8(Codes[i])) return false;
        if (Codes[i] < kReplaySeedMarker) {
            uint8_t value = 0;
            if (!SaveBuffer::ReadU8(value)) return false;
            Values[i] = value;
        } else if (!SaveBuffer::ReadI32(Values[i])) {
            return false;
        }
    }
    return true;
}
