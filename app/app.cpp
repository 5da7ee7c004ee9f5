#include "app/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/stdpaths.h>
#include <wx/textentry.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "app/app_rules.h"
#include "app/app_sounds.h"
#include "app/main_frame.h"
#include "app/quit_rules.h"
#include "app/reporting.h"
#include "app/settings_wiring.h"
#include "app/window/menu_shortcuts.h"
#include "app/window/menu_table.h"
#include "app/window/option_key.h"
#include "audio/content_player.h"
#include "audio/devices.h"
#include "audio/playback_controller.h"
#include "audio/uploader.h"
#include "auth/auth_manager.h"
#include "base/executor.h"
#include "base/exit_watch.h"
#include "base/log.h"
#include "base/user_folders.h"
#include "hangout/hangout_session.h"
#include "hangout/rtc_room.h"
#include "kit/platform_helpers.h"
#include "kit/wx_time.h"
#include "platform/keychain/keychain.h"
#include "platform/speech/speech.h"
#include "platform/webp/wx_handler.h"
#include "sdk/models/ReactionTypesListResponse.h"
#include "sdk/endpoint_table.h"
#include "ui/pictures/avatars.h"
#include "ui/bubbles/bubble_entries.h"
#include "ui/compose/compose_frame.h"
#include "ui/conversations/conversation_entries.h"
#include "ui/games/game_entries.h"
#include "ui/hangouts/hangout_entries.h"
#include "ui/feed/feed_entries.h"
#include "ui/people/people_views.h"
#include "ui/settings/settings_views.h"
#include "ui/playlists/playlist_entries.h"
#include "ui/shell/preferences.h"
#include "ui/compose/recording_files.h"
#include "ui/search/search_entries.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"
#include "update/update_service.h"

namespace talvoro::app {
namespace {

std::string utf8(wxString const& text) { return text.utf8_string(); }

// Platform hooks of other systems; inert here.
void setUpWindowsShell(std::filesystem::path const&) {}
bool claimSingleInstance() { return true; }

bool modalDialogOpen() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal()) return true;
  }
  return false;
}

// The dialogs GTK runs itself (the message boxes) have no modal loop of the
// toolkit's, but hold the program all the same while shown.
std::vector<GtkDialog*> shownNativeDialogs() {
  std::vector<GtkDialog*> shown;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      // Answering a dialog may destroy it: each is held while it is answered.
      g_object_ref(w->data);
      shown.push_back(GTK_DIALOG(w->data));
    }
  }
  g_list_free(windows);
  return shown;
}

bool dialogOpen() {
  if (modalDialogOpen()) return true;
  auto const native = shownNativeDialogs();
  for (GtkDialog* dialog : native) g_object_unref(dialog);
  return !native.empty();
}

// Ends every modal loop, innermost first (a message box over a dialog, the
// newest dialog over older ones), as Cancel or the close box would: each
// ShowModal returns to its caller, which goes on as if the person had
// cancelled.
void closeDialogs() {
  for (GtkDialog* dialog : shownNativeDialogs()) {
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    g_object_unref(dialog);
  }
  std::vector<wxDialog*> modal;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal()) modal.push_back(dialog);
  }
  for (auto it = modal.rbegin(); it != modal.rend(); ++it) {
    if ((*it)->IsModal()) (*it)->EndModal(wxID_CANCEL);
  }
}

gboolean onQuitSignal(gpointer app) {
  static_cast<App*>(app)->quitOnSignal();
  return G_SOURCE_CONTINUE;
}

}  // namespace

App::App(AppOptions options_)
    : options(std::move(options_)), mnemonics(menuTitleMnemonics(mainMenus(10))) {}

App::~App() {
  unwatchQuitSignals();
  // Without the watch a signal would end the process where it stands: the
  // program is ending already, and a second request to end it must not cut
  // the rest of its exit short.
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGINT, SIG_IGN);
  // A start-up that ended at the update step never reaches the shut-down
  // steps: reporting would otherwise keep its thread past the end.
  if (report::available()) report::stop();
}

