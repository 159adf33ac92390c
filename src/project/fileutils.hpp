#pragma once

// The project's file services: the explorer's tree, the text search, the CSV export and the
// execute bit of installed companion programs.
#include "support/expected.hpp"
#include "support/file_mode.hpp"
#include "support/json.hpp"
#include "support/json_text.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion::fileutils {

struct FileNode {
    std::string name;
    std::string path;
    std::string key;
    std::vector<FileNode> links;
    std::string type;
    bool is_expanded = false;

    Json to_json() const;
    // The same JSON as to_json gives, written as text without building the values.
    json_text::Bytes json_text() const;
};

// fileTypes: kind key to file-name suffix, in the order received.
FileNode get_file_tree(const std::string& dir_path, const TextMap& file_types,
    const std::vector<std::string>& expand_preferences, bool allow_all_files, bool hide_empty_dir, bool expand_all);

// Case-insensitive suffix filter; an empty list matches every path, invalid UTF-8 none.
// With `types`, the extension at a position whose type is "DIR" is passed over.
bool is_extensions_match(std::string_view path, const std::vector<std::string>& extensions,
    const std::optional<std::vector<std::string>>& types = std::nullopt);

// Directories first, then by lower-cased name.
bool compare_file_nodes(const FileNode& a, const FileNode& b);

std::vector<std::string> find_files_with_text(const std::string& dir, const std::string& text,
    const std::vector<std::string>& file_extensions, bool match_content);
std::vector<std::string> search_text_in_files(const std::string& text, const std::string& base_path,
    const std::vector<std::string>& file_extensions, bool match_content);

// Writes a new CSV file in the downloads folder; the success text or the failure text.
Result<std::string> save_csv_file(const std::string& content, bool is_sample);

// Sets the file's permission bits to 0755; the file-system error when that fails.
using kestrion::set_execute_permissions;

} // namespace kestrion::fileutils
