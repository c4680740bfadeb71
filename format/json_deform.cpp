// The "attachments" section of an animation (older documents: "deform"): deform and sequence timelines.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/json_animations.h"

namespace rw {

namespace {

// Converts deform and sequence keys between JSON and timelines. Reading walks skin, slot and
// attachment key, resolves the names through the read context and adds timelines to the caller's
// list; the first name it can't find ends the read with an error text. Writing goes the other way:
// AttachmentPlaces works out under which skins and keys a timeline's attachment can be named, and
// the same frames are stored at all those places. Deform keys of unweighted attachments are
// offsets in JSON but setup plus offset in memory, so the reader adds the setup vertices and the
// writer subtracts them.
constexpr std::pair<std::string_view, SequenceMode> sequenceModes[] = {
    {"hold", SequenceMode::Hold},
    {"once", SequenceMode::Once},
    {"loop", SequenceMode::Loop},
    {"pingpong", SequenceMode::Pingpong},
    {"onceReverse", SequenceMode::OnceReverse},
    {"loopReverse", SequenceMode::LoopReverse},
    {"pingpongReverse", SequenceMode::PingpongReverse},
};

using Object = JsonValue::object_t;

// A null result lets callers skip a value of another type, where get_ref alone would throw.
const Object* object_of(const JsonValue& value) {
    return value.is_object() ? &value.get_ref<const Object&>() : nullptr;
}

// Pushes one time and one frame per element, so the two lists stay parallel.
SequenceTimeline read_sequence_frames(const JsonArray& frames, size_t slot, std::shared_ptr<const Attachment> attachment) {
    SequenceTimeline t;
    t.slot = slot;
    t.attachment = std::move(attachment);
    t.times.reserve(frames.size());
    t.frames.reserve(frames.size());
    for (const JsonValue& e : frames) {
        SequenceFrame frame;
        // Without a mode text the frame keeps its default mode; an unknown text becomes Hold.
        if (auto text = json_str(e, "mode")) frame.mode = parse_sequence_mode(*text).value_or(SequenceMode::Hold);
        // Narrowing through uint32_t keeps the low 32 bits, which lets a negative index through:
        // 4294967295 becomes -1.
        frame.index = static_cast<int32_t>(static_cast<uint32_t>(json_usize(e, "index")));
        frame.delay = json_f32(e, "delay", 0);
        t.times.push_back(json_f32(e, "time", 0));
        t.frames.push_back(frame);
    }
    // The order is worked out once from the times as read, then applied to both lists; sorting
    // them separately would pair times with the wrong frames.
    const auto order = time_order(t.times);
    apply_order(t.times, order);
    apply_order(t.frames, order);
    return t;
}

// Expands the stored run of values into a full list of length floats per key. When the attachment
// has no bones, its vertices must hold at least length values, because they are added index by
// index.
DeformTimeline read_deform_frames(const JsonArray& frames, size_t slot, std::shared_ptr<const Attachment> attachment,
                                  const VertexData& vertexData, size_t length, float scale) {
    const bool weighted = vertexData.bones.has_value();
    DeformTimeline t;
    t.slot = slot;
    t.attachment = std::move(attachment);
    t.times.reserve(frames.size());
    t.vertices.reserve(frames.size());
    t.curves.reserve(frames.size());
    // The curve runs from 0 to 1 because it describes how far to blend between two whole vertex
    // lists, not the value of a single vertex.
    const float value[] = {0}, next[] = {1};
    for (size_t i = 0; i < frames.size(); ++i) {
        const JsonValue& e = frames[i];
        const float time = json_f32(e, "time", 0);
        // Starting from zeros means that vertices outside the stored run have no offset, so a key
        // without "vertices" gives the plain setup shape for unweighted data.
        std::vector<float> d(length, 0.0f);
        if (const JsonValue* vertices = json_member(e, "vertices"); vertices && vertices->is_array()) {
            const auto start = static_cast<int64_t>(json_usize(e, "offset"));
            // start is below the length before any index is formed, so start + k cannot overflow.
            if (start < static_cast<int64_t>(length)) {
                // A negative start is allowed: with offset -2 the first two numbers fall outside
                // the list and are dropped, and the third lands in d[0].
                int64_t j = start;
                for (const JsonValue& v : *vertices) {
                    // An element that isn't a number takes up no position, so the numbers after it
                    // move up by one.
                    if (!v.is_number()) continue;
                    if (j >= 0 && j < static_cast<int64_t>(length))
                        d[static_cast<size_t>(j)] = narrow_f32(v.get<double>()) * scale;
                    // Advances for dropped numbers as well, which keeps the later ones in their
                    // places.
                    ++j;
                }
            }
        }
        // Weighted data stores three floats for every two deform values, so the lists don't line
        // up by index and the offsets are kept as they are.
        if (!weighted)
            for (size_t j = 0; j < length; ++j) d[j] += vertexData.vertices[j];
        Curve curve;
        // The last key has no successor and uses its own time as the end; so does a key whose
        // successor gives no time.
        const float t2 = i + 1 < frames.size() ? json_f32(frames[i + 1], "time", time) : time;
        read_curve_json(e, 1, value, next, time, t2, std::span<Curve>(&curve, 1));
        t.times.push_back(time);
        t.vertices.push_back(std::move(d));
        t.curves.push_back(curve);
    }
    // The times, vertices and curves must all be reordered by the same order, or keys would swap
    // shapes or easing.
    const auto order = time_order(t.times);
    apply_order(t.times, order);
    apply_order(t.vertices, order);
    apply_order(t.curves, order);
    return t;
}

// Returns a reference into the parent, creating the member if it is absent and replacing it if it
// isn't an object. Nested calls therefore build a path of objects without losing those already
// there.
JsonValue& object_at(JsonValue& parent, std::string_view key) {
    JsonValue& v = parent[std::string(key)];
    if (!v.is_object()) v = JsonValue::object();
    return v;
}

}  // namespace

// The match is exact, including case. Unknown text gives nullopt, so the caller picks the
// fallback.
std::optional<SequenceMode> parse_sequence_mode(std::string_view text) {
    for (const auto& [name, mode] : sequenceModes)
        if (name == text) return mode;
    return std::nullopt;
}

// Returning data() as a C string works because the table's names are views of whole string
// literals, which end in a null character. A view of part of a string would break this.
const char* sequence_mode_text(SequenceMode mode) {
    for (const auto& [name, m] : sequenceModes)
        if (m == mode) return name.data();
    return "hold";
}

// Returns nullopt on success and an error text otherwise. After an error, out may already hold
// timelines from entries read earlier.
AnimationStatus read_attachment_timelines_json(AnimationReadContext& ctx, const JsonValue& animation,
                                               std::vector<Timeline>& out) {
    const JsonValue* section = json_member(animation, "attachments");
    // The older name is tried only if "attachments" is absent. An "attachments" member that isn't
    // an object reads as no timelines.
    if (!section) section = json_member(animation, "deform");
    const Object* skins = section ? object_of(*section) : nullptr;
    if (!skins) return std::nullopt;
    for (const auto& [skinName, skinValue] : *skins) {
        // The name is resolved before the value is looked at, so an unknown skin fails even when
        // its value would be skipped. Slots are handled the same way.
        auto skinIndex = ctx.skins.find(skinName);
        if (!skinIndex) return "deform skin not found: " + skinName;
        const Skin& skin = ctx.data.skins[*skinIndex];
        const Object* slots = object_of(skinValue);
        if (!slots) continue;
        for (const auto& [slotName, slotValue] : *slots) {
            auto slot = ctx.slots.find(slotName);
            if (!slot) return "deform slot not found: " + slotName;
            const Object* entries = object_of(slotValue);
            if (!entries) continue;
            for (const auto& [key, entry] : *entries) {
                auto attachment = skin.get_attachment(*slot, key);
                if (!attachment) return "deform attachment not found: " + key;
                if (entry.is_object()) {
                    const JsonArray& frames = json_elements(json_member(entry, "sequence"));
                    // Passes a copy of the attachment pointer, as the deform keys of the same
                    // entry may still need it.
                    if (!frames.empty()) out.push_back(Timeline{read_sequence_frames(frames, *slot, attachment)});
                }
                // An entry that is itself an array holds the deform frames directly; an object
                // keeps them under "deform", where a "sequence" can sit beside them.
                const JsonArray& frames = entry.is_array() ? entry.get_ref<const JsonArray&>()
                                                           : json_elements(json_member(entry, "deform"));
                // Deform keys for an attachment without vertex data are skipped without an error.
                const VertexData* vertexData = attachment->vertex_data();
                if (frames.empty() || !vertexData) continue;
                // With bones, three stored floats give two deform floats: 12 values make 12 / 3 *
                // 2 = 8.
                const size_t length =
                    vertexData->bones ? vertexData->vertices.size() / 3 * 2 : vertexData->vertices.size();
                // Charged before anything is allocated, since a short key still expands to the
                // full length: 10 frames of 200 floats cost 2000. The minimum of 1 makes frames of
                // an empty attachment count too.
                if (!ctx.spend(static_cast<uint64_t>(frames.size()) * std::max<size_t>(length, 1)))
                    return std::string("too many animation key values");
                // The moved pointer keeps the attachment alive inside the call, so the reference
                // to its vertex data stays valid.
                out.push_back(
                    Timeline{read_deform_frames(frames, *slot, std::move(attachment), *vertexData, length, ctx.scale)});
            }
        }
    }
    return std::nullopt;
}

// Indexes the attachments of all skins by slot. The candidates refer to the skeleton's own
// attachments and find builds them once, so the skins must not change between calls to find.
void AttachmentPlaces::build() {
    for (size_t i = 0; i < skeleton_.skins.size(); ++i)
        for (const auto& [key, attachment] : skeleton_.skins[i].attachments)
            if (attachment) slots_[key.slot].push_back(Candidate{i, key.name, attachment.get()});
    for (auto& [slot, candidates] : slots_)
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.skin != b.skin ? a.skin < b.skin : a.key < b.key;
        });
    built_ = true;
}

