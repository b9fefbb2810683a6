#include "shell/bridge/page_question.h"

#include "shell/ui_thread.h"

namespace veloria::shell {

// Shared between the asker and the engine's callback, which may outlive the asker.
struct PageQuestion::Pending {
  PageQuestion* asker;
  Answer answer;
};

PageQuestion::~PageQuestion() {
  forget();
}

void PageQuestion::ask(WebKitWebView* view, const char* script, Answer answer, const char* world) {
  expect_ui_thread("PageQuestion::ask");
  forget();
  pending_ = std::make_shared<Pending>(Pending{this, std::move(answer)});
  webkit_web_view_evaluate_javascript(view, script, -1, world, nullptr, nullptr, on_answer,
                                      new std::shared_ptr<Pending>(pending_));
}

void PageQuestion::forget() {
  if (pending_) pending_->asker = nullptr;
  pending_.reset();
}

void PageQuestion::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Pending>> pending(static_cast<std::shared_ptr<Pending>*>(data));
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  PageQuestion* asker = (*pending)->asker;
  if (asker != nullptr) {
    // Done before the answer runs, which may ask again or end the asker.
    asker->forget();
    (*pending)->answer(value);
  }
  if (value != nullptr) g_object_unref(value);
}

}  // namespace veloria::shell
