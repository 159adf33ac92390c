#include "project/function_trie.hpp"

namespace kestrion {

using page_function_utils::PageFunction;

void FunctionTrie::insert(PageFunction function)
{
    FunctionTrie* node = this;
    for (const auto& key : function.steps) {
        auto& next = node->m_children[key];
        if (!next)
            next = std::make_unique<FunctionTrie>();
        node = next.get();
    }
    node->m_functions.push_back(std::move(function));
}

const FunctionTrie* FunctionTrie::child(const std::string& key) const
{
    auto it = m_children.find(key);
    return it == m_children.end() ? nullptr : it->second.get();
}

std::vector<PageFunction> FunctionTrie::matches_steps(
    const std::vector<std::string>& steps, std::size_t start, std::size_t end) const
{
    const FunctionTrie* node = this;
    for (std::size_t pos = start; pos < end; ++pos) {
        node = node->child(steps[pos]);
        if (!node)
            return {};
    }
    return node->m_functions;
}

void FunctionTrie::walk(const std::vector<std::string>& steps, std::size_t start,
    const std::function<void(std::size_t, const std::vector<PageFunction>&)>& emit) const
{
    const FunctionTrie* node = this;
    for (std::size_t pos = start; pos < steps.size(); ++pos) {
        node = node->child(steps[pos]);
        if (!node)
            return;
        if (!node->m_functions.empty())
            emit(pos + 1, node->m_functions);
    }
}

} // namespace kestrion
