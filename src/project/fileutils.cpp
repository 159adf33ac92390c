/*
 * Walks directories to build a sorted file tree for the interface or to find files by name and
 * content, and exports test cases as CSV. Both walks open each folder through its parent's
 * descriptor, keep the identities of the folders on the current path so that a link cannot lead
 * them in circles, and filter files through one matcher prepared up front. Names that are not
 * UTF-8 are shown in a repaired form, while the real bytes are used to open them. The tree can be
 * turned into a Json value or written straight to JSON text, and the two forms must keep the same
 * members in the same order.
 */
#include "project/fileutils.hpp"

#include "support/atomic_file.hpp"
#include "support/dirs.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <utility>

namespace kestrion::fileutils {

namespace {

    // Marks a folder that ended up without children while empty folders are hidden. tree_node sets
    // it, and the call for the parent folder drops the child on seeing it; the root has no parent
    // and keeps it.
    constexpr std::string_view kEmptyKey = "__QZP__EMPTY__";

    std::string os_error(int e) { return fmt::format("{} (os error {})", std::strerror(e), e); }

    bool is_ascii(std::string_view s)
    {
        // char may be signed, in which case bytes from 0x80 up would be negative and pass the
        // comparison without the cast.
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Full Unicode lower-case mapping; the common ASCII case without ICU.
    std::string to_lower(std::string_view s)
    {
        if (is_ascii(s)) {
            std::string out(s);
            for (auto& c : out)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            return out;
        }
        // The root locale makes the result independent of the user's language; under Turkish rules
        // "I" would not become "i". The lowered text can differ in length from the input.
        std::string out;
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
            .toLower(icu::Locale::getRoot())
            .toUTF8String(out);
        return out;
    }

    bool ends_with(std::string_view s, std::string_view suffix)
    {
        return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    // An empty directory adds no slash, and one that already ends in a slash gets no second: "/"
    // and "etc" give "/etc".
    std::string join(const std::string& dir, const std::string& name)
    {
        if (dir.empty())
            return name;
        return dir.back() == '/' ? dir + name : dir + "/" + name;
    }

    // Trailing slashes are ignored, so "/a/b/" gives "b". The root, "." and ".." have no name of
    // their own and give an empty string.
    std::string last_component(std::string_view path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        auto slash = path.rfind('/');
        std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (name == "." || name == ".." || name == "/")
            return {};
        return std::string(name);
    }

    // search_dir never enters these folders; tree_node shows them only when all files are allowed.
    bool is_reserved_folder(std::string_view name)
    {
        return name == "snapshots" || name.starts_with("__images_") || name.starts_with("__attachments_")
            || name == "ke__autoheal";
    }

    // The suffix filter with its extensions lower-cased once for a whole walk.
    class ExtensionMatcher {
    public:
        // `types` runs parallel to `extensions` by index, and an extension whose type is "DIR" is
        // left out. Match-all is decided on the list as given, so a list holding nothing but "DIR"
        // entries matches no file instead of every file.
        ExtensionMatcher(
            const std::vector<std::string>& extensions, const std::optional<std::vector<std::string>>& types)
        {
            m_match_all = extensions.empty();
            for (std::size_t i = 0; i < extensions.size(); ++i) {
                if (types && i < types->size() && (*types)[i] == "DIR")
                    continue;
                m_lowered.push_back(to_lower(extensions[i]));
            }
        }

        // Compares the end of the whole path without regard to case, so ".JSON" and ".json" are
        // alike. An empty extension in the list ends every path and so accepts any valid one.
        // Paths that are not UTF-8 pass only when there is no filter.
        bool matches(std::string_view path, bool path_valid_utf8) const
        {
            if (m_match_all)
                return true;
            if (!path_valid_utf8)
                return false;
            std::string lowered = to_lower(path);
            return std::any_of(m_lowered.begin(), m_lowered.end(), [&](auto& e) { return ends_with(lowered, e); });
        }

    private:
        bool m_match_all = false;
        std::vector<std::string> m_lowered;
    };

    // An open directory with its identity; the stream owns the descriptor.
    class OpenDir {
    public:
        static std::optional<OpenDir> open_at(int parent_fd, const char* name)
        {
            // Opening relative to the parent works even where the displayed path is a repaired
            // form that does not exist on disk. Links are followed, which is why the walks compare
            // identities before they descend.
            int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return std::nullopt;
            struct stat st { };
            if (::fstat(fd, &st) != 0) {
                ::close(fd);
                return std::nullopt;
            }
            DIR* d = ::fdopendir(fd);
            // Ownership of the descriptor passes to the stream only when fdopendir succeeds, so on
            // failure it is still ours to close.
            if (!d) {
                ::close(fd);
                return std::nullopt;
            }
            return OpenDir(d, st.st_dev, st.st_ino);
        }
        // The source is left with a null stream, so its destructor closes nothing and the
        // directory is closed once.
        OpenDir(OpenDir&& o) noexcept
            : m_dir(std::exchange(o.m_dir, nullptr))
            , m_dev(o.m_dev)
            , m_ino(o.m_ino)
        {
        }
        OpenDir& operator=(OpenDir&&) = delete;
        ~OpenDir()
        {
            if (m_dir)
                ::closedir(m_dir);
        }
        int fd() const { return ::dirfd(m_dir); }
        // The entry stays valid until the next read of the same stream. Recursion reads other
        // streams, so a caller may go on using `d_name` after it returns.
        dirent* next() { return ::readdir(m_dir); }
        std::pair<dev_t, ino_t> id() const { return { m_dev, m_ino }; }

    private:
        OpenDir(DIR* d, dev_t dev, ino_t ino)
            : m_dir(d)
            , m_dev(dev)
            , m_ino(ino)
        {
        }
        DIR* m_dir;
        dev_t m_dev;
        ino_t m_ino;
    };

    // The directories of the current walk path, so a link back to an ancestor is not entered.
    class WalkPath {
    public:
        // Holds only the ancestors of the current folder, not all folders seen: a link back up is
        // skipped, while two sibling links to the same folder are both entered.
        bool contains(std::pair<dev_t, ino_t> id) const
        {
            return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
        }
        void push(std::pair<dev_t, ino_t> id) { m_ids.push_back(id); }
        void pop() { m_ids.pop_back(); }

    private:
        std::vector<std::pair<dev_t, ino_t>> m_ids;
    };

    enum class EntryKind { Directory, Regular, Other };

    // The entry's kind with symbolic links followed; a dangling link is Other.
    EntryKind entry_kind(int dir_fd, const dirent* e)
    {
        // The type delivered with the listing saves a stat for most entries. Links have to be
        // resolved, and some file systems report no type at all, so those two cases go on to
        // fstatat.
        if (e->d_type == DT_DIR)
            return EntryKind::Directory;
        if (e->d_type == DT_REG)
            return EntryKind::Regular;
        if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            return EntryKind::Other;
        struct stat st { };
        if (::fstatat(dir_fd, e->d_name, &st, 0) != 0)
            return EntryKind::Other;
        if (S_ISDIR(st.st_mode))
            return EntryKind::Directory;
        return S_ISREG(st.st_mode) ? EntryKind::Regular : EntryKind::Other;
    }

    bool is_dot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

    // Shared by all levels of one walk. `expand_preferences` is a reference to the caller's list
    // and must outlive the walk; `walk` is the one member that changes on the way.
    struct TreeRequest {
        std::vector<std::pair<std::string, std::string>> types; // key, suffix, in the order received
        ExtensionMatcher matcher;
        const std::vector<std::string>& expand_preferences;
        bool allow_all_files;
        bool hide_empty_dir;
        bool expand_all;
        WalkPath walk;
    };

    // The longest non-empty suffix that ends the path exactly; the first of equal lengths.
    std::string file_type(const TreeRequest& req, std::string_view path)
    {
        const std::string* best = nullptr;
        std::size_t best_len = 0;
        // The strict comparison skips empty suffixes and keeps the first of equal lengths. With
        // ".json" and ".test.json", the path "a.test.json" gets the key of the latter, 10
        // characters against 5. Case counts here, unlike in ExtensionMatcher.
        for (auto& [key, suffix] : req.types)
            if (suffix.size() > best_len && ends_with(path, suffix)) {
                best = &key;
                best_len = suffix.size();
            }
        return best ? *best : std::string();
    }

    // Folders come first, then names by their lowered bytes, in the same order as
    // compare_file_nodes. Each name is lowered once up front instead of in every comparison.
    void sort_links(std::vector<FileNode>& links)
    {
        if (links.size() < 2)
            return;
        struct Keyed {
            bool dir;
            std::string lowered;
            FileNode* node;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(links.size());
        for (auto& l : links)
            keyed.push_back({ l.type == "DIR", to_lower(l.name), &l });
        // Names that differ only in case compare equal; the stable sort leaves them in the order
        // the directory delivered them.
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.dir != b.dir)
                return a.dir;
            return a.lowered < b.lowered;
        });
        std::vector<FileNode> sorted;
        sorted.reserve(links.size());
        // The keys point into `links`, so the nodes are moved to a second vector and `links` is
        // replaced only after the last of them has been taken.
        for (auto& k : keyed)
            sorted.push_back(std::move(*k.node));
        links = std::move(sorted);
    }

