#include "platform/files/path_resolver.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_fold.h"

namespace kit {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EndsWithSeparator(std::string_view path) { return !path.empty() && IsSeparator(path.back()); }

bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Applies the parts of `path` to a stack of folder names. A ".." that would pop below `floor`
// fails, or with `clampAtFloor` is dropped.
bool PushParts(std::vector<std::string>& stack, std::string_view path, size_t floor,
               bool clampAtFloor) {
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            if (stack.size() > floor) {
                stack.pop_back();
            } else if (!clampAtFloor) {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            stack.emplace_back(part);
        }
        pos = end + 1;
    }
    return true;
}

std::string JoinAbsolute(const std::vector<std::string>& stack, size_t count) {
    if (count == 0) return "/";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += '/';
        out += stack[i];
    }
    return out;
}

std::vector<std::string> AbsoluteStack(std::string_view absolutePath) {
    std::vector<std::string> stack;
    PushParts(stack, absolutePath, 0, true);
    return stack;
}

// The game folder as a stack of names.
std::vector<std::string> GameFolderStack() { return AbsoluteStack(GameFolder()); }

// ---- Listing cache ---------------------------------------------------------------------

// One folder's names by their folded form. Names that fold alike (possible on this file
// system, never on the one the game was made on) are kept sorted, so that the choice among
// them does not depend on the order of the folder listing.
struct Listing {
    std::unordered_map<std::string, std::vector<std::string>> byFolded;

    // The name on disk for `name`: the name itself when present, else the first that folds alike.
    std::optional<std::string> Find(std::string_view name) const {
        const auto it = byFolded.find(FoldName(name));
        if (it == byFolded.end()) return std::nullopt;
        const std::vector<std::string>& names = it->second;
        if (std::find(names.begin(), names.end(), name) != names.end()) return std::string(name);
        return names.front();
    }
};

struct CacheEntry {
    std::string foldedKey;
    std::shared_ptr<const Listing> listing;
};

struct ListingCache {
    std::mutex mutex;
    std::unordered_map<std::string, CacheEntry> entries;  // by the folder's path as on disk
    uint64_t generation = 0;                              // raised by every invalidation
};

ListingCache& Cache() {
    static ListingCache cache;
    return cache;
}

std::shared_ptr<const Listing> CachedListing(const std::string& folder) {
    ListingCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.entries.find(folder);
    return it == cache.entries.end() ? nullptr : it->second.listing;
}

std::shared_ptr<const Listing> LoadListing(const std::string& folder) {
    ListingCache& cache = Cache();
    uint64_t generationBefore = 0;
    {
        std::lock_guard lock(cache.mutex);
        generationBefore = cache.generation;
    }
    // The folder is read without the lock: a large folder takes milliseconds, and the audio
    // thread must not wait for it.
    std::optional<std::vector<FolderEntry>> entries = ListFolder(folder);
    if (!entries) return nullptr;
    auto listing = std::make_shared<Listing>();
    listing->byFolded.reserve(entries->size());
    for (FolderEntry& e : *entries) {
        std::string folded = FoldName(e.name);
        listing->byFolded[std::move(folded)].push_back(std::move(e.name));
    }
    for (auto& [folded, names] : listing->byFolded) {
        if (names.size() > 1) std::sort(names.begin(), names.end());
    }
    std::lock_guard lock(cache.mutex);
    // A write into some folder while this one was being read may have made the listing stale:
    // it still serves this look-up, but is not kept.
    if (cache.generation == generationBefore) {
        cache.entries[folder] = CacheEntry{FoldName(folder), listing};
    }
    return listing;
}

// The path below stack[0..floor) with every existing part spelled as on disk.
std::string CaseCorrect(const std::vector<std::string>& stack, size_t floor) {
    const std::string whole = JoinAbsolute(stack, stack.size());
    if (floor >= stack.size() || PathExists(whole)) return whole;

    std::string current = floor == 0 ? std::string() : JoinAbsolute(stack, floor);
    for (size_t i = floor; i < stack.size(); ++i) {
        const std::string& part = stack[i];
        const std::string folder = current.empty() ? std::string("/") : current;
        std::shared_ptr<const Listing> listing = CachedListing(folder);
        std::optional<std::string> actual;
        if (listing) actual = listing->Find(part);
        if (!actual) {
            // Exact names are always honoured, also for entries made after the listing was read
            // (by another program) and in folders that cannot be listed.
            if (PathExists(current + "/" + part)) {
                actual = part;
            } else if (!listing) {
                listing = LoadListing(folder);
                if (listing) actual = listing->Find(part);
            }
        }
        if (!actual) {
            // Missing from here on: the rest is kept as given.
            for (size_t j = i; j < stack.size(); ++j) {
                current += '/';
                current += stack[j];
            }
            break;
        }
        current += '/';
        current += *actual;
    }
    return current.empty() ? std::string("/") : current;
}