bool App::OnInit() {
  // Before any text is made: the program's texts are UTF-8 whatever the locale.
  bool const utf8Text = kit::useUtf8Characters();
  // Every message box is heard by its title, confirmations and notices alike.
  kit::nameMessageBoxesByTitle();
  // The toolkit of this system has no appearance setting to follow.
  SetAppName("Talvoro");
  SetVendorName("Talvoro");
  if (!claimSingleInstance()) return false;
  // Logs, preferences and the photo cache all live in a folder named after
  // the application in the user's XDG folders. This toolkit version keeps
  // its data folder in the home folder even with the XDG layout, so the data
  // and config folders are taken from the variables here.
  wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
  std::string const appName = utf8(GetAppName());
  // The preferences, the log and the reports are the user's alone: their
  // folders are 0700 and their files 0600, also when an earlier version made
  // them open to others.
  auto const preferences = userFolder("XDG_CONFIG_HOME", appName, &std::getenv) / (appName + ".conf");
  makePrivateFolder(preferences.parent_path());
  keepFilePrivate(preferences);
  delete wxConfigBase::Set(ui::makePreferenceStore(preferences).release());
  std::string const dataDir = userFolder("XDG_DATA_HOME", appName, &std::getenv).string();
  makePrivateFolder(dataDir);
  log::init(std::filesystem::path(dataDir) / "logs", "talvoro");
  environment = Environment::current();
  spdlog::info("talvoro desktop starting ({})", environment.name);
  if (!utf8Text) spdlog::warn("app: no UTF-8 character set here; texts beyond ASCII may be lost");
  report::start(report::Options{options.reportDsn.value_or(std::string(report::buildDsn())), kVersion,
                                environment.name, dataDir});

  announcer = std::make_unique<a11y::PrismAnnouncer>();
  // speech-dispatcher going down or coming back is news for the GUI thread.
  announcer->takeNewsThrough([this](std::function<void()> task) { CallAfter(std::move(task)); });
  selectSpeech(*announcer, ui::loadSpeechOutput());
  // Speaking through speech-dispatcher, the link finds (or starts) it on a
  // thread of its own while the toolkit and the window start: what is said
  // meanwhile waits for it, and when no daemon can be had the silent
  // fallback learns it by the time the window is up, not a daemon's
  // start-up later. With speech output silent it waits for the window (see
  // goOn): starting a daemon that nothing speaks through would only slow
  // the start.
  if (announcer->backendName() != "silent") announcer->connectSpeech();

  // A crash on a worker still leaves its report.
  executor = std::make_unique<Executor>([this](Executor::Task task) { CallAfter(std::move(task)); }, 3,
                                        report::prepareThread);

  std::filesystem::path const executableDir =
      std::filesystem::path(utf8(wxStandardPaths::Get().GetExecutablePath())).parent_path();
  updates = update::UpdateService::create(*executor, kVersion, executableDir);
  if (updates) {
    updateReport = updates->startup();
    if (updateReport->exitNow) return false;
    if (!updateReport->pending) updates->cleanup();
  }
  setUpWindowsShell(executableDir);

  auth::AuthManager::Services authServices;
  authServices.keychain = options.keychain;
  services.auth = std::make_unique<auth::AuthManager>(
      *executor, auth::AuthConfig{environment.authUrl, environment.authPublishableKey}, environment.appName,
      std::move(authServices));
  // The stored session is read and refreshed on a worker while the toolkit
  // and the window start; its answer is taken once the window is mapped.
  services.auth->prepareRestore();
  services.api = std::make_unique<api::ApiClient>(
      *executor, *services.auth, api::ApiConfig{environment.apiUrl, environment.apiKey, clientIdentifier()});
  audio::setOutputDevice(ui::loadOutputDevice());
  services.player = std::make_unique<audio::ContentPlayer>();
  services.playback = std::make_unique<playback::PlaybackController>(*services.api, *services.player);
  services.uploader = std::make_unique<upload::Uploader>(*executor, *services.api);
  services.realtime =
      std::make_unique<realtime::RealtimeService>(*executor, *services.auth, environment.realtimeUrl, kVersion);
  realtimeConnection = services.realtime->events.connect([this](realtime::Event const& event) { onRealtime(event); });
  services.hangout = std::make_unique<hangout::HangoutSession>(
      *executor, *services.api, *services.auth, *services.realtime, *announcer, *services.playback, AppSounds::pack(),
      kit::toolkitTime());
  services.sounds = std::make_unique<AppSounds>(*services.hangout);
  webp::installWxHandler();
  avatars = std::make_unique<ui::Avatars>(environment.imagesUrl);
  context.reset(new AppContext{*announcer, *services.auth, *services.api, *services.playback, *services.uploader,
                               *services.realtime, *services.hangout, *services.sounds, *executor, updates.get(),
                               *avatars, kit::toolkitTime(), settings});
  watchQuitSignals();

  ui::addPeopleViews(views());
  ui::addFeedViews(views());
  ui::addBubbleViews(views());
  ui::addSearchViews(views());
  ui::addPlaylistViews(views());
  ui::addComposeEntries(views());
  ui::addConversationViews(views());
  ui::addGameViews(views(), &AppSounds::pack());
  ui::addHangoutViews(views());
  ui::addSettingsViews(views());
  wireSettings(settings, *services.sounds);
  auto* window = new MainFrame(*context);
  frame = window;
  window->Show();
  goOnWhenShown(*window);
  // Its request opens the HTTP library on a worker; opened while the window
  // is being made, that held up the toolkit's own loading of modules.
  askForReactionTypes();
  if (updateReport) {
    window->reportUpdateStart(*updateReport);
    updateReport.reset();
  }
  return true;
}

