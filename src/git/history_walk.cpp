/*
 * Walks the commits reachable from HEAD, newest first, by decoding raw commit objects itself, and
 * gives up as a whole when one is missing or not in the plain form it expects. Starting at HEAD, a
 * first pass parses parents and queues them by committer time until nothing is pending; a second
 * pass sends the collected commits through a binary heap that fixes the final order. Commits are
 * known by an index into one node array, with a hash table from id to index. The author and
 * message of a result are views into bytes owned by the returned history, so they must not outlive
 * it.
 */
#include "git/history_walk.hpp"

#include "git/git_handles.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace kestrion::git {

// The views in commits may point into these objects, so they are freed only when the history
// itself goes.
WalkedHistory::~WalkedHistory()
{
    for (auto* object : m_objects)
        git_odb_object_free(object);
}

// The exchange leaves the source with an empty object list, so its destructor does not free
// objects that now belong here.
WalkedHistory::WalkedHistory(WalkedHistory&& other) noexcept
    : commits(std::move(other.commits))
    , m_objects(std::exchange(other.m_objects, {}))
    , m_arena(std::move(other.m_arena))
{
}

WalkedHistory& WalkedHistory::operator=(WalkedHistory&& other) noexcept
{
    // Without this test, moving a history onto itself would free its objects while commits still
    // points into them.
    if (this != &other) {
        // The objects held so far would leak once the list is overwritten.
        for (auto* object : m_objects)
            git_odb_object_free(object);
        commits = std::move(other.commits);
        m_objects = std::exchange(other.m_objects, {});
        m_arena = std::move(other.m_arena);
    }
    return *this;
}

namespace {

    constexpr std::size_t kHexSize = GIT_OID_HEXSZ;

    // Each byte's value as a lower-case hex digit; 0xFF for any other byte.
    constexpr auto kHexValues = [] {
        std::array<unsigned char, 256> t {};
        t.fill(0xFF);
        for (int c = 0; c < 10; ++c)
            t['0' + c] = static_cast<unsigned char>(c);
        for (int c = 0; c < 6; ++c)
            t['a' + c] = static_cast<unsigned char>(10 + c);
        return t;
    }();

    // Forty lower-case hex digits, as git writes ids.
    bool parse_id(std::string_view hex, git_oid& out)
    {
        // The loop below reads two characters for each of the 20 id bytes without a bounds check,
        // so the length has to be exact.
        if (hex.size() != kHexSize)
            return false;
        // Collects the bits of all digits, so one test after the loop replaces a branch per
        // character. Digits from 0 to 15 can only set the low four bits, while one foreign byte
        // adds 0xFF: "a7" gives 10 | 7 = 15 and passes, "g7" gives 255 and fails. On failure the
        // output id has been overwritten with a useless value.
        unsigned bad = 0;
        for (std::size_t i = 0; i < GIT_OID_RAWSZ; ++i) {
            unsigned hi = kHexValues[static_cast<unsigned char>(hex[2 * i])];
            unsigned lo = kHexValues[static_cast<unsigned char>(hex[2 * i + 1])];
            bad |= hi | lo;
            out.id[i] = static_cast<unsigned char>(hi << 4 | lo);
        }
        return bad < 16;
    }

    bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // What libgit2 trims off both ends of a signature's name.
    bool is_crud(unsigned char c)
    {
        // Everything up to 32 covers the space and the control characters.
        return c <= 32 || c == ',' || c == ':' || c == ';' || c == '<' || c == '>' || c == '"' || c == '\\'
            || c == '\'';
    }

    struct PlainSignature {
        std::string_view name;
        std::int64_t time = 0;
    };

