/*
 * Blends keyed vertex lists into a slot's deform, which persists on the slot and is the base for
 * the next blend. apply proceeds only if the shown attachment and the timeline's attachment have
 * the same deform key; it then finds the one or two keyed lists around the time and mixes them in
 * by alpha. Weighted vertices treat the deform as offsets, with zero as setup, while unweighted
 * ones hold positions, so setup vertices enter their formulas.
 */
#include <span>

#include "core/animation/pose_rules.h"

namespace rw {

namespace {

// Lists shorter than the deform length read as zeros past their end.
float at(std::span<const float> list, size_t j) { return j < list.size() ? list[j] : 0.0f; }

}  // namespace

void DeformTimeline::apply(Skeleton& skeleton, const ApplyArgs& args) const {
    Slot* s = pose::active_slot(skeleton, slot);
    if (!s || !s->attachment || !attachment) return;
    const VertexData* vertexData = s->attachment->vertex_data();
    if (!vertexData || Attachment::deform_key(*s->attachment) != Attachment::deform_key(*attachment)) return;
    const size_t n = std::min(times.size(), vertices.size());
    if (n == 0) return;

    const size_t count = vertices[0].size();
    const bool weighted = vertexData->bones.has_value();
    const std::span<const float> setup = vertexData->vertices;
    std::vector<float>& d = s->deform;
    const float a = args.alpha;
    // Mixing from no deform starts from the setup vertices.
    const PoseBlend blend = d.empty() ? PoseBlend::Setup : args.blend;

    if (args.time < times[0]) {
        // An empty deform stands for the setup shape, so clearing completes the return to setup.
        // Replace and Add leave the deform alone here.
        if (blend == PoseBlend::Setup || (blend == PoseBlend::First && a == 1)) {
            d.clear();
        } else if (blend == PoseBlend::First) {
            d.resize(count, 0.0f);
            for (size_t j = 0; j < count; ++j) d[j] = weighted ? d[j] * (1 - a) : d[j] + (at(setup, j) - d[j]) * a;
        }
        return;
    }

    d.resize(count, 0.0f);
    std::span<const float> v0, v1;
    float p = 0;
    bool between = false;
    if (args.time >= times[n - 1]) {
        v0 = vertices[n - 1];
    } else {
        // The time is before the last usable key, so i + 1 stays inside both times and vertices.
        const size_t i = key_index(std::span<const float>(times.data(), n), args.time);
        const Curve curve = i < curves.size() ? curves[i] : Curve::linear();
        p = curve_fraction(curve, args.time, times[i], times[i + 1]);
        v0 = vertices[i];
        v1 = vertices[i + 1];
        between = true;
    }
    const auto target = [&](size_t j) {
        const float x0 = at(v0, j);
        return between ? x0 + (at(v1, j) - x0) * p : x0;
    };

    if (a == 1) {
        // At full alpha the starting value cancels out except for Add. An unweighted entry of 12
        // with target 14 and setup 10 becomes 16.
        if (blend == PoseBlend::Add) {
            for (size_t j = 0; j < count; ++j) d[j] += weighted ? target(j) : target(j) - at(setup, j);
        } else {
            for (size_t j = 0; j < count; ++j) d[j] = target(j);
        }
        return;
    }
    switch (blend) {
    case PoseBlend::Setup:
        for (size_t j = 0; j < count; ++j)
            d[j] = weighted ? target(j) * a : at(setup, j) + (target(j) - at(setup, j)) * a;
        break;
    case PoseBlend::First:
    case PoseBlend::Replace:
        for (size_t j = 0; j < count; ++j) d[j] += (target(j) - d[j]) * a;
        break;
    case PoseBlend::Add:
        for (size_t j = 0; j < count; ++j) d[j] += weighted ? target(j) * a : (target(j) - at(setup, j)) * a;
        break;
    }
}

}  // namespace rw
