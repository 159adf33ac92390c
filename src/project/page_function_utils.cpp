/*
 * Finds the page functions whose steps occur as a run in a test's step keys. Pages are read from a
 * given list or a directory walk, caret blocks are cut out of them, and each line becomes a step
 * key or the full name of a called function. The Reducer then replaces calls by the callee's steps
 * until only plain keys remain, dropping what can't be resolved or grows longer than the test.
 * What is left goes into a trie that is walked from each test step. Unreadable pages and rejected
 * blocks are skipped without an error.
 */
#include "project/page_function_utils.hpp"

#include "project/function_trie.hpp"
#include "support/utf8.hpp"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace kestrion::page_function_utils {

namespace fs = std::filesystem;

namespace {

    // A pattern that fails to compile is noticed through ok() alone; RE2 writes nothing to the
    // log.
    RE2::Options pattern_options()
    {
        RE2::Options options;
        options.set_log_errors(false);
        return options;
    }

    // Caret pairs around a body that holds no caret except inside "^!^".
    const RE2& block_pattern()
    {
        // Both newlines belong to the match, so the opening carets must follow a line break and
        // the closing ones must be followed by one. The first group is the body.
        static const RE2 re(R"(\n\^\^((?:[^\^]|\^(!\^))*)\^\^\n)", pattern_options());
        return re;
    }

    const RE2& variable_pattern()
    {
        // The match is greedy and runs from the first "::" to the last one on the line, so "a
        // ::x:: b ::y:: c" loses the b as well.
        static const RE2 re(R"(::.*::)", pattern_options());
        return re;
    }

    const RE2& name_noise_pattern()
    {
        // Brackets are matched as shortly as possible: "(a) b (c)" keeps its b, unlike text
        // between double colons.
        static const RE2 re(R"((\(.*?\))|(::.*::))", pattern_options());
        return re;
    }

    // The code points with the Unicode White_Space property, which go well beyond the ASCII ones.
    bool is_white_space(char32_t c)
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    // Decodes the code point starting at `pos`; `len` gets its byte length (1 for a bad byte).
    char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& len)
    {
        auto b = static_cast<unsigned char>(s[pos]);
        // The leading bits of the first byte give the length; a continuation byte or an invalid
        // lead gives 0.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text also counts as one bad byte, so the caller
        // never steps past the end.
        if (n == 0 || pos + n > s.size()) {
            len = 1;
            return 0xFFFD;
        }
        len = n;
        if (n == 1)
            return b;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. C2 A0 gives 2, then 2 * 64 + 0x20 = 0xA0, the no-break space.
        char32_t c = b & (0x7F >> n);
        for (std::size_t i = 1; i < n; ++i)
            c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
        return c;
    }

    // Works from left to right without looking at inserted text again, so a replacement can't be
    // replaced in turn.
    void replace_all(std::string& s, std::string_view from, std::string_view to)
    {
        // An empty text is found at every position without moving on, so the loop would not end.
        // An empty project path gets here.
        if (from.empty())
            return;
        std::string out;
        std::size_t pos = 0;
        while (true) {
            auto hit = s.find(from, pos);
            if (hit == std::string::npos)
                break;
            out.append(s, pos, hit - pos);
            out.append(to);
            pos = hit + from.size();
        }
        // Any hit moves pos past zero, so zero means that nothing was found and the string can
        // stay.
        if (pos == 0)
            return;
        out.append(s, pos);
        s = std::move(out);
    }

    std::string_view before_first(std::string_view s, char c)
    {
        auto pos = s.find(c);
        return pos == std::string_view::npos ? s : s.substr(0, pos);
    }

    bool ends_with_any(std::string_view s, std::string_view a, std::string_view b)
    {
        return s.ends_with(a) || s.ends_with(b);
    }

    // Device and inode together identify a directory whatever path or link led to it.
    struct DirId {
        dev_t dev;
        ino_t ino;
        bool operator==(const DirId&) const = default;
    };

    // The walk follows links; the chain of directories being walked stops a link cycle.
    void walk_pages(const fs::path& dir, std::string_view suffix_a, std::string_view suffix_b,
        std::vector<std::string>& paths, std::vector<DirId>& chain)
    {
        struct stat st { };
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        DirId id { st.st_dev, st.st_ino };
        // Only the directories above this one are compared, so a directory reached through two
        // separate links is walked twice, while a link back to a parent ends here.
        if (std::find(chain.begin(), chain.end(), id) != chain.end())
            return;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec)
            return;
        chain.push_back(id);
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const fs::path& path = it->path();
            std::error_code kind_ec;
            // Tested before the suffix, so a directory named like a page is entered and not listed
            // as a file.
            if (fs::is_directory(path, kind_ec)) {
                walk_pages(path, suffix_a, suffix_b, paths, chain);
                continue;
            }
            const std::string& text = path.native();
            // Paths end up as text in the JSON answer, so one that isn't valid UTF-8 is left out.
            if (utf8::is_valid(text) && ends_with_any(text, suffix_a, suffix_b))
                paths.push_back(text);
        }
        // Must undo the push above, or a sibling link to this directory would be taken for a
        // cycle.
        chain.pop_back();
    }

    std::optional<std::string> read_utf8_file(const std::string& path)
    {
        std::error_code ec;
        // Opening a directory as a stream can succeed on some platforms, so it is ruled out first.
        if (fs::is_directory(path, ec))
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad() || !utf8::is_valid(text))
            return std::nullopt;
        return text;
    }

    // Counts a last line without a newline: "a\nb" has two lines, an empty text none.
    std::size_t line_count(std::string_view text)
    {
        return text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    }

} // namespace

