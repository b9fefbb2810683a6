"""The layering check, run over small planted trees and over the repository itself."""
import pathlib
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
CHECK = REPO / "scripts" / "check-layers"


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), "--root", str(root)],
                          capture_output=True, text=True, timeout=60)


def plant(root, files):
    for name, text in files.items():
        path = root / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


# A tree that keeps to the layers and the shell's floors: each includes its own and those below
# it, and only the shell names the toolkit and the engine.
SOUND = {
    "main.cpp": '#include "app/startup.h"\n',
    "app/startup.cpp": '#include "app/startup.h"\n#include "shell/app_builder.h"\n'
                       '#include "store/store.h"\n#include "base/paths.h"\n',
    "shell/site/site_stage.cpp": '#include "shell/site/site_stage.h"\n#include <gtk/gtk.h>\n'
                                 '#include <webkit2/webkit2.h>\n#include "services/site_port.h"\n'
                                 '#include "rules/recovery_brake.h"\n'
                                 '#include "shell/keepalive/process_end.h"\n'
                                 '#include "shell/ui_thread.h"\n',
    "shell/site/web_process/site_requests.cpp": '#include <webkit2/webkit-web-extension.h>\n',
    "shell/app_builder.cpp": '#include "shell/app_builder.h"\n#include "shell/window_set.h"\n'
                             '#include "shell/bridge/command_bridge.h"\n',
    "shell/window_set.cpp": '#include "shell/window_set.h"\n#include "shell/main_window.h"\n'
                            '#include "shell/site/site_stage.h"\n'
                            '#include "shell/keepalive/web_process_renewal.h"\n'
                            '#include "shell/desktop/pointer_hider.h"\n#include "shell/ui_queue.h"\n',
    "shell/keepalive/page_recovery.cpp": '#include "shell/keepalive/process_end.h"\n'
                                         '#include "shell/bridge/own_page_script.h"\n',
    "shell/bridge/command_bridge.cpp": '#include "shell/bridge/page_script.h"\n'
                                       '#include "shell/ui_guard.h"\n',
    "shell/desktop/pointer_hider.cpp": '#include "shell/desktop/pointer_hider.h"\n'
                                       '#include "shell/ui_thread.h"\n',
    "shell/ui_queue.cpp": '#include "shell/ui_queue.h"\n#include "shell/ui_thread.h"\n',
    "services/image_service.cpp": '#include "services/image_service.h"\n'
                                  '#include "ipc/service.h"\n#include "assets/own_origin.h"\n',
    "store/store.cpp": '#include "store/store.h"\n#include "ipc/service.h"\n',
    "fleet/settings_merge.cpp": '#include "fleet/settings_merge.h"\n#include "store/file_io.h"\n'
                                '#include "assets/site_address_refusal.h"\n'
                                '#include "rules/report_count.h"\n',
    "app/startup_fleet.cpp": '#include "fleet/remote_config.h"\n',
    # A system's sides: GLib on the POSIX side, <windows.h> on the Windows side; above the shell
    # and in it, GLib anywhere.
    "base/platform_posix.cpp": '#include "base/platform.h"\n#include <glib.h>\n',
    "base/platform_windows.cpp": '#include "base/platform.h"\n#include <windows.h>\n',
    "shell/desktop/gio_launcher.cpp": '#include <gio/gio.h>\n',
    "app/instance_claim.cpp": '#include <glib.h>\n',
    "ipc/dispatcher.cpp": '#include "ipc/dispatcher.h"\n#include "base/serial_executor.h"\n',
    "base/paths.cpp": '#include "base/paths.h"\n#include <string>\n',
    "rules/renewal_rule.cpp": '#include "rules/renewal_rule.h"\n',
}


