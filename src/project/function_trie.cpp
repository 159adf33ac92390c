/*
 * Inserting turns each step string into an integer id and follows or creates one edge per step,
 * while lookups only read these tables. Node 0 is both the root and the answer for a missing
 * child, so both lookups stop on it. Ids from key_ids feed walk and outlive later inserts, but a
 * -1 taken earlier stays a miss even if its key is added since.
 */
#include "project/function_trie.hpp"

namespace kestrion {

using page_function_utils::PageFunction;

FunctionTrie::FunctionTrie()
    : m_functions(1)
{
}

void FunctionTrie::insert(PageFunction function)
{
    std::uint32_t node = 0;
    for (const auto& step : function.steps) {
        auto [key, new_key] = m_keys.try_emplace(step, static_cast<KeyId>(m_keys.size()));
        (void)new_key;
        auto [it, added] = m_edges.try_emplace(edge(node, key->second), 0);
        if (added) {
            // The size before emplace_back is the new node's index: in an empty trie, steps a, b
            // make nodes 1 and 2.
            it->second = static_cast<std::uint32_t>(m_functions.size());
            m_functions.emplace_back();
        }
        node = it->second;
    }
    m_functions[node].push_back(std::move(function));
}

std::uint32_t FunctionTrie::child(std::uint32_t node, KeyId key) const
{
    // Cast to 32 bits in edge(), -1 would become 0xFFFFFFFF, a possible real id.
    if (key < 0)
        return 0;
    auto it = m_edges.find(edge(node, key));
    return it == m_edges.end() ? 0 : it->second;
}

std::vector<FunctionTrie::KeyId> FunctionTrie::key_ids(const std::vector<std::string>& steps) const
{
    std::vector<KeyId> ids;
    ids.reserve(steps.size());
    for (const auto& step : steps) {
        auto it = m_keys.find(step);
        ids.push_back(it == m_keys.end() ? -1 : it->second);
    }
    return ids;
}

std::vector<PageFunction> FunctionTrie::matches_steps(
    const std::vector<std::string>& steps, std::size_t start, std::size_t end) const
{
    std::uint32_t node = 0;
    for (std::size_t pos = start; pos < end; ++pos) {
        auto key = m_keys.find(steps[pos]);
        node = key == m_keys.end() ? 0 : child(node, key->second);
        // Going on from 0 would restart at the root and match only the remaining steps.
        if (node == 0)
            return {};
    }
    return m_functions[node];
}

void FunctionTrie::walk(const std::vector<KeyId>& keys, std::size_t start,
    const std::function<void(std::size_t, const std::vector<PageFunction>&)>& emit) const
{
    std::uint32_t node = 0;
    for (std::size_t pos = start; pos < keys.size(); ++pos) {
        node = child(node, keys[pos]);
        if (node == 0)
            return;
        if (!m_functions[node].empty())
            emit(pos + 1, m_functions[node]);
    }
}

} // namespace kestrion
