#pragma once
// The editor's whole editing state: the document, its atlas, the runtime instance that previews it,
// selection, playback, view and tool settings, history, status line and the open dialog's inputs.
// Menus, panels, viewport and dialogs read and write the fields directly within a frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/animation/state.h"
#include "core/skeleton.h"
#include "core/skeleton_data.h"
#include "core/types.h"
#include "editor/app/services.h"
#include "editor/app/sound.h"
#include "format/atlas.h"
#include "format/loaded_project.h"
#include "platform/file_write.h"
#include "platform/png.h"

namespace rw {

// ConstraintRef (core/types.h) names a constraint of the document: kind Ik, Transform, Path or Physics
// (1 to 4) and the index into that kind's list.

// One selected key: the timeline's index in the selected animation and the key's index in its frames.
struct KeyRef {
    size_t timeline = 0, key = 0;
    friend auto operator<=>(const KeyRef&, const KeyRef&) = default;
};
// In the order the keys were selected; emptied whenever the indices may have gone stale.
using KeySelection = std::vector<KeyRef>;

// Every index is checked against the current document by its users: one out of range means nothing.
struct Selection {
    std::optional<size_t> slot;
    std::optional<size_t> vertex;  // of the selected slot's mesh
    std::optional<size_t> skin;
    std::optional<size_t> event;
    std::optional<size_t> slider;
    std::optional<ConstraintRef> constraint;
    std::vector<size_t> bones;  // the first is the primary one
    KeySelection keys;
    std::optional<std::string> attachment;  // within the selected slot
};

// A bone's manual pose in animate mode, laid over the animation before world transforms.
struct PoseOverride {
    size_t bone = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

// A constraint value, a slot's colour or sequence frame set by hand in animate mode. Like a bone's pose
// override it is laid over the animation at every posing, which would otherwise undo the edit before it
// is keyed, and it lives until a key holds the value or the overrides are dropped.
enum class PoseValue : uint8_t {
    IkMix, IkSoftness, IkBend, IkCompress, IkStretch,
    TransformMixRotate, TransformMixX, TransformMixY, TransformMixScaleX, TransformMixScaleY, TransformMixShearY,
    PathPosition, PathSpacing, PathMixRotate, PathMixX, PathMixY,
    PhysicsInertia, PhysicsStrength, PhysicsDamping, PhysicsMassInverse, PhysicsWind, PhysicsGravity, PhysicsMix,
    SequenceIndex, SlotColorR, SlotColorG, SlotColorB, SlotColorA,  // of a slot
};

struct ValueOverride {
    PoseValue what;
    size_t index;  // the constraint, or the slot
    float value;
};

// The attachment chosen for a slot by hand in animate mode (null: none), held in the same way.
struct AttachmentOverride {
    size_t slot;
    std::shared_ptr<const Attachment> attachment;
};

// A mesh's vertices moved by hand in animate mode, held in the same way for the attachment the slot
// showed then (a slot showing another attachment, or an edited copy of it, is left alone).
struct DeformOverride {
    size_t slot;
    std::shared_ptr<const Attachment> attachment;
    std::vector<float> vertices;
};

struct OnionSkinSettings {
    uint32_t frames_before = 2;
    uint32_t frames_after = 2;
    uint32_t step = 2;  // 0 counts as 1
    float opacity = 0.35f;
    bool enabled = false;
    bool tint = true;  // earlier frames red, later frames green
};

struct ViewOptions {
    float bone_scale = 1.0f;  // 0.3 to 3.0
    bool show_bones = true;
    bool show_images = true;
    bool mesh_triangles = false;
    bool mesh_hull = true;
    bool region_outlines = false;
    bool bounding_boxes = true;
    bool paths = true;
    bool clipping = true;
    bool points = true;
    bool grid = true;
    bool bone_names = false;
    bool mirror = false;        // drawn mirrored left to right
    bool show_weights = false;  // the first selected bone's weights on the selected weighted mesh
};

enum class WeightPaintOp : uint8_t { Add = 0, Subtract = 1, Smooth = 2, Set = 3 };
// The tool bar shows the operations in this order.
inline constexpr std::array<WeightPaintOp, 4> kWeightPaintOpsShown = {WeightPaintOp::Add, WeightPaintOp::Subtract,
                                                                      WeightPaintOp::Set, WeightPaintOp::Smooth};
std::string_view weight_paint_op_label(WeightPaintOp op);

struct WeightBrush {
    float radius = 60.0f;  // world units
    float strength = 0.5f;
    WeightPaintOp op = WeightPaintOp::Add;
};

// GUI textures of the atlas pages; entry i belongs to atlas page i.
struct TextureCache {
    std::vector<GuiTextureHandle> textures;       // null where the page image failed to load
    std::vector<std::array<uint32_t, 2>> sizes;  // width, height in pixels; (1, 1) where it failed
    bool nearest = false;                         // nearest-neighbour sampling instead of linear
};

// Page images to write beside a saved atlas, and what was left behind.
struct PageCopies {
    std::vector<FileContents> files;
    std::vector<std::string> warnings;
};

// The automatic fix of a problem found by the project check.
struct ProblemFix {
    enum class Kind : uint8_t { RemoveEmptyTimelines, RemoveSlider, SetSlotAttachment, RemoveEvent, ClearSlotAttachment };
    Kind kind = Kind::RemoveEmptyTimelines;
    size_t index = 0;        // the slider (RemoveSlider), event (RemoveEvent) or slot (the two slot fixes)
    std::string attachment;  // SetSlotAttachment

