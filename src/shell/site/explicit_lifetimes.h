// Which of the site's addresses named their own lifetime for caches (max-age, Expires), learnt
// from the answers the site views receive, and told to the site's request rules in the web
// content processes (site/web_process/site_requests.cpp): those are left to the cache while their
// lifetime lasts; every other request of the site to its own origin asks the server again.
// UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

namespace veloria::shell {

class ExplicitLifetimes {
 public:
  // At most this many addresses are kept; the ones learnt longest ago go first.
  static constexpr std::size_t kMostAddresses = 4096;

  explicit ExplicitLifetimes(WebKitWebContext* context);
  ~ExplicitLifetimes();

  ExplicitLifetimes(const ExplicitLifetimes&) = delete;
  ExplicitLifetimes& operator=(const ExplicitLifetimes&) = delete;

  // Learns from the answers of `view`'s loads until the view is released.
  void watch(WebKitWebView* view);
  void unwatch(WebKitWebView* view);

  // Tells the web content processes, running and to come, what has been learnt, if anything new;
  // before each load of the site.
  void publish();

  struct Table {
    std::map<std::string, unsigned long> learnt;  // address -> when (a counter)
    unsigned long clock = 0;
    bool changed = true;
  };

 private:
  static void on_resource(WebKitWebView* view, WebKitWebResource* resource,
                          WebKitURIRequest* request, gpointer data);

  WebKitWebContext* context_;
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

}  // namespace veloria::shell