def test_a_tree_that_keeps_to_the_layers_passes(tmp_path):
    plant(tmp_path, SOUND)
    result = run_check(tmp_path)
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("name, text, expected", [
    ("services/display_service.cpp", '#include "shell/site/site_stage.h"\n',
     "src/services/display_service.cpp:1: services includes shell/site/site_stage.h"),
    ("ipc/dispatcher.cpp", '#include "ipc/dispatcher.h"\n#include "store/store.h"\n',
     "src/ipc/dispatcher.cpp:2: ipc includes store/store.h"),
    ("base/paths.cpp", '#include "services/path_service.h"\n',
     "src/base/paths.cpp:1: base includes services/path_service.h"),
    ("rules/renewal_rule.cpp", '#  include "app/config.h"\n',
     "src/rules/renewal_rule.cpp:1: rules includes app/config.h"),
    ("shell/main_window.cpp", '#include "app/config.h"\n',
     "src/shell/main_window.cpp:1: shell includes app/config.h"),
    ("store/store.cpp", '#include <gtk/gtk.h>\n',
     "src/store/store.cpp:1: store includes <gtk/gtk.h>"),
    ("services/window_service.cpp", '#include <gdk/gdkx.h>\n',
     "src/services/window_service.cpp:1: services includes <gdk/gdkx.h>"),
    ("app/startup.cpp", '#include <webkit2/webkit2.h>\n',
     "src/app/startup.cpp:1: app includes <webkit2/webkit2.h>"),
    ("rules/process_memory.cpp", '#include <jsc/jsc.h>\n',
     "src/rules/process_memory.cpp:1: rules includes <jsc/jsc.h>"),
    ("services/new_folder/odd.cpp", '#include <JavaScriptCore/JavaScript.h>\n',
     "src/services/new_folder/odd.cpp:1: services includes <JavaScriptCore/JavaScript.h>"),
    ("fleet/desired_state.cpp", '#include "shell/ui_queue.h"\n',
     "src/fleet/desired_state.cpp:1: fleet includes shell/ui_queue.h, from the layer above it"),
    ("fleet/remote_config.cpp", '#include "app/config.h"\n',
     "src/fleet/remote_config.cpp:1: fleet includes app/config.h, from the layer above it (app)"),
    ("ipc/dispatcher.cpp", '#include "fleet/remote_config.h"\n',
     "src/ipc/dispatcher.cpp:1: ipc includes fleet/remote_config.h, from the layer above it "
     "(fleet)"),
    ("fleet/link.cpp", '#include <gio/gio.h>\n',
     "src/fleet/link.cpp:1: fleet includes <gio/gio.h>"),
    ("widgets/button.cpp", '#include "base/paths.h"\n',
     "src/widgets/button.cpp: in no layer"),
    # The shell's floors: nothing reaches a floor above its own, nor the folder beside it.
    ("shell/bridge/command_bridge.cpp", '#include "shell/site/site_stage.h"\n',
     "src/shell/bridge/command_bridge.cpp:1: the shell's bridge includes shell/site/site_stage.h, "
     "from a floor above it (site)"),
    ("shell/keepalive/web_process_renewal.cpp", '#include "shell/site/site_stage.h"\n',
     "src/shell/keepalive/web_process_renewal.cpp:1: the shell's keepalive includes "
     "shell/site/site_stage.h, from a floor above it (site)"),
    ("shell/bridge/command_bridge.h", '#include "shell/app_builder.h"\n',
     "src/shell/bridge/command_bridge.h:1: the shell's bridge includes shell/app_builder.h, "
     "from a floor above it (start-up)"),
    ("shell/window_set.h", '#include "shell/app_builder.h"\n',
     "src/shell/window_set.h:1: the shell's windows includes shell/app_builder.h, from a floor "
     "above it (start-up)"),
    ("shell/site/gtk_site_port.cpp", '#include "shell/gtk_window_port.h"\n',
     "src/shell/site/gtk_site_port.cpp:1: the shell's site includes shell/gtk_window_port.h, "
     "from a floor above it (windows)"),
    ("shell/ui_queue.cpp", '#include "shell/bridge/page_question.h"\n',
     "src/shell/ui_queue.cpp:1: the shell's ui includes shell/bridge/page_question.h, from a "
     "floor above it (bridge)"),
    ("shell/desktop/session_bus.cpp", '#include "shell/bridge/scheme_handler.h"\n',
     "src/shell/desktop/session_bus.cpp:1: the shell's desktop includes "
     "shell/bridge/scheme_handler.h, from the floor beside it (bridge)"),
    ("shell/widgets/button.cpp", '#include "shell/ui_thread.h"\n',
     "src/shell/widgets/button.cpp: on no floor of the shell"),
    # Portable code below the shell does without GLib; <windows.h> only on the Windows side.
    ("store/store.cpp", '#include <glib.h>\n',
     "src/store/store.cpp:1: store includes <glib.h>; below the shell only a system's POSIX side "
     "(a _posix file) may include GLib, GIO or gdk-pixbuf"),
    ("services/opener_service.cpp", '#include <gio/gio.h>\n',
     "src/services/opener_service.cpp:1: services includes <gio/gio.h>"),
    ("services/image_service.cpp", '#include <gdk-pixbuf/gdk-pixbuf.h>\n',
     "src/services/image_service.cpp:1: services includes <gdk-pixbuf/gdk-pixbuf.h>"),
    ("base/platform_windows.cpp", '#include <glib.h>\n',
     "src/base/platform_windows.cpp:1: base includes <glib.h>"),
    ("base/platform_posix.cpp", '#include <windows.h>\n',
     "src/base/platform_posix.cpp:1: base includes <windows.h>; only a system's Windows side "
     "(a _windows file) may include it"),
    ("shell/main_window.cpp", '#include <Windows.h>\n',
     "src/shell/main_window.cpp:1: shell includes <Windows.h>"),
])
def test_a_planted_fault_fails_the_check_and_is_named(tmp_path, name, text, expected):
    plant(tmp_path, SOUND)
    plant(tmp_path, {name: text})
    result = run_check(tmp_path)
    assert result.returncode == 1
    assert expected in result.stderr
    assert "1 include(s) break the layers" in result.stderr


def test_the_repository_keeps_to_its_layers():
    result = run_check(REPO)
    assert result.returncode == 0, result.stderr
