// The "drawOrder", "drawOrderFolders" and "events" members of an animation.
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "format/json_animations.h"

namespace rw {

namespace {

// Converts draw order, folder order and event keys between JSON arrays and timelines. The readers
// turn names into indices, collect times and values in parallel lists, reorder both by the times
// and add the timeline to the caller's list; the writers turn indices back into names. A draw
// order key must come out as a full permutation of the slots, whether given as a list or as
// offsets, while a folder's order may cover some of them and ignores unknown names. An absent or
// wrongly typed section counts as success and adds nothing.
constexpr size_t unset = SIZE_MAX;
const char* const notAPermutation = "draw order is not a permutation of the slots";

// The offsets form: moves of single slots, named in ascending setup order, relative to the setup order.
// Offsets that break that order, or move two slots onto one place, leave no permutation and fail.
Result<std::vector<size_t>, std::string> order_from_offsets(const JsonArray& offsets, const NameIndex& slots, size_t n) {
    using R = Result<std::vector<size_t>, std::string>;
    // order maps a draw position to a slot, with unset marking a free position; unchanged collects
    // the slots that no entry moves.
    std::vector<size_t> order(n, unset), unchanged;
    unchanged.reserve(n);
    // The next slot in setup order that has been neither moved nor put in unchanged.
    size_t c = 0;
    for (const JsonValue& e : offsets) {
        const std::string_view name = json_str(e, "slot").value_or("");
        auto s = slots.find(name);
        if (!s) return R::failure("draw order slot not found: " + std::string(name));
        // Slots below c are already dealt with, so a smaller index means a repeated or
        // out-of-order entry.
        if (*s < c) return R::failure(notAPermutation);
        while (c < *s) unchanged.push_back(c++);
        // Read as signed because a slot can move towards the front as well as the back.
        const auto d = static_cast<int64_t>(json_usize(e, "offset"));
        const auto last = static_cast<int64_t>(n - 1);
        // c + d, clamped to the slots, without forming a sum that could overflow.
        const int64_t target = d >= last ? last : d <= -last ? 0 : std::clamp<int64_t>(static_cast<int64_t>(c) + d, 0, last);
        if (order[static_cast<size_t>(target)] != unset) return R::failure(notAPermutation);
        // Places slot c and steps past it, so the same slot can't be moved again.
        order[static_cast<size_t>(target)] = c++;
    }
    while (c < n) unchanged.push_back(c++);
    // Fills the free positions from the back with the last unmoved slots, which keeps those in
    // setup order. With four slots and slot 0 moved by 2, position 2 holds 0, and 3, 2, 1 go to
    // positions 3, 1, 0: the order is 1, 2, 0, 3.
    for (size_t i = n; i-- > 0;) {
        if (order[i] != unset) continue;
        if (unchanged.empty()) return R::failure(notAPermutation);
        order[i] = unchanged.back();
        unchanged.pop_back();
    }
    return order;
}

// With exactly n entries, all below n and none repeated, no slot can be missing, so that needs no
// check of its own.
bool is_permutation(const std::vector<size_t>& order, size_t n) {
    if (order.size() != n) return false;
    std::vector<bool> seen(n, false);
    for (size_t i : order) {
        if (i >= n || seen[i]) return false;
        seen[i] = true;
    }
    return true;
}

// The frame's own order when it lists every slot once; otherwise its known slots in its order, then the
// slots it lacks in setup order, as the timeline draws it.
std::vector<size_t> complete_order(const std::vector<size_t>& order, size_t n) {
    if (is_permutation(order, n)) return order;
    // Example with four slots: 3, 9, 1, 3 keeps 3 and 1, drops the unknown 9 and the repeat, then
    // adds 0 and 2, giving 3, 1, 0, 2.
    std::vector<bool> placed(n, false);
    std::vector<size_t> out;
    out.reserve(n);
    for (size_t i : order)
        if (i < n && !placed[i]) placed[i] = true, out.push_back(i);
    for (size_t i = 0; i < n; ++i)
        if (!placed[i]) out.push_back(i);
    return out;
}

// The set holds views into the slot names, so no strings are copied; slots outlives it.
bool names_unique(const std::vector<SlotData>& slots) {
    std::unordered_set<std::string_view> names;
    names.reserve(slots.size());
    for (const SlotData& s : slots)
        if (!names.insert(s.name).second) return false;
    return true;
}

}  // namespace

// Skips elements that aren't strings but fails on an unknown name. It doesn't look for repeated or
// missing slots; read_draw_order_json does that with is_permutation.
Result<std::vector<size_t>, std::string> read_draw_order_list_json(const JsonValue& array, const NameIndex& slots) {
    using R = Result<std::vector<size_t>, std::string>;
    std::vector<size_t> order;
    if (!array.is_array()) return order;
    order.reserve(array.size());
    for (const JsonValue& e : array) {
        if (!e.is_string()) continue;
        const std::string& name = e.get_ref<const std::string&>();
        auto slot = slots.find(name);
        if (!slot) return R::failure("draw order slot not found: " + name);
        order.push_back(*slot);
    }
    return order;
}

// Unlike read_draw_order_list_json, drops unknown names, so this read can't fail and the result
// may be shorter than the array.
std::vector<size_t> read_folder_order_json(const JsonValue& array, const NameIndex& slots) {
    std::vector<size_t> order;
    if (!array.is_array()) return order;
    for (const JsonValue& e : array)
        if (e.is_string())
            if (auto slot = slots.find(e.get_ref<const std::string&>())) order.push_back(*slot);
    return order;
}

AnimationStatus read_draw_order_json(AnimationReadContext& ctx, const JsonValue& animation, std::vector<Timeline>& out) {
    const JsonValue* member = json_member(animation, "drawOrder");
    // The all-lowercase spelling is tried only when "drawOrder" is absent.
    if (!member) member = json_member(animation, "draworder");
    if (!member || !member->is_array()) return std::nullopt;
    const size_t n = ctx.data.slots.size();
    DrawOrderTimeline t;
    t.times.reserve(member->size());
    t.orders.reserve(member->size());
    for (const JsonValue& e : *member) {
        // Stays empty when the key has neither form. The key is still kept, and the writer gives
        // it back as a time without an order.
        std::optional<std::vector<size_t>> order;
        const JsonValue* list = json_member(e, "order");
        const JsonValue* offsets = json_member(e, "offsets");
        // A key with both forms is read from its full list, and the offsets are then not looked
        // at.
        if (list && list->is_array()) {
            if (!ctx.spend(list->size())) return std::string("too many animation key values");
            auto read = read_draw_order_list_json(*list, ctx.slots);
            if (!read) return read.error();
            // Checked after reading, so elements skipped for not being strings show up here as
            // missing slots.
            if (!is_permutation(*read, n)) return std::string(notAPermutation);
            order = std::move(*read);
        } else if (offsets && offsets->is_array()) {
            // Charged by the number of slots, not of offsets, because even a single move expands
            // to a full order.
            if (!ctx.spend(n)) return std::string("too many animation key values");
            auto read = order_from_offsets(offsets->get_ref<const JsonArray&>(), ctx.slots, n);
            if (!read) return read.error();
            order = std::move(*read);
        }
        t.times.push_back(json_f32(e, "time", 0));
        t.orders.push_back(std::move(order));
    }
    // One order for both lists keeps each draw order with its time.
    const auto sorted = time_order(t.times);
    apply_order(t.times, sorted);
    apply_order(t.orders, sorted);
    // An empty array still adds a timeline, one without keys.
    out.push_back(Timeline{std::move(t)});
    return std::nullopt;
}

// Makes a separate timeline for each folder whose value is an array; other values are skipped. No
// path here returns an error.
AnimationStatus read_draw_order_folders_json(AnimationReadContext& ctx, const JsonValue& animation,
                                             std::vector<Timeline>& out) {
    const JsonValue* folders = json_member(animation, "drawOrderFolders");
    if (!folders || !folders->is_object()) return std::nullopt;
    for (const auto& [folder, frames] : folders->get_ref<const JsonValue::object_t&>()) {
        if (!frames.is_array()) continue;
        DrawOrderFolderTimeline t;
        t.folder = folder;
        for (const JsonValue& e : frames) {
            const JsonValue* list = json_member(e, "order");
            t.times.push_back(json_f32(e, "time", 0));
            // Both branches push an entry, so orders stays as long as times and can be sorted with
            // it. An empty array becomes an empty order, which differs from no order at all.
            if (list && list->is_array())
                t.orders.push_back(read_folder_order_json(*list, ctx.slots));
            else
                t.orders.push_back(std::nullopt);
        }
        const auto sorted = time_order(t.times);
        apply_order(t.times, sorted);
        apply_order(t.orders, sorted);
        out.push_back(Timeline{std::move(t)});
    }
    return std::nullopt;
}

// Fills what a key leaves out from the event's definition, so the events in the timeline are
// complete. One unknown event name fails the whole read, and no timeline is added.
AnimationStatus read_event_timeline_json(AnimationReadContext& ctx, const JsonValue& animation,
                                         std::vector<Timeline>& out) {
    const JsonValue* member = json_member(animation, "events");
    if (!member || !member->is_array()) return std::nullopt;
    EventTimeline t;
    t.times.reserve(member->size());
    t.events.reserve(member->size());
    for (const JsonValue& e : *member) {
        const std::string_view name = json_str(e, "name").value_or("");
        auto index = ctx.events.find(name);
        if (!index) return "event not found: " + std::string(name);
        const EventData& data = ctx.data.events[*index];
        Event event;
        event.name = data.name;
        event.data = *index;
        event.time = json_f32(e, "time", 0);
        const JsonValue* i = json_member(e, "int");
        // A missing or non-number "int" takes the definition's value. The casts keep the low 32
        // bits, so 4294967295 becomes -1.
        event.int_ = i && i->is_number() ? static_cast<int32_t>(static_cast<uint32_t>(json_usize_of(*i))) : data.int_;
        event.float_ = json_f32(e, "float", data.float_);
        event.string = json_opt_text(e, "string").value_or(data.string);
        event.volume = json_f32(e, "volume", data.volume);
        event.balance = json_f32(e, "balance", data.balance);
        // The time is held both in the event and in the list; sorting both lists by one order
        // keeps the two in step.
        t.times.push_back(event.time);
        t.events.push_back(std::move(event));
    }
    const auto sorted = time_order(t.times);
    apply_order(t.times, sorted);
    apply_order(t.events, sorted);
    out.push_back(Timeline{std::move(t)});
    return std::nullopt;
}

// Returns one frame per key, each with its time at least. A key without an order stays that way
// when read back.
JsonValue write_draw_order_frames_json(const DrawOrderTimeline& timeline, const std::vector<SlotData>& slots) {
    const size_t n = std::min(timeline.times.size(), timeline.orders.size());
    // With two slots of one name no order can be written that reads back as one: such keys keep only
    // their time, so the file still loads.
    const bool unique = names_unique(slots);
    JsonValue frames = JsonValue::array();
    for (size_t k = 0; k < n; ++k) {
        JsonValue o = JsonValue::object();
        write_time_key(o, "time", timeline.times[k]);
        if (timeline.orders[k] && unique) {
            // Completing the order first means the names written cover the slots exactly once,
            // which read_draw_order_json demands, even if slots were added or removed since the
            // key was made.
            const std::vector<size_t> order = complete_order(*timeline.orders[k], slots.size());
            JsonValue names = JsonValue::array(), offsets = JsonValue::array();
            for (size_t j = 0; j < order.size(); ++j) {
                const size_t f = order[j];
                names.push_back(slots[f].name);
                if (f != j) {
                    JsonValue offset = JsonValue::object();
                    offset["slot"] = slots[f].name;
                    // Both sides are made signed before subtracting, as unsigned values would
                    // wrap: slot 2 drawn at position 0 gives -2.
                    offset["offset"] = static_cast<int64_t>(j) - static_cast<int64_t>(f);
                    offsets.push_back(std::move(offset));
                }
            }
            o["order"] = std::move(names);
            o["offsets"] = std::move(offsets);
        }
        frames.push_back(std::move(o));
    }
    return frames;
}

// Slots missing from a folder's order are not added here, unlike in write_draw_order_frames_json,
// since such an order may be partial. Indices past the slot list are dropped.
JsonValue write_draw_order_folder_frames_json(const DrawOrderFolderTimeline& timeline,
                                              const std::vector<SlotData>& slots) {
    const size_t n = std::min(timeline.times.size(), timeline.orders.size());
    JsonValue frames = JsonValue::array();
    for (size_t k = 0; k < n; ++k) {
        JsonValue o = JsonValue::object();
        write_time_key(o, "time", timeline.times[k]);
        // Keeps no order and an empty order apart: the first writes no "order" member, the second
        // an empty array.
        if (timeline.orders[k]) {
            JsonValue names = JsonValue::array();
            for (size_t slot : *timeline.orders[k])
                if (slot < slots.size()) names.push_back(slots[slot].name);
            o["order"] = std::move(names);
        }
        frames.push_back(std::move(o));
    }
    return frames;
}

// Leaves out values equal to the event's definition, which read_event_timeline_json fills in
// again. If a default in the definition changes later, keys written without that value take on the
// new default. The result can have fewer frames than the timeline has keys.
JsonValue write_event_frames_json(const EventTimeline& timeline, const std::vector<EventData>& events) {
    const size_t n = std::min(timeline.times.size(), timeline.events.size());
    JsonValue frames = JsonValue::array();
    for (size_t k = 0; k < n; ++k) {
        const Event& e = timeline.events[k];
        // A key of a removed definition is left out; a renamed one is written under its new name.
        if (e.data >= events.size()) continue;
        const EventData& d = events[e.data];
        JsonValue o = JsonValue::object();
        // The time comes from the timeline's list, not from the event's own copy.
        write_time_key(o, "time", timeline.times[k]);
        o["name"] = d.name;
        if (e.int_ != d.int_) o["int"] = e.int_;
        write_f32_key(o, "float", e.float_, d.float_);
        if (e.string != d.string) o["string"] = e.string;
        write_f32_key(o, "volume", e.volume, d.volume);
        write_f32_key(o, "balance", e.balance, d.balance);
        frames.push_back(std::move(o));
    }
    return frames;
}

}  // namespace rw
