// A growable buffer that is not zero-filled: a file's bytes are read or
// decoded straight into it, so clearing it first would only cost time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

template <class T>
class CBuffer {
 public:
  // Returns storage for at least `n` elements, keeping the current contents.
  T* Reserve(size_t n) {
    if (n > m_capacity) {
      const size_t capacity = std::max(n, m_capacity + m_capacity / 2);
      auto grown = std::make_unique_for_overwrite<T[]>(capacity);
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
  std::unique_ptr<T[]> m_data;
  size_t m_capacity = 0;
};
