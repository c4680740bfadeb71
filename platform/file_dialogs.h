#pragma once
// Native file dialogs through GTK 3. Without a display every dialog returns nothing.
#include "editor/app/services.h"

namespace rw {

class GtkDialogService : public DialogService {
public:
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir) override;
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir, const std::string& file_name) override;
    std::optional<std::string> pick_folder(const std::string& title, const std::string& start_dir) override;
};

// The process locale for GTK's file names, with "C" numbers so that number texts parse the same
// everywhere. Call once at start, before anything reads or prints numbers.
void set_process_locale();

}  // namespace rw
