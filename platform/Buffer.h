// A growable buffer that is not zero-filled: a file's bytes are read or
// decoded straight into it, so clearing it first would only cost time.
//
// Large buffers are placed on 2 MiB boundaries and offered to the kernel as
// huge pages: a buffer is given back after a big file, and touching fresh
// memory page by page would otherwise cost more than reading the file.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

template <class T>
class CBuffer {
  static_assert(std::is_trivial_v<T>, "elements are never constructed");

 public:
  // Returns storage for at least `n` elements, keeping the current contents.
  // Throws std::bad_alloc when memory runs out.
  T* Reserve(size_t n) {
    if (n > m_capacity) {
      const size_t capacity = std::max(n, m_capacity + m_capacity / 2);
      Storage grown = Allocate(capacity);
      if (m_data) std::copy_n(m_data.get(), m_capacity, grown.get());
      m_data = std::move(grown);
      m_capacity = capacity;
    }
    return m_data.get();
  }
  // Gives the storage back when it is larger than `keep` elements.
  void Trim(size_t keep) {
    if (m_capacity > keep) {
      m_data.reset();
      m_capacity = 0;
    }
  }
  T* data() const { return m_data.get(); }
  size_t capacity() const { return m_capacity; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  using Storage = std::unique_ptr<T[], Free>;

  static constexpr size_t kHugePage = size_t{2} << 20;

  static Storage Allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = std::max<size_t>(count * sizeof(T), 1);
    void* p = nullptr;
    if (bytes >= kHugePage) {
      const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      p = std::aligned_alloc(kHugePage, rounded);
      if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure changes nothing
    } else {
      p = std::malloc(bytes);
    }
    if (p == nullptr) throw std::bad_alloc();
    return Storage(static_cast<T*>(p));
  }

  Storage m_data;
  size_t m_capacity = 0;
};
