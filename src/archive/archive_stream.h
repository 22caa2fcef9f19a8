#pragma once
// The archive layer's own pieces (archive_layer.h is the interface): the streams of files inside
// archives, the folder searches inside archives, and the conversions of paths and names between
// UTF-8 and an archive's code page.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "archive/archive.h"
#include "platform/files/file_read.h"

namespace archive {

// One reference to a slot of the layer's archive table, dropped when the holder goes.
class SlotHold {
public:
    SlotHold() = default;
    explicit SlotHold(uint64_t slotId) : slotId_(slotId) {}
    SlotHold(SlotHold&& other) noexcept : slotId_(std::exchange(other.slotId_, 0)) {}
    SlotHold& operator=(SlotHold&& other) noexcept;
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;
    ~SlotHold();

private:
    uint64_t slotId_ = 0;  // 0: none
};

// Drops one reference of the slot that holds the archive with this id (archive_layer.cpp); no
// effect when that archive has been closed meanwhile.
void ReleaseArchiveSlotById(uint64_t slotId);

// A path from UTF-8 into the archive's code page (UTF-16 code pages in 2-byte units); code pages
// the player has no conversion for keep the UTF-8 bytes.
std::string ToArchiveCodePage(std::string_view utf8, uint32_t codePage);
// A name from the archive's code page to UTF-8.
std::string FromArchiveCodePage(std::string_view name, uint32_t codePage);
// The upper-case form that searches compare: single-byte "a" to "z" only, characters taken whole.
std::string ArchiveUpperCase(std::string_view text, uint32_t codePage);

// Why OpenArchiveStream gave no stream.
enum class ArchiveStreamError {
    kNone,
    kNotFound,     // no file at that path in the archive
    kDamaged,      // the file is there but its code does not decode
    kOutOfMemory,  // the file is there but its decoded bytes cannot be held
};

// `OpenArchiveStream`: the file at `innerPath` (in the archive's code page) as a stream; nullptr,
// with the reason in `error` when given, when it is not there or cannot be decoded. A compressed
// file is decoded whole now.
std::unique_ptr<kit::FileStream> OpenArchiveStream(std::shared_ptr<const Archive> archive, std::string_view innerPath,
                                                   SlotHold hold, ArchiveStreamError* error = nullptr);

// A folder search inside an archive: `innerPattern` (in the archive's code page) is a folder path
// and a name pattern after its last "\", "/" or ":". nullptr when the folder is not there.
std::unique_ptr<kit::FileSearch> OpenArchiveSearch(std::shared_ptr<const Archive> archive,
                                                   std::string_view innerPattern, SlotHold hold);

}  // namespace archive
