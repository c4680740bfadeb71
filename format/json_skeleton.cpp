// The frame of a skeleton document, its header and the bones and slots sections.
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/json_sections.h"

namespace rw {

namespace {

// Reads a whole skeleton document into SkeletonData and writes one back. Reading runs section by
// section in a fixed order, because later sections refer to earlier ones by name and store
// indices: slots need bones, skins need slots and constraints, and linked meshes need all the
// skins. The first section that fails ends the read. LEGACY_JSON is shared state, set from the
// header's version before the other sections are read. The writers mirror the readers' defaults
// and turn indices back into names.
constexpr Color boneColor{0.61f, 0.61f, 0.61f, 1};

// Absent and unknown texts both give Normal, and the match is case-sensitive: "noscale" is read as
// Normal, not NoScale.
Inherit parse_inherit(std::optional<std::string_view> text) {
    if (!text) return Inherit::Normal;
    if (*text == "onlyTranslation") return Inherit::OnlyTranslation;
    if (*text == "noRotationOrReflection") return Inherit::NoRotationOrReflection;
    if (*text == "noScale") return Inherit::NoScale;
    if (*text == "noScaleOrReflection") return Inherit::NoScaleOrReflection;
    return Inherit::Normal;
}

// These texts must stay the same as those in parse_inherit, or a written mode would read back as
// Normal.
const char* inherit_text(Inherit inherit) {
    switch (inherit) {
        case Inherit::OnlyTranslation: return "onlyTranslation";
        case Inherit::NoRotationOrReflection: return "noRotationOrReflection";
        case Inherit::NoScale: return "noScale";
        case Inherit::NoScaleOrReflection: return "noScaleOrReflection";
        default: return "normal";
    }
}

// As with inherit modes, an unknown text falls back to Normal instead of failing the read.
BlendMode parse_blend(std::optional<std::string_view> text) {
    if (!text) return BlendMode::Normal;
    if (*text == "additive") return BlendMode::Additive;
    if (*text == "multiply") return BlendMode::Multiply;
    if (*text == "screen") return BlendMode::Screen;
    return BlendMode::Normal;
}

const char* blend_text(BlendMode blend) {
    switch (blend) {
        case BlendMode::Additive: return "additive";
        case BlendMode::Multiply: return "multiply";
        case BlendMode::Screen: return "screen";
        default: return "normal";
    }
}

// The dot is part of each prefix: "3.8" is legacy, while "4.1.00", "30.1" and an empty version are
// not.
bool legacy_version(std::string_view version) {
    return version.size() >= 2 && (version.starts_with("3.") || version.starts_with("2.") || version.starts_with("1."));
}

// "spine" wins over "rigwright" when both are present, and the legacy flag follows whichever was
// taken. Lengths are multiplied by scale, the frame rate is not: at scale 0.5 an absent
// referenceScale becomes 50 and an absent fps stays 30.
void read_header(const JsonValue& header, SkeletonData& data, float scale) {
    if (auto v = json_str(header, "spine"))
        data.version = *v;
    else if (auto r = json_str(header, "rigwright"))
        data.version = *r;
    LEGACY_JSON = legacy_version(data.version);
    data.name = json_opt_text(header, "name").value_or("");
    data.x = json_f32(header, "x", 0) * scale;
    data.y = json_f32(header, "y", 0) * scale;
    data.width = json_f32(header, "width", 0) * scale;
    data.height = json_f32(header, "height", 0) * scale;
    data.fps = json_f32(header, "fps", 30);
    data.referenceScale = json_f32(header, "referenceScale", 100) * scale;
    data.images = json_opt_text(header, "images");
    data.audio = json_opt_text(header, "audio");
    data.credits = json_opt_text(header, "credits");
    data.creditsUrl = json_opt_text(header, "creditsUrl");
}

// A parent must come before its children in the list, since names are looked up among the bones
// read so far. Every parent index is therefore lower than the child's own, and a bone that names
// itself as parent fails unless an earlier bone has the same name.
JsonStatus read_bones(const JsonValue& root, JsonReadContext& ctx) {
    const auto& list = json_array(root, "bones");
    ctx.data.bones.reserve(list.size());
    ctx.bones.reserve(list.size());
    for (const JsonValue& e : list) {
        auto name = json_str(e, "name");
        if (!name) return skeleton_failure("bone without name");
        BoneData bone;
        bone.name = *name;
        if (auto parent = json_str(e, "parent")) {
            auto index = ctx.bones.find(*parent);
            if (!index) return skeleton_failure("parent bone not found: " + std::string(*parent));
            bone.parent = *index;
        }
        const float scale = ctx.scale;
        bone.length = json_f32(e, "length", 0) * scale;
        bone.x = json_f32(e, "x", 0) * scale;
        bone.y = json_f32(e, "y", 0) * scale;
        bone.rotation = json_f32(e, "rotation", 0);
        bone.scaleX = json_f32(e, "scaleX", 1);
        bone.scaleY = json_f32(e, "scaleY", 1);
        bone.shearX = json_f32(e, "shearX", 0);
        bone.shearY = json_f32(e, "shearY", 0);
        // The inherit mode is stored under the key "transform", which write_bone_json uses as
        // well.
        bone.inherit = parse_inherit(json_str(e, "transform"));
        bone.skinRequired = json_bool(e, "skin", false);
        bone.color = json_color(e, "color", boneColor);
        // The size before the push is the index this bone is about to get, and the name has to be
        // read before the bone is moved from. For a repeated name the index keeps the first bone.
        ctx.bones.add(bone.name, ctx.data.bones.size());
        ctx.data.bones.push_back(std::move(bone));
    }
    return {};
}

// Needs the bone index filled by read_bones. A slot without a name or with a missing or unknown
// bone fails the document, while a dark color that does not parse just leaves the slot without
// one.
JsonStatus read_slots(const JsonValue& root, JsonReadContext& ctx) {
    const auto& list = json_array(root, "slots");
    ctx.data.slots.reserve(list.size());
    for (const JsonValue& e : list) {
        auto name = json_str(e, "name");
        if (!name) return skeleton_failure("slot without name");
        SlotData slot;
        slot.name = *name;
        auto boneName = json_str(e, "bone");
        if (!boneName) return skeleton_failure("slot without bone");
        auto bone = ctx.bones.find(*boneName);
        if (!bone) return skeleton_failure("slot bone not found: " + std::string(*boneName));
        slot.bone = *bone;
        slot.color = json_color(e, "color", Color{});
        if (auto text = json_str(e, "dark"))
            if (auto dark = parse_hex_color(*text)) slot.dark = Color{dark->r, dark->g, dark->b, 1};
        slot.attachment = json_opt_text(e, "attachment");
        slot.folder = json_opt_text(e, "folder");
        slot.blend = parse_blend(json_str(e, "blend"));
        ctx.data.slots.push_back(std::move(slot));
    }
    // Built in one go after the loop, as no slot refers to another. The skins section finds its
    // slots through this index.
    ctx.slots.build(ctx.data.slots);
    return {};
}

// Takes the lowest four bits each time and puts their digit in front, so 0x1a3 yields 3, then a,
// then 1, and ends as "1a3". There are no leading zeros, and the do loop makes a hash of zero come
// out as "0", not as an empty text.
std::string hex_hash(std::string_view name) {
    static constexpr char digits[] = "0123456789abcdef";
    uint64_t h = name_hash(name);
    std::string text;
    do {
        text.insert(text.begin(), digits[h & 15]);
        h >>= 4;
    } while (h != 0);
    return text;
}

}  // namespace

Result<SkeletonData, LoadError> read_skeleton_json(const JsonValue& document, const Atlas* atlas, float scale) {
    using R = Result<SkeletonData, LoadError>;
    // Cleared first so that a document without a header does not inherit the flag from the one
    // read before it.
    LEGACY_JSON = false;
    SkeletonData data;
    // Set here because read_header, which has the same defaults, is skipped when there is no
    // header object.
    data.fps = 30;
    data.referenceScale = 100 * scale;
    // A document that is not an object gives an empty skeleton with these defaults, not a failure.
    if (!document.is_object()) return data;
    // The context refers to data and does not copy it, so what the sections add through ctx.data
    // lands in the skeleton returned below.
    JsonReadContext ctx{data, atlas, scale, {}, {}, {}, 0, {}};
    try {
        auto header = document.find("skeleton");
        if (header != document.end() && header->is_object()) read_header(*header, data, scale);
        if (auto status = read_bones(document, ctx); !status) return R::failure(status.error());
        if (auto status = read_slots(document, ctx); !status) return R::failure(status.error());
        if (auto status = read_constraints_json(document, ctx); !status) return R::failure(status.error());
        if (auto status = read_skins_json(document, ctx); !status) return R::failure(status.error());
        // Must follow the skins and the choice of the default skin, as a linked mesh may name a
        // parent in a skin that comes later.
        if (auto status = resolve_linked_meshes(ctx); !status) return R::failure(status.error());
        read_events_json(document, data);
        read_sliders_json(document, ctx);
        if (auto status = read_animations_section_json(document, ctx); !status) return R::failure(status.error());
    } catch (const std::bad_alloc&) {
        return R::failure(LoadError::skeleton("out of memory"));
    } catch (const JsonValue::exception& e) {
        return R::failure(LoadError::skeleton(e.what()));
    }
    return data;
}

// No scale is undone here: a bone with x 10 read at scale 0.5 holds 5 and is written as 5. The
// default passed for each key has to match read_bones.
JsonValue write_bone_json(const SkeletonData& skeleton, const BoneData& bone) {
    JsonValue o = JsonValue::object();
    o["name"] = bone.name;
    if (bone.parent) o["parent"] = name_at(skeleton.bones, *bone.parent);
    write_f32_key(o, "length", bone.length, 0);
    write_f32_key(o, "x", bone.x, 0);
    write_f32_key(o, "y", bone.y, 0);
    write_f32_key(o, "rotation", bone.rotation, 0);
    write_f32_key(o, "scaleX", bone.scaleX, 1);
    write_f32_key(o, "scaleY", bone.scaleY, 1);
    write_f32_key(o, "shearX", bone.shearX, 0);
    write_f32_key(o, "shearY", bone.shearY, 0);
    if (bone.inherit != Inherit::Normal) o["transform"] = inherit_text(bone.inherit);
    if (bone.skinRequired) o["skin"] = true;
    write_color_key(o, "color", bone.color, boneColor);
    return o;
}

// The name and bone are always written, because read_slots refuses a slot without either.
JsonValue write_slot_json(const SkeletonData& skeleton, const SlotData& slot) {
    JsonValue o = JsonValue::object();
    o["name"] = slot.name;
    o["bone"] = name_at(skeleton.bones, slot.bone);
    write_color_key(o, "color", slot.color, Color{});
    if (slot.dark) o["dark"] = color_hex(*slot.dark, false);
    if (slot.attachment) o["attachment"] = *slot.attachment;
    if (slot.folder) o["folder"] = *slot.folder;
    if (slot.blend != BlendMode::Normal) o["blend"] = blend_text(slot.blend);
    return o;
}

JsonValue write_skeleton_json(const SkeletonData& skeleton) { return write_skeleton_document(skeleton, nullptr); }

// The version fields are constants, not the version held in the skeleton. Since the reader prefers
// "spine", a written document reads back as version 4.1.00 and is not legacy.
JsonValue write_skeleton_document(const SkeletonData& skeleton, DeferredFrames* deferred) {
    JsonValue root = JsonValue::object();
    JsonValue header = JsonValue::object();
    header["hash"] = hex_hash(skeleton.name);
    header["spine"] = "4.1.00";
    header["rigwright"] = "0.6.3";
    if (!skeleton.name.empty()) header["name"] = skeleton.name;
    write_f32_key(header, "x", skeleton.x, 0);
    write_f32_key(header, "y", skeleton.y, 0);
    write_f32_key(header, "width", skeleton.width, 0);
    write_f32_key(header, "height", skeleton.height, 0);
    // A rate that is not positive as written (below the last decimal kept) is written as the default, as
    // one that is not positive at all.
    header["fps"] = rounded_f32_json(round4(skeleton.fps) > 0 ? skeleton.fps : 30);
    write_f32_key(header, "referenceScale", skeleton.referenceScale, 100);
    if (skeleton.images) header["images"] = *skeleton.images;
    if (skeleton.audio) header["audio"] = *skeleton.audio;
    if (skeleton.credits) header["credits"] = *skeleton.credits;
    if (skeleton.creditsUrl) header["creditsUrl"] = *skeleton.creditsUrl;
    root["skeleton"] = std::move(header);

    JsonValue bones = JsonValue::array();
    // Reserving goes through the underlying array, so adding the bones does not make it grow step
    // by step.
    bones.get_ref<JsonValue::array_t&>().reserve(skeleton.bones.size());
    for (const BoneData& b : skeleton.bones) bones.push_back(write_bone_json(skeleton, b));
    root["bones"] = std::move(bones);

    JsonValue slots = JsonValue::array();
    slots.get_ref<JsonValue::array_t&>().reserve(skeleton.slots.size());
    for (const SlotData& s : skeleton.slots) slots.push_back(write_slot_json(skeleton, s));
    root["slots"] = std::move(slots);

    write_constraints_json(skeleton, root);
    root["skins"] = write_skins_json(skeleton);
    write_events_json(skeleton, root);
    if (!skeleton.sliders.empty()) {
        JsonValue sliders = JsonValue::array();
        for (const SliderData& s : skeleton.sliders) sliders.push_back(write_slider_json(skeleton, s));
        root["sliders"] = std::move(sliders);
    }
    write_animations_section_json(skeleton, root, deferred);
    return root;
}

}  // namespace rw