// The rest of start-up goes on once the window is mapped on the screen, as
// the X server tells, and at the latest a few seconds after.
void App::goOnWhenShown(MainFrame& window) {
  auto const mapped = +[](GtkWidget*, GdkEvent*, gpointer app) -> gboolean {
    static_cast<App*>(app)->goOn();
    return FALSE;
  };
  // The window goes before the application does.
  g_signal_connect(static_cast<GtkWidget*>(window.GetHandle()), "map-event", G_CALLBACK(mapped), this);
  goOnAtLatest = std::make_unique<Timer>(kit::toolkitTime(), [this] { goOn(); });
  goOnAtLatest->startOnce(std::chrono::seconds(3));
}

void App::goOn() {
  if (std::exchange(wentOn, true)) return;
  if (goOnAtLatest) goOnAtLatest->stop();
  if (announcer) announcer->connectSpeech();
  // The stored session, read since start-up, is taken now that the window is
  // on the screen, before the toolkit first draws it: "Signed in as" is said
  // at once when the answer came first, and a sign-in dialog opens over a
  // window that is there.
  restoreSession();
}

void App::restoreSession() {
  services.auth->restore([this](bool restored) {
    // The window may be gone by the time a slow restore answers.
    MainFrame* main = frame.get();
    if (main == nullptr) return;
    // Said once the sign-in state is shown, which would replace it at once.
    announcer->whenSpeechOff([this] {
      if (MainFrame* shown = frame.get()) shown->status().show("Speech is off: speech-dispatcher could not start.", false);
    });
    // The dialog's loop is not run from inside the toolkit's handler of the
    // window being mapped, where this may be called.
    if (!restored) {
      CallAfter([this] {
        if (MainFrame* shown = frame.get()) shown->promptSignIn();
      });
    }
    // The rest of the window once its first line is said ("Signed in as",
    // or the sign-in dialog's), after what is queued now.
    CallAfter([this] {
      if (MainFrame* shown = frame.get()) shown->finishStartUp();
    });
  });
}

void App::askForReactionTypes() {
  services.api->call(
      sdk::endpoints::reactionTypes(), reactionTypesLoading.renew(),
      [this](Result<sdk::models::ReactionTypesListResponse> answer) {
        if (!answer || !context) return;
        context->reactionTypes = std::move(answer.value().data.reaction_types);
      });
}

void App::onRealtime(realtime::Event const& event) {
  if (auto const status = audioStatusOf(event.type, event.data))
    services.uploader->notifyStatus(status->audioFileId, status->status);
}

int App::FilterEvent(wxEvent& event) {
  if (event.GetEventType() != wxEVT_CHAR_HOOK) return Event_Skip;
  auto const& key = static_cast<wxKeyEvent const&>(event);
  // A read-only text takes no typing: there the Alt shortcuts work as
  // anywhere else.
  auto const* entry = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
  OptionKeyPress const press{key.GetKeyCode(), key.AltDown(), key.RawControlDown() || key.ControlDown(),
                             entry != nullptr && entry->IsEditable()};
  if (optionKeyConsumed(press, mnemonics)) return Event_Processed;
  // Menu shortcuts come before the focused control's own key bindings.
  return runMenuShortcut(key) ? Event_Processed : Event_Skip;
}