    // A signature as git writes it, "name <email> seconds +hhmm", one of each angle bracket and
    // a time libgit2 and a commit graph both hold unchanged; anything else is left to libgit2.
    std::optional<PlainSignature> plain_signature(std::string_view line)
    {
        // A name cut at the NUL by C string handling would differ from the view returned here.
        if (line.find('\0') != std::string_view::npos)
            return std::nullopt;
        auto lt = line.find('<');
        auto gt = line.find('>');
        if (lt == std::string_view::npos || gt == std::string_view::npos || gt < lt
            || line.find('<', lt + 1) != std::string_view::npos || line.find('>', gt + 1) != std::string_view::npos)
            return std::nullopt;
        auto rest = line.substr(gt + 1);
        if (rest.empty() || rest[0] != ' ')
            return std::nullopt;
        std::size_t i = 1;
        std::int64_t time = 0;
        for (; i < rest.size() && is_digit(rest[i]); ++i) {
            // Digits stand at positions 1 to 11, so a twelfth one is refused, leading zeros
            // included. Eleven digits cannot overflow 64 bits, and the limit of 2^34 (17179869184)
            // has eleven itself.
            if (i > 11)
                return std::nullopt;
            time = time * 10 + (rest[i] - '0');
        }
        constexpr std::int64_t graph_time_limit = std::int64_t(1) << 34;
        // After the digits exactly six characters must remain: a space, a sign and four zone
        // digits. For " 1700000000 +0100" i is 11 and the size 17. The size is compared before
        // rest[i] and rest[i + 1] are read, which keeps both in range.
        if (i == 1 || time >= graph_time_limit || rest.size() != i + 6 || rest[i] != ' '
            || (rest[i + 1] != '+' && rest[i + 1] != '-'))
            return std::nullopt;
        // The zone is checked for form but not returned: the seconds are already UTC.
        for (std::size_t k = i + 2; k < rest.size(); ++k)
            if (!is_digit(rest[k]))
                return std::nullopt;
        // Still ends in the space before the bracket, which the trimming removes. A name made up
        // of nothing but trimmed characters comes out empty and is accepted.
        std::string_view name = line.substr(0, lt);
        while (!name.empty() && is_crud(static_cast<unsigned char>(name.front())))
            name.remove_prefix(1);
        while (!name.empty() && is_crud(static_cast<unsigned char>(name.back())))
            name.remove_suffix(1);
        return PlainSignature { name, time };
    }

    // Reads the commit's lines one at a time.
    class Lines {
    public:
        explicit Lines(std::string_view data)
            : m_data(data)
        {
        }
        // The next whole line without its newline, when it starts with `prefix`.
        std::optional<std::string_view> take(std::string_view prefix)
        {
            // Both refusals leave the position where it was, so the caller can test the same line
            // for another prefix. A last line without a newline counts as no line.
            if (!m_data.substr(m_pos).starts_with(prefix))
                return std::nullopt;
            auto nl = m_data.find('\n', m_pos);
            if (nl == std::string_view::npos)
                return std::nullopt;
            auto line = m_data.substr(m_pos + prefix.size(), nl - m_pos - prefix.size());
            m_pos = nl + 1;
            return line;
        }
        bool starts_with(std::string_view prefix) const { return m_data.substr(m_pos).starts_with(prefix); }
        // The message after the remaining header lines (libgit2 ends the header at the first
        // empty line, and without one the message is empty), as git_commit_message gives it.
        std::string_view message()
        {
            // Skips headers such as encoding or a signature. Continuation lines of a signature
            // begin with a space, so they are not mistaken for the empty line that ends the
            // header.
            while (m_pos < m_data.size() && m_data[m_pos] != '\n') {
                auto nl = m_data.find('\n', m_pos);
                m_pos = nl == std::string_view::npos ? m_data.size() : nl + 1;
            }
            if (m_pos >= m_data.size())
                return {};
            auto text = m_data.substr(m_pos + 1);
            // libgit2 keeps the message as a C string.
            text = text.substr(0, text.find('\0'));
            // Only leading newlines go: "\n\nFix\n" becomes "Fix\n", with its final newline kept.
            while (!text.empty() && text.front() == '\n')
                text.remove_prefix(1);
            return text;
        }

    private:
        std::string_view m_data;
        std::size_t m_pos = 0;
    };

    // A commit known by its id, perhaps not read yet: time, parents and texts mean something only
    // once parsed is set. Its parents are the parent_count entries of m_parents from parents_at
    // on. seen marks a commit that has been queued, added one whose parents have been looked at.
    struct Node {
        git_oid id;
        std::int64_t time = 0;
        std::uint32_t parents_at = 0;
        std::uint32_t parent_count = 0;
        bool parsed = false;
        bool seen = false;
        bool added = false;
        std::string_view author, message;
    };

    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    // The walk of libgit2's revwalk with GIT_SORT_TIME and one pushed commit, step for step:
    // its list of pending commits kept by date and its heap decide the order of equal times.
    class Walk {
    public:
        Walk(git_odb* odb, PackReader& packs, WalkedHistory& out)
            : m_odb(odb)
            , m_packs(packs)
            , m_out(out)
        {
            // The size must stay a power of two, since slots are found by masking with size minus
            // one; grow() keeps this by doubling.
            m_slots.assign(1024, kNone);
        }

