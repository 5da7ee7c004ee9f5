// A handler bound to another object's events for as long as the binding
// lives: the owner keeps it as a member and never unbinds by hand (the
// toolkit's Bind gives no such handle). A source that goes first is left
// alone.
#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include <functional>
#include <utility>

namespace kit {

class ScopedBind {
 public:
  ScopedBind() = default;
  template <typename Tag, typename Class, typename Event, typename Handler>
  ScopedBind(wxEvtHandler& source, Tag const& tag, void (Class::*method)(Event&), Handler* handler) {
    source.Bind(tag, method, handler);
    wxWeakRef<wxEvtHandler> held(&source);
    unbind = [held, tag, method, handler] {
      if (wxEvtHandler* still = held.get()) still->Unbind(tag, method, handler);
    };
  }
  ScopedBind(ScopedBind const&) = delete;
  ScopedBind& operator=(ScopedBind const&) = delete;
  ScopedBind(ScopedBind&& other) noexcept : unbind(std::exchange(other.unbind, nullptr)) {}
  ScopedBind& operator=(ScopedBind&& other) noexcept {
    if (this != &other) {
      release();
      unbind = std::exchange(other.unbind, nullptr);
    }
    return *this;
  }
  ~ScopedBind() { release(); }

 private:
  void release() {
    if (auto undo = std::exchange(unbind, nullptr)) undo();
  }
  std::function<void()> unbind;
};

}  // namespace kit
