// Party graphics command (270): sets, inserts, removes and packs the graphics of the hero and
// the five followers (members 1 to 6), keeps and restores them, shows or hides the party,
// gathers it and switches lockstep and the following of the followers.
#include <array>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "common/report_error.h"
#include "common/text_markers.h"
#include "interpreter/event_interpreter.h"
#include "map/game_player.h"
#include "state/system_state.h"
#include "state/variable_access.h"

namespace {

// Member numbers run from 1 (the hero) to 6. The lambdas below store member n at array index n -
// 1.
constexpr int32_t kMembers = 6;

// Member 1 is the hero, members 2-6 the followers 1-5.
Game_Character& Member(int32_t n) {
    // Numbers of 1 or less give the hero, and 2 to 6 index Followers at n - 2, so member 6 reads
    // Followers[4]. The range is checked only in CmdPartyGraphics, for operations 0 to 2, before
    // any call.
    return n <= 1 ? static_cast<Game_Character&>(Player) : Player.Followers[static_cast<size_t>(n - 2)];
}

// A file name as typed: the literal-backslash markers become backslashes, and every run of
// backslashes one backslash.
std::string PlainFileName(const std::string& name) {
    const std::string restored = RestoreBackslashes(name);
    std::string out;
    out.reserve(restored.size());
    for (const char c : restored) {
        // A backslash is dropped when the last character kept is also a backslash, so a run of
        // three backslashes between a and b comes out as a single one.
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool EventInterpreter::CmdPartyGraphics() {
    // The followers' shadows follow the hero's shadow number again.
    const auto shadow = static_cast<uint8_t>(GetVariable(9000036) & 0xFF);
    for (Game_Character& follower : Player.Followers) {
        if (follower.extraSettings.empty()) follower.extraSettings.resize(1);
        follower.extraSettings[0] = shadow;
        follower.loadedShadow = -1;
    }
    const int32_t flags = Arg(1);
    // The low four bits choose the operation: 0 clears a member, 1 inserts, 2 sets, 3 removes by
    // name and 4 runs the party sub-operation held in bits 4 to 7.
    const int32_t operation = flags & 0xF;
    if (operation <= 2) {
        const int32_t member = GetNumber(Arg(2));
        // Only operations 0 to 2 take a member number. A number out of range is reported and the
        // command ends with true, like a finished one.
        if (member < 1) {
            ReportError(true, TranslateText(u"キャラ操作エラー：「0」人目以下の値が指定されました"),
                        TranslateText(u"この指定は「1」人目以上でなければなりません"), EventLocationText());
            return true;
        }
        if (member > kMembers) {
            ReportError(true, TranslateText(u"キャラ操作エラー：「7」人目以上の値が指定されました"),
                        TranslateText(u"この指定は「6」人目以下でなければなりません"), EventLocationText());
            return true;
        }
    }
    // Without flag 0x100 the name is the command's string argument. With the flag, string Arg(3)
    // is read, and if that gives "<<ERROR>>", Arg(3) is evaluated as a number and that number
    // names the string.
    const auto fileName = [&] {
        if ((flags & 0x100) == 0) return PlainFileName(StringArg(0));
        std::string name = GetString(Arg(3));
        if (name == "<<ERROR>>") name = GetString(GetNumber(Arg(3)));
        return PlainFileName(name);
    };
    // This takes a copy of all six graphic names before anything changes, so packing and keeping
    // read the old graphics.
    const auto names = [] {
        std::array<std::string, kMembers> out;
        for (int32_t n = 1; n <= kMembers; ++n) out[static_cast<size_t>(n - 1)] = Member(n).graphicName;
        return out;
    };
    const auto setAll = [](const std::array<std::string, kMembers>& graphics) {
        for (int32_t n = 1; n <= kMembers; ++n) Member(n).SetGraphic(graphics[static_cast<size_t>(n - 1)]);
    };
    switch (operation) {
        // Clearing leaves a gap and shifts nobody.
        case 0: Member(GetNumber(Arg(2))).SetGraphic(std::string()); break;
        case 1: {
            const std::string file = fileName();
            const int32_t at = GetNumber(Arg(2));
            // The loop runs downward so that each graphic is copied before it is overwritten, and
            // member 6's graphic is dropped. For at = 2: 6←5, 5←4, 4←3, 3←2, and then member 2
            // gets the file.
            for (int32_t n = kMembers - 1; n >= at; --n) Member(n + 1).SetGraphic(Member(n).graphicName);
            Member(at).SetGraphic(file);
            break;
        }
        case 2: Member(GetNumber(Arg(2))).SetGraphic(fileName()); break;
        case 3: {
            const std::string file = fileName();
            for (int32_t n = 1; n <= kMembers; ++n) {
                // Every member showing that name is cleared, gaps included, without packing.
                if (Member(n).graphicName == file) Member(n).SetGraphic(std::string());
            }
            break;
        }
        case 4:
            switch ((flags >> 4) & 0xF) {
                case 0: {
                    std::array<std::string, kMembers> packed;
                    size_t count = 0;
                    for (const std::string& name : names()) {
                        // Non-empty names move forward and the rest become empty. For example A,
                        // empty, B becomes A, B, empty. When every name is empty, nothing is set.
                        if (!name.empty()) packed[count++] = name;
                    }
                    if (count > 0) setAll(packed);
                    break;
                }
                case 1: setAll({}); break;
                case 2: Player.GatherParty(); break;
                case 3:
                case 4:
                    // Sub-operation 3 turns lockstep on and 4 turns it off, and either one resets
                    // the lockstep direction.
                    Player.lockstep = ((flags >> 4) & 0xF) == 3 ? 1 : 0;
                    Player.lockstepDirection = 0;
                    break;
                case 5:
                case 6: {
                    // Sub-operation 5 hides the whole party, hero included, with opacity 0, and 6
                    // shows it with 255.
                    const int16_t opacity = ((flags >> 4) & 0xF) == 5 ? 0 : 255;
                    for (int32_t n = 1; n <= kMembers; ++n) Member(n).opacity = opacity;
                    break;
                }
                case 7: {
                    const std::array<std::string, kMembers> kept = names();
                    CurrentSystemState.SavedPartyGraphics.assign(kept.begin(), kept.end());
                    break;
                }
                case 8: {
                    const std::vector<std::string>& kept = CurrentSystemState.SavedPartyGraphics;
                    std::array<std::string, kMembers> restored;
                    // Up to six kept names are copied and missing ones stay empty, so restoring
                    // with nothing kept clears every member.
                    for (size_t i = 0; i < restored.size() && i < kept.size(); ++i) restored[i] = kept[i];
                    setAll(restored);
                    break;
                }
                // Sub-operations 9 and 10 switch the following of the followers on and off.
                case 9: CurrentSystemState.FollowersEnabled = 1; break;
                case 10: CurrentSystemState.FollowersEnabled = 0; break;
                default: break;
            }
            break;
        default: break;
    }
    return true;
}
