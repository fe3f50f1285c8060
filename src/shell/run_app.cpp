/*
 * Builds the application in three steps. make_app_builder registers the components, managed
 * states, menu and event hooks. assemble_app_context builds the record on a thread of its own and
 * waits for it. run_app then hands both to the builder along with a fresh backend and runs the
 * event loop. Any failure on the way ends the process through platform::fatal.
 */
#include "shell/run_app.h"

#include <memory>

#include "context/record.h"
#include "platform/components/link_receiver.h"
#include "platform/components/message_box.h"
#include "platform/components/self_updater.h"
#include "platform/components/system_opener.h"
#include "platform/core/fatal.h"
#include "platform/core/thread.h"
#include "shell/app_menu.h"
#include "shell/checkout_refresh.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "updater/updater_state.h"

namespace murravine::shell {

platform::ShellBuilder make_app_builder() {
  platform::ShellBuilder builder;
  builder.component(std::make_unique<platform::SystemOpener>())
      .component(std::make_unique<platform::LinkReceiver>())
      .component(std::make_unique<platform::MessageBox>())
      .component(std::make_unique<platform::SelfUpdater>());
  builder.manage(updater::UpdaterState{}).manage(CheckoutRefresh{});
  builder.menu(build_app_menu)
      .on_window_event(handle_focus_change)
      .on_menu_event(handle_menu_event)
      .setup(setup_app);
  return builder;
}

platform::AppContext assemble_app_context(platform::BuiltInAssets assets) {
  platform::ThreadOptions options{std::string(CONTEXT_THREAD_NAME), CONTEXT_THREAD_STACK};
  auto record = platform::run_on_thread<platform::AppContext>(
      std::move(options), [assets = std::move(assets)]() mutable {
        return context::build_app_context(std::move(assets));
      });
  if (!record) platform::fatal("unable to create thread with 8MiB stack", record.error());
  return std::move(*record);
}

void run_app(platform::BackendFactory make_backend) {
  platform::ShellBuilder builder = make_app_builder();
  platform::AppContext record = assemble_app_context(context::built_in_assets());
  // The builder is consumed here, and make_backend is called only after the record has been
  // assembled.
  auto app = std::move(builder).build(std::move(record), make_backend());
  if (!app) platform::fatal("error while building Murravine", app.error());
  app->run(handle_app_event);
}

void program_entry(platform::BackendFactory make_backend) { run_app(make_backend); }

}  // namespace murravine::shell
