// The selected event definition: name, values, sound and its test, deletion.
#include <imgui.h>

#include <climits>

#include "editor/app/checks.h"
#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

// e must be a valid event index. The name is committed on its own, since it has to be checked
// against the others; the remaining fields are edited in a copy and written back together.
void event_section(EditorApp& app, size_t e) {
    set_probe_section("event");
    ImGui::PushID("event_section");
    ImGui::Separator();
    strong_text("Event");

    // Events are kept by name in the file: a taken name is refused rather than silently merged.
    std::string name;
    // The event's own index is skipped, and an unchanged name never gets as far as the check.
    if (commit_text_field("##event_name", app.document.events[e].name, name) && name != app.document.events[e].name &&
        accept_rename(app, name, [&](const std::string& t) {
            for (size_t i = 0; i < app.document.events.size(); ++i)
                if (i != e && app.document.events[i].name == t) return true;
            return false;
        }))
        edit_document(app, true, Rebuild::Yes, [&] { app.document.events[e].name = name; });

    EventData ev = app.document.events[e];
    bool changed = false;
    ImGui::TextUnformatted("int");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    changed |= int_field("##int", ev.int_, 0.25f, INT32_MIN, INT32_MAX);
    probe_last_item("int");
    ImGui::SameLine();
    ImGui::TextUnformatted("float");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    changed |= number_field("##float", ev.float_, 0.1f);
    probe_last_item("float");

    ImGui::TextUnformatted("string");
    ImGui::SameLine();
    changed |= text_field("##string", ev.string);
    probe_last_item("string");

    ImGui::TextUnformatted("Audio");
    ImGui::SameLine();
    std::string audio = ev.audio.value_or("");
    if (text_field("##audio", audio)) {
        // Blank text removes the audio entry instead of storing an empty path.
        ev.audio = unless_blank(audio);
        changed = true;
    }
    probe_last_item("Audio");
    // Looks at the edited copy, so volume and balance appear in the same frame in which a path is
    // entered.
    if (ev.audio) {
        ImGui::TextUnformatted("Volume");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(70);
        if (ImGui::DragFloat("##volume", &ev.volume, 0.01f, 0, 2, "%.2f", ImGuiSliderFlags_AlwaysClamp)) changed = true;
        probe_last_item("Volume");
        ImGui::SameLine();
        ImGui::TextUnformatted("Balance");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(70);
        if (ImGui::DragFloat("##balance", &ev.balance, 0.01f, -1, 1, "%.2f", ImGuiSliderFlags_AlwaysClamp))
            changed = true;
        probe_last_item("Balance");
    }
    // The whole event is replaced by the copy. The name is read from the document again first, so
    // this write cannot change it.
    edit_document(app, changed, Rebuild::Yes, [&] {
        ev.name = app.document.events[e].name;
        app.document.events[e] = ev;
    });

    // Plays with the values from the document, which already include this frame's edits once they
    // have been written above.
    if (app.document.events[e].audio && button_field("▶ Audio testen"))
        app.play_event_sound(e, app.document.events[e].volume, app.document.events[e].balance);

    if (button_field("Event löschen")) {
        app.push_undo();
        // The renumbering drops the event's own keys and moves the later events' keys with them.
        remove_event(app.document, e);
        // After the removal, index e belongs to the next event or to none, so the selection must
        // not keep it. For the same reason deletion is the last thing that uses e.
        app.selection.event.reset();
        app.mark_document_edited();
    }
    ImGui::PopID();
}

}  // namespace rw
