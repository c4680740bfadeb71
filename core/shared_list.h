#pragma once
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace rw {

// A list whose copies share their elements until one is changed: copying the list copies pointers,
// and writing to an element that another copy still holds clones that element alone. Editing one
// timeline of a large animation therefore costs that timeline, not the animation.
// Elements change only through `operator[]`, `front`, `back`, `edit` and the adders; iteration is
// read-only, so a loop never clones by accident.
template <class T>
class SharedList {
    using Items = std::vector<std::shared_ptr<T>>;

public:
    using value_type = T;
    using size_type = size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename Items::const_iterator it) : it_(it) {}
        reference operator*() const { return **it_; }
        pointer operator->() const { return it_->get(); }
        reference operator[](difference_type n) const { return *it_[n]; }
        const_iterator& operator++() { ++it_; return *this; }
        const_iterator operator++(int) { auto old = *this; ++it_; return old; }
        const_iterator& operator--() { --it_; return *this; }
        const_iterator operator--(int) { auto old = *this; --it_; return old; }
        const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

    private:
        friend class SharedList;
        typename Items::const_iterator it_;
    };
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(std::vector<T> items) {
        items_.reserve(items.size());
        for (T& item : items) items_.push_back(std::make_shared<T>(std::move(item)));
    }
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void reserve(size_t n) { items_.reserve(n); }
    void clear() { items_.clear(); }

    const T& operator[](size_t i) const { return *items_[i]; }
    T& operator[](size_t i) { return edit(i); }
    const T& at(size_t i) const { return *items_.at(i); }
    const T& front() const { return *items_.front(); }
    const T& back() const { return *items_.back(); }
    T& front() { return edit(0); }
    T& back() { return edit(items_.size() - 1); }

    // Whether element i of this list is the very element j of `other` (shared, not merely equal).
    bool shares(size_t i, const SharedList& other, size_t j) const { return items_[i] == other.items_[j]; }

    // The element, made this list's own first when another copy still shares it.
    T& edit(size_t i) {
        std::shared_ptr<T>& item = items_[i];
        if (item.use_count() > 1) item = std::make_shared<T>(std::as_const(*item));
        return *item;
    }

    T& push_back(T item) {
        items_.push_back(std::make_shared<T>(std::move(item)));
        return *items_.back();
    }
    // Appends element i of `other` itself, still shared with it.
    void push_back_shared(const SharedList& other, size_t i) { items_.push_back(other.items_[i]); }
    template <class... A>
    T& emplace_back(A&&... args) {
        items_.push_back(std::make_shared<T>(std::forward<A>(args)...));
        return *items_.back();
    }
    const_iterator insert(const_iterator pos, T item) {
        return const_iterator(items_.insert(pos.it_, std::make_shared<T>(std::move(item))));
    }
    const_iterator erase(const_iterator pos) { return const_iterator(items_.erase(pos.it_)); }
    const_iterator erase(const_iterator first, const_iterator last) {
        return const_iterator(items_.erase(first.it_, last.it_));
    }
    template <class Pred>
    size_t erase_if(Pred pred) {
        return std::erase_if(items_, [&](const std::shared_ptr<T>& item) { return pred(std::as_const(*item)); });
    }

    const_iterator begin() const { return const_iterator(items_.cbegin()); }
    const_iterator end() const { return const_iterator(items_.cend()); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a.items_[i] != b.items_[i] && !(*a.items_[i] == *b.items_[i])) return false;
        return true;
    }

private:
    Items items_;
};

}  // namespace rw
