// Every load of the site shows it as its server has it now.
//
// The engine would take a load of the site from its caches whenever the cached copy counts as
// fresh, and a copy whose server named no lifetime counts as fresh for a tenth of its age since
// it was last modified: a page a static file server sends, unchanged for ten hours, would be shown
// from the cache for an hour, tick after tick, and a change in it would not reach the screen.
// Each load therefore asks the server again for the document, as a browser's reload does, and
// the document comes whole. The engine's memory cache, which would hand the document over without
// asking anyone, is emptied before each load. Of what the document then loads from its own
// origin, whatever named no lifetime is asked for again (a short 304 while unchanged, see
// site/web_process/site_requests.cpp); what named one (max-age, Expires) the disk cache serves
// while that lasts, also after a restart.
// UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace veloria::shell {

// Loads `address` in `view` with a request that has every cache ask the server again before it
// answers.
void load_revalidating(WebKitWebView* view, const std::string& address);

// Empties the engine's memory caches of `manager`'s processes; `done` runs when that has happened
// (finish it with webkit_website_data_manager_clear_finish: a cancelled error when `cancellable`
// was cancelled first).
void forget_memory_cache(WebKitWebsiteDataManager* manager, GCancellable* cancellable,
                         GAsyncReadyCallback done, gpointer data);

}  // namespace veloria::shell
