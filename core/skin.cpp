/*
 * Stores, looks up, removes and merges a skin's attachments, and lists them in a stable order.
 * Attachments are const and held by shared pointer, so lookups and merges share the object instead
 * of copying it.
 */
#include "core/skin.h"

#include <algorithm>

namespace rw {

void Skin::set_attachment(size_t slot, const std::string& name, Attachment attachment) {
    set_attachment(slot, name, std::make_shared<const Attachment>(std::move(attachment)));
}

void Skin::set_attachment(size_t slot, const std::string& name, std::shared_ptr<const Attachment> attachment) {
    // An attachment already under this key is replaced. A null pointer is stored as an entry, yet
    // get_attachment then answers as it does for a missing key.
    attachments.insert_or_assign(SkinKey{slot, name}, std::move(attachment));
}

std::shared_ptr<const Attachment> Skin::get_attachment(size_t slot, std::string_view name) const {
    auto it = attachments.find(SkinKeyView{slot, name});
    return it == attachments.end() ? nullptr : it->second;
}

std::shared_ptr<const Attachment> Skin::remove_attachment(size_t slot, std::string_view name) {
    auto it = attachments.find(SkinKeyView{slot, name});
    if (it == attachments.end()) return nullptr;
    // The pointer is moved out before the erase destroys the entry; it may be the last owner.
    auto value = std::move(it->second);
    attachments.erase(it);
    return value;
}

void Skin::add_skin(const Skin& other) {
    // Keeps the existing order and appends only new indices: {1, 2} merged with {2, 3, 3} becomes
    // {1, 2, 3}.
    for (size_t b : other.bones)
        if (std::find(bones.begin(), bones.end(), b) == bones.end()) bones.push_back(b);
    for (const auto& c : other.constraints)
        if (std::find(constraints.begin(), constraints.end(), c) == constraints.end()) constraints.push_back(c);
    for (const auto& [key, attachment] : other.attachments) attachments.try_emplace(key, attachment);
}

std::vector<Skin::Entry> Skin::sorted_entries() const {
    std::vector<Entry> entries(attachments.begin(), attachments.end());
    std::sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) {
        if (l.first.slot != r.first.slot) return l.first.slot < r.first.slot;
        return l.first.name < r.first.name;  // std::string compares bytes as unsigned char
    });
    return entries;
}

}  // namespace rw
