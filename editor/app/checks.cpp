/*
 * Searches the document for likely mistakes, lists each as a Problem that can point at a bone,
 * slot or animation, and carries out the fixes some of them offer. run_checks only reads the
 * document; it replaces the whole list and stamps it with the document's generation.
 * refresh_problems compares that stamp to decide whether the list is outdated. fix_problem is the
 * path that edits: it takes an undo step, changes the document, rebuilds the runtime and runs the
 * checks again, because a removal can shift the indices held by the other fixes.
 */
#include "editor/app/checks.h"

#include <algorithm>
#include <memory>

#include "editor/app/commands/animations.h"
#include "editor/app/commands/remap.h"
#include "editor/app/document_names.h"
#include "editor/app/state.h"

namespace rw {

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool contains(const std::vector<size_t>& list, size_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Stops at the first child, slot, constraint or slider that refers to the bone. A root's unset
// parent equals no index, so a root never counts as a child of bone 0.
bool bone_used(const SkeletonData& doc, size_t bone) {
    for (const BoneData& b : doc.bones)
        if (b.parent == bone) return true;
    for (const SlotData& s : doc.slots)
        if (s.bone == bone) return true;
    for (const auto& c : doc.ik)
        if (c.target == bone || contains(c.bones, bone)) return true;
    for (const auto& c : doc.transform)
        if (c.target == bone || contains(c.bones, bone)) return true;
    for (const auto& c : doc.path)
        if (contains(c.bones, bone)) return true;
    for (const auto& c : doc.physics)
        if (c.bone == bone) return true;
    for (const auto& s : doc.sliders)
        if (s.bone == bone) return true;
    return false;
}

// The default skin is tried first as a shortcut; the search over all skins includes it again, so
// the answer is the same when the default is unset or out of range.
bool attachment_in_some_skin(const SkeletonData& doc, size_t slot, const std::string& name) {
    if (doc.defaultSkin && *doc.defaultSkin < doc.skins.size() && doc.skins[*doc.defaultSkin].get_attachment(slot, name))
        return true;
    return std::any_of(doc.skins.begin(), doc.skins.end(),
                       [&](const Skin& skin) { return skin.get_attachment(slot, name) != nullptr; });
}

}  // namespace

void run_checks(EditorApp& app) {
    const SkeletonData& doc = app.document;
    std::vector<Problem> out;
    const auto add = [&](std::string message, std::optional<size_t> bone, std::optional<size_t> slot,
                         std::optional<size_t> animation, std::optional<ProblemFix> fix) {
        out.push_back(Problem{std::move(message), bone, slot, animation, std::move(fix)});
    };

    for (size_t i = 0; i < doc.bones.size(); ++i) {
        const BoneData& b = doc.bones[i];
        // Roots are exempt, and so is a bone of zero length that something refers to, such as an
        // IK target.
        if (b.length <= 0 && b.parent && !bone_used(doc, i))
            add("Bone " + quoted(b.name) + " hat keine Länge, keine Kinder und keine Slots", i, {}, {}, {});
    }

    for (size_t i = 0; i < doc.slots.size(); ++i) {
        const SlotData& s = doc.slots[i];
        if (!s.attachment) {
            // The names come from the runtime skeleton, which can have fewer slots than the
            // document until it is rebuilt. Such a slot gets an empty list and is not reported,
            // just like a slot that has nothing to show.
            const std::vector<std::string> names =
                i < app.skeleton.slots.size() ? app.skeleton.attachment_names(i) : std::vector<std::string>{};
            // The fix takes the first available name: with "arm, arm2" the slot would be set to
            // arm.
            if (!names.empty())
                add("Slot " + quoted(s.name) + " hat kein Setup-Attachment (verfügbar: " + join(names, ", ") + ")", {},
                    i, {}, ProblemFix::set_slot_attachment(names.front(), i));
        } else if (!attachment_in_some_skin(doc, i, *s.attachment)) {
            add("Slot " + quoted(s.name) + ": Setup-Attachment " + quoted(*s.attachment) + " existiert in keinem Skin",
                {}, i, {}, ProblemFix::clear_slot_attachment(i));
        }
    }

    // Without an atlas there is nothing to find images in, so missing regions are reported only
    // when one is loaded.
    const bool atlas = app.atlas.has_value();
    for (const Skin& skin : doc.skins) {
        for (const auto& [key, a] : skin.attachments) {
            if (!a) continue;
            const std::string slotName = key.slot < doc.slots.size() ? doc.slots[key.slot].name : std::string();
            if (const auto* region = a->get<RegionAttachment>()) {
                if (atlas && !region->region)
                    add("Region " + quoted(key.name) + " (Slot " + quoted(slotName) + "): Bild " + quoted(region->path) +
                            " fehlt im Atlas",
                        {}, key.slot, {}, {});
            } else if (const auto* mesh = a->get<MeshAttachment>()) {
                // A mesh gives at most one problem: missing triangles are mentioned only if its
                // image is not already reported.
                if (atlas && !mesh->region)
                    add("Mesh " + quoted(key.name) + " (Slot " + quoted(slotName) + "): Bild " + quoted(mesh->path) +
                            " fehlt im Atlas",
                        {}, key.slot, {}, {});
                else if (mesh->triangles.empty())
                    add("Mesh " + quoted(key.name) + " hat keine Triangles", {}, key.slot, {}, {});
            }
        }
    }

    for (size_t i = 0; i < doc.sliders.size(); ++i) {
        const SliderData& s = doc.sliders[i];
        // Sliders name their animation by text rather than by index, so a renamed or deleted
        // animation shows up here.
        const bool found = std::any_of(doc.animations.begin(), doc.animations.end(),
                                       [&](const auto& a) { return a && a->name == s.animation; });
        if (!found)
            add("Slider " + quoted(s.name) + " zeigt auf fehlende Animation " + quoted(s.animation), {}, {}, {},
                ProblemFix::remove_slider(i));
    }

    for (size_t i = 0; i < doc.animations.size(); ++i) {
        const Animation& a = *doc.animations[i];
        // An animation without any timelines is reported without a fix. One with some empty
        // timelines offers a fix that carries no index, because remove_empty_timelines goes
        // through all animations.
        if (a.timelines.empty())
            add("Animation " + quoted(a.name) + " ist leer", {}, {}, i, {});
        else if (std::any_of(a.timelines.begin(), a.timelines.end(), [](const Timeline& t) { return t.frames().empty(); }))
            add("Animation " + quoted(a.name) + " enthält leere Timelines", {}, {}, i, ProblemFix::remove_empty_timelines());
    }

    for (size_t i = 0; i < doc.events.size(); ++i) {
        bool used = false;
        for (const auto& a : doc.animations) {
            // Event keys refer to their event by index, so events that share a name are still told
            // apart.
            for (const Timeline& t : a->timelines)
                if (const auto* e = t.get<EventTimeline>())
                    used = used || std::any_of(e->events.begin(), e->events.end(), [&](const Event& k) { return k.data == i; });
            if (used) break;
        }
        if (!used) add("Event " + quoted(doc.events[i].name) + " wird in keiner Animation benutzt", {}, {}, {},
                       ProblemFix::remove_event(i));
    }

    for (const auto& c : doc.ik) {
        // Only two-bone constraints are checked. For bones 3 and 4, bone 4 must have bone 3 as its
        // direct parent; a grandchild is reported, and so is a second index beyond the bone list.
        if (c.bones.size() != 2) continue;
        const size_t second = c.bones[1];
        const bool child = second < doc.bones.size() && doc.bones[second].parent == c.bones[0];
        if (!child) add("IK " + quoted(c.name) + ": zweiter Bone ist kein Kind des ersten", second, {}, {}, {});
    }

    if (doc.skins.empty()) add("Kein Skin vorhanden", {}, {}, {}, {});
    app.problems = std::move(out);
    // Stored together with the list, so that refresh_problems does not repeat the checks until the
    // generation changes.
    app.problems_generation = app.generation;
}

// Runs only while the problem dialog is chosen and the list is outdated. A pending rebuild
// postpones it, because run_checks takes attachment names from the runtime skeleton and would
// offer old ones.
void refresh_problems(EditorApp& app) {
    if (app.dialog == DialogKind::Problems && app.problems_generation != app.generation && !app.needs_rebuild)
        run_checks(app);
}

// Goes through a remap because timeline keys store event indices: when event 1 of three is
// removed, event 2 becomes 1 and its keys have to follow. An index out of range changes nothing.
void remove_event(SkeletonData& doc, size_t event) {
    if (event >= doc.events.size()) return;
    DocumentRemap remap;
    remap.events = index_remap(doc.events.size(), {event});
    apply_remap(doc, remap);
}

// Animations are held by shared pointer, so a changed one is rebuilt as a new object and swapped
// in; other holders of the old pointer keep their timelines. Animations without empty timelines
// keep their object. If all timelines were empty, the animation stays with none and the next check
// reports it as empty.
void remove_empty_timelines(SkeletonData& doc) {
    for (auto& animation : doc.animations) {
        if (!animation) continue;
        const auto empty = [](const Timeline& t) { return t.frames().empty(); };
        if (std::none_of(animation->timelines.begin(), animation->timelines.end(), empty)) continue;
        auto copy = std::make_shared<Animation>();
        copy->name = animation->name;
        copy->duration = animation->duration;
        for (const Timeline& t : animation->timelines)
            if (!empty(t)) copy->timelines.push_back(t);
        // The ids have to match the timelines that remain, so they are rebuilt after the
        // filtering.
        copy->rebuild_property_ids();
        animation = std::move(copy);
    }
}

void fix_problem(EditorApp& app, const ProblemFix& fix) {
    SkeletonData& doc = app.document;
    app.push_undo();
    switch (fix.kind) {
        case ProblemFix::Kind::RemoveEmptyTimelines: remove_empty_timelines(doc); break;
        // Through the shared renumbering, so slider keys of later sliders keep their slider.
        case ProblemFix::Kind::RemoveSlider: remove_slider(doc, fix.index); break;
        case ProblemFix::Kind::SetSlotAttachment:
            // The index was stored when the checks ran, so it is tested against the current slots
            // before use.
            if (fix.index < doc.slots.size()) doc.slots[fix.index].attachment = fix.attachment;
            break;
        case ProblemFix::Kind::RemoveEvent: remove_event(doc, fix.index); break;
        case ProblemFix::Kind::ClearSlotAttachment:
            if (fix.index < doc.slots.size()) doc.slots[fix.index].attachment.reset();
            break;
    }
    // Timelines may have gone from the selected animation: selected keys could name others now.
    app.selection.keys.clear();
    // This order matters: run_checks stamps its list with the current generation and reads the
    // runtime skeleton, so the edit is marked and the runtime rebuilt first.
    app.mark_document_edited();
    app.rebuild_runtime();
    run_checks(app);
}

}  // namespace rw