    static ProblemFix remove_empty_timelines() { return {Kind::RemoveEmptyTimelines, 0, {}}; }
    static ProblemFix remove_slider(size_t slider) { return {Kind::RemoveSlider, slider, {}}; }
    static ProblemFix set_slot_attachment(std::string name, size_t slot) {
        return {Kind::SetSlotAttachment, slot, std::move(name)};
    }
    static ProblemFix remove_event(size_t event) { return {Kind::RemoveEvent, event, {}}; }
    static ProblemFix clear_slot_attachment(size_t slot) { return {Kind::ClearSlotAttachment, slot, {}}; }
    friend bool operator==(const ProblemFix&, const ProblemFix&) = default;
};

struct Problem {
    std::string message;
    std::optional<size_t> bone, slot, animation;  // what a click on the row selects
    std::optional<ProblemFix> fix;
};

enum class Tool : uint8_t { Select = 0, Move = 1, Rotate = 2, Scale = 3, CreateBone = 4, Vertices = 5, Weights = 6, Pan = 7 };
inline constexpr std::array<Tool, 8> kTools = {Tool::Select,     Tool::Move,     Tool::Rotate,  Tool::Scale,
                                               Tool::CreateBone, Tool::Vertices, Tool::Weights, Tool::Pan};
std::string_view tool_label(Tool tool);  // "Auswahl", "Verschieben", ...
std::string_view tool_hint(Tool tool);   // "Auswahl (V)", "Verschieben (T)", ...

enum class CurvePreset : uint8_t { Linear = 0, Stepped = 1, EaseInOut = 2, EaseIn = 3, EaseOut = 4 };
inline constexpr std::array<CurvePreset, 5> kCurvePresets = {CurvePreset::Linear, CurvePreset::Stepped,
                                                             CurvePreset::EaseInOut, CurvePreset::EaseIn,
                                                             CurvePreset::EaseOut};
std::string_view curve_preset_label(CurvePreset preset);  // "Linear", "Stepped", "Ease in/out", ...

enum class DialogKind : uint8_t {
    None,
    ExportPng,
    About,
    CreateSlider,
    CreateIk,
    CreateTransform,
    CreatePath,
    CreateEvent,
    CreateSkin,
    CreateAnimation,
    RenameAnimation,
    CreateAttachment,
    CreatePhysics,
    ExportGif,
    ExportImageSequence,
    ExportHtmlPlayer,
    Problems,
    MergeSkins,
};
// The window title of a dialog; empty for None.
std::string_view dialog_title(DialogKind kind);

// The document a fresh editor and the "Neu" command start from: "skeleton" with a bone "root" and a
// default skin "default".
SkeletonData default_document();

// The program's window icon as 8-bit RGBA; none when it cannot be decoded (the window then has none).
std::optional<RgbaImage> load_window_icon();

inline constexpr size_t kUndoLimit = 100;
inline constexpr size_t kEventLogLines = 8;

struct EditorApp {
    // Constructs the editor with the default document; null services mean headless (no textures,
    // sound or dialogs). Cannot fail.
    explicit EditorApp(AppServices services = {});
    EditorApp(EditorApp&&) = default;
    EditorApp& operator=(EditorApp&&) = default;

