#pragma once

#include "project/page_function_utils.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrion {

// Prefix tree of page functions keyed by their step keys; a function sits at the node its
// whole step list leads to, in insertion order.
class FunctionTrie {
public:
    FunctionTrie() = default;

    void insert(page_function_utils::PageFunction function);

    // Functions whose whole step list equals steps[start, end); the root's list when start >= end.
    std::vector<page_function_utils::PageFunction> matches_steps(
        const std::vector<std::string>& steps, std::size_t start, std::size_t end) const;

    // One walk from the root along steps[start, ...): calls `emit(end, functions)` for every
    // non-empty node reached, end ascending, where the node's functions match steps[start, end).
    void walk(const std::vector<std::string>& steps, std::size_t start,
        const std::function<void(std::size_t, const std::vector<page_function_utils::PageFunction>&)>& emit)
        const;

private:
    const FunctionTrie* child(const std::string& key) const;

    std::vector<page_function_utils::PageFunction> m_functions;
    std::unordered_map<std::string, std::unique_ptr<FunctionTrie>> m_children;
};

} // namespace kestrion
