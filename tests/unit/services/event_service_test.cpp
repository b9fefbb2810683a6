// The event service: listeners registered by the page, deliveries through the page event sink
// for the page's emit, emit_to and the native emit, and refused names and targets.
#include "services/event_service.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace veloria::services {
namespace {

using nlohmann::json;
using testing::args_of;
using testing::Delivery;
using testing::FakeSink;

// Registers a listener and returns its event id.
std::uint32_t listen(EventService& service, const std::string& event, std::uint32_t handler,
                     const json& target = nullptr) {
  // The `target` key is added only for a non-null target, so a listener made without one is
  // registered with the key absent rather than with a JSON null.
  json args = {{"event", event}, {"handler", handler}};
  if (!target.is_null()) args["target"] = target;
  auto result = service.handle("listen", args_of(args));
  EXPECT_TRUE(result && result->ok()) << (result ? result->error() : "no such command");
  return result->value().get<std::uint32_t>();
}

// The page's `emit` does not look at targets: handler 12 was registered for the label `elsewhere`
// and still gets the event, while handler 13 listens to another name and gets nothing.
TEST(EventService, EmitReachesEveryListenerOfTheEvent) {
  FakeSink sink;
  EventService service(sink);
  const std::uint32_t a = listen(service, "settings-changed", 11);
  const std::uint32_t b = listen(service, "settings-changed", 12, "elsewhere");
  const std::uint32_t c = listen(service, "other", 13);
  // A set drops duplicates, so a size of 3 shows that ids differ across event names too, not just
  // among the listeners of one event.
  EXPECT_EQ(std::set<std::uint32_t>({a, b, c}).size(), 3u);

  auto result = service.handle(
      "emit", args_of({{"event", "settings-changed"}, {"payload", {{"url", "https://x"}}}}));
  ASSERT_TRUE(result && result->ok());
  EXPECT_TRUE(result->value().is_null());
  const json payload = {{"url", "https://x"}};
  // Vectors compare element by element, so this also fixes the order: deliveries follow the order
  // of registration, here 11 before 12. `take` empties the sink, which lets the next check start
  // from nothing.
  EXPECT_EQ(sink.take(), (std::vector<Delivery>{{"main", 11, "settings-changed", a, payload},
                                                {"main", 12, "settings-changed", b, payload}}));

  // No payload arrives as null.
  service.handle("emit", args_of({{"event", "other"}}));
  EXPECT_EQ(sink.take(), (std::vector<Delivery>{{"main", 13, "other", c, nullptr}}));
}

// A listener is removed only when both its id and its event name match. The count and the
// deliveries are both checked, so a listener that is merely skipped or merely miscounted would
// show up.
TEST(EventService, UnlistenStopsDeliveries) {
  FakeSink sink;
  EventService service(sink);
  const std::uint32_t a = listen(service, "tick", 1);
  const std::uint32_t b = listen(service, "tick", 2);

  auto result = service.handle("unlisten", args_of({{"event", "tick"}, {"eventId", a}}));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(service.listener_count(), 1u);
  service.handle("emit", args_of({{"event", "tick"}, {"payload", 1}}));
  EXPECT_EQ(sink.take(), (std::vector<Delivery>{{"main", 2, "tick", b, 1}}));

  // Unknown ids, and an id given with another event's name, remove nothing and are no error.
  for (const json& args :
       {json{{"event", "tick"}, {"eventId", a}}, json{{"event", "tick"}, {"eventId", 999}},
        json{{"event", "tock"}, {"eventId", b}}}) {
    // The third case passes the live id `b` under the name `tock`. The call succeeds, but `b` must
    // stay registered, which the count of 1 after the loop confirms.
    auto again = service.handle("unlisten", args_of(args));
    ASSERT_TRUE(again && again->ok()) << args.dump();
  }
  EXPECT_EQ(service.listener_count(), 1u);
}

// `on_page_replaced` drops listeners only when it is given the label of the service's own window.
// That label is `main` here, as no other was passed to the constructor.
TEST(EventService, ANewDocumentOfThePageStartsWithoutTheOldOnesListeners) {
  FakeSink sink;
  EventService service(sink);
  // The old document's listeners, and the same registrations made again by the new document,
  // which numbers its handlers from the start again.
  listen(service, "veloria:frame-response", 3);
  listen(service, "veloria:frame-refused", 4);
  service.on_page_replaced("other-window");
  EXPECT_EQ(service.listener_count(), 2u);
  service.on_page_replaced("main");
  EXPECT_EQ(service.listener_count(), 0u);
  // Handler 3 is used a second time on purpose. Had the old listener survived, the emit below
  // would produce two deliveries for handler 3, one with the old event id and one with `again`,
  // and the comparison would fail.
  const std::uint32_t again = listen(service, "veloria:frame-response", 3);

  EXPECT_TRUE(service.emit("veloria:frame-response", {{"status", 200}}));
  EXPECT_EQ(
      sink.take(),
      (std::vector<Delivery>{{"main", 3, "veloria:frame-response", again, {{"status", 200}}}}));
}

// All seven listeners share one event, so the target alone decides who is reached. Each handler
// number stands for one kind of listener target, which lets the table below list the reached
// handlers as plain numbers.
TEST(EventService, EmitToReachesTheMatchingListeners) {
  FakeSink sink;
  EventService service(sink);
  // Handler numbers name the listener's target.
  listen(service, "e", 1);          // no target: Any
  listen(service, "e", 2, "main");  // AnyLabel main
  listen(service, "e", 3, {{"kind", "Window"}, {"label", "main"}});
  listen(service, "e", 4, {{"kind", "Webview"}, {"label", "main"}});
  listen(service, "e", 5, {{"kind", "App"}});
  listen(service, "e", 6, {{"kind", "Window"}, {"label", "aux"}});
  listen(service, "e", 7, {{"kind", "Any"}});

  // Handlers are listed in registration order. Listeners without a target or of kind `Any` (1 and
  // 7) are reached by every target, even by `nobody`. A plain label acts like `AnyLabel` and
  // reaches `Window` and `Webview` listeners of that label, so `main` gives 1, 2, 3, 4, 7.
  // `WebviewWindow` matches neither of those two kinds and leaves 1, 2, 7. The `Any` target
  // reaches all seven.
  const std::vector<std::pair<json, std::vector<std::uint32_t>>> cases = {
      {"main", {1, 2, 3, 4, 7}},
      {{{"kind", "AnyLabel"}, {"label", "main"}}, {1, 2, 3, 4, 7}},
      {{{"kind", "Window"}, {"label", "main"}}, {1, 2, 3, 7}},
      {{{"kind", "Webview"}, {"label", "main"}}, {1, 2, 4, 7}},
      {{{"kind", "WebviewWindow"}, {"label", "main"}}, {1, 2, 7}},
      {{{"kind", "App"}}, {1, 5, 7}},
      {{{"kind", "Any"}}, {1, 2, 3, 4, 5, 6, 7}},
      {"aux", {1, 6, 7}},
      {"nobody", {1, 7}},
  };
  for (const auto& [target, handlers] : cases) {
    auto result =
        service.handle("emit_to", args_of({{"target", target}, {"event", "e"}, {"payload", "p"}}));
    ASSERT_TRUE(result && result->ok()) << target.dump() << ": " << result->error();
    std::vector<std::uint32_t> reached;
    // Taking the deliveries inside the loop also empties the sink, so each case sees only what its
    // own call produced.
    for (const auto& d : sink.take()) {
      EXPECT_EQ(d.payload, "p");
      reached.push_back(d.handler);
    }
    EXPECT_EQ(reached, handlers) << target.dump();
  }
}

// Each row holds a command, its arguments and the exact error text. The page can see these texts,
// so a changed wording counts as a failure here.
TEST(EventService, RefusesBadNamesAndTargets) {
  FakeSink sink;
  EventService service(sink);
  // One valid listener exists for `ok`, the event named in the rows with bad targets. If such a
  // row were carried out despite its error, the checks after the loop would have a delivery or a
  // changed count to find.
  listen(service, "ok", 1);
  const std::string bad_name = kInvalidEventNameText;
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"listen", {{"event", "has space"}, {"handler", 1}}, bad_name},
      {"listen", {{"event", ""}, {"handler", 1}}, bad_name},
      {"listen", {{"event", "dot.ted"}, {"handler", 1}}, bad_name},
      {"listen", {{"event", "umlaut-ä"}, {"handler", 1}}, bad_name},
      {"emit", {{"event", "a*"}}, bad_name},
      {"emit_to", {{"target", "main"}, {"event", "a\nb"}}, bad_name},
      {"unlisten", {{"event", "x y"}, {"eventId", 1}}, bad_name},
      {"listen",
       {{"event", "ok"}},
       "invalid args `handler` for command `listen`: command listen missing required key "
       "handler"},
      {"listen",
       {{"handler", 1}},
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"emit_to",
       {{"event", "ok"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key "
       "target"},
      {"emit_to",
       {{"event", "ok"}, {"target", 5}},
       "invalid args `target` for command `emit_to`: invalid type: integer `5`, expected a label "
       "string or a target map"},
      {"emit_to",
       {{"event", "ok"}, {"target", {{"kind", "Tab"}, {"label", "main"}}}},
       "invalid args `target` for command `emit_to`: unknown target kind `Tab`, expected one of "
       "Any, AnyLabel, App, Window, Webview, WebviewWindow"},
      {"emit_to",
       {{"event", "ok"}, {"target", {{"kind", "Window"}}}},
       "invalid args `target` for command `emit_to`: a target of kind `Window` needs a `label` "
       "string"},
      {"emit_to",
       {{"event", "ok"}, {"target", {{"label", "main"}}}},
       "invalid args `target` for command `emit_to`: the target has no `kind` string"},
      {"unlisten",
       {{"event", "ok"}, {"eventId", -1}},
       "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, expected "
       "u32"},
  };
  for (const auto& [command, args, expected] : cases) {
    auto result = service.handle(command, args_of(args));
    // A command the service knows gives a result even when its arguments are refused. An empty
    // optional is kept for unknown commands, such as `once` at the end of this test.
    ASSERT_TRUE(result.has_value()) << command;
    EXPECT_FALSE(result->ok()) << command << " " << args.dump();
    EXPECT_EQ(result->error(), expected) << command << " " << args.dump();
  }
  EXPECT_TRUE(sink.take().empty());
  EXPECT_EQ(service.listener_count(), 1u);
  EXPECT_FALSE(service.handle("once", args_of(json::object())).has_value());
}

// The accepted names cover ASCII letters and digits plus `-`, `/`, `:` and `_`. The refused ones
// include the empty name, a dot, white space, a backslash and a non-ASCII letter.
TEST(EventService, EventNames) {
  for (const char* name : {"a", "store://change", "kiosk-like_Name:42/x", "A-Z_0-9"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (const char* name : {"", " ", "a b", "a.b", "a*", "a?b", "a\tb", "ä", "a\\b", "a@b"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

// The second constructor argument is the window label that each delivery carries, `kiosk` instead
// of `main`. The expected `id + 1` relies on ids being handed out one after the other.
TEST(EventService, NativeEmit) {
  FakeSink sink;
  EventService service(sink, "kiosk");
  const std::uint32_t id = listen(service, "store://change", 8);
  listen(service, "store://change", 9, {{"kind", "App"}});

  EXPECT_TRUE(service.emit("store://change", {{"key", "url"}}));
  EXPECT_EQ(sink.take(),
            (std::vector<Delivery>{{"kiosk", 8, "store://change", id, {{"key", "url"}}},
                                   {"kiosk", 9, "store://change", id + 1, {{"key", "url"}}}}));

  EXPECT_TRUE(service.emit_to(EventTarget::Label("kiosk"), "store://change", 1));
  ASSERT_EQ(sink.take().size(), 1u);  // the App listener is not addressed by a label

  // Native callers learn of a bad name through `false`, not through an error text, and nothing is
  // delivered.
  EXPECT_FALSE(service.emit("bad name", 1));
  EXPECT_FALSE(service.emit_to(EventTarget::Any(), "", 1));
  EXPECT_TRUE(sink.take().empty());
}

// Several native threads emit while the page listens: every emit reaches the one early listener,
// and each thread's events arrive in the order that thread sent them.
TEST(EventService, NativeEmitFromManyThreads) {
  FakeSink sink;
  EventService service(sink);
  // This listener must exist before the first thread starts. Registered later, it would miss the
  // events sent before it, and the total of 800 would not be reached.
  listen(service, "tick", 1);
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&service, t] {
      // `t` is captured by value because the loop changes it while the threads run. `service` is
      // captured by reference, which holds because the threads are joined before the test ends.
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(service.emit("tick", {{"t", t}, {"i", i}}));
    });
  }
  // These registrations run while the threads emit, so the listener list changes during
  // deliveries. They use another event name and therefore add nothing to the sink.
  for (int i = 0; i < 50; ++i) listen(service, "other", 100 + i);
  for (auto& thread : threads) thread.join();

  std::vector<int> next(kThreads, 0);
  const auto deliveries = sink.take();
  // 4 threads with 200 events each make 800 deliveries. The check is fatal because the order check
  // below means little if events are missing.
  ASSERT_EQ(deliveries.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const auto& d : deliveries) {
    const int t = d.payload["t"];
    // `next[t]` is the number expected next from thread `t`. Threads may interleave freely, but a
    // lost, repeated or swapped event of one thread breaks its own count: after 0 and 1 from
    // thread 2, only 2 fits.
    EXPECT_EQ(d.payload["i"].get<int>(), next[t]++);
  }
}

}  // namespace
}  // namespace veloria::services
