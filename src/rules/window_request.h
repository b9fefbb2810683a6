// What a window was last asked to become (full screen, or maximised) while the window manager
// has not yet answered. The request goes to the window manager, which confirms it a moment
// later or never; until then a page that asks is told what it asked for, since that is what will
// be true a moment later. A request not confirmed within kBound counts as refused, and the
// answers return to what the window manager has confirmed.
//
// Needs no GTK: the shell's window port feeds it the confirmed state and the time.
#pragma once

#include <chrono>
#include <optional>

namespace veloria::rules {

class WindowRequest {
 public:
  using Clock = std::chrono::steady_clock;

  // Window managers answer within a few frames; two seconds is far beyond a busy one.
  static constexpr std::chrono::milliseconds kBound{2000};

  // A request for `wanted` at `now`, with the window manager's confirmed state `confirmed`.
  // Asking for the confirmed state leaves nothing to wait for, unless a request for the other
  // state is pending: the window manager may still answer that one first, and the page is told
  // what it asked last until the window manager has caught up.
  void request(bool wanted, bool confirmed, Clock::time_point now);

  // A request for the opposite of the current answer (a toggle), so that two quick toggles end
  // where they started; returns the state asked for.
  bool toggle(bool confirmed, Clock::time_point now);

  // The window manager confirmed the state `confirmed`. A pending request for it is settled; one
  // for the other state goes on waiting (the window manager may still be working through it).
  void confirmed(bool confirmed);

  // The answer to "is it so?": the pending request's state, else the confirmed one.
  bool answer(bool confirmed, Clock::time_point now) const;

  // Ends a pending request whose bound has passed at `now`; true when the window manager's
  // confirmed state `confirmed` is not the one asked for, so that the caller reports the refusal
  // once.
  bool expire(bool confirmed, Clock::time_point now);

  bool pending(Clock::time_point now) const;
  // When the pending request runs out; nothing when none is pending.
  std::optional<Clock::time_point> deadline() const;

 private:
  std::optional<bool> wanted_;
  Clock::time_point deadline_{};
};

}  // namespace veloria::rules
