// The "skins" section and the resolution of linked meshes.
#include <map>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <tuple>

#include "format/json_sections.h"

namespace rw {

namespace {

// Reads skins with their bones, constraints and attachments, gives linked meshes their parent's
// geometry, and writes skins back. Both document forms of "skins" are first reduced to one list of
// sources, so a single reader serves both. Linked meshes wait in the context's pending list until
// resolve_linked_meshes runs, after read_skins_json has stored every skin and chosen the default.
// The writers index where parent meshes are stored, by address, to name each parent in the
// document.
struct SkinSource {
    std::string name;
    const JsonValue* content;      // the 4.x skin object, none for the 3.x form
    const JsonValue* attachments;  // the slot map, or none
};

// An array gives one source per entry, with "default" for a missing name; an object gives one per
// member, named by its key and without content, so such a skin lists no bones or constraints. The
// pointers lead into root, which must outlive the sources unchanged.
std::vector<SkinSource> skin_sources(const JsonValue& root) {
    std::vector<SkinSource> sources;
    auto it = root.find("skins");
    if (it == root.end()) return sources;
    if (it->is_array()) {
        for (const JsonValue& e : *it) {
            SkinSource s{json_opt_text(e, "name").value_or("default"), &e, nullptr};
            if (e.is_object())
                if (auto a = e.find("attachments"); a != e.end()) s.attachments = &*a;
            sources.push_back(std::move(s));
        }
    } else if (it->is_object()) {
        for (const auto& [name, value] : it->items()) sources.push_back(SkinSource{name, nullptr, &value});
    }
    return sources;
}

// Every constraint of a kind by name (the first of a name wins), built once for all skins.
struct ConstraintNames {
    // One index per kind, so an ik and a path constraint may share a name without hiding each
    // other. The constraints section must be read before this is built.
    NameIndex ik, transform, path, physics;
    explicit ConstraintNames(const SkeletonData& data) {
        ik.build(data.ik);
        transform.build(data.transform);
        path.build(data.path);
        physics.build(data.physics);
    }
};

// Appends to the skin in the order of the document. One unknown name fails the whole document, and
// the failure text is the given prefix followed by that name.
JsonStatus read_skin_constraints(const JsonValue* content, const char* key, const char* failure, ConstraintKind kind,
                                 Skin& skin, const NameIndex& names) {
    if (!content) return {};
    for (const std::string& name : json_string_list(*content, key)) {
        auto index = names.find(name);
        if (!index) return skeleton_failure(failure + name);
        skin.constraints.push_back(ConstraintRef{kind, *index});
    }
    return {};
}

JsonStatus read_skin(const SkinSource& source, JsonReadContext& ctx, const ConstraintNames& constraints) {
    SkeletonData& data = ctx.data;
    // The skin is stored only at the end of this function, so this is the index it will have.
    // Storing another skin in between would make the index handed to the attachments wrong.
    const size_t skinIndex = data.skins.size();
    Skin skin(source.name);
    if (source.content) {
        for (const std::string& name : json_string_list(*source.content, "bones")) {
            auto bone = ctx.bones.find(name);
            if (!bone) return skeleton_failure("skin bone not found: " + name);
            skin.bones.push_back(*bone);
        }
    }
    // The order of this table is the order in which the kinds end up in skin.constraints.
    const struct {
        const char* key;
        const char* failure;
        ConstraintKind kind;
        const NameIndex& names;
    } lists[] = {
        {"ik", "skin ik not found: ", ConstraintKind::Ik, constraints.ik},
        {"transform", "skin transform not found: ", ConstraintKind::Transform, constraints.transform},
        {"path", "skin path not found: ", ConstraintKind::Path, constraints.path},
        {"physics", "skin physics not found: ", ConstraintKind::Physics, constraints.physics},
    };
    for (const auto& list : lists)
        if (auto f = read_skin_constraints(source.content, list.key, list.failure, list.kind, skin, list.names); !f)
            return f;
    if (source.attachments && source.attachments->is_object()) {
        for (const auto& [slotName, entries] : source.attachments->items()) {
            auto slot = ctx.slots.find(slotName);
            // The slot is checked before its entries, so an unknown slot name fails even when its
            // value would have been skipped.
            if (!slot) return skeleton_failure("skin slot not found: " + slotName);
            if (!entries.is_object()) continue;
            for (const auto& [key, value] : entries.items()) {
                auto attachment = read_attachment_json(ctx, value, key, *slot, skin.name, skinIndex);
                if (!attachment) return JsonStatus::failure(attachment.error());
                // The result can succeed and still hold no attachment, for a type that names no
                // kind. That entry is skipped and the rest of the skin is read on.
                if (*attachment) skin.set_attachment(*slot, key, std::move(**attachment));
            }
        }
    }
    data.skins.push_back(std::move(skin));
    return {};
}

}  // namespace

JsonStatus read_skins_json(const JsonValue& root, JsonReadContext& ctx) {
    const ConstraintNames constraints(ctx.data);
    for (const SkinSource& source : skin_sources(root))
        if (auto status = read_skin(source, ctx, constraints); !status) return status;
    // A skin named "default" is preferred, else the first one is taken. The default stays unset
    // only when there are no skins, and resolve_linked_meshes relies on this choice.
    ctx.data.defaultSkin = ctx.data.find_skin("default");
    if (!ctx.data.defaultSkin && !ctx.data.skins.empty()) ctx.data.defaultSkin = 0;
    return {};
}

// Parents are resolved before their children, so a chain of linked meshes takes the geometry at its root
// whatever the order of the document; a chain that leads back to itself is refused.
JsonStatus resolve_linked_meshes(JsonReadContext& ctx) {
    SkeletonData& data = ctx.data;
    auto& pending = ctx.pending;
    using Location = std::tuple<size_t, size_t, std::string_view>;  // skin, slot, entry key
    // The keys view the texts inside pending, so that list must not change while the map is in
    // use.
    std::map<Location, size_t> byLocation;
    NameIndex skins;
    skins.build(data.skins);
    for (size_t i = 0; i < pending.size(); ++i)
        byLocation.emplace(Location{pending[i].skinIndex, pending[i].slot, pending[i].key}, i);

    // Waiting has not been looked at, Resolving is on the stack, and Done is final and may serve
    // as a parent.
    enum class State : uint8_t { Waiting, Resolving, Done };
    std::vector<State> state(pending.size(), State::Waiting);
    // An explicit stack takes the place of recursion, so a long chain does not use up the call
    // stack. Say A links to B and B to the plain mesh C: A is pushed, then B on top of it; B
    // copies from C and is popped; A is looked at again, finds B done and copies from it.
    std::vector<size_t> stack;
    for (size_t first = 0; first < pending.size(); ++first) {
        if (state[first] == State::Done) continue;
        stack.push_back(first);
        while (!stack.empty()) {
            const size_t i = stack.back();
            const PendingLinkedMesh& p = pending[i];
            // Set before the parent is looked up, so a mesh that names itself is caught as a cycle
            // at once.
            state[i] = State::Resolving;
            size_t parentSkin;
            if (p.parentSkin) {
                auto found = skins.find(*p.parentSkin);
                if (!found) return skeleton_failure("linked mesh skin not found: " + *p.parentSkin);
                parentSkin = *found;
            } else {
                // Without a named skin the parent is sought in the default skin, not in the linked
                // mesh's own.
                parentSkin = data.defaultSkin.value_or(0);
            }
            // A location missing from the map is no pending mesh: it is either ordinary, and
            // usable right away, or absent, which the lookup below reports.
            auto dependency = byLocation.find(Location{parentSkin, p.parentSlot, p.parent});
            if (dependency != byLocation.end() && state[dependency->second] != State::Done) {
                // A parent that is still resolving lies further down the stack, so the chain has
                // come back to itself. The message names the mesh the walk began with, which may
                // only lead into the cycle.
                if (state[dependency->second] == State::Resolving)
                    return skeleton_failure("linked mesh cycle: " + pending[first].key);
                stack.push_back(dependency->second);
                continue;
            }
            // Fetched only once the parent is done, because resolving replaces the stored
            // attachment; an earlier lookup would give the object from before the replacement.
            auto parent = data.skins[parentSkin].get_attachment(p.parentSlot, p.parent);
            if (!parent) return skeleton_failure("linked mesh parent not found: " + p.parent);
            if (!parent->get<MeshAttachment>()) return skeleton_failure("linked mesh parent is not a mesh: " + p.parent);

            Skin& skin = data.skins[p.skinIndex];
            auto own = skin.get_attachment(p.slot, p.key);
            if (own && own->get<MeshAttachment>()) {
                // The change is made on a copy that then takes the entry's place, so the object
                // stored before is left as it was.
                Attachment copy = *own;
                auto& mesh = *copy.get<MeshAttachment>();
                // The parent is final here and never changed in place, so it is shared rather than copied;
                // the writer finds it again by identity.
                MeshAttachment::copy_from_parent(mesh, parent);
                // A mesh that does not share timelines gets a deform key of its own, hashed from
                // skin name, slot index and entry key, such as "red/3/body".
                if (!p.timelines) mesh.deformKey = name_hash(p.skin + '/' + std::to_string(p.slot) + '/' + p.key);
                mesh.timelines = p.timelines;
                MeshAttachment::update_uvs(mesh);
                skin.set_attachment(p.slot, p.key, std::move(copy));
            }
            state[i] = State::Done;
            stack.pop_back();
        }
    }
    return {};
}

namespace {

// The key points into the skin's own attachment table, so an entry is valid only while the skins
// stay unchanged.
struct StoredAt {
    size_t skin;
    const SkinKey* key;
};
// Every place where an attachment that some linked mesh names as its parent is stored.
using ParentIndex = std::unordered_map<const Attachment*, std::vector<StoredAt>>;

// The first pass collects the parents, the second records every place that holds one of them. A
// parent held by no skin keeps an empty list, which find_parent treats as not found. Matching is
// by address, so an equal copy of the parent does not count.
ParentIndex index_parents(const SkeletonData& skeleton) {
    ParentIndex index;
    for (const Skin& skin : skeleton.skins)
        for (const auto& [key, attachment] : skin.attachments)
            if (const auto* mesh = attachment->get<MeshAttachment>(); mesh && mesh->parent)
                index.try_emplace(mesh->parent.get());
    if (index.empty()) return index;
    for (size_t s = 0; s < skeleton.skins.size(); ++s)
        for (const auto& [key, attachment] : skeleton.skins[s].attachments)
            if (auto it = index.find(attachment.get()); it != index.end()) it->second.push_back(StoredAt{s, &key});
    return index;
}

// Where to say the parent is: in the linked mesh's own skin when that skin holds it (a merged skin
// shares the parent with others, and reads back with its own, as in memory), else preferring what the
// reader assumes when "skin" and "slot" are absent: the default skin under the linked mesh's own slot.
// Ties go to the lower skin index, then the lower key.
std::optional<ParentLocation> find_parent(const SkeletonData& skeleton, const ParentIndex& index,
                                          const Attachment* parent, size_t ownSkin, size_t ownSlot) {
    auto it = index.find(parent);
    if (it == index.end()) return std::nullopt;
    const StoredAt* best = nullptr;
    // Own skin gives 0, the default skin 2 and any other 4, plus 1 for a different slot. The
    // default skin under another slot (3) thus beats a third skin under the same slot (4). The
    // remaining fields settle ties, so the result does not depend on the order of the entries.
    auto rank = [&](const StoredAt& at) {
        const int skin = at.skin == ownSkin ? 0 : skeleton.defaultSkin == at.skin ? 2 : 4;
        return std::tuple(skin + (at.key->slot == ownSlot ? 0 : 1), at.skin, at.key->slot,
                          std::string_view(at.key->name));
    };
    for (const StoredAt& at : it->second)
        if (!best || rank(at) < rank(*best)) best = &at;
    if (!best) return std::nullopt;
    ParentLocation location;
    // Skin and slot are filled in only where they differ from the default skin and the linked
    // mesh's own slot.
    if (skeleton.defaultSkin != best->skin) location.skin = skeleton.skins[best->skin].name;
    if (best->key->slot != ownSlot) location.slot = name_at(skeleton.slots, best->key->slot);
    location.key = best->key->name;
    return location;
}

JsonValue write_skin(const SkeletonData& skeleton, size_t index, const ParentIndex& parents) {
    const Skin& skin = skeleton.skins[index];
    JsonValue o = JsonValue::object();
    // The default skin is written as "default" whatever its name in memory, because that is the
    // name the reader looks for.
    o["name"] = skeleton.defaultSkin == index ? std::string("default") : skin.name;
    if (!skin.bones.empty()) {
        JsonValue bones = JsonValue::array();
        for (size_t b : skin.bones) bones.push_back(name_at(skeleton.bones, b));
        o["bones"] = std::move(bones);
    }
    // Indexed by the numeric value of ConstraintKind, so the order has to follow the enum; value 0
    // has no key.
    static constexpr const char* kindKeys[] = {nullptr, "ik", "transform", "path", "physics"};
    // Constraints are grouped by kind and keep their order within it: a path followed by an ik is
    // read back as the ik, then the path.
    for (int kind = 1; kind <= 4; ++kind) {
        JsonValue names = JsonValue::array();
        for (const ConstraintRef& c : skin.constraints) {
            if (static_cast<int>(c.kind) != kind) continue;
            switch (c.kind) {
                case ConstraintKind::Ik: names.push_back(name_at(skeleton.ik, c.index)); break;
                case ConstraintKind::Transform: names.push_back(name_at(skeleton.transform, c.index)); break;
                case ConstraintKind::Path: names.push_back(name_at(skeleton.path, c.index)); break;
                default: names.push_back(name_at(skeleton.physics, c.index)); break;
            }
        }
        if (!names.empty()) o[kindKeys[kind]] = std::move(names);
    }
    JsonValue attachments = JsonValue::object();
    JsonValue* slotObject = nullptr;
    size_t currentSlot = SIZE_MAX;
    for (const auto& [key, attachment] : skin.sorted_entries()) {
        // The pointer is looked up anew for each slot, since adding a member to the object may
        // move the earlier ones.
        if (key.slot != currentSlot || !slotObject) {
            currentSlot = key.slot;
            slotObject = &attachments[name_at(skeleton.slots, key.slot)];
            // Only a new member is null. When two slots have the same name, the second adds to the
            // object of the first and does not wipe it.
            if (slotObject->is_null()) *slotObject = JsonValue::object();
        }
        std::optional<ParentLocation> parent;
        if (const auto* mesh = attachment->get<MeshAttachment>(); mesh && mesh->parent) {
            // When this finds nothing, the search in unwritable_linked_mesh fails for this mesh
            // too, so the text taken from it is there. It may name an earlier mesh with the same
            // problem.
            parent = find_parent(skeleton, parents, mesh->parent.get(), index, key.slot);
            // A parent the file cannot name would make a file that never opens again.
            if (!parent) throw std::runtime_error(*unwritable_linked_mesh(skeleton));
        }
        (*slotObject)[key.name] = write_attachment_json(skeleton, *attachment, key.name, parent ? &*parent : nullptr);
    }
    o["attachments"] = std::move(attachments);
    return o;
}

}  // namespace

// Uses the same search as write_skin, so a caller can learn before writing whether it would throw.
// Only the first such mesh is described, by skin index and then entry order.
std::optional<std::string> unwritable_linked_mesh(const SkeletonData& skeleton) {
    const ParentIndex parents = index_parents(skeleton);
    for (size_t s = 0; s < skeleton.skins.size(); ++s)
        for (const auto& [key, attachment] : skeleton.skins[s].sorted_entries()) {
            const auto* mesh = attachment->get<MeshAttachment>();
            if (!mesh || !mesh->parent || find_parent(skeleton, parents, mesh->parent.get(), s, key.slot)) continue;
            const std::string skin = skeleton.defaultSkin == s ? std::string("default") : skeleton.skins[s].name;
            return "linked mesh " + skin + "/" + name_at(skeleton.slots, key.slot) + "/" + key.name +
                   ": its parent mesh " + mesh->parent->name() + " is in no skin, so the file could not be opened again";
        }
    return std::nullopt;
}

// Builds the parent index for this one skin; write_skins_json builds it once and shares it among
// all of them.
JsonValue write_skin_json(const SkeletonData& skeleton, size_t index) {
    return write_skin(skeleton, index, index_parents(skeleton));
}

JsonValue write_skins_json(const SkeletonData& skeleton) {
    const ParentIndex parents = index_parents(skeleton);
    JsonValue skins = JsonValue::array();
    // The default skin goes first, so with default 2 among three skins the order is 2, 0, 1 and
    // the default reads back as index 0. A default index out of range is ignored here, and the
    // loop below then writes every skin.
    if (skeleton.defaultSkin && *skeleton.defaultSkin < skeleton.skins.size())
        skins.push_back(write_skin(skeleton, *skeleton.defaultSkin, parents));
    for (size_t i = 0; i < skeleton.skins.size(); ++i)
        if (i != skeleton.defaultSkin) skins.push_back(write_skin(skeleton, i, parents));
    return skins;
}

}  // namespace rw
