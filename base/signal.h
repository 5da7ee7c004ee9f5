// A GUI-thread publish/subscribe list. Emission works on a copy of the slots
// and skips slots disconnected meanwhile; slots connected during an emission
// are called from the next one on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace talvoro {

template <typename... Args>
class Signal {
  using Slot = std::function<void(Args...)>;
  using SlotMap = std::map<std::uint64_t, Slot>;

 public:
  class Connection {
   public:
    Connection() = default;
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;
    Connection(Connection&& other) noexcept
        : slots(std::exchange(other.slots, {})), id(other.id) {}
    Connection& operator=(Connection&& other) noexcept {
      if (this != &other) {
        disconnect();
        slots = std::exchange(other.slots, {});
        id = other.id;
      }
      return *this;
    }
    ~Connection() { disconnect(); }

    void disconnect() {
      if (auto live = slots.lock()) live->erase(id);
      slots.reset();
    }
    bool connected() const {
      auto live = slots.lock();
      return live && live->count(id) != 0;
    }

   private:
    friend class Signal;
    Connection(std::weak_ptr<SlotMap> map, std::uint64_t slotId)
        : slots(std::move(map)), id(slotId) {}

    std::weak_ptr<SlotMap> slots;
    std::uint64_t id = 0;
  };

  Signal() : slots(std::make_shared<SlotMap>()) {}
  Signal(Signal const&) = delete;
  Signal& operator=(Signal const&) = delete;

  template <typename F>
  [[nodiscard]] Connection connect(F&& callback) {
    auto const id = nextId++;
    slots->emplace(id, Slot(std::forward<F>(callback)));
    return Connection(slots, id);
  }

  void emit(Args... args) const {
    if (slots->empty()) return;
    // Hold the live map for the whole emission and walk a copy of it.
    std::shared_ptr<SlotMap> const live = slots;
    SlotMap const copy = *live;
    for (auto const& [id, slot] : copy) {
      if (live->count(id) == 0) continue;
      // Arguments go on as lvalues: references reach every slot unchanged,
      // and a by-value argument is copied afresh for each slot.
      slot(args...);
    }
  }

  std::size_t size() const { return slots->size(); }

 private:
  std::shared_ptr<SlotMap> slots;
  std::uint64_t nextId = 1;
};

}  // namespace talvoro