namespace {

// Compares identity, not names, so an equal copy of the attachment doesn't count as held.
bool skin_holds(const Skin& skin, const Attachment* attachment) {
    for (const auto& [key, a] : skin.attachments)
        if (a.get() == attachment) return true;
    return false;
}

// Must follow the same rule as the length in read_attachment_timelines_json, as it is compared
// with the size of lists built there.
size_t deform_length(const VertexData& v) { return v.bones ? v.vertices.size() / 3 * 2 : v.vertices.size(); }

// How well an entry stands in for a timeline's attachment that no skin holds any more; 0: not at all.
int stand_in_score(const Attachment& entry, const Attachment& attachment, const DeformTimeline* deform) {
    const bool sameKey = Attachment::deform_key(entry) == Attachment::deform_key(attachment);
    const bool sameName = entry.name() == attachment.name();
    // For a sequence a matching name outranks a matching deform key, and vertices play no part.
    if (!deform) return sameName ? 2 : sameKey ? 1 : 0;
    const VertexData* v = entry.vertex_data();
    if (!sameKey || !v) return 0;
    // Judged by the first key alone; a timeline without keys can't earn this point.
    const bool sameLength = !deform->vertices.empty() && deform->vertices[0].size() == deform_length(*v);
    // The name weighs more than the length: same name with another length scores 3, another name
    // with the same length scores 2.
    return 1 + (sameName ? 2 : 0) + (sameLength ? 1 : 0);
}

}  // namespace

