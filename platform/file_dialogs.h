#pragma once
// Native file dialogs through GTK 3. Without a display every dialog returns nothing.
#include <optional>
#include <string>
#include <vector>

namespace rw {

struct FileFilter {
    std::string name;                     // shown in the dialog
    std::vector<std::string> extensions;  // without the dot
};

// Each returns none when the user cancels or no dialog can be shown.
std::optional<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                            const std::string& start_dir);
std::optional<std::string> save_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                            const std::string& start_dir, const std::string& file_name);
std::optional<std::string> pick_folder_dialog(const std::string& title, const std::string& start_dir);

// The process locale for GTK's file names, with "C" numbers so that number texts parse the same
// everywhere. Call once at start, before anything reads or prints numbers.
void set_process_locale();

}  // namespace rw
