// The "ik", "transform", "physics" and "path" sections.
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/json_sections.h"

namespace rw {

namespace {

// Moves the four kinds of constraint between JSON and SkeletonData. Reading takes the sections in
// a fixed order, turns each element into a constraint whose bone and slot names have become
// indices, and appends it to ctx.data; the first failure ends the read and leaves what was
// appended before it. The name indexes in ctx must therefore be filled beforehand. Writing goes
// the other way, from indices to names, and leaves out many values that the reader would supply as
// defaults, so a default changed on one side must change on the other. The order of these texts
// must match the numeric values of TransformProperty.
constexpr const char* propertyTexts[] = {"rotate", "x", "y", "scaleX", "scaleY", "shearY"};

// A member whose value is null still counts as present, so it can select a form of the mix values
// on its own.
bool has_member(const JsonValue& value, const char* key) { return value.is_object() && value.contains(key); }

// Keeps the order of the list and any repeated name. An element that is not a string is passed
// over, but one unknown name fails the whole constraint.
Result<std::vector<size_t>, std::string> read_constraint_bones_json(const JsonValue& element, const NameIndex& bones) {
    std::vector<size_t> list;
    for (const JsonValue& e : json_array(element, "bones")) {
        if (!e.is_string()) continue;
        const auto& name = e.get_ref<const std::string&>();
        auto index = bones.find(name);
        if (!index) return Result<std::vector<size_t>, std::string>::failure("constraint bone not found: " + name);
        list.push_back(*index);
    }
    return list;
}

// Name, order, skin flag and (for all but physics) the bones: what every constraint section reads first.
template <class Data>
JsonStatus read_constraint_head(const JsonValue& e, const JsonReadContext& ctx, const char* kind, Data& c) {
    auto name = json_str(e, "name");
    if (!name) return skeleton_failure(std::string(kind) + " without name");
    c.name = *name;
    // PhysicsConstraintData has no bones member, so this branch is dropped at compile time for it;
    // read_physics looks up its single bone through read_target instead.
    if constexpr (requires { c.bones; }) {
        auto bones = read_constraint_bones_json(e, ctx.bones);
        if (!bones) return skeleton_failure(bones.error());
        c.bones = std::move(*bones);
    }
    c.order = json_i32(e, "order", 0);
    c.skinRequired = json_bool(e, "skin", false);
    return {};
}

// The index in `names` of the text member `key`, else the failure "{what} not found ({constraint})".
JsonStatus read_target(const JsonValue& e, const char* key, const NameIndex& names, const char* what,
                       const std::string& constraint, size_t& target) {
    auto text = json_str(e, key);
    // A missing text and an unknown name end in the same failure, and target is assigned only on
    // success.
    auto index = text ? names.find(*text) : std::nullopt;
    if (!index) return skeleton_failure(std::string(what) + " not found (" + constraint + ")");
    target = *index;
    return {};
}

// The constraint is built in a local and appended after the last check, so a failure leaves no
// half-filled entry in ctx.data.ik. The other three readers work the same way.
JsonStatus read_ik(const JsonValue& e, JsonReadContext& ctx) {
    IkConstraintData c;
    // The head has to come first, because the failures below quote c.name.
    if (auto f = read_constraint_head(e, ctx, "ik", c); !f) return f;
    // The solver needs a bone to move.
    if (c.bones.empty()) return skeleton_failure("ik without bones (" + c.name + ")");
    if (auto f = read_target(e, "target", ctx.bones, "ik target", c.name, c.target); !f) return f;
    c.mix = json_f32(e, "mix", 1);
    // Softness is a length and follows the skeleton's scale, while mix is a plain factor and does
    // not.
    c.softness = json_f32(e, "softness", 0) * ctx.scale;
    // The boolean becomes a sign: true or missing gives 1, false gives -1.
    c.bendDirection = json_bool(e, "bendPositive", true) ? 1 : -1;
    c.compress = json_bool(e, "compress", false);
    c.stretch = json_bool(e, "stretch", false);
    c.uniform = json_bool(e, "uniform", false);
    c.volumetric = json_bool(e, "volumetric", false);
    ctx.data.ik.push_back(std::move(c));
    return {};
}

JsonStatus read_transform(const JsonValue& e, JsonReadContext& ctx) {
    TransformConstraintData c;
    if (auto f = read_constraint_head(e, ctx, "transform constraint", c); !f) return f;
    if (auto f = read_target(e, "target", ctx.bones, "transform target", c.name, c.target); !f) return f;
    c.local = json_bool(e, "local", false);
    c.relative = json_bool(e, "relative", false);
    c.rotation = json_f32(e, "rotation", 0);
    // Only the two offsets are lengths; rotation, scale and shear stay as they are in the file.
    c.x = json_f32(e, "x", 0) * ctx.scale;
    c.y = json_f32(e, "y", 0) * ctx.scale;
    c.scaleX = json_f32(e, "scaleX", 0);
    c.scaleY = json_f32(e, "scaleY", 0);
    c.shearY = json_f32(e, "shearY", 0);
    // Either of these two names selects the form with one mix for both axes, and then the names of
    // the other form are not looked at. For example, a lone "translateMix" of 0.5 gives mixX =
    // mixY = 0.5 and 1 for every other mix.
    if (has_member(e, "rotateMix") || has_member(e, "translateMix")) {
        c.mixRotate = json_f32(e, "rotateMix", 1);
        c.mixX = c.mixY = json_f32(e, "translateMix", 1);
        c.mixScaleX = c.mixScaleY = json_f32(e, "scaleMix", 1);
        c.mixShearY = json_f32(e, "shearMix", 1);
    } else {
        c.mixRotate = json_f32(e, "mixRotate", 1);
        c.mixX = json_f32(e, "mixX", 1);
        // mixX must be read before this line, since it is the default: mixX 0.25 without mixY
        // gives 0.25 for both. The scale pair below follows the same rule, and
        // write_transform_json relies on it.
        c.mixY = json_f32(e, "mixY", c.mixX);
        c.mixScaleX = json_f32(e, "mixScaleX", 1);
        c.mixScaleY = json_f32(e, "mixScaleY", c.mixScaleX);
        c.mixShearY = json_f32(e, "mixShearY", 1);
    }
    c.sourceLocal = json_bool(e, "sourceLocal", true);
    for (const JsonValue& m : json_array(e, "mappings")) {
        TransformMapping mapping;
        // A missing or unknown property name becomes Rotate here and does not fail the constraint.
        mapping.from = json_property(m, "from");
        mapping.to = json_property(m, "to");
        // Without bounds a mapping takes 0..1 to 0..1. The bounds are not multiplied by ctx.scale,
        // whatever property they belong to.
        mapping.fromMin = json_f32(m, "fromMin", 0);
        mapping.fromMax = json_f32(m, "fromMax", 1);
        mapping.toMin = json_f32(m, "toMin", 0);
        mapping.toMax = json_f32(m, "toMax", 1);
        mapping.clamp = json_bool(m, "clamp", true);
        c.mappings.push_back(mapping);
    }
    ctx.data.transform.push_back(std::move(c));
    return {};
}

JsonStatus read_physics(const JsonValue& e, JsonReadContext& ctx) {
    PhysicsConstraintData c;
    if (auto f = read_constraint_head(e, ctx, "physics constraint", c); !f) return f;
    if (auto f = read_target(e, "bone", ctx.bones, "physics bone", c.name, c.bone); !f) return f;
    // Unlike the offsets of a transform constraint, x and y are not multiplied by ctx.scale; among
    // the physics values only limit is.
    c.x = json_f32(e, "x", 0);
    c.y = json_f32(e, "y", 0);
    c.rotate = json_f32(e, "rotate", 0);
    c.scaleX = json_f32(e, "scaleX", 0);
    c.shearX = json_f32(e, "shearX", 0);
    c.limit = json_f32(e, "limit", 5000) * ctx.scale;
    // The check below needs isfinite as well as the comparison, because a NaN is not greater than
    // maxPhysicsFps and would slip past it.
    const float fps = json_f32(e, "fps", 60);
    // A tiny step would make one update run the simulation without end.
    if (!std::isfinite(fps) || fps > maxPhysicsFps) return skeleton_failure("physics fps out of range (" + c.name + ")");
    // Rates below 1, zero and negative ones included, count as 1, so the division is defined and
    // the step is at most one second. A rate of 50 gives 0.02.
    c.step = 1 / std::max(fps, 1.0f);
    c.inertia = json_f32(e, "inertia", 1);
    c.strength = json_f32(e, "strength", 100);
    c.damping = json_f32(e, "damping", 1);
    // The mass is kept as its inverse: 4 becomes 0.25. The floor turns a zero or negative mass
    // into a large finite inverse of about 1,000,000.
    c.massInverse = 1 / std::max(json_f32(e, "mass", 1), 0.000001f);
    c.wind = json_f32(e, "wind", 0);
    c.gravity = json_f32(e, "gravity", 0);
    c.mix = json_f32(e, "mix", 1);
    c.inertiaGlobal = json_bool(e, "inertiaGlobal", false);
    c.strengthGlobal = json_bool(e, "strengthGlobal", false);
    c.dampingGlobal = json_bool(e, "dampingGlobal", false);
    c.massGlobal = json_bool(e, "massGlobal", false);
    c.windGlobal = json_bool(e, "windGlobal", false);
    c.gravityGlobal = json_bool(e, "gravityGlobal", false);
    c.mixGlobal = json_bool(e, "mixGlobal", false);
    ctx.data.physics.push_back(std::move(c));
    return {};
}

JsonStatus read_path(const JsonValue& e, JsonReadContext& ctx) {
    PathConstraintData c;
    if (auto f = read_constraint_head(e, ctx, "path constraint", c); !f) return f;
    // The target of a path constraint is a slot, so the name is looked up in ctx.slots and the
    // index is valid for skeleton.slots only.
    if (auto f = read_target(e, "target", ctx.slots, "path target slot", c.name, c.target); !f) return f;
    const auto positionMode = json_str(e, "positionMode");
    // The optional text can be compared directly: a missing one equals none of the literals.
    // Missing and unknown modes thus both end in the last branch, here Percent, with no failure.
    c.positionMode = positionMode == "fixed" ? PositionMode::Fixed : PositionMode::Percent;
    const auto spacingMode = json_str(e, "spacingMode");
    c.spacingMode = spacingMode == "fixed"          ? SpacingMode::Fixed
                    : spacingMode == "percent"      ? SpacingMode::Percent
                    : spacingMode == "proportional" ? SpacingMode::Proportional
                                                    : SpacingMode::Length;
    const auto rotateMode = json_str(e, "rotateMode");
    c.rotateMode = rotateMode == "chain"        ? RotateMode::Chain
                   : rotateMode == "chainScale" ? RotateMode::ChainScale
                                                : RotateMode::Tangent;
    c.rotation = json_f32(e, "rotation", 0);
    c.position = json_f32(e, "position", 0);
    // This needs the mode read above. A fixed position is a distance, so with a scale of 0.5 a
    // position of 100 becomes 50, while a percent position keeps its value.
    if (c.positionMode == PositionMode::Fixed) c.position *= ctx.scale;
    c.spacing = json_f32(e, "spacing", 0);
    // Only Length and Fixed spacing are distances; Percent and Proportional values must stay
    // unscaled.
    if (c.spacingMode == SpacingMode::Length || c.spacingMode == SpacingMode::Fixed) c.spacing *= ctx.scale;
    // The same choice between two forms as in read_transform, without the scale and shear mixes.
    if (has_member(e, "rotateMix") || has_member(e, "translateMix")) {
        c.mixRotate = json_f32(e, "rotateMix", 1);
        c.mixX = c.mixY = json_f32(e, "translateMix", 1);
    } else {
        c.mixRotate = json_f32(e, "mixRotate", 1);
        c.mixX = json_f32(e, "mixX", 1);
        c.mixY = json_f32(e, "mixY", c.mixX);
    }
    ctx.data.path.push_back(std::move(c));
    return {};
}

template <class Read>
JsonStatus read_list(const JsonValue& root, const char* key, JsonReadContext& ctx, Read read) {
    // Elements run in file order, so the order of the list in ctx.data is that of the section.
    for (const JsonValue& e : json_array(root, key))
        if (auto status = read(e, ctx); !status) return status;
    return {};
}

// The order is written even when it is 0, but "skin" only when true, as the reader takes a missing
// one for false.
void write_common(JsonValue& o, const std::string& name, int32_t order, bool skinRequired) {
    o["name"] = name;
    o["order"] = order;
    if (skinRequired) o["skin"] = true;
}

// Inverse of read_constraint_bones_json; the names keep the order of the indices.
JsonValue bone_names(const SkeletonData& skeleton, const std::vector<size_t>& bones) {
    JsonValue list = JsonValue::array();
    for (size_t b : bones) list.push_back(name_at(skeleton.bones, b));
    return list;
}

// Fits only flags that the reader defaults to false. "bendPositive", "sourceLocal" and "clamp"
// default to true and are written by their own lines.
void write_flag(JsonValue& o, const char* key, bool value) {
    if (value) o[key] = true;
}

// Lengths such as softness go out in the units the skeleton holds, with the scale of the reading
// already applied.
JsonValue write_ik_json(const SkeletonData& skeleton, const IkConstraintData& c) {
    JsonValue o = JsonValue::object();
    write_common(o, c.name, c.order, c.skinRequired);
    o["bones"] = bone_names(skeleton, c.bones);
    o["target"] = name_at(skeleton.bones, c.target);
    write_f32_key(o, "mix", c.mix, 1);
    write_f32_key(o, "softness", c.softness, 0);
    // A direction of 0 also counts as negative; a positive one is left out because the reader
    // assumes it.
    if (!(c.bendDirection > 0)) o["bendPositive"] = false;
    write_flag(o, "compress", c.compress);
    write_flag(o, "stretch", c.stretch);
    write_flag(o, "uniform", c.uniform);
    write_flag(o, "volumetric", c.volumetric);
    return o;
}

JsonValue write_transform_mappings_json(const TransformConstraintData& c) {
    JsonValue list = JsonValue::array();
    for (const TransformMapping& m : c.mappings) {
        JsonValue o = JsonValue::object();
        o["from"] = transform_property_text(m.from);
        o["to"] = transform_property_text(m.to);
        // The bounds are written without comparing them with the reader's defaults, so even a
        // plain 0..1 range appears in full.
        o["fromMin"] = rounded_f32_json(m.fromMin);
        o["fromMax"] = rounded_f32_json(m.fromMax);
        o["toMin"] = rounded_f32_json(m.toMin);
        o["toMax"] = rounded_f32_json(m.toMax);
        o["clamp"] = m.clamp;
        list.push_back(std::move(o));
    }
    return list;
}

JsonValue write_transform_json(const SkeletonData& skeleton, const TransformConstraintData& c) {
    JsonValue o = JsonValue::object();
    write_common(o, c.name, c.order, c.skinRequired);
    o["bones"] = bone_names(skeleton, c.bones);
    o["target"] = name_at(skeleton.bones, c.target);
    write_flag(o, "local", c.local);
    write_flag(o, "relative", c.relative);
    write_f32_key(o, "rotation", c.rotation, 0);
    write_f32_key(o, "x", c.x, 0);
    write_f32_key(o, "y", c.y, 0);
    write_f32_key(o, "scaleX", c.scaleX, 0);
    write_f32_key(o, "scaleY", c.scaleY, 0);
    write_f32_key(o, "shearY", c.shearY, 0);
    // Writes the per-axis names only, so that reading the result takes the second branch in
    // read_transform.
    write_f32_key(o, "mixRotate", c.mixRotate, 1);
    write_f32_key(o, "mixX", c.mixX, 1);
    // The default is mixX, not 1, to mirror the reader. With both at 0.5 only mixX is needed; with
    // mixX 0.5 and mixY 1, mixY must be written or it would come back as 0.5.
    write_f32_key(o, "mixY", c.mixY, c.mixX);
    write_f32_key(o, "mixScaleX", c.mixScaleX, 1);
    write_f32_key(o, "mixScaleY", c.mixScaleY, c.mixScaleX);
    write_f32_key(o, "mixShearY", c.mixShearY, 1);
    // The flag is written only together with mappings. Without them a false value is left out and
    // reads back as true.
    if (!c.sourceLocal && !c.mappings.empty()) o["sourceLocal"] = false;
    if (!c.mappings.empty()) o["mappings"] = write_transform_mappings_json(c);
    return o;
}

JsonValue write_physics_json(const SkeletonData& skeleton, const PhysicsConstraintData& c) {
    JsonValue o = JsonValue::object();
    write_common(o, c.name, c.order, c.skinRequired);
    o["bone"] = name_at(skeleton.bones, c.bone);
    write_f32_key(o, "x", c.x, 0);
    write_f32_key(o, "y", c.y, 0);
    write_f32_key(o, "rotate", c.rotate, 0);
    write_f32_key(o, "scaleX", c.scaleX, 0);
    write_f32_key(o, "shearX", c.shearX, 0);
    write_f32_key(o, "limit", c.limit, 5000);
    // Turns the step back into a rate. Rounding removes the float error of the two divisions, so a
    // step of 1/60 compares equal to the default of 60.
    write_f32_key(o, "fps", std::round(1 / c.step), 60);
    write_f32_key(o, "inertia", c.inertia, 1);
    write_f32_key(o, "strength", c.strength, 100);
    write_f32_key(o, "damping", c.damping, 1);
    // Undoes the inverse taken by read_physics, 0.25 giving 4 again; the floor keeps an inverse of
    // 0 from dividing by zero.
    write_f32_key(o, "mass", 1 / std::max(c.massInverse, 0.000001f), 1);
    write_f32_key(o, "wind", c.wind, 0);
    write_f32_key(o, "gravity", c.gravity, 0);
    write_f32_key(o, "mix", c.mix, 1);
    write_flag(o, "inertiaGlobal", c.inertiaGlobal);
    write_flag(o, "strengthGlobal", c.strengthGlobal);
    write_flag(o, "dampingGlobal", c.dampingGlobal);
    write_flag(o, "massGlobal", c.massGlobal);
    write_flag(o, "windGlobal", c.windGlobal);
    write_flag(o, "gravityGlobal", c.gravityGlobal);
    write_flag(o, "mixGlobal", c.mixGlobal);
    return o;
}

JsonValue write_path_json(const SkeletonData& skeleton, const PathConstraintData& c) {
    // The enum value is the index into each of these tables, so their order must match the
    // enumerators, and their texts must match those compared in read_path.
    static constexpr const char* positionTexts[] = {"fixed", "percent"};
    static constexpr const char* spacingTexts[] = {"length", "fixed", "percent", "proportional"};
    static constexpr const char* rotateTexts[] = {"tangent", "chain", "chainScale"};
    JsonValue o = JsonValue::object();
    write_common(o, c.name, c.order, c.skinRequired);
    o["bones"] = bone_names(skeleton, c.bones);
    o["target"] = name_at(skeleton.slots, c.target);
    // The modulo keeps the index inside the table for any enum value; 5 % 2, for instance, picks
    // entry 1.
    o["positionMode"] = positionTexts[static_cast<size_t>(c.positionMode) % 2];
    o["spacingMode"] = spacingTexts[static_cast<size_t>(c.spacingMode) % 4];
    o["rotateMode"] = rotateTexts[static_cast<size_t>(c.rotateMode) % 3];
    write_f32_key(o, "rotation", c.rotation, 0);
    write_f32_key(o, "position", c.position, 0);
    write_f32_key(o, "spacing", c.spacing, 0);
    write_f32_key(o, "mixRotate", c.mixRotate, 1);
    write_f32_key(o, "mixX", c.mixX, 1);
    write_f32_key(o, "mixY", c.mixY, c.mixX);
    return o;
}

template <class List, class Write>
void write_list(const SkeletonData& skeleton, JsonValue& root, const char* key, const List& list, Write write) {
    // An empty list adds no key at all, rather than an empty array.
    if (list.empty()) return;
    JsonValue array = JsonValue::array();
    for (const auto& c : list) array.push_back(write(skeleton, c));
    root[key] = std::move(array);
}

}  // namespace

// The position in propertyTexts is the enum value, so "scaleX" at index 3 gives the enumerator
// with value 3. The match is exact, including case.
std::optional<TransformProperty> parse_transform_property(std::string_view text) {
    for (size_t i = 0; i < std::size(propertyTexts); ++i)
        if (text == propertyTexts[i]) return static_cast<TransformProperty>(i);
    return std::nullopt;
}

// A value beyond the table gives "rotate", the same fallback as json_property, so the result is
// never null.
const char* transform_property_text(TransformProperty property) {
    const auto i = static_cast<size_t>(property);
    return i < std::size(propertyTexts) ? propertyTexts[i] : propertyTexts[0];
}

TransformProperty json_property(const JsonValue& value, std::string_view key) {
    if (auto text = json_str(value, key))
        if (auto p = parse_transform_property(*text)) return *p;
    return TransformProperty::Rotate;
}

// A failure in one section also keeps the later sections from being read.
JsonStatus read_constraints_json(const JsonValue& root, JsonReadContext& ctx) {
    if (auto f = read_list(root, "ik", ctx, read_ik); !f) return f;
    if (auto f = read_list(root, "transform", ctx, read_transform); !f) return f;
    if (auto f = read_list(root, "physics", ctx, read_physics); !f) return f;
    return read_list(root, "path", ctx, read_path);
}

void write_constraints_json(const SkeletonData& skeleton, JsonValue& root) {
    write_list(skeleton, root, "ik", skeleton.ik, write_ik_json);
    write_list(skeleton, root, "transform", skeleton.transform, write_transform_json);
    write_list(skeleton, root, "physics", skeleton.physics, write_physics_json);
    write_list(skeleton, root, "path", skeleton.path, write_path_json);
}

}  // namespace rw
