#pragma once
// Zero-filled, 16-byte-aligned blocks for every large array: the stand-in for the
// operating system's page allocator. A block knows its record count; the spare
// bytes after the last record let four-lane loops touch 16 bytes at any record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace veltrana {

struct BlockRelease {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

template <typename T>
struct Block {
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain records");
    std::unique_ptr<T[], BlockRelease> storage;
    std::size_t records = 0;
    std::size_t bytes = 0;

    T* data() const { return storage.get(); }
    T& operator[](std::size_t i) const { return storage.get()[i]; }
    explicit operator bool() const { return storage != nullptr; }
    T* begin() const { return storage.get(); }
    T* end() const { return storage.get() + records; }
};

// Allocates room for `records` records plus `spare_bytes`, zero-filled.
// Returns false (and leaves `block` empty) when the memory cannot be had.
template <typename T>
bool allocate_block(Block<T>& block, std::size_t records, std::size_t spare_bytes = 0) {
    block.storage.reset();
    block.records = 0;
    block.bytes = 0;
    std::size_t bytes = records * sizeof(T) + spare_bytes;
    if (bytes == 0) bytes = 16;
    bytes = (bytes + 15) & ~std::size_t{15};
    // calloc hands large blocks over as fresh zero pages without writing them first, as the
    // page allocator does; on x86-64 Linux its blocks are 16-byte aligned.
    void* memory = std::calloc(1, bytes);
    if (memory == nullptr) return false;
    block.storage.reset(static_cast<T*>(memory));
    block.records = records;
    block.bytes = bytes;
    return true;
}

// A fresh block holding a copy of `records` records from `from`; false (and `block` empty)
// when the memory cannot be had.
template <typename T>
bool copy_block(const T* from, std::size_t records, Block<T>& block, std::size_t spare_bytes = 0) {
    if (!allocate_block(block, records, spare_bytes)) return false;
    if (records != 0) std::memcpy(block.data(), from, records * sizeof(T));
    return true;
}

// An allocator whose vectors start as zeros from calloc, untouched: a large one is fresh zero
// pages that cost nothing until written, as a block's are. For vectors made at their size and
// never shrunk: an element added back within the capacity would keep the bits it had.
template <typename T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <typename U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) {}
    T* allocate(std::size_t count) {
        void* memory = std::calloc(count == 0 ? 1 : count, sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }
    // A new element is left as calloc gave it, zero bits; a value given is written.
    template <typename U>
    void construct(U* place) noexcept {
        static_assert(std::is_trivially_default_constructible_v<U>);
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ZeroPageAllocator<U>&) const { return true; }
};

// Pixels of an image that starts black and may never be drawn on.
using ZeroedPixels = std::vector<uint32_t, ZeroPageAllocator<uint32_t>>;

template <typename T>
void release_block(Block<T>& block) {
    block.storage.reset();
    block.records = 0;
    block.bytes = 0;
}

}  // namespace veltrana
