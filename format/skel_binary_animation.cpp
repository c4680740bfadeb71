// Animations: timelines in the 3.8 JSON layout, and the curves between their frames.
#include "format/skel_binary_detail.h"

namespace rw {

using namespace skel;

namespace {

// Stores one float exactly as the file holds it; number() turns NaN and infinities into null, so
// the key exists after each successful read.
SkelResult<bool> read_plain_into(SkelReader& r, JsonValue& frame, const char* key) {
    SKEL_TRY(float f, r.read_plain_float());
    frame[key] = number(f);
    return true;
}

// Counterpart of read_plain_into for distances, which go through the reader's scaling read_float.
// Choosing the wrong one of the two still reads without error but gives a value of the wrong size.
SkelResult<bool> read_scaled_into(SkelReader& r, JsonValue& frame, const char* key) {
    SKEL_TRY(float f, r.read_float());
    frame[key] = number(f);
    return true;
}

SkelResult<JsonValue> new_frame(SkelReader& r) {
    JsonValue frame = JsonValue::object();
    SKEL_CHECK(read_plain_into(r, frame, "time"));
    return frame;
}

// Reads the frames of one timeline; read_content fills a frame after its time. Frames reserve nothing
// up front: each one reads at least its time, so a corrupt count ends with the data.
template <class Content>
SkelResult<JsonValue> read_frames(SkelReader& r, bool curves, Content&& read_content) {
    // A zero or negative count skips the loop and gives an empty array, not a failure.
    SKEL_TRY(int32_t n, r.read_varint(true));
    JsonValue frames = JsonValue::array();
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(JsonValue frame, new_frame(r));
        SKEL_CHECK(read_content(frame));
        // A curve describes the way from this frame to the next, so the last frame has none in the
        // data. With n = 3, curves follow frames 0 and 1 only; reading one after frame 2 would eat
        // the first byte of whatever comes next.
        if (curves && k + 1 < n) SKEL_CHECK(read_skel_curve(r, frame));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Builds slot name -> timeline name -> array of frames. The data nests the same way: a slot index,
// a timeline count, then for each timeline a type byte and its frames. The setup slots must
// already be in names.slots, because animations refer to them by index only.
SkelResult<JsonValue> read_slot_timelines(SkelReader& r, const SkelNames& names) {
    JsonValue slots = JsonValue::object();
    SKEL_TRY(int32_t slot_count, r.read_varint(true));
    for (int32_t s = 0; s < slot_count; ++s) {
        SKEL_TRY(int32_t slot, r.read_varint(true));
        SKEL_TRY(int32_t timeline_count, r.read_varint(true));
        JsonValue timelines = JsonValue::object();
        for (int32_t t = 0; t < timeline_count; ++t) {
            SKEL_TRY(uint8_t type, r.read_byte());
            // The key is picked before the type is checked; a type above 2 shares the last name
            // here and is refused by the switch below when a frame is read.
            const char* key = type == 0 ? "attachment" : type == 1 ? "color" : "twoColor";
            // Attachment changes are instant, so type 0 passes false for curves and no curve byte
            // is read between its frames. SKEL_TRY assigns only after success, so a failed read
            // leaves no half-filled timeline under the key.
            SKEL_TRY(timelines[key], read_frames(r, type != 0, [&](JsonValue& frame) -> SkelResult<bool> {
                switch (type) {
                    case 0: {
                        SKEL_TRY(auto name, r.read_string_ref());
                        // A missing name is written as an explicit null, so the frame still says
                        // that the slot shows nothing from this time on.
                        frame["name"] = name ? JsonValue(*name) : JsonValue(nullptr);
                        return true;
                    }
                    case 1: {
                        SKEL_TRY(frame["color"], r.read_color());
                        return true;
                    }
                    case 2: {
                        SKEL_TRY(frame["light"], r.read_color());
                        SKEL_TRY(std::string dark, r.read_color());
                        // Only the part after the first two characters is kept, for example
                        // "00ff8040" becomes "ff8040". That matches the six-digit dark colour that
                        // read_skel_slots writes.
                        frame["dark"] = dark.substr(2);
                        return true;
                    }
                    default:
                        return fail("unknown slot timeline " + std::to_string(type));
                }
            }));
        }
        // The index is turned into a name once all timelines of the slot are read. If two entries
        // resolve to the same name, the later one replaces the earlier.
        slots[r.name_at(names.slots, slot)] = std::move(timelines);
    }
    return slots;
}

// Works like read_slot_timelines with bone indices, except that all bone timelines carry curves.
// names.bones must have been filled by read_skel_bones.
SkelResult<JsonValue> read_bone_timelines(SkelReader& r, const SkelNames& names) {
    JsonValue bones = JsonValue::object();
    SKEL_TRY(int32_t bone_count, r.read_varint(true));
    for (int32_t b = 0; b < bone_count; ++b) {
        SKEL_TRY(int32_t bone, r.read_varint(true));
        SKEL_TRY(int32_t timeline_count, r.read_varint(true));
        JsonValue timelines = JsonValue::object();
        for (int32_t t = 0; t < timeline_count; ++t) {
            SKEL_TRY(uint8_t type, r.read_byte());
            const char* key = type == 0 ? "rotate" : type == 1 ? "translate" : type == 2 ? "scale" : "shear";
            SKEL_TRY(timelines[key], read_frames(r, true, [&](JsonValue& frame) -> SkelResult<bool> {
                switch (type) {
                    case 0:
                        return read_plain_into(r, frame, "angle");
                    case 1: {
                        // A translation is a distance and follows the reader's scale, like x and y
                        // of the setup bones. Scale factors and shear angles below are read plain.
                        SKEL_CHECK(read_scaled_into(r, frame, "x"));
                        return read_scaled_into(r, frame, "y");
                    }
                    case 2:
                    // Scale and shear have the same frame layout, two plain floats, and differ
                    // only in the key chosen above.
                    case 3: {
                        SKEL_CHECK(read_plain_into(r, frame, "x"));
                        return read_plain_into(r, frame, "y");
                    }
                    default:
                        return fail("unknown bone timeline " + std::to_string(type));
                }
            }));
        }
        bones[r.name_at(names.bones, bone)] = std::move(timelines);
    }
    return bones;
}

// Each constraint has a single timeline, so neither a timeline count nor a type byte stands
// between the index and the frames, and the frames sit directly under the constraint's name.
SkelResult<JsonValue> read_ik_timelines(SkelReader& r, const SkelNames& names) {
    JsonValue ik = JsonValue::object();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(int32_t index, r.read_varint(true));
        SKEL_TRY(ik[r.name_at(names.ik, index)], read_frames(r, true, [&](JsonValue& frame) -> SkelResult<bool> {
            SKEL_CHECK(read_plain_into(r, frame, "mix"));
            // Softness is a distance and is scaled, as in read_skel_ik; mix is a plain ratio.
            SKEL_CHECK(read_scaled_into(r, frame, "softness"));
            SKEL_TRY(uint8_t bend, r.read_byte());
            // The byte is taken as signed: 1 gives true, while 255 becomes -1 and gives false, as
            // does 0. Without the cast 255 would count as positive.
            frame["bendPositive"] = static_cast<int8_t>(bend) > 0;
            SKEL_TRY(frame["compress"], r.read_bool());
            SKEL_TRY(frame["stretch"], r.read_bool());
            return true;
        }));
    }
    return ik;
}

// Like the IK timelines, this holds one unnamed timeline per constraint, with curves between the
// frames.
SkelResult<JsonValue> read_transform_timelines(SkelReader& r, const SkelNames& names) {
    JsonValue transform = JsonValue::object();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(int32_t index, r.read_varint(true));
        SKEL_TRY(transform[r.name_at(names.transform, index)],
                 read_frames(r, true, [&](JsonValue& frame) -> SkelResult<bool> {
                     // The order of the keys is the order of the floats in the data, so
                     // rearranging the list would swap the mixes without any error.
                     for (const char* key : {"rotateMix", "translateMix", "scaleMix", "shearMix"})
                         SKEL_CHECK(read_plain_into(r, frame, key));
                     return true;
                 }));
    }
    return transform;
}

// Path constraints can have several timelines each, so the layout is again index, timeline count,
// then type byte and frames, as for bones.
SkelResult<JsonValue> read_path_timelines(SkelReader& r, const SkelNames& names) {
    JsonValue path = JsonValue::object();
    SKEL_TRY(int32_t n, r.read_varint(true));
    for (int32_t k = 0; k < n; ++k) {
        SKEL_TRY(int32_t index, r.read_varint(true));
        SKEL_TRY(int32_t timeline_count, r.read_varint(true));
        JsonValue timelines = JsonValue::object();
        for (int32_t t = 0; t < timeline_count; ++t) {
            SKEL_TRY(uint8_t type, r.read_byte());
            const char* key = type == 0 ? "position" : type == 1 ? "spacing" : "mix";
            SKEL_TRY(timelines[key], read_frames(r, true, [&](JsonValue& frame) -> SkelResult<bool> {
                switch (type) {
                    case 0:
                        return read_plain_into(r, frame, "position");
                    case 1:
                        return read_plain_into(r, frame, "spacing");
                    // One mix timeline carries both ratios in each frame, rotation first.
                    case 2: {
                        SKEL_CHECK(read_plain_into(r, frame, "rotateMix"));
                        return read_plain_into(r, frame, "translateMix");
                    }
                    default:
                        return fail("unknown path timeline " + std::to_string(type));
                }
            }));
        }
        path[r.name_at(names.path, index)] = std::move(timelines);
    }
    return path;
}

// Nests one level deeper than the other groups: skin name -> slot name -> attachment name ->
// frames. Skin and slot are indices, whereas the attachment is a string reference.
SkelResult<JsonValue> read_deform_timelines(SkelReader& r, const SkelNames& names) {
    JsonValue deform = JsonValue::object();
    SKEL_TRY(int32_t skin_count, r.read_varint(true));
    for (int32_t s = 0; s < skin_count; ++s) {
        SKEL_TRY(int32_t skin, r.read_varint(true));
        // A negative index counts as the first skin, and one past the end takes the default skin's
        // name. With three skins, -1 selects skin 0 and 7 selects the default name. The bounds
        // check must come before the lookup in names.skins.
        size_t skin_index = skin < 0 ? 0 : static_cast<size_t>(skin);
        const std::string& skin_name =
            skin_index < names.skins.size() ? names.skins[skin_index] : default_skin_name();
        SKEL_TRY(int32_t slot_count, r.read_varint(true));
        JsonValue slots = JsonValue::object();
        for (int32_t k = 0; k < slot_count; ++k) {
            SKEL_TRY(int32_t slot, r.read_varint(true));
            SKEL_TRY(int32_t attachment_count, r.read_varint(true));
            JsonValue attachments = JsonValue::object();
            for (int32_t a = 0; a < attachment_count; ++a) {
                SKEL_TRY(auto name, r.read_string_ref());
                // A missing attachment name becomes an empty key, as in read_skel_skin, so both
                // sides still agree on the key.
                SKEL_TRY(attachments[or_empty(name)], read_frames(r, true, [&](JsonValue& frame) -> SkelResult<bool> {
                    SKEL_TRY(int32_t n, r.read_varint(true));
                    // A zero count means that no offset and no values follow. The frame then keeps
                    // only its time and perhaps a curve; reading the offset here would put the
                    // reader out of step.
                    if (n <= 0) return true;
                    SKEL_TRY(int32_t offset, r.read_varint(true));
                    frame["offset"] = count(offset);
                    // n counts single floats, not vertices, so 6 means three x/y pairs of an
                    // unweighted mesh. They are moved distances and therefore scaled.
                    SKEL_TRY(auto values, r.read_float_array(n, true));
                    frame["vertices"] = f32_list_to_json(values);
                    return true;
                }));
            }
            slots[r.name_at(names.slots, slot)] = std::move(attachments);
        }
        deform[skin_name] = std::move(slots);
    }
    return deform;
}

SkelResult<JsonValue> read_draw_order(SkelReader& r, const SkelNames& names) {
    // Draw order changes do not blend, so no curve bytes are read. Each frame lists only the slots
    // that move, by name and offset.
    return read_frames(r, false, [&](JsonValue& frame) -> SkelResult<bool> {
        SKEL_TRY(int32_t n, r.read_varint(true));
        JsonValue offsets = JsonValue::array();
        for (int32_t k = 0; k < n; ++k) {
            SKEL_TRY(int32_t slot, r.read_varint(true));
            SKEL_TRY(int32_t offset, r.read_varint(true));
            JsonValue entry = JsonValue::object();
            entry["slot"] = r.name_at(names.slots, slot);
            // integer() keeps the sign, since a slot can move either way; count() would turn -1
            // into 0.
            entry["offset"] = integer(offset);
            offsets.push_back(std::move(entry));
        }
        // The array is written even when it is empty, so a frame with no moved slots still has its
        // offsets key.
        frame["offsets"] = std::move(offsets);
        return true;
    });
}

// Event frames have no curves either. What a frame contains depends partly on the event's
// definition, so read_skel_events must have filled names.events and names.event_audio first.
SkelResult<JsonValue> read_event_frames(SkelReader& r, const SkelNames& names) {
    return read_frames(r, false, [&](JsonValue& frame) -> SkelResult<bool> {
        SKEL_TRY(int32_t index, r.read_varint(true));
        // The clamped copy is for the event_audio lookup below, where a negative index cast
        // directly to size_t would become a huge number.
        size_t i = index < 0 ? 0 : static_cast<size_t>(index);
        frame["name"] = r.name_at(names.events, index);
        // This value may be negative and is read with false, the same varint form read_skel_events
        // uses for it; counts and indices pass true.
        SKEL_TRY(int32_t int_, r.read_varint(false));
        frame["int"] = integer(int_);
        SKEL_CHECK(read_plain_into(r, frame, "float"));
        SKEL_TRY(bool has_string, r.read_bool());
        // The flag byte decides whether a string follows. Without one the key is left out, so the
        // frame does not override the string of the event's definition.
        if (has_string) {
            SKEL_TRY(auto string, r.read_string());
            if (string) frame["string"] = *string;
        }
        // Volume and balance are in the data only when the event was defined with an audio path. A
        // wrong flag in event_audio would shift every read after this frame.
        if (i < names.event_audio.size() && names.event_audio[i]) {
            SKEL_CHECK(read_plain_into(r, frame, "volume"));
            SKEL_CHECK(read_plain_into(r, frame, "balance"));
        }
        return true;
    });
}

}  // namespace

