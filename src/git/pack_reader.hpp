#pragma once

// Reads whole (undeltified) objects straight out of a repository's pack files, for walks that
// read every commit: libgit2's object database spends as long on its caches, locks and a fresh
// inflate state per object as on inflating. Only version-2 pack indexes are read; an object
// this reader cannot give (loose, in an alternate, stored as a delta, or in any way unexpected)
// is for the caller to read through libgit2.
#include <git2.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

struct libdeflate_decompressor;

namespace kestrion::git {

// Storage for inflated objects that stays where it is until the arena goes.
class Arena {
public:
    char* take(std::size_t size);

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
};

class PackReader {
public:
    // The packs in the repository's own object folder, as they are now.
    explicit PackReader(git_repository* repo);
    ~PackReader();
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // The object's content when a pack holds it whole with type `type`, inflated into `arena`;
    // false otherwise.
    bool read(const git_oid& id, git_object_t type, Arena& arena, std::string_view& data);

private:
    struct Mapped;
    struct Pack;
    std::vector<Pack> m_packs;
    libdeflate_decompressor* m_inflate = nullptr;
};

} // namespace kestrion::git
