/*
 * Resolves names to positions in the definition's lists, derives child lists from parent indices
 * and builds constraint records from their required parts. Every lookup is a linear scan over the
 * current list, so an index it returned goes stale once that list is reordered or shortened.
 */
#include "core/skeleton_data.h"

namespace rw {

namespace {
template <class List>
std::optional<size_t> find_named(const List& list, std::string_view name) {
    // The first match wins, so among entries with equal names only the earliest can be found.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return std::nullopt;
}
}  // namespace

std::optional<size_t> SkeletonData::find_bone(std::string_view n) const { return find_named(bones, n); }
std::optional<size_t> SkeletonData::find_slot(std::string_view n) const { return find_named(slots, n); }
std::optional<size_t> SkeletonData::find_skin(std::string_view n) const { return find_named(skins, n); }
std::optional<size_t> SkeletonData::find_ik_constraint(std::string_view n) const { return find_named(ik, n); }
std::optional<size_t> SkeletonData::find_transform_constraint(std::string_view n) const {
    return find_named(transform, n);
}
std::optional<size_t> SkeletonData::find_path_constraint(std::string_view n) const { return find_named(path, n); }

std::vector<std::vector<size_t>> SkeletonData::bone_children() const {
    std::vector<std::vector<size_t>> children(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const auto& p = bones[i].parent;
        // A parent that is out of range or the bone itself adds no child, which also keeps the
        // index into `children` valid. Parents {none, 0, 0, 1} give {{1, 2}, {3}, {}, {}}.
        if (p && *p < bones.size() && *p != i) children[*p].push_back(i);
    }
    return children;
}

SliderData SliderData::make(std::string name, std::string animation) {
    SliderData s;
    s.name = std::move(name);
    s.animation = std::move(animation);
    return s;
}

PathConstraintData PathConstraintData::make(std::string name, std::vector<size_t> bones, size_t target) {
    PathConstraintData p;
    p.name = std::move(name);
    p.bones = std::move(bones);
    p.target = target;
    return p;
}

}  // namespace rw