// Adds the curve to the frame it starts from. read_frames calls it after the frame's content and
// never for the last frame.
SkelResult<bool> read_skel_curve(SkelReader& r, JsonValue& frame) {
    SKEL_TRY(uint8_t type, r.read_byte());
    switch (type) {
        // Linear is the default in the JSON layout, so nothing is written for it.
        case 0:
            return true;
        case 1:
            frame["curve"] = "stepped";
            return true;
        case 2:
            // A Bézier curve has four numbers, and the JSON layout keeps the first under "curve"
            // itself, where a stepped curve has a string.
            for (const char* key : {"curve", "c2", "c3", "c4"}) SKEL_CHECK(read_plain_into(r, frame, key));
            return true;
        default:
            return fail("unknown curve type " + std::to_string(type));
    }
}

// Reads the eight groups of one animation in the fixed order of the data. Nothing marks where a
// group begins, so each reader must consume exactly its own bytes and the calls cannot be
// reordered. The setup readers and the skin names must come first, since the groups are keyed by
// names looked up from indices.
SkelResult<JsonValue> read_skel_animation(SkelReader& r, const SkelNames& names) {
    JsonValue animation = JsonValue::object();
    // Groups without entries are left out of the result. They still have to be read, because their
    // zero counts take up bytes in the data.
    auto keep = [&](const char* key, JsonValue&& group) {
        if (!group.empty()) animation[key] = std::move(group);
    };
    SKEL_TRY(JsonValue slots, read_slot_timelines(r, names));
    keep("slots", std::move(slots));
    SKEL_TRY(JsonValue bones, read_bone_timelines(r, names));
    keep("bones", std::move(bones));
    SKEL_TRY(JsonValue ik, read_ik_timelines(r, names));
    keep("ik", std::move(ik));
    SKEL_TRY(JsonValue transform, read_transform_timelines(r, names));
    keep("transform", std::move(transform));
    SKEL_TRY(JsonValue path, read_path_timelines(r, names));
    keep("path", std::move(path));
    SKEL_TRY(JsonValue deform, read_deform_timelines(r, names));
    keep("deform", std::move(deform));
    // Draw order and events are plain arrays of frames, not objects keyed by name, but empty()
    // works for both kinds.
    SKEL_TRY(JsonValue draw_order, read_draw_order(r, names));
    keep("drawOrder", std::move(draw_order));
    SKEL_TRY(JsonValue events, read_event_frames(r, names));
    keep("events", std::move(events));
    return animation;
}

}  // namespace rw
