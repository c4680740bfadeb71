#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/attachment.h"
#include "core/types.h"

namespace rw {

struct SkinKey {
    size_t slot;
    std::string name;
    friend bool operator==(const SkinKey&, const SkinKey&) = default;
};

struct SkinKeyView {
    size_t slot;
    std::string_view name;
};

// Transparent, so lookups by (slot, string_view) allocate nothing.
struct SkinKeyHash {
    using is_transparent = void;
    size_t operator()(const SkinKeyView& k) const {
        return std::hash<std::string_view>()(k.name) ^ (k.slot * 0x9e3779b97f4a7c15ull);
    }
    size_t operator()(const SkinKey& k) const { return (*this)(SkinKeyView{k.slot, k.name}); }
};

struct SkinKeyEqual {
    using is_transparent = void;
    static SkinKeyView view(const SkinKey& k) { return {k.slot, k.name}; }
    static SkinKeyView view(const SkinKeyView& k) { return k; }
    template <class L, class R>
    bool operator()(const L& l, const R& r) const {
        auto a = view(l), b = view(r);
        return a.slot == b.slot && a.name == b.name;
    }
};

// A named set of attachments by (slot, name), plus the skin-required bones and constraints it activates.
struct Skin {
    using Entry = std::pair<SkinKey, std::shared_ptr<const Attachment>>;

    std::string name;
    std::vector<size_t> bones;
    std::vector<ConstraintRef> constraints;
    std::unordered_map<SkinKey, std::shared_ptr<const Attachment>, SkinKeyHash, SkinKeyEqual> attachments;

    Skin() = default;
    explicit Skin(std::string n) : name(std::move(n)) {}

    void set_attachment(size_t slot, const std::string& name, Attachment attachment);
    void set_attachment(size_t slot, const std::string& name, std::shared_ptr<const Attachment> attachment);
    std::shared_ptr<const Attachment> get_attachment(size_t slot, std::string_view name) const;
    std::shared_ptr<const Attachment> remove_attachment(size_t slot, std::string_view name);
    // Adds what this skin lacks; keys already present keep their attachment.
    void add_skin(const Skin& other);
    // Entries by slot, then name byte for byte, so output never depends on the map's order.
    std::vector<Entry> sorted_entries() const;
};

}  // namespace rw