// The canonical form of the longest existing prefix of an absolute path, followed by the rest.
// nullopt when that prefix ends in a symbolic link that leads nowhere.
std::optional<std::string> RealPathOfExistingPart(std::string_view path) {
    std::string head(path);
    std::string tail;
    while (true) {
        if (std::optional<std::string> real = RealPath(head)) {
            return (*real == "/" && !tail.empty()) ? tail : *real + tail;
        }
        if (IsSymlink(head)) return std::nullopt;
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") return std::nullopt;
        tail.insert(0, head.substr(slash));
        head.resize(slash == 0 ? 1 : slash);
    }
}

}  // namespace

std::string AbsolutePath(std::string_view path, std::string_view currentFolder) {
    std::vector<std::string> stack;
    if (path.empty() || !IsSeparator(path.front())) stack = AbsoluteStack(currentFolder);
    PushParts(stack, path, 0, true);
    return JoinAbsolute(stack, stack.size());
}

std::optional<std::string> NormaliseDataPath(std::string_view path) {
    if (HasNul(path)) return std::nullopt;
    const bool absolute = !path.empty() && IsSeparator(path.front());
    std::vector<std::string> stack = absolute ? std::vector<std::string>() : GameFolderStack();
    if (!PushParts(stack, path, stack.size(), false)) return std::nullopt;
    std::string out = JoinAbsolute(stack, stack.size());
    if (EndsWithSeparator(path) && out != "/") out += '/';
    return out;
}

std::optional<std::string> ResolvePathUnder(std::string_view baseFolder,
                                            std::string_view relativePath) {
    if (HasNul(baseFolder) || HasNul(relativePath)) return std::nullopt;
    std::vector<std::string> stack;
    if (!baseFolder.empty() && IsSeparator(baseFolder.front())) {
        stack = AbsoluteStack(baseFolder);
    } else {
        stack = GameFolderStack();
        PushParts(stack, baseFolder, 0, true);
    }
    const size_t floor = stack.size();
    if (!PushParts(stack, relativePath, floor, false)) return std::nullopt;
    std::string out = CaseCorrect(stack, floor);
    if (EndsWithSeparator(relativePath) && out != "/") out += '/';
    return out;
}

std::optional<std::string> ResolveDataPath(std::string_view path) {
    if (!path.empty() && IsSeparator(path.front())) return ResolvePathUnder("/", path);
    return ResolvePathUnder(GameFolder(), path);
}

bool IsAllowedScriptPath(std::string_view path) {
    if (HasNul(path)) return false;
    if (path.starts_with("//") || path.starts_with("\\\\")) return false;
    if (path.find("..", 1) != std::string_view::npos) return false;
    if (path.find_first_of(":%") != std::string_view::npos) return false;
    if (path.find("./") != std::string_view::npos || path.find(".\\") != std::string_view::npos) {
        return false;
    }
    if (!path.empty() && IsSeparator(path.front())) return false;
    return path != "..";
}

std::optional<std::string> ResolveScriptPath(std::string_view path, std::string_view baseFolder) {
    if (!IsAllowedScriptPath(path) || HasNul(baseFolder)) return std::nullopt;
    const std::string base = baseFolder.empty() ? GameFolder() : std::string(baseFolder);
    std::optional<std::string> resolved = ResolvePathUnder(base, path);
    if (!resolved) return std::nullopt;

    // Lexically the path stays below the base (it holds no ".."); a symbolic link on the way
    // could still lead out of it.
    std::string target = *resolved;
    if (target.size() > 1 && target.back() == '/') target.pop_back();
    const std::optional<std::string> realTarget = RealPathOfExistingPart(target);
    const std::optional<std::string> realBase =
        RealPathOfExistingPart(AbsolutePath(base, GameFolder()));
    if (!realTarget || !realBase) return std::nullopt;
    const bool inside = *realTarget == *realBase || *realBase == "/" ||
                        realTarget->starts_with(*realBase + "/");
    if (!inside) return std::nullopt;
    return resolved;
}

void NotifyFolderChanged(std::string_view folder, bool withSubfolders) {
    if (HasNul(folder)) return;
    const bool absolute = !folder.empty() && IsSeparator(folder.front());
    const std::string path = AbsolutePath(folder, absolute ? std::string("/") : CurrentFolder());
    const std::string folded = FoldName(path);
    const std::string subPrefix = folded == "/" ? folded : folded + "/";
    ListingCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    ++cache.generation;
    std::erase_if(cache.entries, [&](const auto& item) {
        const std::string& key = item.second.foldedKey;
        return key == folded || (withSubfolders && key.starts_with(subPrefix));
    });
}

}  // namespace kit
