// Skins, attachments and their vertex lists.
#include "format/skel_binary_detail.h"

namespace rw {

using namespace skel;

namespace {

// Indexed by the type byte. The order must match the cases in read_skel_attachment, and the limit
// tested there must match the number of entries.
constexpr const char* attachment_types[] = {"region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"};

SkelResult<bool> read_float_into(SkelReader& r, JsonValue& object, const char* key, bool scaled) {
    SKEL_TRY(float f, scaled ? r.read_float() : r.read_plain_float());
    object[key] = number(f);
    return true;
}

// A missing string leaves the key out altogether, so a reader of the JSON can tell it from an
// empty one.
SkelResult<bool> read_optional_ref(SkelReader& r, JsonValue& object, const char* key) {
    SKEL_TRY(auto s, r.read_string_ref());
    if (s) object[key] = *s;
    return true;
}

SkelResult<bool> read_color_into(SkelReader& r, JsonValue& object, const char* key) {
    SKEL_TRY(object[key], r.read_color());
    return true;
}

// Vertex count, vertices and (with nonessential data) colour: bounding boxes and clippings.
SkelResult<bool> read_polygon(SkelReader& r, JsonValue& a, bool nonessential) {
    SKEL_TRY(int32_t n, r.read_varint(true));
    a["vertexCount"] = count(n);
    // A negative count is written as 0 above and also treated as 0 by read_skel_vertices, so the
    // two keys agree.
    SKEL_TRY(a["vertices"], read_skel_vertices(r, n));
    if (nonessential) SKEL_CHECK(read_color_into(r, a, "color"));
    return true;
}

}  // namespace

// Reads a vertex list in one of two forms, chosen by its leading byte. The vertex count is passed
// in because it lies earlier in the data, sometimes with other fields in between.
SkelResult<JsonValue> read_skel_vertices(SkelReader& r, int32_t vertex_count) {
    SKEL_TRY(uint8_t weighted, r.read_byte());
    // Widened to 64 bits so that doubling a count near the int32_t maximum cannot overflow.
    int64_t n = vertex_count < 0 ? 0 : vertex_count;
    if (!weighted) {
        // Unweighted vertices are plain x/y pairs: 4 vertices give 8 scaled floats.
        SKEL_TRY(auto values, r.read_float_array(2 * n, true));
        return f32_list_to_json(values);
    }
    // Each vertex reads at least one byte, so a corrupt count ends with the data.
    JsonValue list = JsonValue::array();
    // Weighted vertices form one flat list: a bone count, then bone index, x, y and weight for
    // each bone. A vertex on two bones gives 1 + 2 * 4 = 9 numbers, so the length of the list is
    // not a multiple of the vertex count in general.
    for (int64_t v = 0; v < n; ++v) {
        SKEL_TRY(int32_t bones, r.read_varint(true));
        list.push_back(count(bones));
        for (int32_t b = 0; b < bones; ++b) {
            SKEL_TRY(int32_t bone, r.read_varint(true));
            // The bone stays an index here and is not turned into a name, since the list holds
            // only numbers.
            list.push_back(count(bone));
            SKEL_TRY(float x, r.read_float());
            SKEL_TRY(float y, r.read_float());
            // x and y are distances and scaled; the weight is a share and must stay as it is.
            SKEL_TRY(float weight, r.read_plain_float());
            list.push_back(number(x));
            list.push_back(number(y));
            list.push_back(number(weight));
        }
    }
    return list;
}

// Reads one attachment of any kind. The data gives its own name and the type first, then fields
// that depend on the type, in exactly the order of the calls in each case.
SkelResult<SkelAttachment> read_skel_attachment(SkelReader& r, bool nonessential, const std::string& key) {
    SKEL_TRY(auto own_name, r.read_string_ref());
    SKEL_TRY(uint8_t type, r.read_byte());
    // Must come before the table lookup, which would otherwise run past its seven entries. It also
    // means that the switch needs no default.
    if (type > 6) return fail("unknown attachment type " + std::to_string(type));
    JsonValue a = JsonValue::object();
    a["type"] = attachment_types[type];
    switch (type) {
        case 0: {  // region
            SKEL_CHECK(read_optional_ref(r, a, "path"));
            SKEL_CHECK(read_float_into(r, a, "rotation", false));
            SKEL_CHECK(read_float_into(r, a, "x", true));
            SKEL_CHECK(read_float_into(r, a, "y", true));
            SKEL_CHECK(read_float_into(r, a, "scaleX", false));
            SKEL_CHECK(read_float_into(r, a, "scaleY", false));
            // Width and height scale along with x and y, while the factors scaleX and scaleY stay
            // plain.
            SKEL_CHECK(read_float_into(r, a, "width", true));
            SKEL_CHECK(read_float_into(r, a, "height", true));
            SKEL_CHECK(read_color_into(r, a, "color"));
            break;
        }
        case 1: {  // bounding box
            SKEL_CHECK(read_polygon(r, a, nonessential));
            break;
        }
        case 2: {  // mesh
            SKEL_CHECK(read_optional_ref(r, a, "path"));
            SKEL_CHECK(read_color_into(r, a, "color"));
            // One vertex count serves both the texture coordinates and the vertices below, and is
            // not repeated in the data.
            SKEL_TRY(int32_t n, r.read_varint(true));
            // The cast comes before the multiplication, so the product is computed in 64 bits.
            int64_t uv_count = 2 * static_cast<int64_t>(n < 0 ? 0 : n);
            // Texture coordinates are relative to the image, so they are read without scaling.
            SKEL_TRY(auto uvs, r.read_float_array(uv_count, false));
            a["uvs"] = f32_list_to_json(uvs);
            SKEL_TRY(auto triangles, r.read_short_array());
            a["triangles"] = u16_list_to_json(triangles);
            SKEL_TRY(a["vertices"], read_skel_vertices(r, n));
            SKEL_TRY(int32_t hull, r.read_varint(true));
            a["hull"] = count(hull);
            // Edges and size are in the data only with nonessential data; reading them otherwise
            // would run into the next attachment.
            if (nonessential) {
                SKEL_TRY(auto edges, r.read_short_array());
                a["edges"] = u16_list_to_json(edges);
                SKEL_CHECK(read_float_into(r, a, "width", true));
                SKEL_CHECK(read_float_into(r, a, "height", true));
            }
            break;
        }
        // A linked mesh has no geometry of its own, only a reference to a parent mesh and the skin
        // it is in. Either key is left out when the file gives no string.
        case 3: {  // linked mesh
            SKEL_CHECK(read_optional_ref(r, a, "path"));
            SKEL_CHECK(read_color_into(r, a, "color"));
            SKEL_CHECK(read_optional_ref(r, a, "skin"));
            SKEL_CHECK(read_optional_ref(r, a, "parent"));
            SKEL_TRY(a["deform"], r.read_bool());
            if (nonessential) {
                SKEL_CHECK(read_float_into(r, a, "width", true));
                SKEL_CHECK(read_float_into(r, a, "height", true));
            }
            break;
        }
        case 4: {  // path
            SKEL_TRY(uint8_t closed, r.read_byte());
            a["closed"] = closed != 0;
            SKEL_TRY(a["constantSpeed"], r.read_bool());
            SKEL_TRY(int32_t n, r.read_varint(true));
            a["vertexCount"] = count(n);
            SKEL_TRY(a["vertices"], read_skel_vertices(r, n));
            // The data holds one length for every three vertices, without a count of its own: 12
            // vertices mean 4 lengths. They are distances, so they are scaled.
            SKEL_TRY(auto lengths, r.read_float_array(n < 0 ? 0 : n / 3, true));
            a["lengths"] = f32_list_to_json(lengths);
            if (nonessential) SKEL_CHECK(read_color_into(r, a, "color"));
            break;
        }
        case 5: {  // point
            SKEL_CHECK(read_float_into(r, a, "rotation", false));
            SKEL_CHECK(read_float_into(r, a, "x", true));
            SKEL_CHECK(read_float_into(r, a, "y", true));
            if (nonessential) SKEL_CHECK(read_color_into(r, a, "color"));
            break;
        }
        case 6: {  // clipping; the end slot stays an index until the document is complete
            // The end slot comes before the polygon, which is otherwise laid out as for a bounding
            // box.
            SKEL_TRY(int32_t end, r.read_varint(true));
            a["end"] = count(end);
            SKEL_CHECK(read_polygon(r, a, nonessential));
            break;
        }
    }
    // When the file gives no name of its own, the key is used, so that the caller can compare the
    // two.
    return SkelAttachment{own_name.value_or(key), std::move(a)};
}

// Reads one skin as an object with its attachments under slot name and key. The bone, slot and
// constraint names must already be known, because the skin refers to them by index.
SkelResult<std::optional<JsonValue>> read_skel_skin(SkelReader& r, bool default_, bool nonessential,
                                                    const SkelNames& names) {
    JsonValue skin = JsonValue::object();
    // The default skin has neither a name nor bone and constraint lists in the data; its block
    // begins with the slot count.
    if (default_) {
        skin["name"] = default_skin_name();
    } else {
        SKEL_TRY(auto name, r.read_string_ref());
        skin["name"] = text(name);
        SKEL_TRY(skin["bones"], read_skel_name_list(r, names.bones));
        SKEL_TRY(skin["ik"], read_skel_name_list(r, names.ik));
        SKEL_TRY(skin["transform"], read_skel_name_list(r, names.transform));
        SKEL_TRY(skin["path"], read_skel_name_list(r, names.path));
    }
    SKEL_TRY(int32_t slot_count, r.read_varint(true));
    // An empty default skin is reported as no value, which is a success and not a failure. A named
    // skin without slots is still returned, with an empty attachments object.
    if (default_ && slot_count <= 0) return std::optional<JsonValue>();
    JsonValue attachments = JsonValue::object();
    for (int32_t s = 0; s < slot_count; ++s) {
        SKEL_TRY(int32_t slot, r.read_varint(true));
        SKEL_TRY(int32_t n, r.read_varint(true));
        JsonValue slot_object = JsonValue::object();
        for (int32_t k = 0; k < n; ++k) {
            SKEL_TRY(auto key, r.read_string_ref());
            std::string k_text = or_empty(key);
            SKEL_TRY(SkelAttachment attachment, read_skel_attachment(r, nonessential, k_text));
            // The name is written only where it differs from the key. An attachment "hat" under
            // the key "hat" gets no name, but "hat-red" under "hat" does.
            if (attachment.name != k_text) attachment.value["name"] = attachment.name;
            slot_object[k_text] = std::move(attachment.value);
        }
        attachments[r.name_at(names.slots, slot)] = std::move(slot_object);
    }
    skin["attachments"] = std::move(attachments);
    return std::optional<JsonValue>(std::move(skin));
}

}  // namespace rw