        bool run(const git_oid& head)
        {
            std::uint32_t top = node_for(head);
            // A commit must be parsed before it is queued or compared, as its time is 0 until
            // then.
            if (!parse(top))
                return false;
            // The commits in the order the walk limits them (libgit2's limit_list).
            std::vector<std::uint32_t> limited;
            std::vector<std::uint32_t> pending { top }; // the front of the list at the back
            m_nodes[top].seen = true;
            while (!pending.empty()) {
                std::uint32_t commit = pending.back();
                pending.pop_back();
                if (!add_parents(commit, pending))
                    return false;
                limited.push_back(commit);
            }
            // Filling the heap in exactly this order matters: among equal times the insertion
            // order influences what comes out first.
            for (auto commit : limited)
                heap_insert(commit);
            m_out.commits.reserve(limited.size());
            while (!m_heap.empty()) {
                // The reference holds through the loop because nothing adds nodes any more.
                const Node& n = m_nodes[heap_pop()];
                m_out.commits.push_back(WalkedCommit { n.id, n.time, n.author, n.message });
            }
            return true;
        }

    private:
        std::size_t slot_of(const git_oid& id) const
        {
            // Ids are hashes already, so their first eight bytes spread well enough without
            // further mixing.
            std::uint64_t h;
            std::memcpy(&h, id.id, sizeof h);
            return static_cast<std::size_t>(h) & (m_slots.size() - 1);
        }

        std::uint32_t node_for(const git_oid& id)
        {
            // Finds the node for an id or appends an unparsed one. Appending may move m_nodes, so
            // a Node reference taken before this call must not be used after it; indexes stay
            // valid.
            std::size_t i = slot_of(id);
            // Linear probing ends because the table is at most half full, so a free slot exists.
            for (; m_slots[i] != kNone; i = (i + 1) & (m_slots.size() - 1))
                if (std::memcmp(m_nodes[m_slots[i]].id.id, id.id, GIT_OID_RAWSZ) == 0)
                    return m_slots[i];
            auto index = static_cast<std::uint32_t>(m_nodes.size());
            m_nodes.emplace_back().id = id;
            m_slots[i] = index;
            // The 513th node doubles a table of 1024 slots. The index to return is unaffected, as
            // only slots are rebuilt.
            if (m_nodes.size() * 2 > m_slots.size())
                grow();
            return index;
        }

        void grow()
        {
            m_slots.assign(m_slots.size() * 2, kNone);
            for (std::uint32_t k = 0; k < m_nodes.size(); ++k) {
                std::size_t i = slot_of(m_nodes[k].id);
                // The nodes are known to be distinct, so a free slot is enough and no ids are
                // compared.
                while (m_slots[i] != kNone)
                    i = (i + 1) & (m_slots.size() - 1);
                m_slots[i] = k;
            }
        }

        bool parse(std::uint32_t index)
        {
            if (m_nodes[index].parsed)
                return true;
            git_oid id = m_nodes[index].id;
            std::string_view data;
            // Packs are tried first; what the reader does not deliver, a loose object for
            // instance, is read through the object database.
            if (!m_packs.read(id, GIT_OBJECT_COMMIT, m_out.arena(), data)) {
                git_odb_object* object = nullptr;
                if (git_odb_read(&object, m_odb, &id) < 0)
                    return false;
                // Handed over before the type check, so the history owns the object on the failing
                // path too. The views taken below need its bytes to stay.
                m_out.hold(object);
                if (git_odb_object_type(object) != GIT_OBJECT_COMMIT)
                    return false;
                data = std::string_view(
                    static_cast<const char*>(git_odb_object_data(object)), git_odb_object_size(object));
            }
            Lines lines(data);
            git_oid parent;
            auto tree = lines.take("tree ");
            // The tree id is only checked for form; the variable is reused for the parents.
            if (!tree || !parse_id(*tree, parent))
                return false;
            // Parents of one commit lie next to each other, because this method adds ids without
            // parsing the parents themselves.
            auto parents_at = static_cast<std::uint32_t>(m_parents.size());
            // Testing the prefix apart from taking the line makes a damaged parent line a failure;
            // a loop on take() alone would read it as the end of the parents.
            while (lines.starts_with("parent ")) {
                auto hex = lines.take("parent ");
                if (!hex || !parse_id(*hex, parent))
                    return false;
                std::uint32_t p = node_for(parent);
                m_parents.push_back(p);
            }
            auto author_line = lines.take("author ");
            auto author = author_line ? plain_signature(*author_line) : std::nullopt;
            // libgit2 passes over further author lines; git never writes them.
            if (!author || lines.starts_with("author "))
                return false;
            auto committer_line = lines.take("committer ");
            auto committer = committer_line ? plain_signature(*committer_line) : std::nullopt;
            if (!committer)
                return false;
            // Taken only now, since node_for() above may have moved the nodes.
            Node& n = m_nodes[index];
            n.parsed = true;
            // The committer's time drives the order; of the author only the name is kept.
            n.time = committer->time;
            n.parents_at = parents_at;
            n.parent_count = static_cast<std::uint32_t>(m_parents.size()) - parents_at;
            n.author = author->name;
            n.message = lines.message();
            // More than 65535 parents ends the walk, although the node is already marked as
            // parsed.
            return n.parent_count <= std::numeric_limits<std::uint16_t>::max();
        }