    // Calls itself for each sub-folder and sorts a level once it is complete. Without an open
    // directory the node is still made, just without children. `path_valid` is handed down, so
    // below a folder whose name is not UTF-8 nothing passes an extension filter.
    FileNode tree_node(
        TreeRequest& req, std::optional<OpenDir> dir, const std::string& path, bool path_valid, std::string name)
    {
        FileNode node;
        node.name = std::move(name);
        node.path = path;
        node.type = "DIR";
        node.is_expanded = req.expand_all
            || std::find(req.expand_preferences.begin(), req.expand_preferences.end(), path)
                != req.expand_preferences.end();
        if (dir) {
            // Pushed before any entry is read, so that a link to this very folder is caught too.
            // The loop leaves early only by continue, which keeps the push and the pop below
            // paired.
            req.walk.push(dir->id());
            while (dirent* e = dir->next()) {
                if (is_dot(e->d_name))
                    continue;
                std::string_view raw(e->d_name);
                bool raw_valid = utf8::is_valid(raw);
                std::string entry_name = raw_valid ? std::string(raw) : utf8::lossy(raw);
                if (entry_name.starts_with("'~$'"))
                    continue;
                std::string entry_path = join(path, entry_name);
                bool entry_valid = path_valid && raw_valid;
                if (entry_kind(dir->fd(), e) == EntryKind::Directory) {
                    if (!req.allow_all_files && is_reserved_folder(entry_name))
                        continue;
                    auto sub = OpenDir::open_at(dir->fd(), e->d_name);
                    // A folder that could not be opened is not skipped here; it goes on as a node
                    // without children.
                    if (sub && req.walk.contains(sub->id()))
                        continue;
                    auto child = tree_node(req, std::move(sub), entry_path, entry_valid, entry_name);
                    // Children are finished before their parent, so hiding works upwards: a folder
                    // that holds nothing but empty folders ends up empty and is dropped by its own
                    // parent.
                    if (req.hide_empty_dir && child.key == kEmptyKey)
                        continue;
                    node.links.push_back(std::move(child));
                    continue;
                }
                // Everything that is not a directory arrives here, so dangling links and sockets
                // are listed like files when the filter lets them through.
                if (!req.matcher.matches(entry_path, entry_valid))
                    continue;
                FileNode file;
                file.name = std::move(entry_name);
                file.type = file_type(req, entry_path);
                // The key is copied before the path is moved out on the next line; in the other
                // order it would be taken from an emptied string.
                file.key = entry_path;
                file.path = std::move(entry_path);
                node.links.push_back(std::move(file));
            }
            req.walk.pop();
        }
        sort_links(node.links);
        node.key = req.hide_empty_dir && node.links.empty() ? std::string(kEmptyKey) : path;
        return node;
    }

