/*
 * Turns a skeleton definition and an optional skin into the text of one Godot scene.
 * write_godot_scene first fixes the shared lookups: node names and polygons in GodotSceneTables, a
 * Skeleton in its setup pose, the animation ids and the blend numbers. The append_* functions then
 * add their sections to one string in a fixed order, with resources ahead of the nodes that refer
 * to them. Sections find each other by id or node path, so names, ids and page indices must come
 * from the same tables throughout. Polygon geometry is worked out per polygon while the slots are
 * written.
 */
#include "pipeline/godot/scene.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/skeleton.h"
#include "pipeline/godot/text.h"
#include "pipeline/godot/transform.h"

namespace rw {

namespace {

// An index past the last skin becomes no skin, so later code can index definition.skins with the
// result without checking again.
std::optional<size_t> valid_skin(const SkeletonData& definition, std::optional<size_t> skin) {
    if (skin && *skin < definition.skins.size()) return skin;
    return std::nullopt;
}

// The results are Godot's CanvasItemMaterial blend modes: 0 mix, 1 add, 3 multiply. Godot has no
// screen mode there, so Screen shares the additive number. 0 also tells callers that no material
// is needed.
int blend_number(BlendMode mode) {
    switch (mode) {
        case BlendMode::Additive: return 1;
        case BlendMode::Multiply: return 3;
        case BlendMode::Screen: return 1;
        default: return 0;
    }
}

bool all_ones(const Color& c) { return c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1; }

void append_res_path(std::string& out, const std::string& folder, const std::string& file) {
    append_godot_quote(out, folder.empty() ? "res://" + file : "res://" + folder + "/" + file);
}

// What one Polygon2D node needs. Points and uvs are flat x, y pairs in the same vertex order, and
// triangles index those vertices. The internal count covers the vertices at the end of the list
// that are not part of the outline.
struct Geometry {
    std::vector<float> points, uvs;
    std::vector<uint16_t> triangles;
    size_t page = 0, internal = 0;
    Color color;
    std::vector<std::pair<size_t, std::vector<float>>> weights;  // bone, one weight per point
};

// Builds the points from the posed skeleton, so they lie where the setup pose puts them and the
// weights bind them from there. An attachment that is neither a region nor a mesh would give no
// points or weights; godot_scene_tables lets just those two kinds through.
Geometry polygon_geometry(const Skeleton& skeleton, const GodotPolygon& polygon,
                          const std::vector<std::array<float, 2>>& pageSizes) {
    Geometry g;
    const Slot& slot = skeleton.slots[polygon.slot];
    const size_t slotBone = slot.data.bone;
    GodotVertexSource source = godot_vertex_source(*polygon.attachment, slot.sequenceIndex);
    // A page index without a known size falls back to 1 by 1 instead of reading past the list.
    const std::array<float, 2> size =
        source.page < pageSizes.size() ? pageSizes[source.page] : std::array<float, 2>{1, 1};
    godot_pixel_uvs(source.uvs, size[0], size[1]);
    g.uvs = std::move(source.uvs);
    g.page = source.page;
    if (const auto* region = polygon.attachment->get<RegionAttachment>()) {
        // Stands in for the slot's bone when slot_bone returns null, so the corners can still be
        // computed. It is static because it never changes between calls.
        static const Bone identity{BoneData{}};
        const Bone* bone = skeleton.slot_bone(polygon.slot);
        const auto corners = region_corners(*region, bone ? *bone : identity);
        g.points.assign(corners.begin(), corners.end());
        // Two triangles over the four corners, sharing the diagonal from corner 0 to corner 2.
        g.triangles = {0, 1, 2, 2, 3, 0};
        g.color = region->color;
        // A region moves rigidly with its slot's bone, so each of its four corners has the full
        // weight on that one bone.
        g.weights.push_back({slotBone, std::vector<float>(4, 1.0f)});
    } else if (const auto* mesh = polygon.attachment->get<MeshAttachment>()) {
        // world_length counts floats, two per vertex, so 20 floats mean 10 vertices.
        const size_t n = mesh->world_length();
        const size_t vertexCount = n / 2;
        g.points.assign(n, 0.0f);
        compute_world_vertices(*mesh, skeleton, polygon.slot, 0, n, g.points, 0, 2);
        g.triangles = mesh->triangles;
        g.color = mesh->color;
        // hull is counted in floats too, hence the halving. With 10 vertices and a hull of 12, the
        // outline is 6 and the internal count 4. A hull of 0 makes every vertex part of the
        // outline, and the minimum keeps the subtraction below from wrapping around.
        const size_t outline = std::min(vertexCount, mesh->hull ? mesh->hull / 2 : vertexCount);
        g.internal = vertexCount - outline;
        if (!mesh->bones) {
            g.weights.push_back({slotBone, std::vector<float>(vertexCount, 1.0f)});
        } else {
            // The bone list holds, for each vertex, a count followed by that many bone indices;
            // vertices holds three floats per influence, the third being the weight. For {2, 4, 7,
            // 1, 4}, vertex 0 follows bones 4 and 7 and vertex 1 follows bone 4, with weights at
            // vertices[2], [5] and [8]. The result turns this round into one full-length weight
            // list per bone, as Polygon2D expects.
            const auto& bones = *mesh->bones;
            std::map<size_t, size_t> entryOf;  // bone -> entry, in order of first appearance
            size_t b = 0, v = 0;
            for (size_t vertex = 0; vertex < vertexCount && b < bones.size(); ++vertex) {
                const size_t count = bones[b++];
                for (size_t k = 0; k < count && b < bones.size(); ++k, ++b, v += 3) {
                    const size_t bone = bones[b];
                    // The size passed here is the index the new entry gets from the push_back
                    // below, so the map and the weight list must grow together. Vertices the bone
                    // does not touch keep weight 0.
                    auto [it, fresh] = entryOf.try_emplace(bone, g.weights.size());
                    if (fresh) g.weights.push_back({bone, std::vector<float>(vertexCount, 0.0f)});
                    // Adding instead of assigning sums the weights when one vertex names the same
                    // bone twice. An influence whose weight lies past the end of the data adds
                    // nothing.
                    if (v + 2 < mesh->vertices.size()) g.weights[it->second].second[vertex] += mesh->vertices[v + 2];
                }
            }
        }
    }
    // Runs last, on the points of either branch, so regions and meshes go through the same
    // conversion.
    godot_polygon_points(g.points);
    return g;
}

}  // namespace

GodotSceneTables godot_scene_tables(const SkeletonData& definition, std::optional<size_t> skin) {
    GodotSceneTables t;
    skin = valid_skin(definition, skin);
    // One set serves all bones, so bone node names are unique in the whole skeleton and not just
    // among siblings.
    std::set<std::string> used;
    for (const BoneData& bone : definition.bones) t.boneNames.push_back(unique_node_name(godot_node_name(bone.name), used));
    // Needs a loop of its own: a path is built from the names of all ancestors, and a parent may
    // stand later in the list than its child.
    for (size_t i = 0; i < definition.bones.size(); ++i)
        t.bonePaths.push_back(godot_bone_path(definition, i, t.boneNames));
    // Slot nodes live under a different parent than the bones, so a slot may reuse a bone's name
    // without a suffix.
    used.clear();
    for (const SlotData& slot : definition.slots) t.slotNames.push_back(unique_node_name(godot_node_name(slot.name), used));

    std::vector<std::vector<std::pair<std::string, std::shared_ptr<const Attachment>>>> lists(definition.slots.size());
    // Slot and entry name together identify an entry. The first skin to supply a pair keeps it,
    // and later ones are passed over.
    std::set<std::pair<size_t, std::string>> kept;
    std::vector<size_t> skins;
    // The export skin comes before the default skin, so its entries win and the default skin fills
    // in the rest. With no export skin the default skin stands alone, and when both are the same
    // it is listed once.
    if (skin) skins.push_back(*skin);
    if (definition.defaultSkin && *definition.defaultSkin < definition.skins.size() && definition.defaultSkin != skin)
        skins.push_back(*definition.defaultSkin);
    for (size_t s : skins)
        for (auto& [key, attachment] : definition.skins[s].sorted_entries()) {
            if (key.slot >= definition.slots.size() || !attachment) continue;
            const auto kind = attachment->kind();
            if (kind != AttachmentKind::Region && kind != AttachmentKind::Mesh) continue;
            if (!kept.insert({key.slot, key.name}).second) continue;
            lists[key.slot].push_back({key.name, attachment});
        }

    // Collected over all animations, because one polygon node serves them all and can be bound to
    // the skeleton or not just once for the whole scene.
    std::set<std::pair<size_t, std::string>> deformed;
    for (const auto& animation : definition.animations)
        for (const Timeline& timeline : animation->timelines)
            if (const auto* deform = timeline.get<DeformTimeline>(); deform && deform->attachment)
                deformed.insert({deform->slot, deform->attachment->name()});

    for (size_t s = 0; s < lists.size(); ++s) {
        // A fresh set per slot: names must differ among the polygons of one slot node, while two
        // slots may each have a polygon of the same name.
        std::set<std::string> names;
        for (auto& [entry, attachment] : lists[s]) {
            GodotPolygon p;
            p.entryName = entry;
            p.nodeName = unique_node_name(godot_node_name(entry), names);
            p.nodePath = "Slots/" + t.slotNames[s] + "/" + p.nodeName;
            p.slot = s;
            p.attachment = attachment;
            p.deformed = deformed.contains({s, entry});
            const auto* region = attachment->get<RegionAttachment>();
            const auto* mesh = attachment->get<MeshAttachment>();
            p.sequenced = (region && region->sequence) || (mesh && mesh->sequence);
            t.polygons.push_back(std::move(p));
        }
    }
    return t;
}

namespace {

// The definition posed in its setup pose with the export skin: rest transforms, slot colours, setup
// attachments and polygon vertices are read from it.
Skeleton setup_skeleton(const std::shared_ptr<const SkeletonData>& definition, std::optional<size_t> skin) {
    Skeleton setup(definition);
    if (skin) setup.set_skin(skin);
    setup.set_bones_to_setup_pose();
    setup.set_slots_to_setup_pose();
    // Runs after both setup calls, since the world transforms are computed from the pose those
    // calls put in place.
    setup.update_world_transform(PhysicsMode::Reset);
    return setup;
}

// Ids of the safe alphabet, unique by the node-name rule: "a.b" and "a:b" would otherwise both be
// anim_a_b.
std::vector<std::string> animation_ids(const SkeletonData& def) {
    std::vector<std::string> ids;
    std::set<std::string> used;
    // Ids follow the animation order, so ids[i] belongs to animations[i] in the blocks and in the
    // library. "a.b" gives anim_a_b and a following "a:b" gives anim_a_b_2.
    for (const auto& a : def.animations) ids.push_back(unique_node_name("anim_" + godot_id_chars(a->name), used));
    return ids;
}

// The Godot blend numbers the polygons' slots use, in order of first use.
std::vector<int> material_numbers(const SkeletonData& def, const std::vector<GodotPolygon>& polygons) {
    std::vector<int> materials;
    for (const GodotPolygon& p : polygons) {
        const int number = blend_number(def.slots[p.slot].blend);
        // Slots with the same number share one material, so an additive and a screen slot together
        // add a single entry.
        if (number && std::find(materials.begin(), materials.end(), number) == materials.end()) materials.push_back(number);
    }
    return materials;
}

// Pages whose file was not written: the scene names no texture for them.
std::vector<bool> untextured_pages(const std::vector<std::string>& pageFiles) {
    std::vector<bool> out;
    for (const std::string& file : pageFiles) out.push_back(file.empty());
    return out;
}

// Godot counts the scene itself as a step. The 3 are the script, the animation library and the
// scene, so 2 written pages, 1 material and 4 animations give 10. The first count must leave out
// pages without a file, since these get no resource entry.
void append_header(std::string& out, size_t pages, size_t materials, size_t animations) {
    out += "[gd_scene load_steps=";
    append_godot_uint(out, pages + materials + animations + 3);
    out += " format=3]\n\n";
}

void append_external_resources(std::string& out, const std::vector<std::string>& pageFiles,
                               const std::string& projectFolderName) {
    for (size_t i = 0; i < pageFiles.size(); ++i) {
        if (pageFiles[i].empty()) continue;
        out += "[ext_resource type=\"Texture2D\" path=";
        append_res_path(out, projectFolderName, pageFiles[i]);
        out += " id=\"tex_";
        // The id keeps the page's index even when earlier pages are skipped: files {"a.png", "",
        // "c.png"} give tex_0 and tex_2. Polygons can therefore build the id straight from their
        // page index.
        append_godot_uint(out, i);
        out += "\"]\n";
    }
    out += "[ext_resource type=\"Script\" path=";
    append_res_path(out, projectFolderName, "addons/rigwright/rigwright_skeleton.gd");
    out += " id=\"script_rigwright\"]\n\n";
}

void append_materials(std::string& out, const std::vector<int>& materials) {
    for (int number : materials) {
        out += "[sub_resource type=\"CanvasItemMaterial\" id=\"mat_";
        append_godot_uint(out, number);
        out += "\"]\nblend_mode = ";
        append_godot_uint(out, number);
        out += "\n\n";
    }
}

// Each animation is baked and written in turn, so only one animation's keys are held at a time.
void append_animations(std::string& out, const std::shared_ptr<const SkeletonData>& definition,
                       std::optional<size_t> skin, float fps, bool loop, const GodotSceneTables& tables,
                       const std::vector<std::array<float, 2>>& pageSizes, const std::vector<bool>& untextured,
                       const std::vector<std::string>& ids) {
    const SkeletonData& def = *definition;
    for (size_t i = 0; i < def.animations.size(); ++i) {
        const BakedAnimation baked = bake_godot_animation(definition, skin, fps, tables.bonePaths, tables.slotNames,
                                                          tables.polygons, pageSizes, *def.animations[i], untextured);
        // A rough guess at the block's length, with allowances for keys and fixed text. It affects
        // reallocation and not the output, so it need not be exact.
        size_t estimate = 512;
        for (const GodotTrack& t : baked.tracks) estimate += t.text.size() + t.size() * 12 + t.path.size() + 256;
        // Growing to at least twice the capacity keeps many animations from causing a copy of the
        // whole buffer each time. At size 900 and capacity 1000, an estimate of 600 reserves 2000
        // and not 1500.
        if (out.capacity() < out.size() + estimate) out.reserve(std::max(out.size() + estimate, out.capacity() * 2));
        append_godot_animation_block(out, baked, ids[i], fps, loop);
    }
}

// Maps the animations' own names to the restricted ids, so players and scripts use the original
// names. It must follow the animation blocks, because the scene format defines a sub-resource
// before its use.
void append_library(std::string& out, const SkeletonData& def, const std::vector<std::string>& ids) {
    out += "[sub_resource type=\"AnimationLibrary\" id=\"lib\"]\n_data = {\n";
    for (size_t i = 0; i < def.animations.size(); ++i) {
        append_godot_quote(out, def.animations[i]->name);
        out += ": SubResource(";
        append_godot_quote(out, ids[i]);
        out += i + 1 < def.animations.size() ? "),\n" : ")\n";
    }
    out += "}\n\n";
}

void append_root_node(std::string& out, const SkeletonData& def, std::optional<size_t> skin, bool nearest) {
    // The missing parent attribute is what marks this node as the scene's root; every other node
    // names its parent.
    out += "[node name=";
    append_godot_quote(out, godot_node_name(def.name.empty() ? std::string("skeleton") : def.name));
    out += " type=\"Node2D\"]\n";
    // 1 is Godot's nearest filter. Child canvas items inherit the setting by default, so writing
    // it on the root covers the polygons.
    if (nearest) out += "texture_filter = 1\n";
    out += "script = ExtResource(\"script_rigwright\")\nanimation_names = PackedStringArray(";
    for (size_t i = 0; i < def.animations.size(); ++i) {
        if (i) out += ", ";
        append_godot_quote(out, def.animations[i]->name);
    }
    out += ")\nslider_names = PackedStringArray(";
    for (size_t i = 0; i < def.sliders.size(); ++i) {
        if (i) out += ", ";
        append_godot_quote(out, def.sliders[i].name);
    }
    out += ")\nskin_name = ";
    // Indexing relies on the skin having been through valid_skin. Without a skin the name is
    // written as an empty string.
    append_godot_quote(out, skin ? def.skins[*skin].name : std::string());
    out += '\n';
    if (def.credits) {
        out += "credits = ";
        append_godot_quote(out, *def.credits);
        out += '\n';
    }
    if (def.creditsUrl) {
        out += "credits_url = ";
        append_godot_quote(out, *def.creditsUrl);
        out += '\n';
    }
    out += '\n';
}

// Bone indices stably sorted by depth, so every parent comes before its children whatever the
// definition's order.
std::vector<size_t> bone_order(const SkeletonData& def) {
    std::vector<size_t> depth(def.bones.size(), 0), order(def.bones.size());
    for (size_t i = 0; i < def.bones.size(); ++i) {
        size_t n = 0;
        // Counts the steps up to a root. A parent index out of range ends the walk as a root
        // would, and the bound on n ends it when parents form a cycle. For parents {2, none, 1}
        // the depths are 2, 0, 1 and the order is 1, 2, 0.
        for (auto p = def.bones[i].parent; p && *p < def.bones.size() && n <= def.bones.size(); p = def.bones[*p].parent) ++n;
        depth[i] = n;
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depth[a] < depth[b]; });
    return order;
}

// Local transforms are derived from the posed world transforms of bone and parent, not copied from
// the definition. Each bone gets both its current pose and its rest; the two describe the same
// local transform, so the skeleton starts undeformed.
void append_skeleton(std::string& out, const SkeletonData& def, const Skeleton& setup, const GodotSceneTables& tables) {
    out += "[node name=\"Skeleton2D\" type=\"Skeleton2D\" parent=\".\"]\n\n";
    std::string text;
    for (size_t i : bone_order(def)) {
        const Bone& bone = setup.bones[i];
        const GodotTransform world = godot_world_transform(bone);
        const bool hasParent = bone.parent && *bone.parent < setup.bones.size();
        const GodotTransform local =
            hasParent ? godot_local_transform(world, godot_world_transform(setup.bones[*bone.parent])) : world;
        const GodotDecomposed pose = decompose_godot_transform(local);
        out += "[node name=";
        append_godot_quote(out, tables.boneNames[i]);
        out += " type=\"Bone2D\" parent=";
        // bonePaths start below Skeleton2D, so the prefix makes the path relative to the scene
        // root, as a parent attribute requires.
        append_godot_quote(out, hasParent ? "Skeleton2D/" + tables.bonePaths[*bone.parent] : std::string("Skeleton2D"));
        out += "]\n";
        text.clear();
        append_godot_vector2(text, pose.x, pose.y);
        // Defaults are recognised in the printed text, after rounding to six decimals. An offset
        // of 0.0000003 prints as 0 and is left out like a true zero.
        if (text != "Vector2(0, 0)") out += "position = " + text + "\n";
        text.clear();
        append_godot_float(text, pose.rotation);
        if (text != "0") out += "rotation = " + text + "\n";
        text.clear();
        append_godot_vector2(text, pose.scaleX, pose.scaleY);
        if (text != "Vector2(1, 1)") out += "scale = " + text + "\n";
        text.clear();
        append_godot_float(text, pose.skew);
        if (text != "0") out += "skew = " + text + "\n";
        out += "rest = Transform2D(";
        // Transform2D takes the x axis, the y axis and then the origin, so the order of these six
        // values matters.
        const float values[6] = {local.xx, local.xy, local.yx, local.yy, local.ox, local.oy};
        for (size_t k = 0; k < 6; ++k) {
            if (k) out += ", ";
            append_godot_float(out, values[k]);
        }
        // With automatic calculation on, Godot would derive length and angle from child bones in
        // place of the values written here. Lengths below 1, including 0, are written as 1.
        out += ")\nauto_calculate_length_and_angle = false\nlength = ";
        append_godot_float(out, std::max(def.bones[i].length, 1.0f));
        out += "\nbone_angle = 0.0\n\n";
    }
}

void append_polygon(std::string& out, const Slot& slot, const GodotPolygon& polygon, const Geometry& g, int blend,
                    const std::string& slotName, const std::vector<std::string>& pageFiles,
                    const std::vector<std::string>& bonePaths) {
    out += "[node name=";
    append_godot_quote(out, polygon.nodeName);
    out += " type=\"Polygon2D\" parent=";
    append_godot_quote(out, "Slots/" + slotName);
    out += "]\n";
    if (!slot.attachment || slot.attachment->name() != polygon.entryName) out += "visible = false\n";
    if (blend) {
        out += "material = SubResource(\"mat_";
        append_godot_uint(out, blend);
        out += "\")\n";
    }
    // Only a page the export wrote: any other would name an undefined resource or a missing file.
    if (g.page < pageFiles.size() && !pageFiles[g.page].empty()) {
        out += "texture = ExtResource(\"tex_";
        append_godot_uint(out, g.page);
        out += "\")\n";
    }
    if (!all_ones(g.color)) {
        out += "color = ";
        append_godot_color(out, g.color.r, g.color.g, g.color.b, g.color.a);
        out += '\n';
    }
    out += "polygon = ";
    append_godot_packed_vector2_array(out, g.points);
    out += "\nuv = ";
    append_godot_packed_vector2_array(out, g.uvs);
    out += "\npolygons = [";
    // Each triangle becomes an index array of its own. The minimum keeps an incomplete last group
    // within the data: 7 indices give groups of 3, 3 and 1.
    for (size_t k = 0; k < g.triangles.size(); k += 3) {
        if (k) out += ", ";
        const size_t end = std::min(k + 3, g.triangles.size());
        out += godot_packed_int32_array(std::span<const uint16_t>(g.triangles.data() + k, end - k));
    }
    out += "]\n";
    // Polygon2D takes this many vertices from the end of the list as interior points, which
    // matches a mesh that stores its outline first.
    if (g.internal > 0) {
        out += "internal_vertex_count = ";
        append_godot_uint(out, g.internal);
        out += '\n';
    }
    // A deformed polygon is left unbound, so no bone moves its points and they are drawn just as
    // they are set.
    if (!polygon.deformed && !g.weights.empty()) {
        // The path climbs from the polygon to its slot, to Slots and to the root, then down to
        // Skeleton2D. A change in node nesting must change it too.
        out += "skeleton = NodePath(\"../../../Skeleton2D\")\nbones = [";
        for (size_t k = 0; k < g.weights.size(); ++k) {
            if (k) out += ", ";
            const size_t bone = g.weights[k].first;
            out += "NodePath(";
            // The list alternates bone path and weights. An unknown bone still gets a placeholder
            // path, so the pairs after it stay aligned.
            append_godot_quote(out, bone < bonePaths.size() ? bonePaths[bone] : std::string("_"));
            out += "), PackedFloat32Array(";
            const auto& w = g.weights[k].second;
            for (size_t j = 0; j < w.size(); ++j) {
                if (j) out += ", ";
                append_godot_float(out, w[j]);
            }
            out += ')';
        }
        out += "]\n";
    }
    out += '\n';
}

// The slot nodes in the setup draw order with their polygons; returns the number of polygons written.
size_t append_slots(std::string& out, const SkeletonData& def, const Skeleton& setup, const GodotSceneTables& tables,
                    const std::vector<std::string>& pageFiles, const std::vector<std::array<float, 2>>& pageSizes) {
    out += "[node name=\"Slots\" type=\"Node2D\" parent=\".\"]\n\n";
    size_t polygonCount = 0;
    // Groups the polygon indices by slot in one pass, keeping their table order within each slot.
    std::vector<std::vector<size_t>> polygonsOfSlot(def.slots.size());
    for (size_t p = 0; p < tables.polygons.size(); ++p) polygonsOfSlot[tables.polygons[p].slot].push_back(p);
    for (size_t s = 0; s < def.slots.size(); ++s) {
        const Slot& slot = setup.slots[s];
        out += "[node name=";
        append_godot_quote(out, tables.slotNames[s]);
        out += " type=\"Node2D\" parent=\"Slots\"]\n";
        // The slot's colour goes on its node as modulate, which Godot multiplies into the
        // children, while the attachment's own colour stays on the polygon.
        if (!all_ones(slot.color)) {
            out += "modulate = ";
            append_godot_color(out, slot.color.r, slot.color.g, slot.color.b, slot.color.a);
            out += '\n';
        }
        // A higher z_index is drawn on top, so using the slot's index makes later slots cover
        // earlier ones.
        out += "z_index = ";
        append_godot_uint(out, s);
        out += "\n\n";
        const int blend = blend_number(def.slots[s].blend);
        for (size_t p : polygonsOfSlot[s]) {
            const GodotPolygon& polygon = tables.polygons[p];
            append_polygon(out, slot, polygon, polygon_geometry(setup, polygon, pageSizes), blend, tables.slotNames[s],
                           pageFiles, tables.bonePaths);
            ++polygonCount;
        }
    }
    return polygonCount;
}

// The library is registered under the empty name, so its animations are addressed by bare name, as
// autoplay does. A definition without animations gets no autoplay line, since there is no first
// animation to name.
void append_player(std::string& out, const SkeletonData& def) {
    out += "[node name=\"AnimationPlayer\" type=\"AnimationPlayer\" parent=\".\"]\nlibraries = {\n\"\": SubResource(\"lib\")\n}\n";
    if (!def.animations.empty()) {
        out += "autoplay = ";
        append_godot_quote(out, def.animations.front()->name);
        out += '\n';
    }
}

}  // namespace