        // libgit2's add_parents_to_list for a commit that is not hidden.
        bool add_parents(std::uint32_t commit, std::vector<std::uint32_t>& pending)
        {
            if (m_nodes[commit].added)
                return true;
            m_nodes[commit].added = true;
            for (std::uint32_t k = 0; k < m_nodes[commit].parent_count; ++k) {
                // Looked up by index on each round, because parse() can grow both m_nodes and
                // m_parents.
                std::uint32_t p = m_parents[m_nodes[commit].parents_at + k];
                if (!parse(p))
                    return false;
                if (m_nodes[p].seen)
                    continue;
                // Set when queued, not when popped, so a commit reached through two children is
                // still listed once.
                m_nodes[p].seen = true;
                insert_by_date(p, pending);
            }
            return true;
        }

        // Before the first pending commit that is older, after every one that is not.
        void insert_by_date(std::uint32_t commit, std::vector<std::uint32_t>& pending)
        {
            // The back of the vector is taken next, so times rise from front to back. Inserting
            // 200 into 100, 200, 300 stops at k = 1 and gives 100, new, 200, 300: the new commit
            // is popped after the 200 already waiting.
            std::int64_t time = m_nodes[commit].time;
            std::size_t k = pending.size();
            while (k > 0 && m_nodes[pending[k - 1]].time >= time)
                --k;
            pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(k), commit);
        }

        // libgit2's commit time order: newer first, equal as equal.
        int compare(std::uint32_t a, std::uint32_t b) const
        {
            std::int64_t ta = m_nodes[a].time, tb = m_nodes[b].time;
            return ta < tb ? 1 : ta > tb ? -1 : 0;
        }

        // libgit2's binary heap, moves included.
        void heap_insert(std::uint32_t item)
        {
            // The new item starts at the end and later parents sink into the gap. A parent of
            // equal time stays above it.
            std::size_t el = m_heap.size();
            m_heap.push_back(item);
            while (el > 0) {
                std::size_t parent_el = (el - 1) >> 1;
                if (compare(m_heap[parent_el], item) <= 0)
                    break;
                m_heap[el] = m_heap[parent_el];
                el = parent_el;
            }
            m_heap[el] = item;
        }

        std::uint32_t heap_pop()
        {
            // The heap must not be empty; run() checks that before each call.
            std::uint32_t top = m_heap[0];
            if (m_heap.size() > 1) {
                // The last item takes the root's place and sinks, so equal times do not leave in
                // insertion order: A, B, C of one time come out as A, C, B, because C moves to the
                // root and B, being equal, does not displace it.
                m_heap[0] = m_heap.back();
                m_heap.pop_back();
                std::size_t el = 0;
                std::uint32_t parent = m_heap[0];
                for (;;) {
                    std::size_t kid_el = 2 * el + 1;
                    if (kid_el >= m_heap.size())
                        break;
                    // The right child is chosen only when strictly newer; on a tie the left one
                    // is.
                    if (kid_el + 1 < m_heap.size() && compare(m_heap[kid_el], m_heap[kid_el + 1]) > 0)
                        ++kid_el;
                    if (compare(parent, m_heap[kid_el]) <= 0)
                        break;
                    m_heap[el] = m_heap[kid_el];
                    el = kid_el;
                }
                m_heap[el] = parent;
            } else {
                m_heap.pop_back();
            }
            return top;
        }

        git_odb* m_odb;
        PackReader& m_packs;
        WalkedHistory& m_out;
        std::vector<Node> m_nodes;
        std::vector<std::uint32_t> m_slots;
        std::vector<std::uint32_t> m_parents;
        std::vector<std::uint32_t> m_heap;
    };

    using Odb = Handle<git_odb, git_odb_free>;

} // namespace

std::optional<WalkedHistory> walk_head_history(git_repository* repo)
{
    git_oid head;
    // Resolves symbolic references down to an id, and fails for a HEAD without commits.
    if (git_reference_name_to_id(&head, repo, "HEAD") < 0)
        return std::nullopt;
    git_odb* raw = nullptr;
    if (git_repository_odb(&raw, repo) < 0)
        return std::nullopt;
    Odb odb(raw);
    WalkedHistory history;
    PackReader packs(repo);
    Walk walk(odb.get(), packs, history);
    if (!walk.run(head)) {
        // Drops the message a failed libgit2 read may have left, so it is not taken for the error
        // of a later call. The partly filled history frees its objects on return.
        git_error_clear();
        return std::nullopt;
    }
    return history;
}

} // namespace kestrion::git