// Gives the skin and key pairs under which the timeline should be written, or none if the slot has
// no usable candidate. A null deform means a sequence timeline.
std::vector<AttachmentPlaces::Place> AttachmentPlaces::find(size_t slot, const Attachment& attachment,
                                                            const DeformTimeline* deform) {
    if (!built_) build();
    std::vector<Place> places;
    auto it = slots_.find(slot);
    if (it == slots_.end()) return places;
    const std::vector<Candidate>& candidates = it->second;
    const Attachment* held = nullptr;
    for (const Candidate& c : candidates)
        if (c.attachment == &attachment) held = &attachment;
    if (!held) {
        int best = 0;
        // The strict comparison keeps the earliest of equal scores, and a best score of 0 leaves
        // held null, which yields no places.
        for (const Candidate& c : candidates)
            if (const int score = stand_in_score(*c.attachment, attachment, deform); score > best) {
                best = score;
                held = c.attachment;
            }
    }
    // A linked mesh animated by its parent's keys reads back with the deform key of the parent it is
    // written with: its own skin's when that skin holds the parent, else the default skin's or the first
    // other holder's. A second place with the same parent would apply the same keys twice.
    const auto* linked = held && deform ? held->get<MeshAttachment>() : nullptr;
    const bool inherits =
        linked && linked->parent && Attachment::deform_key(*held) == Attachment::deform_key(*linked->parent);
    // The skin the parent is taken from when a candidate's own skin lacks it; stays empty if no
    // skin holds the parent.
    std::optional<size_t> fallback;
    if (inherits) {
        const Skin* firstHolder = nullptr;
        for (const Skin& skin : skeleton_.skins)
            if (!firstHolder && skin_holds(skin, linked->parent.get())) firstHolder = &skin;
        const auto d = skeleton_.defaultSkin;
        if (d && *d < skeleton_.skins.size() && skin_holds(skeleton_.skins[*d], linked->parent.get())) fallback = *d;
        else if (firstHolder) fallback = static_cast<size_t>(firstHolder - skeleton_.skins.data());
    }
    // Parent skins already used. An empty optional counts as a value too, so if no skin holds the
    // parent, one place is kept.
    std::vector<std::optional<size_t>> parentSkins;
    for (const Candidate& c : candidates) {
        if (!held || c.attachment != held) continue;
        if (inherits) {
            const auto parentSkin = skin_holds(skeleton_.skins[c.skin], linked->parent.get()) ? c.skin : fallback;
            // Example: skins 0 (the default) and 1 hold the parent, skin 2 doesn't, and the mesh
            // is in all three. Skins 0 and 1 get a place; skin 2 falls back to 0, which is taken,
            // and is skipped.
            if (std::find(parentSkins.begin(), parentSkins.end(), parentSkin) != parentSkins.end()) continue;
            parentSkins.push_back(parentSkin);
        }
        // The default skin is written as "default", whatever its own name.
        const std::string_view skin = skeleton_.defaultSkin == c.skin ? std::string_view("default")
                                                                      : std::string_view(skeleton_.skins[c.skin].name);
        places.push_back(Place{skin, c.key});
    }
    return places;
}