    // UTF-8 validity with an eight-bytes-at-a-time pass over ASCII runs.
    bool valid_utf8_fast(std::string_view s)
    {
        // A word with any high bit set ends the pass. Everything before it is ASCII, so position i
        // is a character boundary and the full check can start there.
        std::size_t i = 0;
        while (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        return utf8::is_valid(s.substr(i));
    }

    // How much of `s` ends on a whole UTF-8 sequence: a lead byte among the last three whose
    // sequence the next read may still complete is held back.
    std::size_t complete_prefix(std::string_view s)
    {
        // For "a" followed by E2 82, the second byte from the end is a lead byte that wants three
        // bytes and has two, so 1 is returned and both wait for the next read. If the last three
        // bytes are all continuation bytes, the full length is returned and the validator judges
        // them.
        for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
            auto c = static_cast<unsigned char>(s[s.size() - k]);
            if ((c & 0xC0) == 0x80)
                continue;
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return k < len ? s.size() - k : s.size();
        }
        return s.size();
    }

    constexpr std::size_t kReadChunk = 65536;

    // Whether the regular file holds `text` and is valid UTF-8 throughout. It is searched as it
    // is read, and reading stops at the first byte that is not UTF-8; a file that cannot be
    // opened or read does not match.
    bool file_matches(int dir_fd, const char* name, std::string_view text, std::string& buffer)
    {
        // O_NONBLOCK: a file swapped for a FIFO after the listing must not hang the search.
        int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return false;
        struct stat st { };
        // The descriptor itself is examined, so the answer holds for the file that will be read,
        // whatever the name points to by now.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        // The buffer holds what is kept from the last read (a possible start of the text, an
        // unfinished sequence) and then the new bytes.
        std::size_t overlap = std::max<std::size_t>(text.size(), 4) - 1;
        // A full read must fit behind the kept bytes, and these never exceed `overlap`. The buffer
        // belongs to the search and is used again for the next file.
        buffer.resize(kReadChunk + overlap);
        // `have` counts the bytes in the buffer, and `checked` the leading ones already known to
        // be valid UTF-8.
        std::size_t have = 0, checked = 0;
        // An empty text counts as found from the start, leaving only the UTF-8 check to decide.
        bool found = text.empty(), valid = true;
        for (;;) {
            ssize_t n = ::read(fd, buffer.data() + have, kReadChunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                valid = false;
                break;
            }
            if (n == 0) {
                // At the end of the file nothing can complete a sequence that was held back, so it
                // now makes the file invalid.
                valid = valid_utf8_fast(std::string_view(buffer).substr(checked, have - checked));
                break;
            }
            have += static_cast<std::size_t>(n);
            std::string_view data(buffer.data(), have);
            // A hit does not end the reading, because a later invalid byte still rules the file
            // out.
            if (!found)
                found = data.find(text) != std::string_view::npos;
            std::size_t whole = complete_prefix(data.substr(checked));
            if (!valid_utf8_fast(data.substr(checked, whole))) {
                valid = false;
                break;
            }
            checked += whole;
            // With `overlap` 5 and a first read of 65536 bytes ending in E2 82, `checked` is 65534
            // and 5 bytes are kept. Dropping 65531 leaves `checked` at 3, which is where E2 now
            // lies, so the next check resumes on that sequence.
            std::size_t keep = std::max(have - checked, std::min(overlap, have));
            std::memmove(buffer.data(), buffer.data() + have - keep, keep);
            checked -= have - keep;
            have = keep;
        }
        ::close(fd);
        return found && valid;
    }

