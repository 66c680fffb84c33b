#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace dovra::shell {

// Application state: at most one value per type, kept until the process
// ends. Guarded by the shell's one lock.
class StateStore {
 public:
  // Stores the value unless one of its type is already there; then the new
  // value is dropped and false is returned.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    const auto key = std::type_index(typeid(T));
    if (values_.count(key)) return false;
    values_.emplace(key, std::make_shared<T>(std::move(value)));
    return true;
  }

  // The stored value of that type, or null. Values never move or go away, so
  // the pointer stays valid; sharing it between threads is the type's affair.
  template <class T>
  T* try_get() {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace dovra::shell
