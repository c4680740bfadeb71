// Animations of another skeleton file brought into the document, their targets matched by name.
#include <optional>
#include <string>

#include "core/unique_name.h"
#include "editor/app/files.h"
#include "editor/app/state.h"
#include "format/timeline_order.h"

namespace rw {

namespace {

template <class T>
std::optional<size_t> index_by_name(const std::vector<T>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return std::nullopt;
}

// A name of `list` by the index a source timeline holds; none when the index is out of range.
template <class T>
std::optional<size_t> namesake(const std::vector<T>& source, const std::vector<T>& target, size_t index) {
    if (index >= source.size()) return std::nullopt;
    return index_by_name(target, source[index].name);
}

// The timeline pointed at the target document, or none when it cannot be matched there.
std::optional<Timeline> matched(const Timeline& timeline, const SkeletonData& source, const SkeletonData& target) {
    Timeline copy = timeline;
    if (auto* t = copy.get<BoneTimeline>()) {
        auto bone = namesake(source.bones, target.bones, t->bone);
        if (!bone) return std::nullopt;
        t->bone = *bone;
    } else if (auto* t = copy.get<ColorTimeline>()) {
        auto slot = namesake(source.slots, target.slots, t->slot);
        if (!slot) return std::nullopt;
        t->slot = *slot;
    } else if (auto* t = copy.get<AttachmentTimeline>()) {
        auto slot = namesake(source.slots, target.slots, t->slot);
        if (!slot) return std::nullopt;
        t->slot = *slot;
    } else if (auto* t = copy.get<EventTimeline>()) {
        for (Event& event : t->events) {
            auto index = index_by_name(target.events, event.name);
            if (!index) return std::nullopt;  // the missing definitions were added first
            event.data = *index;
        }
    } else if (auto* t = copy.get<IkConstraintTimeline>()) {
        auto ik = namesake(source.ik, target.ik, t->constraint);
        if (!ik) return std::nullopt;
        t->constraint = *ik;
    } else if (auto* t = copy.get<ConstraintTimeline>(); t && t->kind == TimelineKind::TransformConstraint) {
        auto transform = namesake(source.transform, target.transform, t->constraint);
        if (!transform) return std::nullopt;
        t->constraint = *transform;
    } else {
        return std::nullopt;  // deform, draw order, path, physics, slider, sequence and folder keys
    }
    return copy;
}

}  // namespace

Result<size_t> EditorApp::import_animations(const std::filesystem::path& path) {
    auto loaded = load_skeleton_file(path);
    if (!loaded) return Result<size_t>::failure(loaded.error().display());
    const SkeletonData& source = loaded->document;
    // One undo step, taken before the first change: an import that brings nothing leaves no step and
    // the modified flag as it was.
    bool changed = false;
    const auto change = [&] {
        if (!changed) push_undo();
        changed = true;
    };

    for (const EventData& event : source.events)
        if (!index_by_name(document.events, event.name)) {
            change();
            document.events.push_back(event);
        }

    UniqueNames names;
    for (const auto& a : document.animations)
        if (a) names.insert(a->name);
    size_t imported = 0;
    for (const auto& animation : source.animations) {
        if (!animation) continue;
        std::vector<Timeline> kept;
        for (const Timeline& timeline : animation->timelines)
            if (auto t = matched(timeline, source, document)) kept.push_back(std::move(*t));
        if (kept.empty()) continue;
        std::string name = names.take(animation->name);
        float duration = 0;
        for (const Timeline& t : kept) duration = std::max(duration, t.last_time());
        auto fresh = std::make_shared<Animation>(std::move(name), std::move(kept), duration);
        // The targets' names may sort otherwise here than in the source document.
        order_timelines_as_read(*fresh, document);
        fresh->rebuild_property_ids();
        change();
        document.animations.push_back(std::move(fresh));
        ++imported;
    }
    if (changed) mark_document_edited();
    return imported;
}

void EditorApp::import_animations_dialog() {
    if (!services.dialogs) return;
    const auto chosen = services.dialogs->open_file(
        "Animationen importieren", {{"Skeleton (*.json, *.rwt, *.skel)", {"json", "rwt", "skel"}}},
        dialog_start_dir(*this).string());
    if (!chosen) return;
    auto imported = import_animations(*chosen);
    if (imported) status = std::to_string(*imported) + " Animationen importiert";
    else status = "Import fehlgeschlagen: " + imported.error();
}

}  // namespace rw
