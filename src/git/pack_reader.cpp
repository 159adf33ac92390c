/*
 * Maps pack files and their indexes into memory and inflates single objects out of them. The
 * constructor loads the packs it finds; read() then asks one pack after another for the id, takes
 * type and size from the entry's header and inflates the content into an Arena the caller owns.
 * The resulting view lasts as long as that arena, even after the reader is gone. One decompressor
 * serves all reads of a PackReader, so two threads must not read through the same one at once.
 */
#include "git/pack_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrion::git {

// Cuts the request from the current block, or from a new one when it does not fit; the old block's
// tail is then given up. A request above kBlock gets a block of just its size. Blocks never grow
// or move, so earlier pointers stay valid.
char* Arena::take(std::size_t size)
{
    if (size > m_left) {
        std::size_t block = std::max(size, kBlock);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
        m_next = m_blocks.back().get();
        m_left = block;
    }
    char* at = m_next;
    m_next += size;
    m_left -= size;
    return at;
}

// A read-only mapping of a whole file.
struct PackReader::Mapped {
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    explicit Mapped(const std::string& path)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st { };
        // mmap refuses length 0, so an empty file leaves data null, just as a failed open does.
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data = static_cast<const unsigned char*>(p);
                size = static_cast<std::size_t>(st.st_size);
            }
        }
        // The mapping outlives the descriptor.
        close(fd);
    }
    ~Mapped()
    {
        if (data)
            munmap(const_cast<unsigned char*>(data), size);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
};

namespace {

    constexpr std::size_t kIdSize = GIT_OID_RAWSZ;
    constexpr std::size_t kFanout = 256 * 4;
    constexpr std::size_t kIdxHeader = 8;
    constexpr std::size_t kTrailer = 2 * kIdSize;

    // Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
    std::uint32_t be32(const unsigned char* p)
    {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }

    std::uint64_t be64(const unsigned char* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }

} // namespace

// One pack and its version-2 index, checked for a consistent layout when loaded.
struct PackReader::Pack {
    std::unique_ptr<Mapped> idx, pack;
    std::uint32_t count = 0;
    std::size_t large_offsets = 0; // entries in the 64-bit offset table

    bool load(const std::string& base)
    {
        idx = std::make_unique<Mapped>(base + ".idx");
        pack = std::make_unique<Mapped>(base + ".pack");
        static const unsigned char magic[] = { 0xff, 't', 'O', 'c', 0, 0, 0, 2 };
        if (!idx->data || !pack->data || idx->size < kIdxHeader + kFanout + kTrailer
            || std::memcmp(idx->data, magic, sizeof magic) != 0 || pack->size < 12 + kIdSize
            || std::memcmp(pack->data, "PACK", 4) != 0)
            return false;
        std::uint32_t version = be32(pack->data + 4);
        if (version != 2 && version != 3)
            return false;
        // The last fan-out entry is the number of all ids, which fixes the size of the tables
        // behind it.
        count = be32(fanout() + 255 * 4);
        std::size_t fixed = kIdxHeader + kFanout + std::size_t(count) * (kIdSize + 4 + 4) + kTrailer;
        // Bytes beyond the fixed tables must be whole 8-byte offsets. With 3 objects, fixed is 8 +
        // 1024 + 84 + 40 = 1156, so an index of 1172 bytes has 2 of them. This check is what keeps
        // lookups with k < count inside the mapping.
        if (idx->size < fixed || (idx->size - fixed) % 8 != 0 || be32(pack->data + 8) != count)
            return false;
        large_offsets = (idx->size - fixed) / 8;
        return true;
    }

    const unsigned char* fanout() const { return idx->data + kIdxHeader; }
    const unsigned char* names() const { return fanout() + kFanout; }
    const unsigned char* offsets() const { return names() + std::size_t(count) * (kIdSize + 4); }

