/*
 * Builds the texts that accompany a Godot 4 export: the plugin manifest, the editor plugin, the
 * script for the scene's root node, its icon and a German README. The functions share no mutable
 * state, touch no files and can be called in any order; writing the results is left to the caller.
 * The texts depend on each other by name: the manifest points to plugin.gd, which preloads
 * rigwright_skeleton.gd, which in turn refers to icon.svg. The README repeats the script's methods
 * and signal, so a rename in one text has to be carried through the others.
 */
#include "pipeline/godot/addon.h"

namespace rw {

namespace {
// Wrapped in std::string where it is used, because a string literal and a string_view cannot be
// joined with +.
constexpr std::string_view kSite = "https://rigwright.quenlow.dev";
}

// Godot reads this as plugin.cfg, an INI-like file whose string values need their quotes. The
// script entry is relative to the plugin's own folder, so plugin.gd has to lie beside it.
std::string godot_plugin_cfg() {
    return "[plugin]\n\n"
           "name=\"Rigwright\"\n"
           "description=\"Runtime support for skeletons exported from Rigwright (" +
           std::string(kSite) +
           ")\"\n"
           "author=\"Quenlow\"\n"
           "version=\"1.0\"\n"
           "script=\"plugin.gd\"\n";
}

// The type is registered when the plugin is enabled and removed when it is disabled; both calls
// must use the same type name, or the entry would stay behind in the editor. The preload path is
// relative, so the skeleton script must be in the same folder as plugin.gd.
std::string godot_plugin_gd() {
    return "@tool\n"
           "extends EditorPlugin\n"
           "\n\n"
           "func _enter_tree() -> void:\n"
           "\tadd_custom_type(\"RigwrightSkeleton\", \"Node2D\", preload(\"rigwright_skeleton.gd\"), null)\n"
           "\n\n"
           "func _exit_tree() -> void:\n"
           "\tremove_custom_type(\"RigwrightSkeleton\")\n";
}

// The script finds its parts by node name: _ready looks up "AnimationPlayer", "Skeleton2D" and
// "Slots" once and keeps them, and the methods test for null, so a scene lacking one of them loses
// only the features built on it. Those names, the "Slots/<slot>/<attachment>" paths and
// _on_rigwright_event are a contract with the exported scene. play changes loop_mode on the
// animation resource itself, so the setting outlasts the call. flip_x goes through absf, so
// repeating it with the same argument changes nothing: a scale.x of -2 stays -2 when flipped and
// becomes 2 when not.
std::string godot_skeleton_script() {
    // Blocks are indented with \t throughout, since GDScript takes its structure from indentation
    // and rejects a mix of tabs and spaces. In set_slider the order matters: play selects the
    // animation, seek with true applies the pose at once, and pause holds it there; a value of
    // 0.25 on a 2 second animation shows the pose at 0.5 seconds. attach_to_bone has two branches
    // because add_child refuses a node that already has a parent.
    return "@icon(\"res://addons/rigwright/icon.svg\")\n"
           "class_name RigwrightSkeleton\n"
           "extends Node2D\n"
           "## A skeleton exported from Rigwright (" +
           std::string(kSite) +
           ").\n"
           "## The scene holds a Skeleton2D (Bone2D hierarchy), one Polygon2D per attachment under\n"
           "## \"Slots/<slot>/<attachment>\" and an AnimationPlayer with the baked animations.\n"
           "\n"
           "## Emitted for every event key of the running animation.\n"
           "signal event(event_name: String, int_value: int, float_value: float, string_value: String)\n"
           "## Emitted when a non-looping animation reaches its end.\n"
           "signal animation_finished(animation_name: String)\n"
           "\n"
           "@export var animation_names: PackedStringArray = PackedStringArray()\n"
           "@export var slider_names: PackedStringArray = PackedStringArray()\n"
           "@export var skin_name: String = \"\"\n"
           "## The artwork credits carried over from the project.\n"
           "@export var credits: String = \"\"\n"
           "@export var credits_url: String = \"\"\n"
           "@export var autoplay: bool = true\n"
           "\n"
           "var _player: AnimationPlayer\n"
           "var _skeleton: Skeleton2D\n"
           "var _slots: Node2D\n"
           "\n\n"
           "func _ready() -> void:\n"
           "\t_player = get_node_or_null(\"AnimationPlayer\") as AnimationPlayer\n"
           "\t_skeleton = get_node_or_null(\"Skeleton2D\") as Skeleton2D\n"
           "\t_slots = get_node_or_null(\"Slots\") as Node2D\n"
           "\tif _player:\n"
           "\t\t_player.animation_finished.connect(func(n): animation_finished.emit(String(n)))\n"
           "\t\tif not autoplay:\n"
           "\t\t\t_player.stop()\n"
           "\n\n"
           "## Plays an animation, looping or once, at a speed, blending from the current one.\n"
           "func play(animation_name: String, looping: bool = true, speed: float = 1.0, blend: float = 0.0) -> void:\n"
           "\tif not _player:\n"
           "\t\treturn\n"
           "\tif _player.has_animation(animation_name):\n"
           "\t\tvar animation := _player.get_animation(animation_name)\n"
           "\t\tanimation.loop_mode = Animation.LOOP_LINEAR if looping else Animation.LOOP_NONE\n"
           "\t_player.play(animation_name, blend, speed)\n"
           "\n\n"
           "func stop() -> void:\n"
           "\tif _player:\n"
           "\t\t_player.stop()\n"
           "\n\n"
           "func is_playing() -> bool:\n"
           "\treturn _player != null and _player.is_playing()\n"
           "\n\n"
           "func current_animation() -> String:\n"
           "\tif not _player:\n"
           "\t\treturn \"\"\n"
           "\treturn _player.current_animation\n"
           "\n\n"
           "## Holds a slider animation as a pose between its start (0) and end (1). To mix several\n"
           "## sliders, use an AnimationTree blend space instead.\n"
           "func set_slider(slider_name: String, value: float) -> void:\n"
           "\tif not _player or not _player.has_animation(slider_name):\n"
           "\t\treturn\n"
           "\t_player.play(slider_name)\n"
           "\t_player.seek(clampf(value, 0.0, 1.0) * _player.get_animation(slider_name).length, true)\n"
           "\t_player.pause()\n"
           "\n\n"
           "func get_bone(bone_name: String) -> Bone2D:\n"
           "\tif not _skeleton:\n"
           "\t\treturn null\n"
           "\tfor i in _skeleton.get_bone_count():\n"
           "\t\tvar bone := _skeleton.get_bone(i)\n"
           "\t\tif bone.name == bone_name:\n"
           "\t\t\treturn bone\n"
           "\treturn null\n"
           "\n\n"
           "## Puts a node (a weapon, particles, a hit box) under a bone so it follows it.\n"
           "func attach_to_bone(node: Node2D, bone_name: String, keep_global: bool = false) -> void:\n"
           "\tvar bone := get_bone(bone_name)\n"
           "\tif bone == null:\n"
           "\t\tpush_warning(\"RigwrightSkeleton: bone not found: %s\" % bone_name)\n"
           "\t\treturn\n"
           "\tif node.get_parent():\n"
           "\t\tnode.reparent(bone, keep_global)\n"
           "\telse:\n"
           "\t\tbone.add_child(node)\n"
           "\n\n"
           "func get_slot(slot_name: String) -> Node2D:\n"
           "\tif not _slots:\n"
           "\t\treturn null\n"
           "\treturn _slots.get_node_or_null(NodePath(slot_name)) as Node2D\n"
           "\n\n"
           "## Shows the attachment of that name in the slot; an empty name hides the slot.\n"
           "func set_attachment(slot_name: String, attachment_name: String) -> void:\n"
           "\tvar slot := get_slot(slot_name)\n"
           "\tif not slot:\n"
           "\t\treturn\n"
           "\tfor child in slot.get_children():\n"
           "\t\tif child is CanvasItem:\n"
           "\t\t\tchild.visible = child.name == attachment_name\n"
           "\n\n"
           "func set_slot_color(slot_name: String, color: Color) -> void:\n"
           "\tvar slot := get_slot(slot_name)\n"
           "\tif slot:\n"
           "\t\tslot.modulate = color\n"
           "\n\n"
           "func flip_x(flipped: bool) -> void:\n"
           "\tscale.x = -absf(scale.x) if flipped else absf(scale.x)\n"
           "\n\n"
           "## Called by the method tracks of the baked animations.\n"
           "func _on_rigwright_event(event_name: String, int_value: int, float_value: float, string_value: String) -> void:\n"
           "\tevent.emit(event_name, int_value, float_value, string_value)\n";
}

// Drawn in a 16 by 16 box, the size of Godot's editor icons. Attributes use escaped double quotes,
// and the adjacent literals join without line breaks until the final one.
std::string godot_icon_svg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
           "<circle cx=\"4\" cy=\"12\" r=\"2.2\" fill=\"#e0e0e0\"/>"
           "<circle cx=\"12\" cy=\"4\" r=\"2.2\" fill=\"#e0e0e0\"/>"
           "<path d=\"M5.5 10.5 L10.5 5.5\" stroke=\"#8fb8ff\" stroke-width=\"2.4\" stroke-linecap=\"round\"/>"
           "</svg>\n";
}