    AppServices services;  // borrowed from the host

    // Fields that own resources.
    SkeletonData document;
    std::optional<Atlas> atlas;
    std::filesystem::path project_dir = ".";
    std::optional<std::filesystem::path> file_path;  // none shows as "unbenannt"
    Skeleton skeleton;
    TextureCache textures;
    Selection selection;
    AnimationState anim_state;
    std::vector<PoseOverride> pose_overrides;
    std::vector<ValueOverride> value_overrides;
    std::vector<AttachmentOverride> attachment_overrides;
    std::vector<DeformOverride> deform_overrides;
    std::vector<SkeletonData> undo_stack;  // oldest first, at most kUndoLimit
    std::vector<SkeletonData> redo_stack;  // newest last
    std::string status = "Willkommen bei Rigwright";
    std::string dialog_text;
    std::string dialog_text2;
    std::vector<std::string> event_log;  // the newest kEventLogLines fired events, oldest first
    std::vector<Problem> problems;
    // Counts changes of `document` (edits, undo, redo, load, new): a list made from it, such as
    // `problems`, is stale once the count moved on.
    uint64_t generation = 0;
    uint64_t problems_generation = 0;  // `generation` when `problems` was made
    AudioEventPlayer audio;
    GuiTextureHandle logo;  // null when the logo could not be decoded or uploaded
    std::set<size_t> hidden_slots;  // editor view only; never saved, never seen by the runtime
    std::set<size_t> collapsed_bones;  // bones whose rows the hierarchy shows closed; editor view only

    // Plain fields.
    std::optional<size_t> selected_animation;
    OnionSkinSettings onion_skin;
    std::array<float, 4> dialog_numbers{0, 0, 0, 0};
    size_t dialog_choice = 0;
    std::array<float, 2> view_pan{0, 300};  // world point at the viewport's centre
    ViewOptions view;
    WeightBrush brush;
    float time = 0;
    float speed = 1.0f;
    float preview_mix = 0.25f;
    float zoom = 0.5f;  // screen points per world unit
    // The last fit did not know the canvas's height (a file opened between frames): the canvas fits
    // again with it.
    bool refit_on_canvas = false;
    bool modified = false;
    bool needs_rebuild = false;
    bool animate_mode = false;  // false: SETUP, true: ANIMATE
    bool playing = false;
    bool looping = true;
    bool snap_to_frames = true;
    bool auto_key = true;
    bool dialog_flag = false;
    bool simulate_physics = true;
    bool isolate = false;
    CurvePreset curve_preset = CurvePreset::EaseInOut;
    Tool tool = Tool::Select;
    DialogKind dialog = DialogKind::None;

    // --- state.cpp
    // The document-edit rule: call after every change of `document`. `runtime` false: the runtime
    // instance reads nothing that changed (the name, the frame rate), so it need not be rebuilt.
    void mark_document_edited(bool runtime = true) {
        modified = true;
        needs_rebuild = needs_rebuild || runtime;
        ++generation;
    }
    // After undo and redo: drops bone and slot indices past the end, clamps the animation, empties
    // the key selection and marks the document edited.
    void repair_selection();
    // The selected animation when `selected_animation` names one of the document; else null.
    std::shared_ptr<const Animation> current_animation() const;

