// A GUI-thread publish/subscribe list. Emission works on a copy of the slots
// and skips slots disconnected meanwhile; slots connected during an emission
// are called from the next one on.
//
// connect() gives a Connection, which disconnects when it goes: an owner
// keeps it as a member and never disconnects by hand. Its type does not
// depend on the signal's arguments, so any connection fits one member type.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace talvoro {

namespace detail {

// What a connection reaches of its signal's slots, whatever their arguments.
class SlotList {
 public:
  virtual ~SlotList() = default;
  virtual void erase(std::uint64_t id) = 0;
  virtual bool holds(std::uint64_t id) const = 0;
};

}  // namespace detail

// One slot's place in a signal; disconnects when destroyed or moved over.
class Connection {
 public:
  Connection() = default;
  Connection(Connection const&) = delete;
  Connection& operator=(Connection const&) = delete;
  Connection(Connection&& other) noexcept : slots(std::exchange(other.slots, {})), id(other.id) {}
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
    return live && live->holds(id);
  }

 private:
  template <typename... Args>
  friend class Signal;
  Connection(std::weak_ptr<detail::SlotList> list, std::uint64_t slotId) : slots(std::move(list)), id(slotId) {}

  std::weak_ptr<detail::SlotList> slots;
  std::uint64_t id = 0;
};

template <typename... Args>
class Signal {
  using Slot = std::function<void(Args...)>;

  struct Slots final : detail::SlotList {
    std::map<std::uint64_t, Slot> map;
    void erase(std::uint64_t id) override { map.erase(id); }
    bool holds(std::uint64_t id) const override { return map.count(id) != 0; }
  };

 public:
  using Connection = talvoro::Connection;

  Signal() : slots(std::make_shared<Slots>()) {}
  Signal(Signal const&) = delete;
  Signal& operator=(Signal const&) = delete;

  template <typename F>
  [[nodiscard]] Connection connect(F&& callback) {
    auto const id = nextId++;
    slots->map.emplace(id, Slot(std::forward<F>(callback)));
    return Connection(slots, id);
  }

  void emit(Args... args) const {
    if (slots->map.empty()) return;
    // Hold the live list for the whole emission and walk a copy of it.
    std::shared_ptr<Slots> const live = slots;
    auto const copy = live->map;
    for (auto const& [id, slot] : copy) {
      if (live->map.count(id) == 0) continue;
      // Arguments go on as lvalues: references reach every slot unchanged,
      // and a by-value argument is copied afresh for each slot.
      slot(args...);
    }
  }

  std::size_t size() const { return slots->map.size(); }

 private:
  std::shared_ptr<Slots> slots;
  std::uint64_t nextId = 1;
};

}  // namespace talvoro