std::string godot_readme(std::string_view baseName, std::string_view projectFolderName) {
    const std::string base(baseName), folder(projectFolderName);
    std::string s;
    s += "# " + base + " \u2013 Godot 4 Export (Rigwright)\n\n";
    s += "1. Diesen Ordner in das Godot-Projekt kopieren, nach `res://" + folder +
         "/`. F\u00fcr einen anderen Ort erneut mit diesem Ordnernamen exportieren oder die `res://`-Pfade oben in der "
         "`.tscn` anpassen.\n";
    s += "2. Optional: `addons/rigwright` nach `res://addons/` verschieben und das Plugin unter Projekt \u2192 "
         "Projekteinstellungen \u2192 Plugins aktivieren; es f\u00fcgt den Knotentyp *RigwrightSkeleton* hinzu. Die "
         "Szene funktioniert auch ohne das Plugin, weil sie das Skript direkt einbindet.\n";
    s += "3. Die Szene `" + base +
         ".tscn` instanziieren. Die Animationen liegen im `AnimationPlayer`; das Skript des Wurzelknotens bietet:\n";
    // This and the next lines restate the signatures from godot_skeleton_script; change them
    // together.
    s += "   - `play(name, loop := true)`, `stop()`, `animation_names`\n";
    s += "   - das Signal `event(name, int_value, float_value, string_value)` f\u00fcr Event-Keys\n";
    s += "   - `get_bone(name) -> Bone2D`, `attach_to_bone(node, bone_name)`\n";
    s += "   - `set_attachment(slot, attachment_name)` / `set_slot_color(slot, color)`\n";
    s += "   - `flip_x(bool)`\n\n";
    s += "Jeder Skin ist eine eigene Szene: `" + base + "_<skin>.tscn`.\n\n";
    s += "## Was wie exportiert wird\n\n";
    s += "- Bones werden eine `Bone2D`-Hierarchie unter `Skeleton2D`, mit gesetzter Ruhepose und gespiegelter y-Achse.\n";
    s += "- Regionen und Meshes werden je ein `Polygon2D` pro Attachment (\"Slots/<slot>/<attachment>\"), \u00fcber "
         "Gewichte an die Bones gebunden; Meshes, die eine Animation verformt, werden stattdessen pro Frame als "
         "`polygon`-Spur gebacken.\n";
    // The tracks listed here drive slot modulate and attachment visible, the same properties that
    // set_slot_color and set_attachment write, and the event track calls the script's
    // _on_rigwright_event by name.
    s += "- Animationen werden mit der vollst\u00e4ndigen Runtime gebacken (IK-, Transform-, Path-, Physics- und "
         "Slider-Constraints, Sequenzen, Zeichenreihenfolge, Farben), in Wert-Spuren (Bone "
         "`position`/`rotation`/`scale`/`skew`, Slot `modulate`/`z_index`, Attachment `visible`, Sequenz "
         "`uv`/`texture`); Events werden eine Methoden-Spur, die `_on_rigwright_event` aufruft.\n";
    s += "- Slider-Animationen sind gew\u00f6hnliche Godot-Animationen, die sich mit `AnimationPlayer.seek()` oder "
         "einem `AnimationTree`-Blend-Space steuern lassen.\n";
    s += "- Die Blend-Modi Additiv und Multiplizieren werden ein `CanvasItemMaterial`.\n";
    s += "- Clipping-Attachments und die dunkle Farbe (Tint Black) werden nicht \u00fcbernommen.\n";
    return s;
}

}  // namespace rw
