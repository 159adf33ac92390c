#pragma once

// Owning wrappers for libgit2 objects: every handle is freed by its own free function.
#include <git2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion::git {

template<typename T, void (*Free)(T*)> struct GitFree {
    void operator()(T* p) const noexcept
    {
        if (p)
            Free(p);
    }
};

template<typename T, void (*Free)(T*)> using Handle = std::unique_ptr<T, GitFree<T, Free>>;

using Repository = Handle<git_repository, git_repository_free>;
using Reference = Handle<git_reference, git_reference_free>;
using Object = Handle<git_object, git_object_free>;
using Commit = Handle<git_commit, git_commit_free>;
using Tree = Handle<git_tree, git_tree_free>;
using TreeEntry = Handle<git_tree_entry, git_tree_entry_free>;
using Blob = Handle<git_blob, git_blob_free>;
using Index = Handle<git_index, git_index_free>;
using Config = Handle<git_config, git_config_free>;
using StatusList = Handle<git_status_list, git_status_list_free>;
using Revwalk = Handle<git_revwalk, git_revwalk_free>;
using BranchIterator = Handle<git_branch_iterator, git_branch_iterator_free>;
using Remote = Handle<git_remote, git_remote_free>;
using AnnotatedCommit = Handle<git_annotated_commit, git_annotated_commit_free>;
using Signature = Handle<git_signature, git_signature_free>;
using ConflictIterator = Handle<git_index_conflict_iterator, git_index_conflict_iterator_free>;

// A git_buf that is disposed of on scope exit.
class Buf {
public:
    Buf() = default;
    ~Buf() { git_buf_dispose(&m_buf); }
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    git_buf* get() { return &m_buf; }
    std::string_view view() const { return m_buf.ptr ? std::string_view(m_buf.ptr, m_buf.size) : std::string_view(); }

private:
    git_buf m_buf = GIT_BUF_INIT;
};

// A git_strarray filled by libgit2 (e.g. remote names), disposed of on scope exit.
class OwnedStrArray {
public:
    OwnedStrArray() = default;
    ~OwnedStrArray() { git_strarray_dispose(&m_arr); }
    OwnedStrArray(const OwnedStrArray&) = delete;
    OwnedStrArray& operator=(const OwnedStrArray&) = delete;
    git_strarray* get() { return &m_arr; }
    std::size_t size() const { return m_arr.count; }
    const char* operator[](std::size_t i) const { return m_arr.strings[i]; }

private:
    git_strarray m_arr { nullptr, 0 };
};

// A git_strarray view over strings we own, for pathspecs and refspecs.
class StrArray {
public:
    explicit StrArray(std::vector<std::string> items)
        : m_items(std::move(items))
    {
        for (auto& s : m_items)
            m_ptrs.push_back(s.data());
        m_arr.strings = m_ptrs.data();
        m_arr.count = m_ptrs.size();
    }
    StrArray(const StrArray&) = delete;
    StrArray& operator=(const StrArray&) = delete;
    git_strarray* get() { return &m_arr; }

private:
    std::vector<std::string> m_items;
    std::vector<char*> m_ptrs;
    git_strarray m_arr { nullptr, 0 };
};

// libgit2 wants one global init per process; this keeps it for the process's lifetime.
void ensure_libgit2();

} // namespace kestrion::git
