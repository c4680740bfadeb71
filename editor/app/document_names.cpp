/*
 * Copies the names out of a document's lists through one shared template, so position i in a
 * result is index i in the list it came from, and joins strings for display.
 */
#include "editor/app/document_names.h"

namespace rw {

namespace {

template <class List, class Name>
std::vector<std::string> names_of(const List& list, Name name) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(name(e));
    return out;
}

}  // namespace

std::vector<std::string> bone_names(const SkeletonData& doc) {
    return names_of(doc.bones, [](const BoneData& b) { return b.name; });
}
std::vector<std::string> slot_names(const SkeletonData& doc) {
    return names_of(doc.slots, [](const SlotData& s) { return s.name; });
}
std::vector<std::string> skin_names(const SkeletonData& doc) {
    return names_of(doc.skins, [](const Skin& s) { return s.name; });
}
std::vector<std::string> animation_names(const SkeletonData& doc) {
    return names_of(doc.animations, [](const auto& a) { return a ? a->name : std::string(); });
}

// The separator goes before each item except the first: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

}  // namespace rw