    // State of one search. `text` refers to the caller's string and must outlive the walk,
    // `buffer` is lent to file_matches for one file after another, and `found` collects paths in
    // directory order, unsorted.
    struct SearchRequest {
        const std::string& text;
        ExtensionMatcher matcher;
        bool match_content;
        WalkPath walk;
        std::string buffer;
        std::vector<std::string> found;
    };

    // Descends while `dir` stays open, so the walk holds one descriptor per level of depth. Unlike
    // tree_node, it passes over a folder that cannot be opened, since there is nothing to report
    // for it.
    void search_dir(SearchRequest& req, OpenDir& dir, const std::string& path, bool path_valid)
    {
        req.walk.push(dir.id());
        while (dirent* e = dir.next()) {
            if (is_dot(e->d_name))
                continue;
            std::string_view raw(e->d_name);
            bool raw_valid = utf8::is_valid(raw);
            std::string name = raw_valid ? std::string(raw) : utf8::lossy(raw);
            std::string entry_path = join(path, name);
            bool entry_valid = path_valid && raw_valid;
            auto kind = entry_kind(dir.fd(), e);
            if (kind == EntryKind::Directory) {
                if (is_reserved_folder(name))
                    continue;
                auto sub = OpenDir::open_at(dir.fd(), e->d_name);
                if (!sub || req.walk.contains(sub->id()))
                    continue;
                search_dir(req, *sub, entry_path, entry_valid);
                continue;
            }
            // The tests on kind and name come before the content is read, so files that the filter
            // rejects are never opened.
            if (kind != EntryKind::Regular || name == "ke__snaps.json" || !req.matcher.matches(entry_path, entry_valid))
                continue;
            // Without content matching the text plays no part, and the extension filter alone
            // decides.
            if (req.match_content) {
                if (!file_matches(dir.fd(), e->d_name, req.text, req.buffer))
                    continue;
            }
            req.found.push_back(std::move(entry_path));
        }
        req.walk.pop();
    }