    // The object's offset in the pack, or 0 when this pack does not hold it.
    std::uint64_t find(const git_oid& id) const
    {
        unsigned first = id.id[0];
        // Fan-out entry n counts the ids whose first byte is at most n, so an id starting with 5
        // lies between entries 4 and 5.
        std::uint32_t lo = first == 0 ? 0 : be32(fanout() + (first - 1) * 4);
        std::uint32_t hi = be32(fanout() + first * 4);
        if (hi > count || lo > hi)
            return 0;
        while (lo < hi) {
            std::uint32_t mid = lo + (hi - lo) / 2;
            int c = std::memcmp(names() + std::size_t(mid) * kIdSize, id.id, kIdSize);
            if (c == 0)
                return offset_of(mid);
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return 0;
    }

    // A set top bit makes the rest an index into the 64-bit table: 0x80000002 picks its third
    // entry. 0 can mean "not found" because the 12-byte pack header sits there.
    std::uint64_t offset_of(std::uint32_t k) const
    {
        std::uint32_t small = be32(offsets() + std::size_t(k) * 4);
        if (!(small & 0x80000000u))
            return small;
        std::size_t at = small & 0x7fffffffu;
        if (at >= large_offsets)
            return 0;
        return be64(offsets() + std::size_t(count) * 4 + at * 8);
    }
};

PackReader::PackReader(git_repository* repo)
{
    git_buf dir = GIT_BUF_INIT;
    if (git_repository_item_path(&dir, repo, GIT_REPOSITORY_ITEM_OBJECTS) < 0) {
        git_error_clear();
        return;
    }
    std::string folder = std::string(dir.ptr, dir.size);
    git_buf_dispose(&dir);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += "pack/";
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    while (auto* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (!name.starts_with("pack-") || !name.ends_with(".idx"))
            continue;
        Pack pack;
        if (pack.load(folder + std::string(name.substr(0, name.size() - 4))))
            m_packs.push_back(std::move(pack));
    }
    closedir(d);
    // Without a usable pack m_inflate stays null, and read() answers false at once.
    if (!m_packs.empty())
        m_inflate = libdeflate_alloc_decompressor();
}

PackReader::~PackReader() { libdeflate_free_decompressor(m_inflate); }

bool PackReader::read(const git_oid& id, git_object_t type, Arena& arena, std::string_view& data)
{
    if (!m_inflate)
        return false;
    for (const auto& pack : m_packs) {
        std::uint64_t at = pack.find(id);
        if (at == 0)
            continue;
        const unsigned char* p = pack.pack->data;
        std::size_t end = pack.pack->size - kIdSize;
        if (at < 12 || at >= end)
            return false;
        // The entry header: the type, then the size seven bits at a time.
        unsigned char c = p[at++];
        // Deltas are stored as types 6 and 7, so asking for a commit (1) turns them away. The
        // first pack that has the id decides; later packs are not tried.
        if (static_cast<git_object_t>((c >> 4) & 7) != type)
            return false;
        // The low 4 bits come first: 0x95 0x0a is type 1 with size 5 + (10 << 4) = 165.
        std::uint64_t size = c & 15;
        for (unsigned shift = 4; c & 0x80; shift += 7) {
            if (at >= end || shift > 50)
                return false;
            c = p[at++];
            size |= std::uint64_t(c & 0x7f) << shift;
        }
        if (size > (std::uint64_t(1) << 30))
            return false;
        // The extra byte holds a terminating NUL that the view leaves out.
        char* out = arena.take(static_cast<std::size_t>(size) + 1);
        // With a null actual-size pointer, libdeflate succeeds only if the output is exactly size
        // bytes. Input after the stream's end is ignored, so the rest of the pack can be passed.
        if (libdeflate_zlib_decompress(m_inflate, p + at, end - at, out, static_cast<std::size_t>(size), nullptr)
            != LIBDEFLATE_SUCCESS)
            return false;
        out[size] = '\0';
        data = std::string_view(out, static_cast<std::size_t>(size));
        return true;
    }
    return false;
}

} // namespace kestrion::git
