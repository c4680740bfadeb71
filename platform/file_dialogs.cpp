/*
 * Shows GTK file choosers for opening, saving and picking a folder, and hands back the chosen
 * path. Each public dialog function first asks gtk_ready, then builds its chooser, adds filters
 * where it takes them, and passes the widget to run, which shows it, reads the answer and destroys
 * it. GTK start-up and the process locale are tied together: the locale is set again once GTK has
 * been initialised.
 */
#include "platform/file_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <clocale>

namespace rw {

// The order matters: LC_ALL sets every category, numbers included, so LC_NUMERIC has to be put
// back to "C" afterwards.
void set_process_locale() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

// GTK is started on the first dialog only; without a display it never starts and every dialog
// returns nothing.
bool gtk_ready() {
    // The static runs the lambda once and keeps its result, so a failed start is remembered and
    // not tried again by later dialogs.
    static const bool ready = [] {
        // Must come before gtk_init_check, which would otherwise set the locale itself.
        gtk_disable_setlocale();
        const bool ok = gtk_init_check(nullptr, nullptr);
        set_process_locale();
        return ok;
    }();
    return ready;
}

// Handles the events already waiting and returns as soon as none are left.
void pump() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// "*.json" matching JSON, json and Json alike, as users of other systems expect.
std::string case_free_pattern(const std::string& extension) {
    // Each letter becomes a bracket pair and other characters are copied: "mp3" gives
    // "*.[mM][pP]3".
    std::string pattern = "*.";
    for (char c : extension) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += char(std::tolower(u));
            pattern += char(std::toupper(u));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkWidget* dialog, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) {
        // The new filter starts with a floating reference that the chooser takes over, so it is
        // not released here.
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& e : f.extensions) {
            // Through case_free_pattern this would become "*.*" and hide names without a dot.
            if (e == "*")
                gtk_file_filter_add_pattern(filter, "*");
            else
                gtk_file_filter_add_pattern(filter, case_free_pattern(e).c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
}

// Takes over the dialog and destroys it on either answer, so callers must not touch the widget
// afterwards.
std::optional<std::string> run(GtkWidget* dialog, const std::string& start_dir) {
    if (!start_dir.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_dir.c_str());
    std::optional<std::string> chosen;
    // Escape and the window's close button answer GTK_RESPONSE_DELETE_EVENT: a cancel.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // GTK returns null when the choice has no local path; the result then stays empty, as for
        // a cancel.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    // Lets the destroyed window leave the screen before the caller goes on.
    pump();
    return chosen;
}

}  // namespace

std::optional<std::string> open_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                            const std::string& start_dir) {
    if (!gtk_ready()) return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Abbrechen",
                                                    GTK_RESPONSE_CANCEL, "_Öffnen", GTK_RESPONSE_ACCEPT, nullptr);
    add_filters(dialog, filters);
    return run(dialog, start_dir);
}

std::optional<std::string> save_file_dialog(const std::string& title, const std::vector<FileFilter>& filters,
                                            const std::string& start_dir, const std::string& file_name) {
    if (!gtk_ready()) return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Abbrechen",
                                                    GTK_RESPONSE_CANCEL, "_Speichern", GTK_RESPONSE_ACCEPT, nullptr);
    // GTK asks before accepting the name of an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    add_filters(dialog, filters);
    if (!file_name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), file_name.c_str());
    return run(dialog, start_dir);
}

std::optional<std::string> pick_folder_dialog(const std::string& title, const std::string& start_dir) {
    if (!gtk_ready()) return std::nullopt;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    "_Abbrechen", GTK_RESPONSE_CANCEL, "_Auswählen",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    return run(dialog, start_dir);
}

}  // namespace rw
