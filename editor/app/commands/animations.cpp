/*
 * Edits the animation list together with the sliders that drive animations. A slider refers to its
 * animation by name, so removing or renaming an animation also goes through the slider list, and
 * new names are made unique first. Animations are held by shared pointer, and a rename puts a
 * changed copy in the list instead of writing to the shared object. The commands take their undo
 * snapshot once their checks have passed, and those that move the animation selection also clear
 * the selected keys, which belonged to the previous one.
 */
#include "editor/app/commands/animations.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "editor/app/commands/remap.h"
#include "editor/app/commands/structure.h"
#include "editor/app/state.h"

namespace rw {

namespace {

bool animation_taken(const SkeletonData& doc, const std::string& name) {
    // An empty pointer in the list bears no name and is skipped.
    return std::any_of(doc.animations.begin(), doc.animations.end(),
                       [&](const auto& a) { return a && a->name == name; });
}

}  // namespace

std::string unique_animation_name(const SkeletonData& doc, const std::string& wanted) {
    return unique_name(wanted, [&](const std::string& n) { return animation_taken(doc, n); });
}

void remove_slider(SkeletonData& doc, size_t slider) {
    if (slider >= doc.sliders.size()) return;
    DocumentRemap remap;
    remap.sliders = index_remap(doc.sliders.size(), {slider});
    apply_remap(doc, remap);
}

void remove_animation(SkeletonData& doc, size_t animation) {
    if (animation >= doc.animations.size()) return;
    // Copied out before the erase, which may free the animation, because the slider search below
    // still needs the name.
    const std::string name = doc.animations[animation] ? doc.animations[animation]->name : std::string();
    doc.animations.erase(doc.animations.begin() + static_cast<std::ptrdiff_t>(animation));
    // All indices are collected first and removed by one remap, since they refer to the list as it
    // is now. With sliders 1 and 3 driving the animation, gone is {1, 3}; removing them one at a
    // time would shift the second to 2.
    std::vector<size_t> gone;
    for (size_t i = 0; i < doc.sliders.size(); ++i)
        if (doc.sliders[i].animation == name) gone.push_back(i);
    if (gone.empty()) return;
    DocumentRemap remap;
    remap.sliders = index_remap(doc.sliders.size(), gone);
    apply_remap(doc, remap);
}

void new_animation(EditorApp& app, const std::string& name) {
    app.push_undo();
    auto animation = std::make_shared<Animation>();
    animation->name = unique_animation_name(app.document, name);
    app.document.animations.push_back(std::move(animation));
    app.selected_animation = app.document.animations.size() - 1;
    app.selection.keys.clear();
    app.animate_mode = true;
    app.mark_document_edited();
}

void delete_animation(EditorApp& app) {
    auto& list = app.document.animations;
    if (!app.selected_animation || *app.selected_animation >= list.size()) return;
    app.push_undo();
    const size_t index = *app.selected_animation;
    remove_animation(app.document, index);
    // The selection keeps its index and so lands on the following animation. Deleting the last of
    // three gives min(2, 1) = 1, the new last one; an empty list leaves nothing selected.
    app.selected_animation = list.empty() ? std::nullopt : std::optional<size_t>(std::min(index, list.size() - 1));
    app.selection.keys.clear();
    // Sliders may have gone with the animation, so a kept slider index could mean a different
    // slider or none.
    app.selection.slider.reset();
    app.mark_document_edited();
}

void rename_animation(EditorApp& app, const std::string& name) {
    auto& list = app.document.animations;
    if (!app.selected_animation || *app.selected_animation >= list.size()) return;
    const size_t index = *app.selected_animation;
    const std::string old = list[index]->name;
    // Tested before the search for taken names, which would find the animation itself and refuse
    // its own name.
    if (name == old) return;
    if (animation_taken(app.document, name)) {
        app.status = "Es gibt schon eine Animation namens '" + name + "'";
        return;
    }
    app.push_undo();
    // The renamed copy takes the old one's place in the list; whoever else holds the old pointer
    // still sees the old name.
    auto copy = std::make_shared<Animation>(*list[index]);
    copy->name = name;
    list[index] = std::move(copy);
    // Without this the sliders would still ask for the old name and lose their animation.
    for (SliderData& s : app.document.sliders)
        if (s.animation == old) s.animation = name;
    app.mark_document_edited();
}

void duplicate_animation(EditorApp& app) {
    auto& list = app.document.animations;
    if (!app.selected_animation || *app.selected_animation >= list.size()) return;
    app.push_undo();
    auto copy = std::make_shared<Animation>(*list[*app.selected_animation]);
    // The original is still in the list, so its name counts as taken: a copy of "walk" becomes
    // "walk2", or the next free number.
    copy->name = unique_animation_name(app.document, copy->name);
    list.push_back(std::move(copy));
    app.selected_animation = list.size() - 1;
    app.selection.keys.clear();
    app.mark_document_edited();
}

void create_morph(EditorApp& app, size_t slot, const std::string& name) {
    // The attachment is read from the runtime slot but keyed in the document, so the index has to
    // fit both.
    if (slot >= app.skeleton.slots.size() || slot >= app.document.slots.size()) return;
    const std::shared_ptr<const Attachment> attachment = app.skeleton.slots[slot].attachment;
    if (!attachment) return;
    const VertexData* vertices = attachment->vertex_data();
    // Without vertices there is nothing a deform key could move; the refusal comes before the undo
    // snapshot, so it leaves no empty step.
    if (!vertices) {
        app.status = "Morphs brauchen ein Mesh-Attachment im Slot";
        return;
    }
    app.push_undo();
    SkeletonData& doc = app.document;
    // The rest shape: setup positions, or no offset per influence for a weighted attachment.
    const std::vector<float> rest =
        vertices->bones ? std::vector<float>(2 * (vertices->vertices.size() / 3), 0.0f) : vertices->vertices;
    // A weighted attachment stores three floats per influence, a deform key only an x and a y: 12
    // floats are 4 influences, so rest holds 8 zeros.
    DeformTimeline deform;
    deform.slot = slot;
    deform.attachment = attachment;
    deform.times = {0.0f, 1.0f};
    // Both keys start at the rest shape, so the morph changes nothing until the key at time 1 is
    // edited.
    deform.vertices = {rest, rest};
    deform.curves = {Curve::linear(), Curve::linear()};
    // Names stay unique: the file keeps animations and sliders by name.
    const std::string animationName = unique_animation_name(doc, "morph_" + name);
    std::vector<Timeline> timelines;
    timelines.push_back(Timeline{std::move(deform)});
    doc.animations.push_back(std::make_shared<const Animation>(animationName, std::move(timelines), 1.0f));
    SliderData slider = SliderData::make(unique_name(name, [&](const std::string& n) {
        return std::any_of(doc.sliders.begin(), doc.sliders.end(), [&](const SliderData& s) { return s.name == n; });
    }), animationName);
    slider.bone.reset();
    // The range 0 to 1 matches the two key times, and the default 0 stands for the rest shape.
    slider.min = 0;
    slider.max = 1;
    slider.default_ = 0;
    slider.offset = 0;
    slider.scale = 1;
    slider.mix = 1;
    slider.additive = true;
    slider.loop = false;
    slider.property = TransformProperty::Rotate;
    doc.sliders.push_back(std::move(slider));
    app.selected_animation = doc.animations.size() - 1;
    app.selection.keys.clear();
    app.animate_mode = true;
    // Puts the time on the second key, so that the vertex tool shapes the morph's full state and
    // not its rest shape.
    app.time = 1.0f;
    app.tool = Tool::Vertices;
    app.mark_document_edited();
    app.status = "Morph '" + name + "' angelegt – Vertices bei Zeit 1.0 verschieben, Slider mischt ihn ein";
}

}  // namespace rw