// Leaves attachments untouched for other kinds of timeline, a slot out of range or an attachment
// that has no place.
void write_attachment_timeline_json(AnimationWriteContext& ctx, const Timeline& timeline, JsonValue& attachments) {
    const auto* deform = timeline.get<DeformTimeline>();
    const auto* sequence = timeline.get<SequenceTimeline>();
    const size_t slot = deform ? deform->slot : sequence ? sequence->slot : SIZE_MAX;
    const Attachment* attachment = deform ? deform->attachment.get() : sequence ? sequence->attachment.get() : nullptr;
    if (!attachment || slot >= ctx.skeleton.slots.size()) return;
    const auto places = ctx.places.find(slot, *attachment, deform);
    if (places.empty()) return;
    JsonValue frames;
    if (deform) {
        const VertexData* v = attachment->vertex_data();
        const std::span<const float> setup = v && !v->bones ? std::span<const float>(v->vertices) : std::span<const float>();
        frames = write_deform_frames_json(*deform, setup);
    } else {
        frames = write_sequence_frames_json(*sequence);
    }
    for (size_t i = 0; i < places.size(); ++i) {
        // Reuses an existing entry, so the deform and sequence timelines of one attachment end up
        // as two members of the same object.
        JsonValue& entry = object_at(object_at(object_at(attachments, places[i].skin), ctx.skeleton.slots[slot].name),
                                     places[i].key);
        // Copies the frames for all places but the last, which takes them by move.
        entry[deform ? "deform" : "sequence"] = i + 1 < places.size() ? frames : std::move(frames);
    }
}

// Stores only the span from the first to the last vertex value that differs from the setup; the
// reader fills the rest with zero offsets.
JsonValue write_deform_frames_json(const DeformTimeline& timeline, std::span<const float> setup) {
    const size_t n = std::min(timeline.times.size(), timeline.vertices.size());
    JsonValue frames = JsonValue::array();
    frames.get_ref<JsonArray&>().reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const std::vector<float>& list = timeline.vertices[k];
        // Indices past the end of setup are taken as offsets already, which covers the empty setup
        // of weighted data.
        const auto offset = [&](size_t j) { return j < setup.size() ? list[j] - setup[j] : list[j]; };
        JsonValue o = JsonValue::object();
        write_time_key(o, "time", timeline.times[k]);
        // first equal to the list size means that no offset has been found yet.
        size_t first = list.size(), last = 0;
        for (size_t j = 0; j < list.size(); ++j) {
            if (!(std::fabs(offset(j)) > 0.0000001f)) continue;
            if (first == list.size()) first = j;
            last = j;
        }
        // Offsets 0, 0, 1.5, 0, 2, 0 give first 2 and last 4, so "offset" is 2 and "vertices" is
        // 1.5, 0, 2. Zeros inside the run stay, as positions are counted from its start. A key
        // equal to the setup gets neither member.
        if (first < list.size()) {
            if (first > 0) o["offset"] = static_cast<uint64_t>(first);
            JsonValue vertices = JsonValue::array();
            auto& values = vertices.get_ref<JsonArray&>();
            values.reserve(last - first + 1);
            for (size_t j = first; j <= last; ++j) values.push_back(rounded_f32_json(offset(j)));
            o["vertices"] = std::move(vertices);
        }
        // The last key has nothing to blend towards, so its curve is left out.
        if (k + 1 < n && k < timeline.curves.size()) write_fraction_curve_json(o, timeline.curves[k]);
        frames.push_back(std::move(o));
    }
    return frames;
}

// The mode is written even when it is Hold, while an index or delay of 0 is omitted.
JsonValue write_sequence_frames_json(const SequenceTimeline& timeline) {
    const size_t n = std::min(timeline.times.size(), timeline.frames.size());
    JsonValue frames = JsonValue::array();
    for (size_t k = 0; k < n; ++k) {
        const SequenceFrame& f = timeline.frames[k];
        JsonValue o = JsonValue::object();
        write_time_key(o, "time", timeline.times[k]);
        o["mode"] = sequence_mode_text(f.mode);
        if (f.index != 0) o["index"] = f.index;
        write_f32_key(o, "delay", f.delay, 0);
        frames.push_back(std::move(o));
    }
    return frames;
}

}  // namespace rw
