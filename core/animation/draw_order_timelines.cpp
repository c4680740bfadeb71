/*
 * Rewrites the skeleton's draw order from keyed slot lists and reports events whose keys were
 * crossed. Orders are discrete, so alpha plays no part: the key in force is applied whole. Both
 * draw order timelines assemble the result in per-thread lists, with marks ensuring that a slot is
 * taken once, and then write it to drawOrder. One replaces the entire order; the other refills
 * only the positions its folder already occupies, so other slots keep their places.
 */
#include <algorithm>
#include <cstdint>
#include <numeric>

#include "core/animation/draw_order.h"
#include "core/animation/pose_rules.h"

namespace rw {

std::vector<size_t> slots_in_folder(const std::vector<SlotData>& slots, std::string_view folder) {
    std::vector<size_t> out;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].folder && *slots[i].folder == folder) out.push_back(i);
    return out;
}

std::vector<size_t> indices_in_list(const std::vector<size_t>& items, const std::vector<size_t>& set) {
    std::vector<size_t> out;
    for (size_t item : items)
        if (std::find(set.begin(), set.end(), item) != set.end()) out.push_back(item);
    return out;
}

std::vector<size_t> positions_in_list(const std::vector<size_t>& items, const std::vector<size_t>& set) {
    std::vector<size_t> out;
    for (size_t k = 0; k < items.size(); ++k)
        if (std::find(set.begin(), set.end(), items[k]) != set.end()) out.push_back(k);
    return out;
}

namespace {

// Working lists kept between applies so that reordering allocates nothing in the steady state.
struct Scratch {
    std::vector<size_t> order, positions;
    std::vector<uint8_t> marks;
};

// The same lists are handed out on each call within a thread. A user must reset what it needs
// first and must not call another user while still working with them.
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The setup order is simply ascending slot index.
void reset_to_setup(Skeleton& skeleton) { std::iota(skeleton.drawOrder.begin(), skeleton.drawOrder.end(), size_t{0}); }

// Writes a keyed order. Only valid entries are taken (known slots, each once); every slot the key does not
// place keeps its relative order after them, so no slot is lost or drawn twice.
void write_order(Skeleton& skeleton, const std::vector<size_t>& keyed) {
    const size_t slotCount = skeleton.slots.size();
    Scratch& s = scratch();
    s.marks.assign(slotCount, 0);
    s.order.clear();
    const auto take = [&](size_t slot) {
        if (slot < slotCount && !s.marks[slot]) {
            s.marks[slot] = 1;
            s.order.push_back(slot);
        }
    };
    // The passes run by priority. With 4 slots, key 2, 0 and current order 3, 2, 1, 0 the result
    // is 2, 0, 3, 1. The last pass matters only if the current order lacks a slot.
    for (size_t slot : keyed) take(slot);
    for (size_t slot : skeleton.drawOrder) take(slot);
    for (size_t slot = 0; slot < slotCount; ++slot) take(slot);
    skeleton.drawOrder.assign(s.order.begin(), s.order.end());
}

}  // namespace

void DrawOrderTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (times.empty()) return;
    if (args.direction == MixDirection::Out) {
        if (args.blend == PoseBlend::Setup) reset_to_setup(skeleton);
        return;
    }
    if (args.time < times[0]) {
        if (args.blend == PoseBlend::Setup || args.blend == PoseBlend::First) reset_to_setup(skeleton);
        return;
    }
    const size_t key = key_index(times, args.time);
    if (key >= orders.size()) return;
    // A key without a list stands for the setup order.
    if (orders[key])
        write_order(skeleton, *orders[key]);
    else
        reset_to_setup(skeleton);
}

void DrawOrderFolderTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    if (times.empty()) return;
    const std::vector<size_t>* keyed = nullptr;  // none: the folder's setup order
    // A branch that does not return leaves keyed null, which leads to the folder's setup order
    // below.
    if (args.direction == MixDirection::Out) {
        if (args.blend != PoseBlend::Setup) return;
    } else if (args.time < times[0]) {
        if (args.blend != PoseBlend::Setup && args.blend != PoseBlend::First) return;
    } else {
        const size_t key = key_index(times, args.time);
        if (key >= orders.size()) return;
        if (orders[key]) keyed = &*orders[key];
    }

    // Marks: 1 = a slot of the folder, 2 = already placed.
    const auto& slotData = skeleton.data->slots;
    const size_t slotCount = std::min(slotData.size(), skeleton.slots.size());
    Scratch& s = scratch();
    s.marks.assign(slotCount, 0);
    bool any = false;
    for (size_t i = 0; i < slotCount; ++i)
        if (slotData[i].folder && *slotData[i].folder == folder) s.marks[i] = 1, any = true;
    if (!any) return;

    s.positions.clear();
    // Positions are collected in draw order before anything is written, because the final loop
    // overwrites the entries read here.
    for (size_t k = 0; k < skeleton.drawOrder.size(); ++k) {
        const size_t slot = skeleton.drawOrder[k];
        if (slot < slotCount && s.marks[slot] == 1) s.positions.push_back(k);
    }
    s.order.clear();
    const auto take = [&](size_t slot) {
        if (slot < slotCount && s.marks[slot] == 1) {
            s.marks[slot] = 2;
            s.order.push_back(slot);
        }
    };
    if (keyed)
        for (size_t slot : *keyed) take(slot);
    // Folder slots the key omits follow by index, not by their current order. With order 4, 1, 0,
    // 3, 2, folder slots 1, 3, 4 and key 3, positions 0, 1, 3 receive 3, 1, 4, giving 3, 1, 0, 4,
    // 2.
    for (size_t slot = 0; slot < slotCount; ++slot) take(slot);
    // The two lists differ in length if drawOrder lacks or repeats a folder slot.
    const size_t count = std::min(s.positions.size(), s.order.size());
    for (size_t k = 0; k < count; ++k) skeleton.drawOrder[s.positions[k]] = s.order[k];
}

void EventTimeline::apply(Skeleton&, const ApplyArgs& args) const {
    if (!args.events) return;
    const size_t n = std::min(times.size(), events.size());
    pose::for_each_key_in_window(std::span<const float>(times.data(), n), args.lastTime, args.time,
                                 [&](size_t i, int) { args.events->push_back(events[i]); });
}

}  // namespace rw
