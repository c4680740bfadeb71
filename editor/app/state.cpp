/*
 * Supplies the editor's fixed texts, its starting document and the upkeep of its selection. The
 * constructor builds the runtime skeleton from a copy of the document, so later edits reach the
 * preview only through a rebuild, which mark_document_edited requests and tick carries out.
 * Selections are plain indices into the document's lists, so they are checked against the list
 * sizes before use.
 */
#include "editor/app/state.h"

#include <algorithm>

#include "editor/app/embedded_images.h"

namespace rw {

// Subtract uses the real minus sign, U+2212, and not the ASCII hyphen, so the GUI font has to
// contain that character.
std::string_view weight_paint_op_label(WeightPaintOp op) {
    switch (op) {
        case WeightPaintOp::Add: return "+";
        case WeightPaintOp::Subtract: return "\u2212";
        case WeightPaintOp::Smooth: return "~";
        case WeightPaintOp::Set: return "=";
    }
    return "";
}

std::string_view tool_label(Tool tool) {
    switch (tool) {
        case Tool::Select: return "Auswahl";
        case Tool::Move: return "Verschieben";
        case Tool::Rotate: return "Rotieren";
        case Tool::Scale: return "Skalieren";
        case Tool::CreateBone: return "Bone+";
        case Tool::Vertices: return "Vertices";
        case Tool::Weights: return "Weights";
        case Tool::Pan: return "Pan";
    }
    return "";
}

// The letter in brackets is only text: changing a shortcut means changing it here as well.
std::string_view tool_hint(Tool tool) {
    switch (tool) {
        case Tool::Select: return "Auswahl (V)";
        case Tool::Move: return "Verschieben (T)";
        case Tool::Rotate: return "Rotieren (R)";
        case Tool::Scale: return "Skalieren (S)";
        case Tool::CreateBone: return "Bone erstellen (B)";
        case Tool::Vertices: return "Vertices (M)";
        case Tool::Weights: return "Weights malen (W)";
        case Tool::Pan: return "Pan (H)";
    }
    return "";
}

std::string_view curve_preset_label(CurvePreset preset) {
    switch (preset) {
        case CurvePreset::Linear: return "Linear";
        case CurvePreset::Stepped: return "Stepped";
        case CurvePreset::EaseInOut: return "Ease in/out";
        case CurvePreset::EaseIn: return "Ease in";
        case CurvePreset::EaseOut: return "Ease out";
    }
    return "";
}

// The switch has no default, which lets a compiler warn when a new kind has no title. A value
// outside the enum gets the empty text at the end.
std::string_view dialog_title(DialogKind kind) {
    switch (kind) {
        case DialogKind::None: return "";
        case DialogKind::ExportPng: return "PNG exportieren";
        case DialogKind::About: return "\u00dcber Rigwright";
        case DialogKind::CreateSlider: return "Slider / Morph anlegen";
        case DialogKind::CreateIk: return "IK-Constraint anlegen";
        case DialogKind::CreateTransform: return "Transform-Constraint anlegen";
        case DialogKind::CreatePath: return "Path-Constraint anlegen";
        case DialogKind::CreateEvent: return "Event anlegen";
        case DialogKind::CreateSkin: return "Skin anlegen";
        case DialogKind::CreateAnimation: return "Animation anlegen";
        case DialogKind::RenameAnimation: return "Animation umbenennen";
        case DialogKind::CreateAttachment: return "Attachment anlegen";
        case DialogKind::CreatePhysics: return "Physik-Constraint anlegen";
        case DialogKind::ExportGif: return "GIF exportieren";
        case DialogKind::ExportImageSequence: return "Bildsequenz exportieren";
        case DialogKind::ExportHtmlPlayer: return "HTML-Player exportieren";
        case DialogKind::Problems: return "Probleme";
        case DialogKind::MergeSkins: return "Skins zusammenf\u00fchren";
    }
    return "";
}

// Skin index 0 is the "default" skin added just before it, so the two lines belong together.
SkeletonData default_document() {
    SkeletonData d;
    d.name = "skeleton";
    BoneData root;
    root.name = "root";
    root.color = Color{0.61f, 0.61f, 0.61f, 1};
    d.bones.push_back(std::move(root));
    d.skins.emplace_back("default");
    d.defaultSkin = 0;
    d.fps = 30;
    d.referenceScale = 0;
    return d;
}

// The pixels are moved out of the decode result, not copied. The reason for a failed decode is
// dropped.
std::optional<RgbaImage> load_window_icon() {
    auto image = decode_png(embedded_window_icon_png());
    if (!image) return std::nullopt;
    return std::move(*image);
}

EditorApp::EditorApp(AppServices services_)
    : services(services_),
      document(default_document()),
      skeleton(std::make_shared<const SkeletonData>(document)),
      audio(services_.audio) {
    // playing is still false at this point, so this only gives anim_state the preview mix and
    // starts no track.
    restart_preview();
    // A missing or undecodable logo leaves the About dialog without a picture; nothing is reported.
    if (services.textures) {
        auto image = decode_png(embedded_logo_png());
        // The upload may return null too, which leaves logo as empty as a failed decode does.
        if (image) logo = services.textures->upload("rwt_logo", *image, false);
    }
}

// Bones that still exist keep their order, so the primary bone changes only if it was itself
// removed. An animation index past the end goes back to the first one, not the last: index 5 among
// 3 animations becomes 0. Keys are always cleared, because a timeline or key index can be in range
// and yet mean another key.
void EditorApp::repair_selection() {
    auto& bones = selection.bones;
    bones.erase(std::remove_if(bones.begin(), bones.end(), [&](size_t b) { return b >= document.bones.size(); }),
                bones.end());
    if (selection.slot && *selection.slot >= document.slots.size()) selection.slot.reset();
    if (selected_animation && *selected_animation >= document.animations.size())
        selected_animation = document.animations.empty() ? std::nullopt : std::optional<size_t>(0);
    selection.keys.clear();
    mark_document_edited();
}

// The caller shares ownership, so the animation stays alive while in use even if the document's
// list changes meanwhile.
std::shared_ptr<const Animation> EditorApp::current_animation() const {
    if (!selected_animation || *selected_animation >= document.animations.size()) return nullptr;
    return document.animations[*selected_animation];
}

// Leaves the selection itself as it is; stale indices are only left out of the returned list,
// which may be empty.
std::vector<size_t> valid_selected_bones(const EditorApp& app) {
    std::vector<size_t> out;
    for (size_t b : app.selection.bones)
        if (b < app.document.bones.size()) out.push_back(b);
    return out;
}

}  // namespace rw
