// Bones, slots, IK, transform and path constraints, events.
#include <cstdio>

#include "format/skel_binary_detail.h"

namespace rw {

using namespace skel;

namespace {

// Out-of-range mode indices take a fixed name; negative ones count as the first.
template <size_t N>
const char* mode_name(const char* const (&names)[N], int32_t index, const char* fallback) {
    // With blend_names N is 4: index 3 gives "screen", 4 gives the fallback and -1 gives "normal".
    // The negative test must come first, as the cast would turn -1 into a large value and select
    // the fallback.
    if (index < 0) return names[0];
    return static_cast<size_t>(index) < N ? names[index] : fallback;
}

// In this and the following tables the position of a name is the number stored in the file, so
// entries must not be sorted or inserted in between.
constexpr const char* inherit_names[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                         "noScaleOrReflection"};
constexpr const char* blend_names[] = {"normal", "additive", "multiply", "screen"};
constexpr const char* position_names[] = {"fixed", "percent"};
// The first two entries are the modes whose spacing is scaled; read_skel_path tests for index < 2
// and depends on this order.
constexpr const char* spacing_names[] = {"length", "fixed", "percent"};
constexpr const char* rotate_names[] = {"tangent", "chain", "chainScale"};

// Reads one float per key, in the order of the list. The scaled flag holds for the whole call, so
// callers split a run of floats wherever scaled and plain values meet.
SkelResult<bool> read_floats(SkelReader& r, JsonValue& object, std::initializer_list<const char*> keys, bool scaled) {
    for (const char* key : keys) {
        SKEL_TRY(float f, scaled ? r.read_float() : r.read_plain_float());
        object[key] = number(f);
    }
    return true;
}

// Name, order, skin flag and bones: the head shared by the three constraint kinds.
SkelResult<JsonValue> read_constraint_head(SkelReader& r, const SkelNames& names) {
    JsonValue c = JsonValue::object();
    SKEL_TRY(auto name, r.read_string());
    // text() writes an empty string for a missing name, so "name" is always a string. The
    // constraint readers rely on this when they fetch it back with get<std::string>().
    c["name"] = text(name);
    SKEL_TRY(int32_t order, r.read_varint(true));
    c["order"] = count(order);
    SKEL_TRY(c["skin"], r.read_bool());
    // The bone list holds indices in the data, so names.bones must be complete before any
    // constraint is read.
    SKEL_TRY(c["bones"], read_skel_name_list(r, names.bones));
    return c;
}

}  // namespace

// Fills names.bones while it reads, and all later sections look their bones up there. It therefore
// has to run before the slots, constraints, skins and animations.
SkelResult<JsonValue> read_skel_bones(SkelReader& r, bool nonessential, SkelNames& names) {
    JsonValue bones = JsonValue::array();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        JsonValue b = JsonValue::object();
        SKEL_TRY(auto name, r.read_string());
        b["name"] = text(name);
        // The first bone is the root and has no parent index in the data; reading one would shift
        // everything after it.
        if (k > 0) {
            SKEL_TRY(int32_t parent, r.read_varint(true));
            // The lookup works because earlier bones are already in names.bones: bone 2 can name
            // bone 0 or 1 as its parent.
            b["parent"] = r.name_at(names.bones, parent);
        }
        SKEL_TRY(float rotation, r.read_plain_float());
        b["rotation"] = number(rotation);
        // Offsets and length are distances and scaled, factors and angles are not. This takes
        // three calls because the data puts the length after the shears.
        SKEL_CHECK(read_floats(r, b, {"x", "y"}, true));
        SKEL_CHECK(read_floats(r, b, {"scaleX", "scaleY", "shearX", "shearY"}, false));
        SKEL_CHECK(read_floats(r, b, {"length"}, true));
        SKEL_TRY(int32_t inherit, r.read_varint(true));
        b["transform"] = mode_name(inherit_names, inherit, "normal");
        SKEL_TRY(b["skin"], r.read_bool());
        // The colour is in the data only when the file was written with nonessential data.
        if (nonessential) {
            SKEL_TRY(b["color"], r.read_color());
        }
        // Added for unnamed bones too, as an empty string, so that positions in the list keep
        // matching the file's indices.
        names.bones.push_back(or_empty(name));
        bones.push_back(std::move(b));
    }
    return bones;
}

// Needs names.bones and fills names.slots, which path constraints, skins and animations use to
// resolve slot indices.
SkelResult<JsonValue> read_skel_slots(SkelReader& r, SkelNames& names) {
    JsonValue slots = JsonValue::array();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        JsonValue s = JsonValue::object();
        SKEL_TRY(auto name, r.read_string());
        s["name"] = text(name);
        SKEL_TRY(int32_t bone, r.read_varint(true));
        s["bone"] = r.name_at(names.bones, bone);
        SKEL_TRY(s["color"], r.read_color());
        SKEL_TRY(int32_t dark, r.read_int());
        // -1, all bits set, stands for no dark colour, and the key is then left out.
        if (dark != -1) {
            char hex[7];
            // Masking to 24 bits limits the output to six digits, which with the terminator
            // exactly fills the seven bytes. Padding keeps leading zeros: 0x0000ff80 gives
            // "00ff80".
            std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(dark) & 0xFFFFFFu);
            s["dark"] = hex;
        }
        SKEL_TRY(auto attachment, r.read_string_ref());
        // A slot without a setup attachment simply lacks the key, unlike an attachment frame in an
        // animation, which writes null.
        if (attachment) s["attachment"] = *attachment;
        SKEL_TRY(int32_t blend, r.read_varint(true));
        s["blend"] = mode_name(blend_names, blend, "normal");
        names.slots.push_back(or_empty(name));
        slots.push_back(std::move(s));
    }
    return slots;
}