std::string write_godot_scene(const std::shared_ptr<const SkeletonData>& definition, std::optional<size_t> skin,
                              float fps, bool loop, const std::vector<std::string>& pageFiles,
                              const std::vector<std::array<float, 2>>& pageSizes, bool nearest,
                              const std::string& projectFolderName, GodotExportSummary& summary) {
    // The definition must not be null, as it is dereferenced at once.
    const SkeletonData& def = *definition;
    skin = valid_skin(def, skin);
    const GodotSceneTables tables = godot_scene_tables(def, skin);
    const Skeleton setup = setup_skeleton(definition, skin);
    const std::vector<std::string> ids = animation_ids(def);
    const std::vector<int> materials = material_numbers(def, tables.polygons);

    // The step count is known before any text, so the scene is written front to back into one buffer.
    std::string out;
    const std::vector<bool> untextured = untextured_pages(pageFiles);
    // Counts the pages that do have a file, using the same test that append_external_resources
    // applies, so the header agrees with the entries written.
    const size_t textures = size_t(std::count(untextured.begin(), untextured.end(), false));
    append_header(out, textures, materials.size(), def.animations.size());
    append_external_resources(out, pageFiles, projectFolderName);
    append_materials(out, materials);
    append_animations(out, definition, skin, fps, loop, tables, pageSizes, untextured, ids);
    append_library(out, def, ids);
    append_root_node(out, def, skin, nearest);
    append_skeleton(out, def, setup, tables);
    const size_t polygonCount = append_slots(out, def, setup, tables, pageFiles, pageSizes);
    append_player(out, def);

    summary.bones += def.bones.size();
    summary.polygons += polygonCount;
    summary.animations = def.animations.size();
    return out;
}

}  // namespace rw