    // --- history.cpp
    void push_undo();
    void undo();
    void redo();
    void new_document();
    void rebuild_runtime();

    // --- playback.cpp
    // The app's step of a frame, before anything is drawn: the rebuild, the open problems list, then
    // playback and the pose.
    void tick(float dt);  // dt already capped at 0.1 s by the caller
    void apply_pose_at(float t);
    // --- pose_values.cpp
    void apply_pose_overrides();  // bones, then attachments, values and deforms
    // Writes the runtime instance's value and holds it over the animation (animate mode).
    void set_pose_value(PoseValue what, size_t index, float value);
    // Drops the held values first..last (in the order above) of one constraint or slot: a key holds them.
    void drop_pose_values(PoseValue first, PoseValue last, size_t index);
    void set_pose_attachment(size_t slot, std::shared_ptr<const Attachment> attachment);
    void drop_pose_attachment(size_t slot);
    void set_pose_deform(size_t slot, std::vector<float> vertices);
    void drop_pose_deform(size_t slot);
    void clear_pose_overrides();  // bones, values, attachments and deforms
    bool has_pose_overrides() const;
    void toggle_play();
    // A fresh preview state at the preview mix; while playing, the current animation starts on it at
    // the current time.
    void restart_preview();
    void set_time(float t);
    float current_duration() const;
    // Both take the canvas's height in points, 0 when it is not known.
    void fit_view(float canvas_height = 0);
    // Centres the view on the posed instance's bounds and zooms to show their height; false (view kept)
    // when there is nothing to measure.
    bool fit_view_to_pose(float canvas_height = 0);
    bool is_slot_shown(size_t slot) const;
    void solo_slot(size_t slot);
    // Plays an event definition's sound with the given volume and balance, and puts a failure into
    // the status line ("▶ Audio testen" and the playback step).
    void play_event_sound(size_t event, float volume, float balance);

    // --- actions/project_files.cpp: open, save and the native file dialogs.
    void open_file_dialog();
    void load_file(const std::filesystem::path& path);
    void save_project();
    void save_as_dialog();
    void save_binary_dialog();
    // Saved into another folder, the atlas still names its pages by their file names: the page images
    // that go along to `path`, and warnings for those left behind. None (the status says why) when
    // one would replace a different file there.
    std::optional<PageCopies> pages_to_take_along(const std::filesystem::path& path);
    // Writes the document, its atlas and the pages in one step: all of them, or none when one fails.
    void save_to_path(const std::filesystem::path& path, PageCopies pages);
    // project_dir joined with each page name of `atlas`, in page order; empty without an atlas.
    std::vector<std::filesystem::path> atlas_page_paths() const;

    // --- checks (checks.cpp)

    // --- key commands (keys/)

    // --- structural commands (commands/)

    // --- import and export actions (actions/)
    // Image exports (export_gif.cpp, export_png.cpp, export_html.cpp): frames of the selected
    // animation; the outcome goes to the status line.
    void export_gif(const std::string& path, uint32_t width, uint32_t height, size_t count);
    void export_png_strip(const std::string& path, uint32_t width, uint32_t height, size_t count);
    void export_png_frames(const std::string& folder, uint32_t width, uint32_t height, size_t count);
    void export_html_player(const std::string& path, uint32_t width, uint32_t height, size_t count);
    // Chooses the target of the open export dialog through a native dialog into dialog_text.
    void export_browse_dialog();
    // zip_package.cpp: the project as one archive.
    void save_zip_dialog();
    void save_zip(const std::filesystem::path& path);
    // import_animations.cpp: the animations of another skeleton file, matched by name; one undo step.
    void import_animations_dialog();
    Result<size_t> import_animations(const std::filesystem::path& path);
};

// The selected bones that still exist, in selection order: a stale index never reaches a command.
std::vector<size_t> valid_selected_bones(const EditorApp& app);

}  // namespace rw