void App::reopen() {
  if (MainFrame* main = frame.get()) main->showFromTray();
}

bool App::shouldTerminate() {
  MainFrame* main = frame.get();
  bool const underway = main == nullptr || signalQuitUnderway;
  QuitStep const step =
      quitStep(QuitSource::sessionQuery, !underway && (modalDialogOpen() || !main->IsEnabled()), underway);
  if (step == QuitStep::ignore) return true;
  bool const was = main->closing().quitting;
  main->closing().quitting = true;
  // The end-of-session query goes to everyone listening on the application
  // (the main window sets its flag there too); any of them may veto.
  wxCloseEvent query(wxEVT_QUERY_END_SESSION);
  query.SetEventObject(this);
  query.SetCanVeto(true);
  ProcessEvent(query);
  bool refused = query.GetVeto();
  if (!refused && step == QuitStep::refuse) {
    // Said and shown, so the person sees why the program stays.
    main->holdForDialog();
    refused = true;
  }
  if (!refused && !main->Close(false)) refused = true;
  if (refused) {
    if (MainFrame* still = frame.get()) still->closing().quitting = was;
    spdlog::info("app: the request to quit was refused");
    return false;
  }
  return true;
}

void App::quitOnSignal() {
  MainFrame* main = frame.get();
  QuitStep const step = quitStep(QuitSource::signal, dialogOpen(), main == nullptr || signalQuitUnderway);
  if (step == QuitStep::ignore) return;
  signalQuitUnderway = true;
  if (step == QuitStep::closeDialogs) {
    spdlog::info("app: asked to quit by a signal: closing the open dialogs first");
    closeDialogs();
    // The dialogs' callers go on once their loops have returned; only then
    // may the window they belong to go.
    CallAfter([this] { finishQuitOnSignal(); });
    return;
  }
  spdlog::info("app: asked to quit by a signal");
  main->closing().quitWithoutAsking();
}

void App::finishQuitOnSignal() {
  // A caller that went on may have opened another dialog: asked again.
  signalQuitUnderway = false;
  quitOnSignal();
}

void App::watchQuitSignals() {
  // The handlers run on the GUI thread from the main loop; GLib's own signal
  // handler only wakes it.
  sigtermSource = g_unix_signal_add(SIGTERM, onQuitSignal, this);
  sigintSource = g_unix_signal_add(SIGINT, onQuitSignal, this);
}

void App::unwatchQuitSignals() {
  if (sigtermSource != 0) g_source_remove(sigtermSource);
  if (sigintSource != 0) g_source_remove(sigintSource);
  sigtermSource = sigintSource = 0;
}

int App::OnExit() {
  // The signals stay watched until the end (see ~App): one that comes
  // during shut-down finds the window gone and changes nothing.
  ExitWatch watch(options.exitTimeout);
  goOnAtLatest.reset();
  watch.step("pictures", [this] { avatars.reset(); });
  if (updates) updates->stop();
  watch.step("sounds", [this] {
    clearSettingsWiring(settings);
    services.sounds.reset();
  });
  watch.step("hangout", [this] { services.hangout.reset(); });
  // The live room comes with the hangout engine: its step is kept.
  watch.step("live room", [] { hangout::RtcRoom::shutdownSdk(); });
  watch.step("playback", [this] {
    services.playback.reset();
    services.player.reset();
  });
  reactionTypesLoading.cancel();
  context.reset();
  realtimeConnection.disconnect();
  watch.step("realtime", [this] { services.realtime.reset(); });
  services.auth->cancelSignIn();
  services.api->stop();
  watch.step("executor", [this] { executor.reset(); });
  watch.step("reports", [] { report::stop(); });
  watch.step("services", [this] {
    updates.reset();
    services.uploader.reset();
    services.api.reset();
    services.auth.reset();
    announcer.reset();
    // Nothing records or uploads any more: the run's recordings go.
    ui::removeRecordingFolder();
  });
  return wxApp::OnExit();
}

}  // namespace talvoro::app