// Completes the shared head with the IK fields and appends the name to names.ik, so that skins and
// animations can refer to the constraint by index.
SkelResult<JsonValue> read_skel_ik(SkelReader& r, SkelNames& names) {
    JsonValue list = JsonValue::array();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(JsonValue c, read_constraint_head(r, names));
        SKEL_TRY(int32_t target, r.read_varint(true));
        c["target"] = r.name_at(names.bones, target);
        SKEL_TRY(float mix, r.read_plain_float());
        c["mix"] = number(mix);
        SKEL_TRY(float softness, r.read_float());
        c["softness"] = number(softness);
        SKEL_TRY(uint8_t bend, r.read_byte());
        c["bendPositive"] = static_cast<int8_t>(bend) > 0;
        SKEL_TRY(c["compress"], r.read_bool());
        SKEL_TRY(c["stretch"], r.read_bool());
        SKEL_TRY(c["uniform"], r.read_bool());
        // The name is copied out before the object is moved into the list; afterwards c no longer
        // holds it.
        names.ik.push_back(c["name"].get<std::string>());
        list.push_back(std::move(c));
    }
    return list;
}

// Same pattern as read_skel_ik, filling names.transform.
SkelResult<JsonValue> read_skel_transform(SkelReader& r, SkelNames& names) {
    JsonValue list = JsonValue::array();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(JsonValue c, read_constraint_head(r, names));
        SKEL_TRY(int32_t target, r.read_varint(true));
        c["target"] = r.name_at(names.bones, target);
        SKEL_TRY(c["local"], r.read_bool());
        SKEL_TRY(c["relative"], r.read_bool());
        SKEL_CHECK(read_floats(r, c, {"rotation"}, false));
        // Only the x and y offsets are distances. They lie between plain values in the data, hence
        // the three calls.
        SKEL_CHECK(read_floats(r, c, {"x", "y"}, true));
        SKEL_CHECK(read_floats(r, c, {"scaleX", "scaleY", "shearY", "rotateMix", "translateMix", "scaleMix",
                                        "shearMix"},
                                 false));
        names.transform.push_back(c["name"].get<std::string>());
        list.push_back(std::move(c));
    }
    return list;
}

SkelResult<JsonValue> read_skel_path(SkelReader& r, SkelNames& names) {
    JsonValue list = JsonValue::array();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(JsonValue c, read_constraint_head(r, names));
        SKEL_TRY(int32_t target, r.read_varint(true));
        // The target of a path constraint is a slot, not a bone as for the other two kinds, so
        // read_skel_slots must have run.
        c["target"] = r.name_at(names.slots, target);
        // All three modes come before the numbers, and the raw position and spacing modes are kept
        // because they decide the scaling below.
        SKEL_TRY(int32_t position_mode, r.read_varint(true));
        SKEL_TRY(int32_t spacing_mode, r.read_varint(true));
        SKEL_TRY(int32_t rotate_mode, r.read_varint(true));
        c["positionMode"] = mode_name(position_names, position_mode, "percent");
        c["spacingMode"] = mode_name(spacing_names, spacing_mode, "length");
        c["rotateMode"] = mode_name(rotate_names, rotate_mode, "tangent");
        SKEL_TRY(float rotation, r.read_plain_float());
        c["rotation"] = number(rotation);
        // Fixed positions and length or fixed spacings are lengths; percentages and unknown modes are not.
        SKEL_TRY(float position, r.read_plain_float());
        // With a scale of 0.5, a fixed position of 100 becomes 50, while a percent position of
        // 0.25 stays 0.25. The test is <= 0 because mode_name also treats negative modes as fixed.
        c["position"] = number(position_mode <= 0 ? position * r.scale : position);
        SKEL_TRY(float spacing, r.read_plain_float());
        c["spacing"] = number(spacing_mode < 2 ? spacing * r.scale : spacing);
        SKEL_CHECK(read_floats(r, c, {"rotateMix", "translateMix"}, false));
        names.path.push_back(c["name"].get<std::string>());
        list.push_back(std::move(c));
    }
    return list;
}

// Returns an object keyed by event name and fills two parallel lists, names.events and
// names.event_audio, which read_event_frames uses by index.
SkelResult<JsonValue> read_skel_events(SkelReader& r, SkelNames& names) {
    JsonValue events = JsonValue::object();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        JsonValue e = JsonValue::object();
        SKEL_TRY(auto name, r.read_string_ref());
        SKEL_TRY(int32_t int_, r.read_varint(false));
        e["int"] = integer(int_);
        SKEL_TRY(float float_, r.read_plain_float());
        e["float"] = number(float_);
        SKEL_TRY(auto string, r.read_string());
        if (string) e["string"] = *string;
        SKEL_TRY(auto audio, r.read_string());
        // Volume and balance follow only when there is an audio path.
        if (audio) {
            e["audio"] = *audio;
            SKEL_TRY(float volume, r.read_plain_float());
            e["volume"] = number(volume);
            SKEL_TRY(float balance, r.read_plain_float());
            e["balance"] = number(balance);
        }
        names.events.push_back(or_empty(name));
        // Must be pushed once per event together with the name, because the flag tells
        // read_event_frames whether to expect volume and balance.
        names.event_audio.push_back(audio.has_value());
        // If a name occurs twice, the object keeps the later event, while the lists above keep
        // both entries and so stay aligned with the file's indices.
        events[or_empty(name)] = std::move(e);
    }
    return events;
}

}  // namespace rw
