#pragma once

#include "project/page_function_utils.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrion {

// Prefix tree of page functions keyed by their step keys; a function sits at the node its
// whole step list leads to, in insertion order. Keys are interned and the children of every
// node live in one edge table, so a node costs no container of its own.
class FunctionTrie {
public:
    using KeyId = std::int64_t; // -1: a key no function uses

    FunctionTrie();

    void insert(page_function_utils::PageFunction function);

    // Functions whose whole step list equals steps[start, end); the root's list when start >= end.
    std::vector<page_function_utils::PageFunction> matches_steps(
        const std::vector<std::string>& steps, std::size_t start, std::size_t end) const;

    std::vector<KeyId> key_ids(const std::vector<std::string>& steps) const;

    // One walk from the root along keys[start, ...): calls `emit(end, functions)` for every
    // node with functions, end ascending; those functions match keys[start, end).
    void walk(const std::vector<KeyId>& keys, std::size_t start,
        const std::function<void(std::size_t, const std::vector<page_function_utils::PageFunction>&)>& emit) const;

private:
    static std::uint64_t edge(std::uint32_t node, KeyId key)
    {
        return (static_cast<std::uint64_t>(node) << 32) | static_cast<std::uint32_t>(key);
    }
    // The child of `node` under `key`, or 0 (the root is never a child).
    std::uint32_t child(std::uint32_t node, KeyId key) const;

    std::vector<std::vector<page_function_utils::PageFunction>> m_functions; // per node; 0 is the root
    std::unordered_map<std::string, KeyId> m_keys;
    std::unordered_map<std::uint64_t, std::uint32_t> m_edges;
};

} // namespace kestrion