    // The quoted form of a path: double quotes around it, backslash escapes inside.
    std::string debug_quoted(std::string_view s)
    {
        std::string out = "\"";
        for (std::size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                // The length is taken from the lead byte. A stray continuation byte gets length 1
                // and so falls to the hexadecimal form below.
                std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                std::string_view seq = s.substr(i, n);
                if (n > 1 && seq.size() == n && utf8::is_valid(seq)) {
                    // C1 controls are escaped like the C0 ones.
                    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(seq[1]) < 0xA0)
                        out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(seq[1]));
                    else
                        out.append(seq);
                    i += n;
                } else {
                    // Moves on by a single byte, so whatever follows a broken lead byte is judged
                    // afresh: FF followed by "a" gives \xFF and then a plain a.
                    out += fmt::format("\\x{:02X}", c);
                    ++i;
                }
                continue;
            }
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
        }
        return out + "\"";
    }

} // namespace

Json FileNode::to_json() const
{
    // Built in place: nested initializer lists would copy every sub-tree once per level.
    Json j(Json::value_t::object);
    auto& members = j.get_ref<Json::object_t&>();
    members.reserve(6);
    members.emplace_back("name", name);
    members.emplace_back("path", path);
    members.emplace_back("key", key);
    // `children` refers into the member just added, so it is filled completely before the next
    // member is appended.
    auto& children = members.emplace_back("links", Json::value_t::array).second.get_ref<Json::array_t&>();
    children.reserve(links.size());
    for (auto& l : links)
        children.push_back(l.to_json());
    members.emplace_back("type", type);
    members.emplace_back("isExpanded", is_expanded);
    return j;
}

namespace {

    // The node's text without escapes: its strings and the fixed part of its members.
    std::size_t text_size_hint(const FileNode& node)
    {
        // The punctuation and member names with "false" come to 70 bytes, so 80 leaves a little
        // room. Escapes are not counted; the result is a size to reserve, not a limit.
        std::size_t size = node.name.size() + node.path.size() + node.key.size() + node.type.size() + 80;
        for (const auto& l : node.links)
            size += text_size_hint(l) + 1;
        return size;
    }

    // Writes the members that to_json builds, in the same order, without building the value first.
    // A member added to one has to be added to the other.
    void write_node(json_text::Bytes& out, const FileNode& node)
    {
        json_text::append_text(out, "{\"name\":");
        json_text::append_string(out, node.name);
        json_text::append_text(out, ",\"path\":");
        json_text::append_string(out, node.path);
        json_text::append_text(out, ",\"key\":");
        json_text::append_string(out, node.key);
        json_text::append_text(out, ",\"links\":[");
        for (std::size_t i = 0; i < node.links.size(); ++i) {
            if (i)
                json_text::append_text(out, ",");
            write_node(out, node.links[i]);
        }
        json_text::append_text(out, "],\"type\":");
        json_text::append_string(out, node.type);
        json_text::append_text(out, ",\"isExpanded\":");
        json_text::append_bool(out, node.is_expanded);
        json_text::append_text(out, "}");
    }

} // namespace

json_text::Bytes FileNode::json_text() const
{
    // Sized once, room for the transport's wrapping included: a reply of megabytes grown by
    // doubling, or copied to be wrapped, is copied over and over.
    json_text::Bytes out;
    out.reserve(text_size_hint(*this) + json_text::kWrapRoom);
    write_node(out, *this);
    return out;
}

