#pragma once
// What a document value costs in memory while a reader builds it, so that a small file cannot make a
// load allocate far more than it holds. The figures are those of the standard library and the JSON
// value on a 64-bit system, rounded up with the allocator's overhead.
#include <cstddef>
#include <string>

namespace rw {

// The document tree of one load; with the skeleton built from it the load stays below 1 GiB.
inline constexpr size_t kMaxDocumentMemory = size_t{512} << 20;

inline constexpr size_t kValueCost = 16;    // a value in its container
inline constexpr size_t kItemCost = 32;     // an array item, with the room a growing array keeps spare
inline constexpr size_t kArrayCost = 40;    // the list an array value owns
inline constexpr size_t kObjectCost = 64;   // the map an object value owns
inline constexpr size_t kMemberCost = 96;   // a map node: key, value and links
inline constexpr size_t kStringCost = 48;   // the text object a string value owns

// Heap bytes of a text of n bytes beyond the object that holds it (short texts are stored inline).
inline constexpr size_t text_heap_cost(size_t n) { return n > 15 ? n + 17 : 0; }

// The limit the readers of this thread apply: kMaxDocumentMemory unless a DocumentMemoryLimit lowers it.
inline thread_local size_t documentMemoryLimit = kMaxDocumentMemory;

// Sets the limit of this thread while it lives, so that tests can show the limit with small inputs.
class DocumentMemoryLimit {
public:
    explicit DocumentMemoryLimit(size_t bytes) : previous_(documentMemoryLimit) { documentMemoryLimit = bytes; }
    ~DocumentMemoryLimit() { documentMemoryLimit = previous_; }
    DocumentMemoryLimit(const DocumentMemoryLimit&) = delete;
    DocumentMemoryLimit& operator=(const DocumentMemoryLimit&) = delete;

private:
    size_t previous_;
};

// The message of a load refused for its memory.
inline std::string document_memory_message() {
    return "document needs more than " + std::to_string(documentMemoryLimit >> 20) + " MiB of memory";
}

// Spends the cost of each value built; once the total passes the limit every further spend fails.
class MemoryBudget {
public:
    bool spend(size_t bytes) {
        used_ += bytes;
        return used_ <= limit_;
    }
    bool exceeded() const { return used_ > limit_; }
    size_t used() const { return used_; }

private:
    size_t used_ = 0;
    size_t limit_ = documentMemoryLimit;
};

}  // namespace rw
