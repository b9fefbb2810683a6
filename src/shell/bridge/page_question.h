// Asks a window's page for the value of a script and hands the answer on, unless the asker has
// given up on the question or gone by then: the engine answers at some later turn of the main
// loop, or never (a hung page), and the answer must not reach an object that no longer waits.
// One question at a time. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace veloria::shell {

class PageQuestion {
 public:
  // Gets the script's value, or nullptr when there is none (the page changed, the process ended,
  // the script failed). The value belongs to the caller of the answer; do not keep it.
  using Answer = std::function<void(JSCValue* value)>;

  PageQuestion() = default;
  // forget().
  ~PageQuestion();

  PageQuestion(const PageQuestion&) = delete;
  PageQuestion& operator=(const PageQuestion&) = delete;

  // Runs `script` in the top frame of `view`, in the page's own script world or, with `world`, in
  // an isolated world of that name (where the page's scripts cannot see it); `answer` is called
  // once with its value. A question still on its way is forgotten first.
  void ask(WebKitWebView* view, const char* script, Answer answer, const char* world = nullptr);

  // Whether a question is on its way.
  bool pending() const { return pending_ != nullptr; }

  // The question on its way, if any, will not be answered.
  void forget();

 private:
  struct Pending;
  static void on_answer(GObject* view, GAsyncResult* result, gpointer data);

  std::shared_ptr<Pending> pending_;
};

}  // namespace veloria::shell