Json to_json(const SearchedFunction& found)
{
    Json j = Json::object();
    j["startIdx"] = found.start_idx;
    j["endIdx"] = found.end_idx;
    j["funcName"] = found.func_name;
    j["filepath"] = found.filepath;
    j["dependencies"] = found.dependencies;
    return j;
}

Json to_json(const std::vector<SearchedFunction>& found)
{
    Json list = Json::array();
    for (const auto& f : found)
        list.push_back(to_json(f));
    return list;
}

// Removes whole code points, not bytes, from both ends. The result points into the input and must
// not outlive it.
std::string_view trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = 0;
        if (!is_white_space(decode_at(text, begin, len)))
            break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        // Goes back over at most three continuation bytes, since a UTF-8 sequence has four bytes
        // at most.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t len = 0;
        char32_t c = decode_at(text, start, len);
        // If the decoded length doesn't reach exactly to the end, the tail is malformed and is
        // kept as text.
        if (start + len != end || !is_white_space(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// ---- Line patterns ----

struct LinePatterns::Impl {
    // Runs parallel to patterns: the same index means the same entry, in the order of the map
    // given.
    std::vector<std::string> keys;
    std::vector<std::unique_ptr<RE2>> patterns; // null where the pattern does not compile
    std::unique_ptr<RE2::Set> set; // all compiled patterns, for one pass per line
    // Maps an index in the set to one in keys. They differ once a pattern fails: with the second
    // of three broken, set indexes 0 and 1 stand for entries 0 and 2.
    std::vector<std::size_t> set_to_entry;
};

LinePatterns::LinePatterns(const TextMap& patterns)
    : m_impl(std::make_unique<Impl>())
{
    auto options = pattern_options();
    RE2::Options set_options = options;
    set_options.set_max_mem(64 << 20);
    auto set = std::make_unique<RE2::Set>(set_options, RE2::UNANCHORED);
    bool set_ok = true;
    for (const auto& [key, text] : patterns) {
        auto re = std::make_unique<RE2>(text, options);
        if (!re->ok())
            re.reset();
        else if (set_ok) {
            // A set lacking one good pattern would miss its lines, so a single failed Add gives up
            // the set and key_of falls back to the separate patterns.
            if (set->Add(text, nullptr) < 0)
                set_ok = false;
            else
                m_impl->set_to_entry.push_back(m_impl->keys.size());
        }
        // A broken pattern still gets its key and a null, which keeps both lists aligned.
        m_impl->keys.push_back(key);
        m_impl->patterns.push_back(std::move(re));
    }
    // A set can be matched only after Compile. If that fails, the member stays null and the
    // fallback is used.
    if (set_ok && !m_impl->set_to_entry.empty() && set->Compile())
        m_impl->set = std::move(set);
}

// Defined here because Impl is a complete type only in this place.
LinePatterns::~LinePatterns() = default;

// Patterns may match anywhere in the trimmed line, and the earliest entry that matches wins. No
// match gives no value.
std::optional<std::string> LinePatterns::key_of(std::string_view line) const
{
    auto text = trim(line);
    re2::StringPiece piece(text.data(), text.size());
    if (m_impl->set) {
        std::vector<int> hits;
        RE2::Set::ErrorInfo info {};
        bool any = m_impl->set->Match(piece, &hits, &info);
        if (info.kind == RE2::Set::kNoError) {
            if (!any)
                return std::nullopt;
            // The smallest index is the earliest pattern, so the set gives the same answer as the
            // loop below.
            int first = *std::min_element(hits.begin(), hits.end());
            return m_impl->keys[m_impl->set_to_entry[static_cast<std::size_t>(first)]];
        }
        // The set ran out of memory on this line: try the patterns one by one.
    }
    for (std::size_t i = 0; i < m_impl->keys.size(); ++i) {
        const auto& re = m_impl->patterns[i];
        if (re && RE2::PartialMatch(piece, *re))
            return m_impl->keys[i];
    }
    return std::nullopt;
}

std::optional<std::string> get_line_key(std::string_view line, const LinePatterns& patterns)
{
    return patterns.key_of(line);
}

// ---- Reading ----

std::string get_function_name(std::string_view page_path, std::string_view proj_path, std::string_view line)
{
    // A line with ">" already holds a full name, and the page path is not used. "auth > __login__
    // (x) [y]" loses the underscores, then all from the first bracket on, and gives "auth >
    // login".
    if (line.find('>') != std::string_view::npos) {
        std::string text(line);
        replace_all(text, "__", "");
        std::string_view head = before_first(before_first(text, '('), '[');
        return std::string(trim(head));
    }
    // Builds the name from the path. With project "/p", page "/p/page/auth/login.page.vqmx" and
    // line "submit [a]", the steps give "/page/auth/login/", then "auth/login/", then "auth >
    // login > submit".
    std::string name(page_path);
    replace_all(name, proj_path, "");
    name += "/";
    for (std::string_view suffix : { ".mpage.vqmx", ".mcomponent.vqmx", ".page.vqmx", ".component.vqmx" })
        replace_all(name, suffix, "");
    // Only the first "page" goes, so the suffixes must be removed before it and later folders may
    // contain the word.
    if (auto pos = name.find("page"); pos != std::string::npos)
        name.erase(pos, 4);
    name.erase(0, name.find_first_not_of('/'));
    replace_all(name, "/", " > ");
    name += before_first(line, '[');
    RE2::GlobalReplace(&name, name_noise_pattern(), "");
    replace_all(name, "__", "");
    return std::string(trim(name));
}

std::optional<PageFunction> parse_function_block(
    const std::string& page_path, const std::string& proj_path, const LinePatterns& patterns, std::string_view block)
{
    // The first line names the function and the rest are its steps. One line that matches no
    // pattern rejects the whole block, since a function with a gap in its steps could match
    // wrongly.
    PageFunction fn;
    fn.file_path = page_path;
    std::size_t pos = 0;
    bool header = true;
    while (true) {
        auto nl = block.find('\n', pos);
        std::string_view line = block.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (header) {
            fn.name = get_function_name(page_path, proj_path, line);
            header = false;
        } else {
            auto key = patterns.key_of(line);
            if (!key)
                return std::nullopt;
            if (*key == "function") {
                std::string call(trim(line));
                // Variables are removed before the name is formed, so a call gives the same text
                // as the callee's own header and can be looked up by it.
                RE2::GlobalReplace(&call, variable_pattern(), "");
                std::string callee = get_function_name(page_path, proj_path, call);
                replace_all(callee, "__", "");
                std::string name(trim(callee));
                if (!name.empty()) {
                    // The full name stands as a placeholder among the steps until the Reducer
                    // expands it. A function called twice is listed twice in the dependencies.
                    fn.steps.push_back(name);
                    fn.dependencies.push_back(std::move(name));
                }
            } else if (*key != "comments") {
                // Other keys are steps as they are; comment lines are accepted but add none.
                fn.steps.push_back(std::move(*key));
            }
        }
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return fn;
}

void get_functions_from_page(
    const std::string& page_path, const std::string& proj_path, FunctionMap& functions, const LinePatterns& patterns)
{
    auto text = read_utf8_file(page_path);
    if (!text)
        return;
    re2::StringPiece input(*text);
    re2::StringPiece body;
    // Each match moves the input past its closing newline, so the next block needs a newline of
    // its own.
    while (RE2::FindAndConsume(&input, block_pattern(), &body)) {
        auto block = trim(std::string_view(body.data(), body.size()));
        // The header counts, so a block has at most 19 lines below it. Blank lines at either end
        // are trimmed first.
        if (line_count(block) > 20)
            continue;
        if (auto fn = parse_function_block(page_path, proj_path, patterns, block)) {
            // Copied first, because the function holding the name is moved in the same call. A
            // later block of the same name replaces the earlier one.
            std::string name = fn->name;
            functions.insert_or_assign(std::move(name), std::move(*fn));
        }
    }
}

void read_functions_from_page(
    const std::string& page_path, const std::string& proj_path, FunctionMap& functions, const LinePatterns& patterns)
{
    get_functions_from_page(page_path, proj_path, functions, patterns);
}

void get_page_paths(const fs::path& dir, const std::string& test_case_type, std::vector<std::string>& paths)
{
    // Any type other than exactly "mobile" looks for the plain page and component suffixes.
    bool mobile = test_case_type == "mobile";
    std::vector<DirId> chain;
    walk_pages(
        dir, mobile ? ".mpage.vqmx" : ".page.vqmx", mobile ? ".mcomponent.vqmx" : ".component.vqmx", paths, chain);
}

FunctionMap read_functions(const std::string& proj_path, const TextMap& syntax_patterns,
    const std::string& test_case_type, const std::optional<std::vector<std::string>>& pages)
{
    FunctionMap functions;
    std::vector<std::string> walked;
    // A given list is used as it is, so an empty one reads no page at all and does not start a
    // walk.
    if (!pages)
        get_page_paths(fs::path(proj_path) / "page", test_case_type, walked);
    const auto& list = pages ? *pages : walked;
    // Compiled once and shared by all pages.
    LinePatterns patterns(syntax_patterns);
    for (const auto& page : list)
        read_functions_from_page(page, proj_path, functions, patterns);
    return functions;
}

// ---- Reduction ----

Reducer::Reducer(const FunctionMap& all, std::size_t max_steps)
    : m_all(all)
    , m_max_steps(max_steps)
{
}

// The chain holds the functions still being expanded, each waiting on the one after it, so a
// failure at its end rules out all of them.
void Reducer::abandon(const std::vector<const PageFunction*>& chain)
{
    for (const auto* fn : chain)
        m_unmatchable.insert(fn->name);
}

// Depth-first, left-to-right expansion with an explicit stack, so a long call chain cannot
// exhaust the thread's stack. Every caller of an abandoned function is abandoned with it.
void Reducer::reduce_fn(const PageFunction& function)
{
    // A function ends up in one of the two collections, so its expansion is done once however many
    // callers it has.
    if (m_reduced.contains(function.name) || m_unmatchable.contains(function.name))
        return;
    struct Frame {
        const PageFunction* fn;
        // Index of the step to handle next. It stays on a call while the callee is expanded above
        // this frame.
        std::size_t next = 0;
        std::vector<std::string> steps;
    };
    std::vector<Frame> frames;
    std::vector<const PageFunction*> chain;
    // The views point at names held by the functions themselves, not by the frames, so they stay
    // valid when the frames move.
    std::unordered_set<std::string_view> on_stack;
    auto push = [&](const PageFunction& fn) {
        frames.push_back(Frame { &fn, 0, {} });
        chain.push_back(&fn);
        on_stack.insert(fn.name);
    };
    auto append = [&](Frame& frame, const std::vector<std::string>& steps) {
        // A function longer than the limit can't match. Checking before the insertion also keeps
        // nested calls from growing the list without bound.
        if (frame.steps.size() + steps.size() > m_max_steps)
            return false;
        frame.steps.insert(frame.steps.end(), steps.begin(), steps.end());
        return true;
    };
    push(function);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const auto& steps = frame.fn->steps;
        if (frame.next == steps.size()) {
            // This refers to the function outside the stack, so it is still usable after the frame
            // is popped. The gathered steps must be moved out before that.
            const PageFunction& done = *frame.fn;
            PageFunction reduced { done.name, std::move(frame.steps), done.file_path, done.dependencies };
            on_stack.erase(done.name);
            chain.pop_back();
            frames.pop_back();
            auto [it, inserted] = m_reduced.emplace(done.name, std::move(reduced));
            (void)inserted;
            if (frames.empty())
                return;
            Frame& caller = frames.back();
            // With "p > a" = x, "p > b" and "p > b" = y, z, the caller becomes x, y, z. At a limit
            // of 2 the caller is abandoned here, while "p > b" stays reduced.
            if (!append(caller, it->second.steps)) {
                abandon(chain);
                return;
            }
            ++caller.next;
            continue;
        }
        const std::string& step = steps[frame.next];
        // Names of functions contain ">", so a step without it is a plain key and is copied.
        if (step.find('>') == std::string::npos) {
            if (frame.steps.size() + 1 > m_max_steps) {
                abandon(chain);
                return;
            }
            frame.steps.push_back(step);
            ++frame.next;
            continue;
        }
        // Already expanded for another caller, so its steps are taken over without a new frame.
        if (auto it = m_reduced.find(step); it != m_reduced.end()) {
            if (!append(frame, it->second.steps)) {
                abandon(chain);
                return;
            }
            ++frame.next;
            continue;
        }
        auto callee = m_all.find(step);
        // A call back into the open chain would never end, and a known failure or an undefined
        // function leaves a step that can't be resolved.
        if (on_stack.contains(step) || m_unmatchable.contains(step) || callee == m_all.end()) {
            abandon(chain);
            return;
        }
        // Growing the vector can move the frames and leave the frame reference dangling, so
        // nothing may use it after this.
        push(callee->second);
    }
}

FunctionMap reduce_all_fns(const FunctionMap& all, std::size_t max_steps)
{
    Reducer reducer(all, max_steps);
    for (const auto& [name, fn] : all)
        reducer.reduce_fn(fn);
    return reducer.take();
}

// ---- Search ----

std::vector<SearchedFunction> find_candidates(FunctionMap reduced, const std::vector<std::string>& test_steps)
{
    // A function can only match if each of its keys, and each pair of neighbouring keys, occurs
    // in the test steps; filing only those keeps the tree small without changing the answer.
    std::unordered_map<std::string_view, std::uint32_t> test_keys;
    std::vector<std::uint32_t> ids;
    ids.reserve(test_steps.size());
    // A repeated key keeps its first number: the steps a, b, a give 0, 1, 0.
    for (const auto& step : test_steps)
        ids.push_back(test_keys.try_emplace(step, static_cast<std::uint32_t>(test_keys.size())).first->second);
    std::unordered_set<std::uint64_t> neighbours;
    for (std::size_t i = 1; i < ids.size(); ++i)
        neighbours.insert((static_cast<std::uint64_t>(ids[i - 1]) << 32) | ids[i]);
    auto could_match = [&](const PageFunction& fn) {
        if (fn.steps.empty() || fn.steps.size() > test_steps.size())
            return false;
        std::optional<std::uint32_t> previous;
        for (const auto& step : fn.steps) {
            auto it = test_keys.find(step);
            if (it == test_keys.end())
                return false;
            // With the test a, b, a the pairs are ab and ba, so a function b, b is refused
            // although both its keys occur. Passing is necessary but not sufficient; the trie
            // decides.
            if (previous && !neighbours.contains((static_cast<std::uint64_t>(*previous) << 32) | it->second))
                return false;
            previous = it->second;
        }
        return true;
    };
    FunctionTrie trie;
    for (auto& [name, fn] : reduced)
        if (could_match(fn))
            trie.insert(std::move(fn));
    // Taken after the insertions, when the trie holds the functions it is going to be searched
    // for.
    auto keys = trie.key_ids(test_steps);
    std::vector<SearchedFunction> found;
    for (std::size_t start = 0; start < keys.size(); ++start) {
        trie.walk(keys, start, [&](std::size_t end, const std::vector<PageFunction>& fns) {
            // Positions go out counted from 1, so start 0 becomes 1. One run can yield several
            // functions with the same steps.
            for (const auto& fn : fns)
                found.push_back(SearchedFunction { start + 1, end + 1, fn.name, fn.file_path, fn.dependencies });
        });
    }
    return found;
}

std::vector<SearchedFunction> candidate_fns(const std::string& proj_path, const std::vector<std::string>& test_steps,
    const TextMap& syntax_patterns, const std::string& test_case_type,
    const std::optional<std::vector<std::string>>& pages)
{
    // Without steps nothing can match, so no page is read.
    if (test_steps.empty())
        return {};
    auto all = read_functions(proj_path, syntax_patterns, test_case_type, pages);
    // The number of test steps is the limit for expansion, as a longer function can't fit into the
    // test.
    return find_candidates(reduce_all_fns(all, test_steps.size()), test_steps);
}

Json get_candidate_fns(std::string proj_path, std::vector<std::string> test_steps, TextMap syntax_patterns,
    std::string test_case_type, std::optional<std::vector<std::string>> pages)
{
    // The worker owns its inputs and leaves its answer here; it is read only after the join.
    std::optional<Json> answer;
    // Starting a thread can throw when the system has none to give; that too answers with an empty
    // array.
    try {
        std::thread worker([&answer, proj_path = std::move(proj_path), test_steps = std::move(test_steps),
                               syntax_patterns = std::move(syntax_patterns), test_case_type = std::move(test_case_type),
                               pages = std::move(pages)] {
            // An exception leaving a thread's function would end the whole process, so it must be
            // caught inside the worker.
            try {
                answer = to_json(candidate_fns(proj_path, test_steps, syntax_patterns, test_case_type, pages));
            } catch (...) {
                // A failed search answers like one that found nothing.
            }
        });
        // The caller waits here. The join must come before the answer is read and before the
        // thread object is destroyed, as destroying a joinable thread ends the process.
        worker.join();
    } catch (...) {
        return Json::array();
    }
    return answer ? std::move(*answer) : Json::array();
}

} // namespace kestrion::page_function_utils