// Prepares a matcher for a single path. The walks keep one in their request instead, which spares
// lowering the extensions again for every file.
bool is_extensions_match(std::string_view path, const std::vector<std::string>& extensions,
    const std::optional<std::vector<std::string>>& types)
{
    if (extensions.empty())
        return true;
    return ExtensionMatcher(extensions, types).matches(path, utf8::is_valid(path));
}

// Gives the order sort_links produces, except that it lowers both names on each call; the two have
// to change together.
bool compare_file_nodes(const FileNode& a, const FileNode& b)
{
    bool ad = a.type == "DIR", bd = b.type == "DIR";
    if (ad != bd)
        return ad;
    return to_lower(a.name) < to_lower(b.name);
}

// An empty `file_types` lets every file through. If the directory cannot be opened, the result is
// a root node without children and not an error.
FileNode get_file_tree(const std::string& dir_path, const TextMap& file_types,
    const std::vector<std::string>& expand_preferences, bool allow_all_files, bool hide_empty_dir, bool expand_all)
{
    std::vector<std::string> suffixes, keys;
    for (auto& [key, suffix] : file_types) {
        keys.push_back(key);
        suffixes.push_back(suffix);
    }
    // The keys double as the matcher's types, so the suffix stored under "DIR" does not filter
    // files. The values are matched to the fields by position, so they must follow the order in
    // TreeRequest.
    TreeRequest req { { file_types.begin(), file_types.end() }, ExtensionMatcher(suffixes, keys), expand_preferences,
        allow_all_files, hide_empty_dir, expand_all, {} };
    return tree_node(req, OpenDir::open_at(AT_FDCWD, dir_path.c_str()), dir_path, true, last_component(dir_path));
}

// A directory that cannot be opened gives an empty list, the same as a search without hits.
std::vector<std::string> find_files_with_text(const std::string& dir, const std::string& text,
    const std::vector<std::string>& file_extensions, bool match_content)
{
    SearchRequest req { text, ExtensionMatcher(file_extensions, std::nullopt), match_content, {}, {}, {} };
    if (auto d = OpenDir::open_at(AT_FDCWD, dir.c_str()))
        search_dir(req, *d, dir, utf8::is_valid(dir));
    // A member of a local object is not moved on return by itself; without std::move the whole
    // list would be copied.
    return std::move(req.found);
}

// Same search with the first two arguments the other way round. Both are strings, so the compiler
// would not notice a mix-up.
std::vector<std::string> search_text_in_files(const std::string& text, const std::string& base_path,
    const std::vector<std::string>& file_extensions, bool match_content)
{
    return find_files_with_text(base_path, text, file_extensions, match_content);
}

Result<std::string> save_csv_file(const std::string& content, bool is_sample)
{
    auto downloads = dirs::downloads_dir();
    if (!downloads)
        return make_error("Failed to get downloads directory");
    const std::string base = is_sample ? "Kestrion_sample_test_cases" : "Kestrion_testcases";
    // Held open for all attempts, so each name is tried in the same directory even if the folder
    // is renamed meanwhile.
    int dir = ::open(downloads->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return make_error(fmt::format("Failed to create file: {}", os_error(errno)));
    // Exclusive: a name that exists in any form, a dangling link included, is never written
    // through; the file appears under its name whole.
    atomic_file::Options options;
    options.exclusive = true;
    std::string path;
    atomic_file::Outcome written;
    for (std::int32_t counter = 0;; ++counter) {
        auto name = counter == 0 ? base + ".csv" : fmt::format("{}_{}.csv", base, counter);
        path = join(*downloads, name);
        written = atomic_file::replace_at(dir, name, content, options);
        // Only a name already taken leads to another try: "Kestrion_testcases.csv", then
        // "Kestrion_testcases_1.csv" and so on. Any other error ends the loop at once, and the
        // last test stops before the counter could overflow.
        if (written || written.error().err != EEXIST || counter == INT32_MAX)
            break;
    }
    ::close(dir);
    if (!written) {
        auto what
            = written.error().step == atomic_file::Step::Create ? "Failed to create file" : "Failed to write to file";
        // The error code comes from the stored outcome and not from errno, which the close above
        // may have changed.
        return make_error(fmt::format("{}: {}", what, os_error(written.error().err)));
    }
    return fmt::format("CSV exported successfully to {}", debug_quoted(path));
}

} // namespace kestrion::fileutils
