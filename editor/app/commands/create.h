#pragma once
// Creation commands behind the dialogs: constraints, sliders, events, skins and attachments. Each checks
// what it was given against the current document first (a dialog may have stayed open across edits and
// loads), refuses with a status line when something is missing, and otherwise takes one undo snapshot,
// appends the record and ends as a document edit. New names follow the generated-name rule: the file
// keeps these records by name, so a taken one gets a number.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/attachment.h"
#include "core/skeleton_data.h"
#include "format/atlas.h"

namespace rw {

struct EditorApp;

// The kinds of the attachment dialog, by index; any larger index is a point.
inline constexpr const char* kAttachmentKindLabels[6] = {"Region (Bild)", "Mesh (Bild, 3×3)", "Bounding Box",
                                                          "Clipping",      "Pfad",             "Point"};

// Status texts of the refusals.
inline constexpr const char* kNeedBones = "Bitte Bones auswählen";
inline constexpr const char* kNeedPathBonesAndSlot = "Bitte Bones und einen Slot mit Pfad-Attachment wählen";
inline constexpr const char* kBadTargetBone = "Ziel-Bone fehlt – bitte ein Ziel wählen";
inline constexpr const char* kBadAnimation = "Bitte eine Animation wählen";
inline constexpr const char* kNeedSkin = "Kein Skin vorhanden – erst einen Skin anlegen";

// The names of the listed bones, in list order; indices past the end are skipped.
std::vector<std::string> bone_names_at(const std::vector<BoneData>& bones, const std::vector<size_t>& list);
// The order of a new IK, transform or path constraint: how many of those three kinds there are.
int32_t next_constraint_order(const SkeletonData& document);

// The attachment the dialog builds for a kind: regions and meshes take the size of the atlas region of
// that image name and are bound to it, else 100 × 100 without a region.
Attachment default_attachment(size_t kind, const std::string& name, const std::string& image,
                              const std::optional<Atlas>& atlas);

// On the selected bones (IK: the first two), aimed at `target`. Selects the new constraint.
bool create_ik_constraint(EditorApp& app, const std::string& name, size_t target);
bool create_transform_constraint(EditorApp& app, const std::string& name, size_t target);
// On the selected bones, following the path of slot `target`.
bool create_path_constraint(EditorApp& app, const std::string& name, size_t target);
// Driving animation number `animation`; min may exceed max.
bool create_slider(EditorApp& app, const std::string& name, size_t animation, float min, float max, float value,
                   bool additive);
void create_event(EditorApp& app, const std::string& name);
void create_skin(EditorApp& app, const std::string& name);
// Into the selected slot of the shown skin (else the default skin, else the first); the slot shows it
// in the setup pose when it showed nothing.
bool create_attachment(EditorApp& app, const std::string& name, size_t kind, const std::string& image);

}  // namespace rw
